/*
 * Draws a round radar for the Bluetooth scan popup and animates its sweep while it is active.
 * setActive, showEvent and hideEvent all go through updateSweepTimer, so the timer runs only while
 * the radar is both active and visible. Each timer tick calls advanceSweep, which turns the angle
 * and asks for a repaint. paintEvent then draws rings, a cross, the sweep, the logo and the hub,
 * scaled from a 204-unit design to the widget's shorter side.
 */
#include "ui/main/bluetooth_radar_widget.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>

#include <algorithm>

namespace {

// At 3 degrees per 30 ms tick, one full turn takes 120 ticks, or 3.6 seconds.
constexpr int kSweepIntervalMs = 30;
constexpr double kSweepStepDegrees = 3.0;
// The picture's design side; every length of the drawing scales with it.
constexpr double kDesignSide = 204.0;

// The accent is used for the hub, the sweep line and its trail. The ring colour is a translucent
// grey-green.
const QColor kAccent(0x96, 0xDA, 0x00);
const QColor kRingColor(63, 70, 58, 130);

// Each stop of the sweep's trail gradient gets the same accent hue at its own alpha.
QColor accentWithAlpha(int alpha)
{
    QColor color = kAccent;
    color.setAlpha(alpha);
    return color;
}

void drawCircle(QPainter &painter, const QPointF &centre, double radius)
{
    painter.drawEllipse(centre, radius, radius);
}

} // namespace

// The logo renderer is parented to the widget and loaded once from the resource path. paintEvent
// checks isValid before drawing with it.
BluetoothRadarWidget::BluetoothRadarWidget(QWidget *parent)
    : QWidget(parent)
    , m_sweepTimer(new QTimer(this))
    , m_logoRenderer(new QSvgRenderer(QStringLiteral(":/asset/logo2.svg"), this))
{
    m_sweepTimer->setInterval(kSweepIntervalMs);
    connect(m_sweepTimer, &QTimer::timeout, this, &BluetoothRadarWidget::advanceSweep);
}

// An unchanged state returns early, so repeated calls neither restart the timer nor repaint.
void BluetoothRadarWidget::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateSweepTimer();
    update();
}

// A sweep nobody can see is not worth waking up for: the timer runs only
// while the radar is active and on screen.
void BluetoothRadarWidget::updateSweepTimer()
{
    if (m_active && isVisible())
        m_sweepTimer->start(kSweepIntervalMs);
    else
        m_sweepTimer->stop();
}

void BluetoothRadarWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSweepTimer();
}

void BluetoothRadarWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateSweepTimer();
}

// Subtracting 360 keeps the angle in [0, 360). For example, 357 + 3 = 360 wraps to 0.
void BluetoothRadarWidget::advanceSweep()
{
    m_sweepAngle += kSweepStepDegrees;
    if (m_sweepAngle >= 360.0)
        m_sweepAngle -= 360.0;
    update();
}

void BluetoothRadarWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // For a 408×300 widget, side = 300, k ≈ 1.47 and radius = 149. Subtracting one pixel keeps the
    // outer ring's stroke inside the widget.
    const double side = std::min(width(), height());
    const double k = side / kDesignSide;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = side / 2.0 - 1.0;

    painter.setBrush(Qt::NoBrush);
    // Pen widths have a floor, so the lines stay visible when k is small.
    painter.setPen(QPen(kAccent, std::max(2.0 * k, 1.5)));
    drawCircle(painter, centre, 11.0 * k);

    painter.setPen(QPen(kRingColor, std::max(k, 1.0)));
    // Five rings are drawn at 2/6 through 6/6 of the radius. The innermost sixth is left to the
    // 11k accent circle.
    for (int ring = 2; ring <= 6; ++ring)
        drawCircle(painter, centre, ring * radius / 6.0);
    painter.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));

    if (m_active) {
        painter.save();
        painter.translate(centre);
        // The painter is rotated instead of the geometry: the line is always drawn along the x
        // axis, and rotate turns it clockwise on screen as the angle grows.
        painter.rotate(m_sweepAngle);
        // The trail is strongest at the line and fades to nothing half a turn behind it,
        // counter-clockwise. The half disc drawn with arcTo covers just that half.
        QConicalGradient trail(QPointF(0, 0), 0);
        trail.setColorAt(0.0, accentWithAlpha(45));
        trail.setColorAt(0.16, accentWithAlpha(24));
        trail.setColorAt(0.32, accentWithAlpha(8));
        trail.setColorAt(0.5, accentWithAlpha(0));
        trail.setColorAt(1.0, accentWithAlpha(0));
        QPainterPath halfDisc(QPointF(0, 0));
        halfDisc.arcTo(QRectF(-radius, -radius, 2 * radius, 2 * radius), 0, 180);
        halfDisc.closeSubpath();
        painter.fillPath(halfDisc, trail);
        QPen sweepPen(kAccent, std::max(1.8 * k, 1.4));
        sweepPen.setCapStyle(Qt::RoundCap);
        painter.setPen(sweepPen);
        // The line stops at 0.96 of the radius so its round cap does not cross the outer ring.
        painter.drawLine(QPointF(0, 0), QPointF(0.96 * radius, 0));
        painter.restore();
    }

    if (m_logoRenderer->isValid()) {
        const QSizeF logoSize(11.5 * k, 9.5 * k);
        // The logo sits in the lower-right quadrant, centred at (0.55 r, 0.5 r) from the middle.
        const QPointF logoCentre = centre + QPointF(0.55 * radius, 0.5 * radius);
        const QRectF logoRect(logoCentre - QPointF(logoSize.width() / 2, logoSize.height() / 2), logoSize);
        if (!m_active) {
            m_logoRenderer->render(&painter, logoRect);
        } else {
            // A soft glow: eight faint copies around a stronger one.
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    painter.setOpacity(dx == 0 && dy == 0 ? 0.28 : 0.14);
                    m_logoRenderer->render(&painter, logoRect.translated(dx * 2.0 * k, dy * 2.0 * k));
                }
            }
            // Opacity is reset so the hub drawn next is fully opaque.
            painter.setOpacity(1.0);
        }
    }

    // The hub is drawn last so it covers the sweep line's start.
    painter.setPen(QPen(kAccent, std::max(2.0 * k, 1.5)));
    drawCircle(painter, centre, 7.0 * k);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    drawCircle(painter, centre, 4.0 * k);
}
