/*
 * A saturation/value square beside a vertical hue bar, both laid out on a 570 by 371 design canvas
 * that is scaled separately along each axis. The colour is held as m_hue in degrees and as m_sat
 * and m_val in 0..1. Presses and drags change these and emit colorChanged, while setColor changes
 * them without emitting. The square's pixels are cached in m_svImage, which paintEvent rebuilds
 * when the hue has changed (m_svDirty) or the square's size differs.
 */
#include "ui/pages/color_picker_widget.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDesignWidth = 570.0;
constexpr double kDesignHeight = 371.0;
constexpr double kSquareWidth = 480.0;
constexpr double kSquareHeight = 323.0;
// Widens the hue bar's hit area by 4 pixels on each side, so a press just beside the thin bar
// still counts.
constexpr int kHueBarSlack = 4;
// The bar maps onto 0..359 rather than 360, the hue that wraps back to 0.
constexpr double kMaxHue = 359.0;

const QColor kOutlineColor(0x3C, 0x3C, 0x3C);
const QColor kDisabledOutlineColor(0x30, 0x30, 0x30);
const QColor kDisabledOverlay(0, 0, 0, 96);

int roundHalfAway(double value)
{
    return int(std::lround(value));
}

double axisScale(int length, double design)
{
    // A widget that has not been laid out yet, with a length below 1, uses scale 1.
    return length < 1 ? 1.0 : length / design;
}

QSize svImageSize(const QSize &widgetSize)
{
    const int width = widgetSize.width() < 1 ? int(kSquareWidth)
                                             : roundHalfAway(widgetSize.width() / kDesignWidth * kSquareWidth);
    const int height = widgetSize.height() < 1 ? int(kSquareHeight)
                                               : roundHalfAway(widgetSize.height() / kDesignHeight * kSquareHeight);
    return QSize(std::max(width, 1), std::max(height, 1));
}

void drawMarker(QPainter &painter, const QPoint &centre, int diameter, int ringWidth, bool enabled)
{
    const int half = diameter / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(enabled ? QColor(Qt::white) : QColor(0xB4, 0xB4, 0xB4), ringWidth));
    painter.drawEllipse(QRect(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
    painter.setPen(QPen(enabled ? QColor(0, 0, 0, 80) : QColor(20, 20, 20, 160), 1));
    // A second, dark ring 2 pixels inside the first keeps the marker visible on pale parts of the
    // square.
    painter.drawEllipse(QRect(centre.x() - half + 2, centre.y() - half + 2, 2 * half - 4, 2 * half - 4));
}

QPainterPath roundedPath(const QRect &rect, int radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

ColorPickerWidget::ColorPickerWidget(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(285, 185);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(570, 371);
    setMouseTracking(false);
    rebuildSvImage();
}

ColorPickerWidget::~ColorPickerWidget() = default;

ColorPickerWidget::Geometry ColorPickerWidget::geometry() const
{
    const double sx = axisScale(width(), kDesignWidth);
    const double sy = axisScale(height(), kDesignHeight);
    // Round sizes use the smaller axis scale, so rings and markers stay circular when the widget
    // is stretched.
    const double s = std::min(sx, sy);
    const auto side = [](double value) { return std::max(roundHalfAway(value), 1); };

    Geometry g;
    // At the design size the square sits at 24,24 and is 480 by 323, and the bar sits at x 528
    // with the same height.
    g.square = QRect(roundHalfAway(24 * sx), roundHalfAway(24 * sy), side(kSquareWidth * sx), side(kSquareHeight * sy));
    g.hueBar = QRect(roundHalfAway(528 * sx), roundHalfAway(24 * sy), side(18 * sx), side(kSquareHeight * sy));
    g.radius = std::max(roundHalfAway(4 * s), 3);
    g.ringWidth = std::max(roundHalfAway(4 * s), 2);
    g.squareMarkerDiameter = std::max(roundHalfAway(32 * s), 12);
    g.hueMarkerDiameter = std::max(roundHalfAway(24 * s), 10);
    return g;
}

QColor ColorPickerWidget::currentColor() const
{
    QColor color;
    // QColor takes a hue in 0..1 here, so the degrees are divided by 360.
    color.setHsvF(float(m_hue / 360.0), float(m_sat), float(m_val), 1.0f);
    return color;
}

void ColorPickerWidget::setColor(const QColor &color)
{
    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
    color.getHsvF(&hue, &saturation, &value);
    // Qt reports hue -1 for achromatic colours, which is stored as 0. The square is marked dirty
    // because the hue may have changed. No signal is emitted.
    m_hue = hue < 0.0f ? 0.0 : double(hue) * 360.0;
    m_sat = saturation;
    m_val = value;
    m_svDirty = true;
    update();
}

void ColorPickerWidget::emitColor()
{
    emit colorChanged(currentColor());
}

void ColorPickerWidget::updateColorFromSv(const QPoint &pos)
{
    const QRect square = geometry().square;
    // Clamping keeps a drag outside the square on its edge. Because dx stops at width - 1, the
    // rightmost column gives saturation exactly 1.
    const int dx = std::clamp(pos.x() - square.x(), 0, square.width() - 1);
    const int dy = std::clamp(pos.y() - square.y(), 0, square.height() - 1);
    m_sat = double(dx) / std::max(square.width() - 1, 1);
    // The top row is value 1 and the bottom row is value 0.
    m_val = 1.0 - double(dy) / std::max(square.height() - 1, 1);
    emitColor();
    update();
}

void ColorPickerWidget::updateHueFromPos(const QPoint &pos)
{
    const QRect bar = geometry().hueBar;
    const int dy = std::clamp(pos.y() - bar.y(), 0, bar.height() - 1);
    // Example: on a bar 324 high, dy 323 gives hue 359 and dy 0 gives 0.
    m_hue = double(dy) / std::max(bar.height() - 1, 1) * kMaxHue;
    // Only a hue change recolours the square; saturation and value changes only move the marker.
    m_svDirty = true;
    emitColor();
    update();
}

void ColorPickerWidget::rebuildSvImage()
{
    const QSize size = svImageSize(this->size());
    QImage image(size, QImage::Format_ARGB32);
    const float hue = float(m_hue / 360.0);
    const double xSpan = std::max(size.width() - 1, 1);
    const double ySpan = std::max(size.height() - 1, 1);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Uses the same row and column mapping as updateColorFromSv, so the pixel under the marker
        // shows the current colour.
        const float value = float(1.0 - y / ySpan);
        for (int x = 0; x < size.width(); ++x)
            line[x] = QColor::fromHsvF(hue, float(x / xSpan), value, 1.0f).rgba();
    }
    m_svImage = image;
    m_svDirty = false;
}

void ColorPickerWidget::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const Geometry g = geometry();
    // The square is tested first. A press outside both areas leaves NoDrag, so the moves that
    // follow change nothing.
    if (g.square.contains(pos)) {
        m_dragMode = SquareDrag;
        updateColorFromSv(pos);
    } else if (g.hueBar.adjusted(-kHueBarSlack, 0, kHueBarSlack, 0).contains(pos)) {
        m_dragMode = HueDrag;
        updateHueFromPos(pos);
    }
}

void ColorPickerWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    const QPoint pos = event->position().toPoint();
    // A drag keeps its mode after the pointer leaves its area; the update functions clamp the
    // position to the edge.
    if (m_dragMode == SquareDrag)
        updateColorFromSv(pos);
    else if (m_dragMode == HueDrag)
        updateHueFromPos(pos);
}

void ColorPickerWidget::mouseReleaseEvent(QMouseEvent *)
{
    // Cleared on every release, enabled or not, so that no later move
    // continues a drag that has ended.
    m_dragMode = NoDrag;
}

void ColorPickerWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_dragMode = NoDrag;
    QWidget::changeEvent(event);
}

void ColorPickerWidget::paintEvent(QPaintEvent *)
{
    const Geometry g = geometry();
    // The image is rebuilt here only when needed, which also keeps it up to date after a resize.
    if (m_svDirty || m_svImage.size() != g.square.size())
        rebuildSvImage();

    const bool enabled = isEnabled();
    const QColor outline = enabled ? kOutlineColor : kDisabledOutlineColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Clipping rounds the image's corners. The outline is then drawn with clipping off so its
    // stroke is not cut.
    painter.setClipPath(roundedPath(g.square, g.radius));
    painter.drawImage(g.square.topLeft(), m_svImage);
    if (!enabled)
        painter.fillRect(g.square, kDisabledOverlay);
    painter.setClipping(false);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(g.square, g.radius, g.radius);

    QLinearGradient gradient(g.hueBar.topLeft(), g.hueBar.bottomLeft());
    // The seven stops sit at sixths of the bar, and the last repeats hue 0 so the bar ends on the
    // colour it starts with.
    for (int stop = 0; stop <= 6; ++stop)
        gradient.setColorAt(stop / 6.0, QColor::fromHsvF(stop == 6 ? 0.0f : stop / 6.0f, 1.0f, 1.0f));
    painter.setClipPath(roundedPath(g.hueBar, g.radius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRect(g.hueBar);
    if (!enabled)
        painter.fillRect(g.hueBar, kDisabledOverlay);
    painter.setClipping(false);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(g.hueBar, g.radius, g.radius);

    // The marker positions invert the press mappings, so a marker sits on the pixel that produced
    // the stored values.
    const QPoint squareMarker(g.square.x() + roundHalfAway((g.square.width() - 1) * m_sat),
                              g.square.y() + roundHalfAway((g.square.height() - 1) * (1.0 - m_val)));
    const QPoint hueMarker(g.hueBar.x() + g.hueBar.width() / 2,
                           g.hueBar.y() + roundHalfAway((g.hueBar.height() - 1) * m_hue / kMaxHue));
    drawMarker(painter, squareMarker, g.squareMarkerDiameter, g.ringWidth, enabled);
    drawMarker(painter, hueMarker, g.hueMarkerDiameter, g.ringWidth, enabled);
}
