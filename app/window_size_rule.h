#pragma once

#include <QSize>

// The main window's fixed size for a screen's available area: the largest 16:9
// box below 1920 x 1080, exactly 1920 x 1080 up to 2559 x 1439, three quarters
// of the width beyond that (height-bound when the area is too flat).
QSize mainWindowSizeForArea(const QSize &availableArea);

// The size used when the application has no primary screen.
constexpr QSize kMainWindowSizeWithoutScreen{1280, 720};
