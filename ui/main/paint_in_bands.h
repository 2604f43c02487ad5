#pragma once

#include <QPainter>
#include <QRect>

#include <algorithm>

// Qt's raster engine hands a drawing over about a hundred rows or more to its
// thread pool and waits for the pool; for the small areas an animation
// repaints, waking those threads costs several times the drawing itself.
// Bands of 64 device rows keep each drawing on the GUI thread. Whole rows are
// clipped, so every pixel comes out as drawn in one piece.
inline constexpr int kBandDeviceRows = 64;

template <typename Paint>
inline void paintInBands(QPainter &painter, const QRect &area, double devicePixelRatio, const Paint &paint)
{
    const int rows = std::max(1, int(kBandDeviceRows / devicePixelRatio));
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top)),
                            Qt::IntersectClip);
        paint();
        painter.restore();
    }
}
