#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The Windows Runtime Bluetooth LE interface as pendrel uses it: device
// lists by selector, device objects by id or address, a GATT session that
// keeps the link, services and characteristics with the system's cache
// modes, descriptor and value writes, and value-changed events.
//
// It is a layer of ours, shaped after the runtime's own classes, so that the
// Windows branch builds and runs on any machine. Every asynchronous call
// reports its end through its completion on the helper's event loop; the
// branch puts the time limits around the calls. Value-changed handlers run on
// a thread of the runtime, never on the event loop.

enum class WinBluetoothCacheMode { Cached, Uncached };

enum class WinGattCommunicationStatus { Success, Unreachable, ProtocolError, AccessDenied };

enum class WinGattClientCharacteristicConfigurationDescriptorValue { None, Notify, Indicate };

enum class WinGattWriteOption { WriteWithResponse, WriteWithoutResponse };

enum class WinBluetoothConnectionStatus { Disconnected, Connected };

// The device selectors of BluetoothLEDevice: by connection status
// (connected), by pairing state (paired), and every Bluetooth LE device.
enum class WinDeviceSelectorKind { Connected, Paired, All };

// Flags of GattCharacteristicProperties, with the runtime's values.
namespace WinGattCharacteristicProperties {
inline constexpr uint32_t Read = 0x02;
inline constexpr uint32_t WriteWithoutResponse = 0x04;
inline constexpr uint32_t Write = 0x08;
inline constexpr uint32_t Notify = 0x10;
inline constexpr uint32_t Indicate = 0x20;
} // namespace WinGattCharacteristicProperties

// The name the runtime gives a communication status.
QString gatt_status_text(WinGattCommunicationStatus status);

// The end of an asynchronous call: a value, or the failure the call raised.
template <typename T>
struct WinAsyncResult
{
    bool ok = true;
    QString error;
    T value{};

    static WinAsyncResult success(T result)
    {
        WinAsyncResult outcome;
        outcome.value = std::move(result);
        return outcome;
    }
    static WinAsyncResult failure(const QString &reason)
    {
        WinAsyncResult outcome;
        outcome.ok = false;
        outcome.error = reason;
        return outcome;
    }
};

template <typename T>
using WinCompletion = std::function<void(const WinAsyncResult<T> &)>;

// An IBuffer: bytes the runtime hands over or takes.
class WinBuffer
{
public:
    virtual ~WinBuffer() = default;
    // A DataReader over the buffer: false with a reason when it cannot be read.
    virtual bool read_bytes(QByteArray *bytes, QString *reason) const = 0;
};

using WinBufferPtr = std::shared_ptr<const WinBuffer>;

// The registration token of an event handler.
using WinEventToken = int64_t;

class WinGattCharacteristic
{
public:
    virtual ~WinGattCharacteristic() = default;
    virtual QString uuid() const = 0;
    virtual uint32_t characteristic_properties() const = 0;

    // The handler runs on a runtime thread; after remove_value_changed
    // returns it is never called again.
    virtual WinEventToken add_value_changed(std::function<void(const WinBufferPtr &)> handler) = 0;
    virtual void remove_value_changed(WinEventToken token) = 0;

    virtual void write_client_characteristic_configuration_descriptor_async(
        WinGattClientCharacteristicConfigurationDescriptorValue value,
        WinCompletion<WinGattCommunicationStatus> done) = 0;
    virtual void write_value_with_option_async(const WinBufferPtr &value, WinGattWriteOption option,
                                               WinCompletion<WinGattCommunicationStatus> done) = 0;
};

using WinGattCharacteristicPtr = std::shared_ptr<WinGattCharacteristic>;

struct WinGattCharacteristicsResult
{
    WinGattCommunicationStatus status = WinGattCommunicationStatus::Success;
    std::vector<WinGattCharacteristicPtr> characteristics;
};

class WinGattDeviceService
{
public:
    virtual ~WinGattDeviceService() = default;
    virtual QString uuid() const = 0;
    virtual void get_characteristics_async(WinCompletion<WinGattCharacteristicsResult> done) = 0;
    virtual void get_characteristics_for_uuid_async(const QString &uuid, WinBluetoothCacheMode mode,
                                                    WinCompletion<WinGattCharacteristicsResult> done) = 0;
};

using WinGattDeviceServicePtr = std::shared_ptr<WinGattDeviceService>;

struct WinGattDeviceServicesResult
{
    WinGattCommunicationStatus status = WinGattCommunicationStatus::Success;
    std::vector<WinGattDeviceServicePtr> services;
};

class WinBluetoothLEDevice
{
public:
    virtual ~WinBluetoothLEDevice() = default;
    // BluetoothDeviceId's id text, which GattSession is opened with.
    virtual QString bluetooth_device_id() const = 0;
    virtual WinBluetoothConnectionStatus connection_status() const = 0;
    virtual QString name() const = 0;
    // Without a cache mode the runtime decides, which may go to the device.
    virtual void get_gatt_services_async(std::optional<WinBluetoothCacheMode> mode,
                                         WinCompletion<WinGattDeviceServicesResult> done) = 0;
    virtual void close() = 0;
};

using WinBluetoothLEDevicePtr = std::shared_ptr<WinBluetoothLEDevice>;

class WinGattSession
{
public:
    virtual ~WinGattSession() = default;
    virtual void set_maintain_connection(bool maintain) = 0;
    virtual void close() = 0;
};

using WinGattSessionPtr = std::shared_ptr<WinGattSession>;

// A DeviceInformation of a device list.
struct WinDeviceInformation
{
    QString id;
    QString name;
    bool is_paired = false;
};

class WindowsRuntimeLayer
{
public:
    virtual ~WindowsRuntimeLayer() = default;

    // Whether the runtime's Bluetooth LE interface can be used here.
    virtual bool available(QString *reason) = 0;

    // The selector's query text, or none when the runtime cannot build it.
    virtual std::optional<QString> device_selector(WinDeviceSelectorKind kind) = 0;
    // DeviceInformation.FindAllAsync with a selector.
    virtual void find_all_async(const QString &selector, WinCompletion<std::vector<WinDeviceInformation>> done) = 0;

    // BluetoothLEDevice.FromIdAsync and FromBluetoothAddressAsync; a null
    // device when the system knows none.
    virtual void from_id_async(const QString &device_id, WinCompletion<WinBluetoothLEDevicePtr> done) = 0;
    virtual void from_bluetooth_address_async(uint64_t address, WinCompletion<WinBluetoothLEDevicePtr> done) = 0;

    // GattSession.FromDeviceIdAsync.
    virtual void gatt_session_from_device_id_async(const QString &bluetooth_device_id,
                                                   WinCompletion<WinGattSessionPtr> done) = 0;
};
