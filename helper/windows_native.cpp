#include "helper/windows_native.h"

#include "helper/client_scope.h"
#include "helper/output_lines.h"

namespace {

// The native GATT session needs the Windows runtime's own device and session
// objects, which no layer of this build provides; the run ends as the runtime
// being unavailable does.
int native_runtime_unavailable(const char *command, const HelperOptions &options)
{
    emit_error(QStringLiteral("Windows runtime GATT session unavailable"),
               failure_trace(command, "native_device", options.address));
    return 1;
}

} // namespace

int connect_windows_native(const HelperContext &context, HelperOptions &options)
{
    if (options.auto_lookup) {
        const auto [address, device_id] = context.windows_runtime
            ? context.windows_runtime->resolve_connected_vordelmis()
            : std::pair<QString, QString>();
        if (device_id.isEmpty()) {
            emit_error(QStringLiteral("未找到系统已连接的 VORDELMIS，请先在 Windows 蓝牙设置中连接"));
            return 1;
        }
        options.address = address;
        options.device_id = device_id;
    }
    if (options.device_id.isEmpty()) {
        emit_error(QStringLiteral("Windows 连接缺少设备 ID"));
        return 2;
    }
    return native_runtime_unavailable("connect", options);
}

int session_windows_native(const HelperContext &context, const HelperOptions &options)
{
    (void)context;
    if (options.device_id.isEmpty()) {
        emit_error(QStringLiteral("Windows 会话缺少设备 ID"));
        return 2;
    }
    return native_runtime_unavailable("session", options);
}
