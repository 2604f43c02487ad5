#pragma once

#include "helper/command_line.h"
#include "helper/platform_layers.h"

// The Windows native connect and session, which talk to a device the system
// already knows by its device id.
int connect_windows_native(const HelperContext &context, HelperOptions &options);
int session_windows_native(const HelperContext &context, const HelperOptions &options);
