#pragma once

#include "helper/windows_runtime.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A UUID of a scenario ("ae41" or a full text) as the libraries write it.
QString scenario_long_uuid(const QString &short_or_long);
QStringList scenario_strings(const QJsonValue &value);

// How a simulated link reaches the shared knob model: writes (stored, state
// file saved), the replies the device has due, and the write log.
struct SimulatedKnobLink
{
    std::function<bool(const QByteArray &bytes)> write;
    std::function<std::optional<QByteArray>()> take_reply;
    std::function<void(const QString &address, const QString &uuid, const QByteArray &bytes, bool accepted)> log;
};

// The Windows runtime as the scenario's "windows" object scripts it: the
// system's devices with their ids, pairing and connection state, the GATT
// layout and the system's cache of it, calls that hang, fail or answer a
// status, and value-changed events delivered on a thread of its own. Its
// call log also holds every wait the helper asks for ("wait" entries).
class SimulatedWindowsRuntime : public WindowsRuntimeLayer
{
public:
    SimulatedWindowsRuntime(const QJsonObject &windows, SimulatedKnobLink link);
    ~SimulatedWindowsRuntime() override;

    bool available(QString *reason) override;
    std::optional<QString> device_selector(WinDeviceSelectorKind kind) override;
    void find_all_async(const QString &selector, WinCompletion<std::vector<WinDeviceInformation>> done) override;
    void from_id_async(const QString &device_id, WinCompletion<WinBluetoothLEDevicePtr> done) override;
    void from_bluetooth_address_async(uint64_t address, WinCompletion<WinBluetoothLEDevicePtr> done) override;
    void gatt_session_from_device_id_async(const QString &bluetooth_device_id,
                                           WinCompletion<WinGattSessionPtr> done) override;

    struct Runtime;

private:
    std::shared_ptr<Runtime> m_runtime;
};
