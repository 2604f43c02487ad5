// pendrel's entry point on Linux. Loading Qt costs a run tens of milliseconds
// of CPU before main() is reached, and the application starts an automatic
// connect every few seconds while nothing is connected. On a machine without
// a Bluetooth adapter that run can end only one way, so this front, which
// does not load Qt, writes its lines itself; every other run is the Qt
// program next to this one, started in this process's place.

#include "helper/adapter_presence.h"
#include "helper/command_arguments.h"
#include "helper/connect_lines.h"
#include "helper/line_writer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// A bus named here may carry a BlueZ of its own, with adapters the kernel
// does not know.
constexpr const char *SYSTEM_BUS_VARIABLE = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr const char *KERNEL_CLASS_FOLDER = "/sys/class";
constexpr const char *QT_HELPER_NAME = "pendrel-qt";

bool automatic_connect_without_adapter(const CommandArguments &arguments)
{
    return arguments.command == "connect" && arguments.auto_lookup && std::getenv(SYSTEM_BUS_VARIABLE) == nullptr
           && !kernel_may_have_bluetooth_adapter(KERNEL_CLASS_FOLDER);
}

// What the Qt program writes for this run: BlueZ lists no connected device
// without an adapter.
int answer_without_adapter()
{
    emit_helper_ready("connect", LINUX_PLATFORM);
    emit_connect_command_start(0);
    emit_no_connected_linux_device();
    return 1;
}

// This program's own folder with its final "/", whatever name or link it was
// started by; empty when the system does not tell.
std::string own_folder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length == ssize_t(sizeof path))
        return std::string();
    const std::string file(path, size_t(length));
    return file.substr(0, file.rfind('/') + 1);
}

int run_qt_helper(const std::string &command, char **argv)
{
    const std::string folder = own_folder();
    const std::string program = folder + QT_HELPER_NAME;
    if (!folder.empty())
        execv(program.c_str(), argv);
    const std::string reason = std::strerror(errno);
    emit_helper_ready(command, LINUX_PLATFORM);
    emit_error_line("无法启动蓝牙助手 " + program + "：" + reason);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    mark_helper_module_started();
    const ArgumentsOutcome parsed = parse_arguments(argc, argv);
    if (!parsed.parsed)
        return parsed.exit_code;
    set_timing_start(monotonic_seconds());
    if (automatic_connect_without_adapter(parsed.arguments))
        return answer_without_adapter();
    return run_qt_helper(parsed.arguments.command, argv);
}
