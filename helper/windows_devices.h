#pragma once

#include "helper/ble_interface.h"
#include "helper/event_wait.h"
#include "helper/platform_layers.h"
#include "helper/windows_runtime.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The Windows pieces over the runtime layer: the system device list, the
// resolution of device objects, GATT discovery with the system's cache, and
// the conversions between bytes and runtime buffers.

// Time limits of the runtime calls, in seconds.
inline constexpr double WIN_SCAN_LIST_SECONDS = 1.5;
inline constexpr double WIN_CONNECTED_LOOKUP_SECONDS = 2.0;
inline constexpr double WIN_ADDRESS_LIST_SECONDS = 3.0;
inline constexpr double WIN_CALL_SECONDS = 5.0;
inline constexpr double WIN_DISCOVERY_ATTEMPT_SECONDS = 8.0;

// A product device the Windows system knows ("system_device" line on Windows).
struct WindowsSystemDevice
{
    QString name;
    QString address;
    QString id;
    bool paired = false;
    bool connected = false;
};

// Awaits one asynchronous runtime call within timeout seconds. None with the
// reason when the call failed or ran over its time.
template <typename T>
std::optional<T> await_runtime(const std::function<void(WinCompletion<T>)> &start, double timeout,
                               const QString &what, QString *reason = nullptr)
{
    auto value = std::make_shared<std::optional<T>>();
    const BleOutcome outcome = await_outcome(
        [&start, value](BleDone done) {
            start([value, done](const WinAsyncResult<T> &result) {
                if (result.ok)
                    *value = result.value;
                done(result.ok ? BleOutcome() : BleOutcome::failure(result.error));
            });
        },
        timeout, what);
    if (!outcome.ok) {
        if (reason)
            *reason = outcome.error;
        return std::nullopt;
    }
    return *value;
}

// The device address inside a system device id: the last one written with
// ':' or '-', as "AA:BB:CC:DD:EE:FF"; empty when there is none.
QString address_from_device_id(const QString &device_id);

// A DataWriter's buffer holding the bytes, and the bytes of a buffer.
WinBufferPtr bytes_to_buffer(const QByteArray &bytes);
bool buffer_to_bytes(const WinBuffer &buffer, QByteArray *bytes, QString *reason);

// The lower-case property names of a characteristic's set flags.
QStringList windows_property_names(uint32_t properties);

// A runtime characteristic with its description for the shared choice of
// write and notify characteristics.
struct WindowsCharacteristic
{
    WinGattCharacteristicPtr handle;
    BleCharacteristic info;
};

using WindowsCharacteristicList = std::vector<WindowsCharacteristic>;

struct WindowsGattCharacteristics
{
    WindowsCharacteristicList writable;    // sorted by write preference
    WindowsCharacteristicList notifiable;  // sorted by notify preference
};

// The runtime of a Windows run, or null when it is missing or unusable.
WindowsRuntimeLayer *usable_windows_runtime(const HelperContext &context);

std::vector<WindowsSystemDevice> scan_windows_cached_devices(const HelperContext &context);
WinBluetoothLEDevicePtr resolve_windows_ble_device(const HelperContext &context, const QString &device_id,
                                                   const QString &address);
std::pair<QString, QString> resolve_windows_connected_vordelmis(const HelperContext &context);

// Services until both vendor services show up (the system's cache first when
// asked), then their characteristics.
WindowsGattCharacteristics discover_windows_characteristics(const WinBluetoothLEDevicePtr &device,
                                                            bool cache_first);
std::optional<WindowsCharacteristic> resolve_write_char_cached(const WinBluetoothLEDevicePtr &device,
                                                               const QString &write_uuid);
// pick_write_char over runtime characteristics.
std::optional<WindowsCharacteristic> pick_windows_write_char(const WindowsCharacteristicList &writable);

struct WindowsDeviceStatus
{
    QString name;
    bool connected = false;
};

// The device `status` asks about: by id or address, else by its 48-bit
// address within timeout seconds. False with the reason when the lookup
// failed; no status when the system knows no such device.
bool lookup_windows_device_status(const HelperContext &context, const QString &device_id, const QString &address,
                                  double timeout, std::optional<WindowsDeviceStatus> *status, QString *reason);
