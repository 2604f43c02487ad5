/*
 * Both sides are clamped to at least 1 so the ratio divisions stay defined.
 */
#include "app/window_size_rule.h"

#include <algorithm>

QSize mainWindowSizeForArea(const QSize &availableArea)
{
    const int w = std::max(1, availableArea.width());
    const int h = std::max(1, availableArea.height());
    const double ratio = 16.0 / 9.0;

    // For a 1366 x 768 area the ratio is about 1.779, above 16:9, so the result is height-bound:
    // 1365 x 768.
    if (w < 1920 || h < 1080) {
        if (double(w) / double(h) > ratio)
            return QSize(int(h * ratio), h);
        return QSize(w, int(w / ratio));
    }
    if (w <= 2559 && h < 1440)
        return QSize(1920, 1080);

    // For a 3840 x 2160 area this gives 2880 x 1620, which fits the height.
    const int targetWidth = int(w * 0.75);
    const int targetHeight = int(targetWidth / ratio);
    if (h >= targetHeight)
        return QSize(targetWidth, targetHeight);
    return QSize(int(h * ratio), h);
}
