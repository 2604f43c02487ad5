#pragma once

#include <QPainter>
#include <QRect>

#include <algorithm>

// Qt's raster engine hands a drawing of about a hundred spans or more to its
// thread pool and waits for the pool; for the small areas an animation
// repaints, waking those threads costs several times the drawing itself. A
// picture's row is one span, so bands of 64 device rows keep a picture's
// drawing on the GUI thread. (An antialiased shape gives a span per edge pixel
// and the clip does not count: shapes need a small target instead, see
// KnobDialWidget::shadowPicture and SvgBackgroundLabel.) Whole rows are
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
