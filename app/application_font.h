#pragma once

#include <QStringList>

// Registers the embedded CJK font and returns the families the interface asks
// for, in order: the platform family when this system has it, then the
// embedded family, so Chinese text renders on machines without a CJK font.
QStringList registerApplicationFontFamilies(const QString &platformFamily);
