#pragma once

#include "helper/command_line.h"
#include "helper/platform_layers.h"

// `connect`: resolve, connect, choose characteristics, subscribe, then query
// the configuration, write packets, write a blob or listen.
int connect_command(const HelperContext &context, HelperOptions &options);
