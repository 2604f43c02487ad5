#pragma once

// Lines of the connect sub-command that the lean front of the program writes
// too, when it answers an automatic connect on a machine without an adapter.

// The platform identifier of Linux, where --auto asks BlueZ for the knob.
inline constexpr const char *LINUX_PLATFORM = "linux";

// The first line of every pass of the connect sub-command.
void emit_connect_command_start(int reconnect_attempt);

// The answer of a Linux --auto lookup that found no system-connected knob.
void emit_no_connected_linux_device();
