#pragma once

#include <QRect>
#include <QWidget>

#include <algorithm>

// Editor pages are laid out on a 1552 x 496 design canvas and scaled to their
// current size: x and widths by the width ratio, y and heights by the height
// ratio, each value truncated on its own so rounding never accumulates.
struct PageScale
{
    static constexpr int kDesignWidth = 1552;
    static constexpr int kDesignHeight = 496;

    double sx = 1.0;
    double sy = 1.0;
    // The smaller ratio, for radii and text sizes.
    double s = 1.0;

    // A side below one pixel counts as the design size.
    static PageScale of(const QWidget *page)
    {
        PageScale scale;
        if (page->width() >= 1)
            scale.sx = double(page->width()) / kDesignWidth;
        if (page->height() >= 1)
            scale.sy = double(page->height()) / kDesignHeight;
        scale.s = std::min(scale.sx, scale.sy);
        return scale;
    }

    int x(int design) const { return int(design * sx); }
    int y(int design) const { return int(design * sy); }
    QRect rect(const QRect &design) const
    {
        return QRect(x(design.x()), y(design.y()), x(design.width()), y(design.height()));
    }
};
