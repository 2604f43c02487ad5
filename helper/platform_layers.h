#pragma once

#include "helper/ble_interface.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The operating-system pieces that pendrel asks for beside the BLE central:
// CoreBluetooth's lookup of system-held peripherals on macOS and the Windows
// runtime's device lists on Windows. They are layers of ours, so every branch
// builds and runs on any machine.

// CoreBluetooth manager states as the system numbers them.
inline constexpr int MAC_STATE_UNKNOWN = 0;
inline constexpr int MAC_STATE_RESETTING = 1;
inline constexpr int MAC_STATE_POWERED_ON = 5;
inline constexpr int MAC_PERIPHERAL_CONNECTED = 2;

struct MacPeripheral
{
    QString identifier;   // UUID text
    QString name;
    int state = 0;        // MAC_PERIPHERAL_CONNECTED when the system holds a link
};

class MacCentralManager
{
public:
    virtual ~MacCentralManager() = default;
    virtual int state() const = 0;
    virtual bool retrieve_connected_peripherals(const QString &service_uuid, std::vector<MacPeripheral> *peripherals,
                                                QString *error) = 0;
    virtual bool retrieve_peripherals(const QString &identifier, std::vector<MacPeripheral> *peripherals,
                                      QString *error) = 0;
};

class CoreBluetoothLayer
{
public:
    virtual ~CoreBluetoothLayer() = default;
    virtual bool available(QString *reason) = 0;
    // A manager of our own; on_state_updated runs on the event loop whenever
    // the system reports the manager's state.
    virtual std::unique_ptr<MacCentralManager> create_central_manager(std::function<void()> on_state_updated) = 0;
    // The BLE library's own manager: a peripheral must come from it to be connectable.
    virtual std::unique_ptr<MacCentralManager> library_central_manager(QString *reason) = 0;
};

// The Windows runtime's Bluetooth LE interface (helper/windows_runtime.h).
class WindowsRuntimeLayer;

// Everything one run needs from its surroundings. The platform value picks
// the branch: "darwin" is macOS, "win32" is Windows, anything else generic.
struct HelperContext
{
    QString platform;
    BleBackend *ble = nullptr;
    CoreBluetoothLayer *core_bluetooth = nullptr;    // null: CoreBluetooth cannot be used
    WindowsRuntimeLayer *windows_runtime = nullptr;  // null: the Windows runtime is missing

    bool is_macos() const { return platform == QLatin1String("darwin"); }
    bool is_windows() const { return platform == QLatin1String("win32"); }
};
