#pragma once

#include <QString>

// The fixed platform record of the user interface.
struct UIPlatformConfig
{
    QString platformName;
    QString windowTitle;
    QString fontFamily;
    int pointSize = 0;
};

UIPlatformConfig currentUIPlatformConfig();
