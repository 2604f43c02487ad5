/*
 * Writes the connect sub-command's opening timing line, with its reconnect attempt, and the Linux
 * no-connected-device error.
 */
#include "helper/connect_lines.h"

#include "helper/line_writer.h"

void emit_connect_command_start(int reconnect_attempt)
{
    emit_timing("connect_command_start", std::nullopt, Json{{"reconnect_attempt", reconnect_attempt}});
}

void emit_no_connected_linux_device()
{
    emit_error_line("未找到系统已连接的 VORDELMIS，请先在系统蓝牙设置中连接");
}
