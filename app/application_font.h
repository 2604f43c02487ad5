#pragma once

#include "app/ui_platform_config.h"

#include <QStringList>

class QApplication;

// Registers the embedded CJK font and returns the families the interface asks
// for, in order: the platform family when this system has it, then the
// embedded family, so Chinese text renders on machines without a CJK font.
QStringList registerApplicationFontFamilies(const QString &platformFamily);

// Gives the whole application the platform's font at its point size with
// those families, and a style sheet naming the first of them so that every
// widget renders with it. Returns that first family.
QString setUpApplicationFont(QApplication &app, const UIPlatformConfig &config);
