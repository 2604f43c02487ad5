/*
 * Always returns the same fixed macOS record, whatever platform is running.
 */
#include "app/ui_platform_config.h"

UIPlatformConfig currentUIPlatformConfig()
{
    return UIPlatformConfig{QStringLiteral("macOS"), QStringLiteral("VORDELMIS"),
                            QStringLiteral("PingFang SC"), 9};
}
