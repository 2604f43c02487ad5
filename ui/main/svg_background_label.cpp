#include "ui/main/svg_background_label.h"

#include "ui/main/paint_in_bands.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

SvgBackgroundLabel::SvgBackgroundLabel(QWidget *parent)
    : QLabel(parent)
{
}

bool SvgBackgroundLabel::showSvg(const QString &path)
{
    if (path == m_path && m_renderer.isValid())
        return true;
    m_path.clear();
    if (!m_renderer.load(path)) {
        updateOpacity();
        update();
        return false;
    }
    m_path = path;
    updateOpacity();
    update();
    return true;
}

QRect SvgBackgroundLabel::pictureRect() const
{
    const QRect area = contentsRect();
    const QSize defaultSize = m_renderer.defaultSize();
    const QSize fitted = defaultSize.isValid() ? defaultSize.scaled(area.size(), Qt::KeepAspectRatio) : area.size();
    return QStyle::alignedRect(layoutDirection(), alignment(), fitted, area);
}

void SvgBackgroundLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateOpacity();
}

// Both pictures begin with an opaque fill of their whole area: where the
// picture covers the label to whole device pixels, nothing beneath it needs
// painting, which matters for an animation repainting above it many times a
// second.
void SvgBackgroundLabel::updateOpacity()
{
    const qreal ratio = devicePixelRatioF();
    const bool wholePixels = ratio == std::floor(ratio);
    setAttribute(Qt::WA_OpaquePaintEvent, wholePixels && !m_path.isEmpty() && pictureRect() == rect());
}

void SvgBackgroundLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (m_path.isEmpty())
        return;
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    paintInBands(painter, event->rect(), devicePixelRatioF(), [&] { m_renderer.render(&painter, QRectF(target)); });
}
