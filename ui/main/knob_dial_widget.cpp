#include "ui/main/knob_dial_widget.h"

#include "ui/main/paint_in_bands.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Device pixels of clear border around the cap, more than smoothing reaches.
constexpr int kCapBorder = 2;

QPixmap borderedPicture(const QPixmap &picture)
{
    if (picture.isNull())
        return QPixmap();
    QImage source = picture.toImage();
    source.setDevicePixelRatio(1.0);
    QImage bordered(source.width() + 2 * kCapBorder, source.height() + 2 * kCapBorder,
                    QImage::Format_ARGB32_Premultiplied);
    bordered.fill(Qt::transparent);
    {
        QPainter painter(&bordered);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(kCapBorder, kCapBorder, source);
    }
    bordered.setDevicePixelRatio(picture.devicePixelRatio());
    return QPixmap::fromImage(bordered);
}

// Device rows per band of the shadow's drawing (see shadowPicture()).
constexpr int kShadowBandRows = 8;

// The dial shows at most one frame per this many milliseconds.
constexpr int kFrameMs = 33;

// How far from the picture's centre its farthest visible pixel lies, in
// device pixels: a round cap turns within that circle.
double visibleReach(const QPixmap &picture)
{
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const double cx = image.width() * 0.5;
    const double cy = image.height() * 0.5;
    double farthest = 0.0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            // The pixel's corner farthest from the centre.
            const double dx = std::max(std::abs(x - cx), std::abs(x + 1 - cx));
            const double dy = std::max(std::abs(y - cy), std::abs(y + 1 - cy));
            farthest = std::max(farthest, std::hypot(dx, dy));
        }
    }
    return farthest;
}

} // namespace

KnobDialWidget::KnobDialWidget(QWidget *parent)
    : QWidget(parent)
{
    // Presses go through to the knob-key labels and the knob picture beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    m_frameTimer.setInterval(kFrameMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &KnobDialWidget::onFrameTimerTimeout);
}

KnobDialWidget::~KnobDialWidget() = default;

// Each frame of a demonstration repaints only what it can change: a turn the
// cap's circle, a press the cap and its shadow at the old and the new scale.
// Everything else the dial covers, and the labels over it, stay as they are.
void KnobDialWidget::setDialRotation(double degrees)
{
    m_dialRotation = degrees;
    repaintFrame(capRect(m_dialScale));
}

void KnobDialWidget::setDialScale(double scale)
{
    const QRect before = paintedRect(m_dialScale);
    m_dialScale = scale;
    repaintFrame(before.united(paintedRect(scale)));
}

// A demonstration writes its properties on every tick of Qt's animation
// timer, 60 a second; the dial shows at most 30 frames a second of it, each
// with the latest values. A write after a pause shows at once.
void KnobDialWidget::repaintFrame(const QRect &area)
{
    m_frameArea |= area;
    if (m_frameTimer.isActive())
        return;
    update(m_frameArea);
    m_frameArea = QRect();
    m_frameTimer.start();
}

void KnobDialWidget::onFrameTimerTimeout()
{
    if (m_frameArea.isNull())
        return;
    update(m_frameArea);
    m_frameArea = QRect();
    m_frameTimer.start();
}

void KnobDialWidget::setDialPixmap(const QPixmap &pixmap)
{
    m_dialPixmap = pixmap;
    m_borderedCap = QPixmap();
    m_borderedCap = borderedPicture(pixmap);
    m_capReach = pixmap.isNull() ? 0.0 : visibleReach(pixmap) / pictureRatio();
    update();
}

double KnobDialWidget::pictureRatio() const
{
    return m_dialPixmap.devicePixelRatio() > 0 ? m_dialPixmap.devicePixelRatio() : 1.0;
}

double KnobDialWidget::scaledCapRadius(double scale) const
{
    const double dpr = pictureRatio();
    return std::min(m_dialPixmap.width() / dpr, m_dialPixmap.height() / dpr) * 0.5 * scale;
}

QRect KnobDialWidget::capRect(double scale) const
{
    // Smoothing reaches a pixel beyond the turned picture's edge; two keep
    // rounding on the safe side.
    const double reach = m_capReach * scale + 2.0;
    const QPointF centre(width() * 0.5, height() * 0.5);
    return QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
}

