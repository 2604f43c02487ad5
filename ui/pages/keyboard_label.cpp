#include "ui/pages/keyboard_label.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdlib>

namespace {

// A press and release further apart than this is a drag, not a click.
constexpr int kClickDistance = 10;

QPoint roundedPosition(const QPointF &pos)
{
    return QPoint(int(std::lround(pos.x())), int(std::lround(pos.y())));
}

qreal positiveRatio(qreal ratio)
{
    return ratio > 0.0 ? ratio : 1.0;
}

} // namespace

KeyboardLabel::KeyboardLabel(QWidget *parent)
    : QLabel(parent)
{
    setScaledContents(false);
}

void KeyboardLabel::loadSvgImage(const QString &path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        qDebug() << "Failed to load SVG:" << path;
        return;
    }
    m_svgSize = renderer.defaultSize();
    m_svgPath = path;
    // Drawn when it gets the size it is shown at: a picture at its own size
    // would be thrown away at once, or kept for nothing while hidden.
    setPixmap(QPixmap());
    if (isVisible())
        drawAtSize(size());
    updateGeometry();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(int(std::lround(m_svgSize.width() / 2.0)), int(std::lround(m_svgSize.height() / 2.0)));
}

QSize KeyboardLabel::sizeHint() const
{
    // Until it is drawn, the picture asks for its own size, as drawn at it.
    if (pixmap().isNull() && !m_svgPath.isEmpty())
        return QSize(int(std::lround(m_svgSize.width())), int(std::lround(m_svgSize.height())))
            .grownBy(contentsMargins());
    return QLabel::sizeHint();
}

void KeyboardLabel::setHotspots(const QList<KeyHotspot> &hotspots)
{
    m_hotspots = hotspots;
}

QPointF KeyboardLabel::mapToSvgCoordinates(const QPoint &pos) const
{
    if (width() < 1 || height() < 1)
        return QPointF();
    return QPointF(pos.x() * m_svgSize.width() / width(), pos.y() * m_svgSize.height() / height());
}

void KeyboardLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = roundedPosition(event->position());
    QLabel::mousePressEvent(event);
}

void KeyboardLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint release = roundedPosition(event->position());
        const QPoint press = m_pressPos.toPoint();
        if (std::abs(release.x() - press.x()) + std::abs(release.y() - press.y()) < kClickDistance) {
            const QPointF svgPoint = mapToSvgCoordinates(release);
            // The first area in list order wins where two overlap; edges count as inside.
            for (const KeyHotspot &hotspot : qAsConst(m_hotspots)) {
                if (hotspot.rect.contains(svgPoint)) {
                    qDebug() << "Key clicked:" << hotspot.name << "Code:" << Qt::hex << hotspot.keyCode;
                    emit keyClicked(hotspot.keyCode);
                    break;
                }
            }
        }
    }
    QLabel::mouseReleaseEvent(event);
}

void KeyboardLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (event->size() != event->oldSize())
        drawAtSize(event->size());
}

void KeyboardLabel::drawAtSize(const QSize &size)
{
    if (m_svgPath.isEmpty() || size.isEmpty())
        return;
    const qreal ratio = positiveRatio(devicePixelRatioF());
    const QSize pixels(int(size.width() * ratio + 0.5), int(size.height() * ratio + 0.5));
    const QPixmap shown = pixmap();
    if (shown.size() == pixels && shown.devicePixelRatio() == ratio)
        return;
    QSvgRenderer renderer(m_svgPath);
    if (!renderer.isValid())
        return;
    // The old picture goes before the new one is drawn, so two never live together.
    setPixmap(QPixmap());
    QPixmap pixmap(pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
    painter.end();
    setPixmap(pixmap);
}
