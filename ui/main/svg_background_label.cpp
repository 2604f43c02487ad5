#include "ui/main/svg_background_label.h"

#include "ui/main/paint_in_bands.h"

#include <QImage>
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
    const QRect dirty = event->rect() & target;
    if (dirty.isEmpty())
        return;
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    if (ratio != std::floor(ratio)) {
        m_renderer.render(&painter, QRectF(target));
        return;
    }
    // A clip does not keep the picture's shapes off Qt's thread pool (see
    // paint_in_bands.h), a small picture does: each band of rows is drawn into
    // a strip of its own, moved by whole device pixels, and the strip copied
    // in. The picture's first shape fills it opaquely, so the strip is exactly
    // what drawing straight onto the window gives.
    const int rows = std::max(1, int(kBandDeviceRows / ratio));
    for (int top = dirty.top(); top <= dirty.bottom(); top += rows) {
        const QRect band(dirty.left(), top, dirty.width(), std::min(rows, dirty.bottom() + 1 - top));
        QImage strip(band.size() * int(ratio), QImage::Format_ARGB32_Premultiplied);
        strip.setDevicePixelRatio(ratio);
        strip.fill(Qt::transparent);
        {
            QPainter stripPainter(&strip);
            stripPainter.translate(-band.topLeft());
            m_renderer.render(&stripPainter, QRectF(target));
        }
        painter.drawImage(band.topLeft(), strip);
    }
}