QRect KnobDialWidget::paintedRect(double scale) const
{
    QRect painted = capRect(scale);
    if (drawsShadow()) {
        const double reach = m_shadowExtent + scaledCapRadius(scale) + 2.0;
        const QPointF centre(width() * 0.5, height() * 0.5 + m_shadowOffsetY);
        painted |= QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
    }
    return painted;
}

bool KnobDialWidget::drawsShadow() const
{
    return m_shadowExtent > 0 && m_shadowColor.alpha() > 0;
}

void KnobDialWidget::setShadow(double extent, double offsetY, const QColor &color)
{
    // Every relayout sets it; only a change throws the drawn shadow away.
    if (extent == m_shadowExtent && offsetY == m_shadowOffsetY && color == m_shadowColor)
        return;
    m_shadowExtent = extent;
    m_shadowOffsetY = offsetY;
    m_shadowColor = color;
    m_shadowPicture = QImage();
    update();
}

void KnobDialWidget::paintShadow(QPainter &painter, double capRadius) const
{
    const double outer = m_shadowExtent + capRadius;
    if (outer <= 0)
        return;
    const QPointF shadowCentre(width() * 0.5, height() * 0.5 + m_shadowOffsetY);
    QRadialGradient gradient(shadowCentre, outer);
    QColor clear = m_shadowColor;
    clear.setAlpha(0);
    gradient.setColorAt(0, m_shadowColor);
    gradient.setColorAt(std::max(0.0, std::min(0.98, capRadius / outer)), m_shadowColor);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(shadowCentre, outer, outer);
}

const QImage &KnobDialWidget::shadowPicture(double capRadius)
{
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_shadowPicture.size() != pixels || m_shadowPicture.devicePixelRatio() != dpr) {
        // Released before the next is made, so two never live together.
        m_shadowPicture = QImage();
        m_shadowPicture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_shadowPicture.setDevicePixelRatio(dpr);
        m_shadowPictureRadius = -1.0;
    }
    if (m_shadowPictureRadius != capRadius) {
        // A press redraws it at each new scale into the picture it has. A clip
        // does not keep a shape's drawing off Qt's thread pool (see
        // paint_in_bands.h), a smaller picture does: each band of rows is drawn
        // as a picture of its own over the same memory, moved by whole device
        // pixels, so every pixel comes out as drawn in one piece.
        // Each antialiased edge pixel of the shadow's ellipse is a span of its
        // own, so its bands are narrower than other drawings' and only cover
        // the rows the ellipse can reach.
        m_shadowPicture.fill(Qt::transparent);
        const double outer = m_shadowExtent + capRadius;
        const double centreY = height() * 0.5 + m_shadowOffsetY;
        const int firstRow = std::max(0, int(std::floor((centreY - outer) * dpr)) - 1);
        const int endRow = std::min(pixels.height(), int(std::ceil((centreY + outer) * dpr)) + 1);
        for (int top = firstRow; top < endRow; top += kShadowBandRows) {
            QImage band(m_shadowPicture.scanLine(top), pixels.width(), std::min(kShadowBandRows, pixels.height() - top),
                        m_shadowPicture.bytesPerLine(), m_shadowPicture.format());
            band.setDevicePixelRatio(dpr);
            QPainter painter(&band);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(0, -top / dpr);
            paintShadow(painter, capRadius);
        }
        m_shadowPictureRadius = capRadius;
    }
    return m_shadowPicture;
}

void KnobDialWidget::paintEvent(QPaintEvent *event)
{
    if (m_dialPixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const double dpr = pictureRatio();
    const double lw = m_dialPixmap.width() / dpr;
    const double lh = m_dialPixmap.height() / dpr;
    const QPointF centre(width() * 0.5, height() * 0.5);

    if (drawsShadow() && !size().isEmpty()) {
        const QImage &shadow = shadowPicture(scaledCapRadius(m_dialScale));
        paintInBands(painter, event->rect(), devicePixelRatioF(), [&] { painter.drawImage(0, 0, shadow); });
    }

    const double border = kCapBorder / dpr;
    const QRectF capArea(-lw / 2 - border, -lh / 2 - border, lw + 2 * border, lh + 2 * border);
    painter.setRenderHint(QPainter::Antialiasing, false);
    paintInBands(painter, event->rect() & capRect(m_dialScale), devicePixelRatioF(), [&] {
        painter.translate(centre);
        painter.rotate(m_dialRotation);
        painter.scale(m_dialScale, m_dialScale);
        painter.drawPixmap(capArea, m_borderedCap, QRectF(m_borderedCap.rect()));
    });
}
