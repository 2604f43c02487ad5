/*
 * Draws an SVG file into a transparent pixmap sized for a widget's device pixel ratio, fitting the
 * picture inside the requested size when both sizes are known.
 */
#include "ui/pages/render_svg_pixmap.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

QPixmap renderSvgPixmap(const QString &path, const QSize &size, const QWidget *widget)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QPixmap();

    const QSize defaultSize = renderer.defaultSize();
    QSize target;
    if (defaultSize.isValid() && size.isValid())
        target = defaultSize.scaled(size, Qt::KeepAspectRatio);
    else if (size.isValid())
        target = size;
    else
        target = defaultSize;
    if (target.width() <= 0 || target.height() <= 0)
        return QPixmap();

    qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
    if (dpr <= 0.0)
        dpr = 1.0;

    // Device pixels are rounded to the nearest whole number: a 30 x 20 target at ratio 1.5 gives
    // 45 x 30, while rendering uses logical coordinates.
    QPixmap pixmap(int(target.width() * dpr + 0.5), int(target.height() * dpr + 0.5));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, target.width(), target.height()));
    return pixmap;
}
