/*
 * Finds the product's devices through the Windows runtime layer, resolves one to a device handle,
 * and discovers its GATT services and writable and notifiable characteristics. Every runtime call
 * goes through await_runtime with a time limit; a call that fails or runs over yields no value,
 * and each caller then treats that as nothing found. A typical path is usable_windows_runtime,
 * then scan_windows_cached_devices or resolve_windows_ble_device, then
 * discover_windows_characteristics and pick_windows_write_char. Service discovery is retried with
 * a pause until both wanted services are present or the run is interrupted.
 */
#include "helper/windows_devices.h"

#include "helper/characteristics.h"
#include "helper/pendrel_constants.h"
#include "helper/text_utils.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Discovery makes at most five service queries, 0.3 s apart.
constexpr int MAX_DISCOVERY_ATTEMPTS = 5;
constexpr double DISCOVERY_RETRY_PAUSE_SECONDS = 0.3;

// Discovery counts as complete only when the device offers every one of these services.
const char *const WANTED_SERVICE_UUIDS[] = {"0000AE40-0000-1000-8000-00805F9B34FB", VENDOR_SERVICE_UUID};

// A buffer built from bytes, as a DataWriter detaches it.
class WrittenBuffer : public WinBuffer
{
public:
    // Holds its own copy of the bytes; read_bytes always succeeds and never sets the reason.
    explicit WrittenBuffer(const QByteArray &bytes) : m_bytes(bytes) {}

    bool read_bytes(QByteArray *bytes, QString *) const override
    {
        *bytes = m_bytes;
        return true;
    }

private:
    QByteArray m_bytes;
};

// Empty when the runtime has no selector for the kind or the list call fails or runs past
// `timeout`.
std::optional<std::vector<WinDeviceInformation>> find_devices(WindowsRuntimeLayer &runtime, WinDeviceSelectorKind kind,
                                                              double timeout)
{
    const std::optional<QString> selector = runtime.device_selector(kind);
    if (!selector)
        return std::nullopt;
    return await_runtime<std::vector<WinDeviceInformation>>(
        [&runtime, &selector](auto done) { runtime.find_all_async(*selector, done); }, timeout,
        QStringLiteral("device list"));
}

// A failed or late FromIdAsync gives a null handle, which callers test for.
WinBluetoothLEDevicePtr device_from_id(WindowsRuntimeLayer &runtime, const QString &device_id)
{
    const std::optional<WinBluetoothLEDevicePtr> device = await_runtime<WinBluetoothLEDevicePtr>(
        [&runtime, &device_id](auto done) { runtime.from_id_async(device_id, done); }, WIN_CALL_SECONDS,
        QStringLiteral("FromIdAsync"));
    return device ? *device : nullptr;
}

// Each wanted UUID needs some service with the same UUID, compared without regard to case; an
// empty service list never satisfies it.
bool has_wanted_services(const WinGattDeviceServicesResult &result)
{
    return std::all_of(std::begin(WANTED_SERVICE_UUIDS), std::end(WANTED_SERVICE_UUIDS), [&result](const char *wanted) {
        return std::any_of(result.services.begin(), result.services.end(), [wanted](const WinGattDeviceServicePtr &service) {
            return service->uuid().compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
        });
    });
}

// A mode left empty is passed on as such, so the runtime picks how to fetch the services rather
// than being held to its cache.
std::optional<WinGattDeviceServicesResult> gatt_services(const WinBluetoothLEDevicePtr &device,
                                                         std::optional<WinBluetoothCacheMode> mode, double timeout)
{
    return await_runtime<WinGattDeviceServicesResult>(
        [&device, mode](auto done) { device->get_gatt_services_async(mode, done); }, timeout,
        QStringLiteral("GetGattServicesAsync"));
}

WindowsCharacteristic describe(const WinGattCharacteristicPtr &handle)
{
    return {handle, BleCharacteristic{handle->uuid(), windows_property_names(handle->characteristic_properties())}};
}

// The same order as the shared write and notify orderings.
void sort_by_rank(WindowsCharacteristicList *list, size_t (*rank)(const QString &))
{
    // The stable sort keeps characteristics of equal rank in the order they were discovered.
    std::stable_sort(list->begin(), list->end(), [rank](const WindowsCharacteristic &a, const WindowsCharacteristic &b) {
        return rank(a.info.uuid) < rank(b.info.uuid);
    });
}

} // namespace

// Any status outside the four named ones falls through to "Unknown".
QString gatt_status_text(WinGattCommunicationStatus status)
{
    switch (status) {
    case WinGattCommunicationStatus::Success:
        return QStringLiteral("Success");
    case WinGattCommunicationStatus::Unreachable:
        return QStringLiteral("Unreachable");
    case WinGattCommunicationStatus::ProtocolError:
        return QStringLiteral("ProtocolError");
    case WinGattCommunicationStatus::AccessDenied:
        return QStringLiteral("AccessDenied");
    }
    return QStringLiteral("Unknown");
}

// The last address-shaped run in the id is taken: for "...aa:bb:cc:dd:ee:ff-11:22:33:44:55:66"
// that is "11:22:33:44:55:66". Dashes become colons and letters are upper-cased; an id with no
// such run gives an empty text.
QString address_from_device_id(const QString &device_id)
{
    static const QRegularExpression pattern(QStringLiteral("[0-9A-Fa-f]{2}(?:[:-][0-9A-Fa-f]{2}){5}"));
    QString last;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(device_id);
    while (matches.hasNext())
        last = matches.next().captured(0);
    return last.replace(QLatin1Char('-'), QLatin1Char(':')).toUpper();
}

WinBufferPtr bytes_to_buffer(const QByteArray &bytes)
{
    return std::make_shared<WrittenBuffer>(bytes);
}

bool buffer_to_bytes(const WinBuffer &buffer, QByteArray *bytes, QString *reason)
{
    return buffer.read_bytes(bytes, reason);
}

// Names follow this table's order, not the bit order: Notify together with Read gives ["notify",
// "read"]; bits not in the table are ignored.
QStringList windows_property_names(uint32_t properties)
{
    using namespace WinGattCharacteristicProperties;
    static const std::pair<uint32_t, const char *> names[] = {
        {Write, "write"}, {WriteWithoutResponse, "write-without-response"}, {Notify, "notify"},
        {Indicate, "indicate"}, {Read, "read"}};
    QStringList list;
    for (const auto &[flag, name] : names) {
        if (properties & flag)
            list.append(QLatin1String(name));
    }
    return list;
}

// Null unless the context is on Windows, has a runtime layer and that layer reports itself
// available; the reason it gives is dropped.
WindowsRuntimeLayer *usable_windows_runtime(const HelperContext &context)
{
    QString reason;
    if (!context.is_windows() || !context.windows_runtime || !context.windows_runtime->available(&reason))
        return nullptr;
    return context.windows_runtime;
}

// Queries the connected, paired and full device lists in that order, keeping only names that count
// as the product, and merges entries with the same key into one record in order of first sight. A
// list that fails is skipped; no usable runtime gives no records.
std::vector<WindowsSystemDevice> scan_windows_cached_devices(const HelperContext &context)
{
    std::vector<WindowsSystemDevice> records;
    WindowsRuntimeLayer *runtime = usable_windows_runtime(context);
    if (!runtime)
        return records;
    QHash<QString, size_t> by_key;
    for (const WinDeviceSelectorKind kind :
         {WinDeviceSelectorKind::Connected, WinDeviceSelectorKind::Paired, WinDeviceSelectorKind::All}) {
        const std::optional<std::vector<WinDeviceInformation>> devices = find_devices(*runtime, kind, WIN_SCAN_LIST_SECONDS);
        if (!devices)
            continue;
        for (const WinDeviceInformation &device : *devices) {
            if (!is_product_name(device.name))
                continue;
            // The application lists the product by its own name only, as on the other platforms.
            const QString name = product_display_name(device.name);
            const QString address = address_from_device_id(device.id);
            const QString key = device_key(address, name);
            if (key.isEmpty())
                continue;
            if (!by_key.contains(key)) {
                by_key.insert(key, records.size());
                records.push_back({name, address, device.id, false, false});
            }
            WindowsSystemDevice &record = records[by_key.value(key)];
            // Flags only ever turn on, so a device seen first in the full list and later as paired
            // or connected keeps both marks.
            record.paired = record.paired || kind == WinDeviceSelectorKind::Paired || device.is_paired;
            record.connected = record.connected || kind == WinDeviceSelectorKind::Connected;
        }
        // Once any record is connected the later lists are not queried; a product found in the
        // connected list therefore skips the paired and full lists.
        if (std::any_of(records.begin(), records.end(), [](const WindowsSystemDevice &record) { return record.connected; }))
            break;
    }
    return records;
}

// A given device id is used directly. Otherwise the first device in the full list whose
// upper-cased id contains the upper-cased address is opened; null when none matches or a call
// fails.
WinBluetoothLEDevicePtr resolve_windows_ble_device(const HelperContext &context, const QString &device_id,
                                                   const QString &address)
{
    WindowsRuntimeLayer *runtime = usable_windows_runtime(context);
    if (!runtime)
        return nullptr;
    if (!device_id.isEmpty())
        return device_from_id(*runtime, device_id);
    const QString wanted = address.trimmed().toUpper();
    // An empty address would be found in every id.
    if (wanted.isEmpty())
        return nullptr;
    const std::optional<std::vector<WinDeviceInformation>> devices =
        find_devices(*runtime, WinDeviceSelectorKind::All, WIN_ADDRESS_LIST_SECONDS);
    if (!devices)
        return nullptr;
    for (const WinDeviceInformation &device : *devices) {
        if (device.id.toUpper().contains(wanted))
            return device_from_id(*runtime, device.id);
    }
    return nullptr;
}

// Gives the address and id of the first connected device whose name counts as the product, or two
// empty texts when there is none or the lookup fails.
std::pair<QString, QString> resolve_windows_connected_vordelmis(const HelperContext &context)
{
    WindowsRuntimeLayer *runtime = usable_windows_runtime(context);
    if (!runtime)
        return {};
    const std::optional<std::vector<WinDeviceInformation>> devices =
        find_devices(*runtime, WinDeviceSelectorKind::Connected, WIN_CONNECTED_LOOKUP_SECONDS);
    if (!devices)
        return {};
    for (const WinDeviceInformation &device : *devices) {
        if (is_product_name(device.name))
            return {address_from_device_id(device.id), device.id};
    }
    return {};
}

// When no attempt finds both wanted services, the last attempt's result is used anyway, so a
// partial service list still yields its characteristics. A characteristic both writable and
// notifiable goes into both lists, and each list ends sorted by its preference rank.
WindowsGattCharacteristics discover_windows_characteristics(const WinBluetoothLEDevicePtr &device, bool cache_first)
{
    WinGattDeviceServicesResult services;
    for (int attempt = 1; attempt <= MAX_DISCOVERY_ATTEMPTS; ++attempt) {
        if (attempt > 1)
            wait_seconds(DISCOVERY_RETRY_PAUSE_SECONDS);
        // The system's cache answers at once but may be incomplete; later
        // attempts let the runtime ask the device.
        const std::optional<WinBluetoothCacheMode> mode =
            attempt == 1 && cache_first ? std::optional<WinBluetoothCacheMode>(WinBluetoothCacheMode::Cached) : std::nullopt;
        const std::optional<WinGattDeviceServicesResult> result = gatt_services(device, mode, WIN_DISCOVERY_ATTEMPT_SECONDS);
        // A call that failed or ran over its time found no services.
        services = result ? *result : WinGattDeviceServicesResult{WinGattCommunicationStatus::Unreachable, {}};
        const bool found = services.status == WinGattCommunicationStatus::Success && has_wanted_services(services);
        // An interruption ends the retries at once, leaving whatever the last attempt found.
        if (found || is_interrupted())
            break;
    }

    WindowsGattCharacteristics found;
    for (const WinGattDeviceServicePtr &service : services.services) {
        const std::optional<WinGattCharacteristicsResult> characteristics = await_runtime<WinGattCharacteristicsResult>(
            [&service](auto done) { service->get_characteristics_async(done); }, WIN_CALL_SECONDS,
            QStringLiteral("GetCharacteristicsAsync"));
        // A service whose characteristics cannot be read is skipped rather than ending discovery.
        if (!characteristics || characteristics->status != WinGattCommunicationStatus::Success)
            continue;
        for (const WinGattCharacteristicPtr &handle : characteristics->characteristics) {
            const WindowsCharacteristic characteristic = describe(handle);
            if (is_writable(characteristic.info))
                found.writable.push_back(characteristic);
            if (is_notifiable(characteristic.info))
                found.notifiable.push_back(characteristic);
        }
    }
    sort_by_rank(&found.writable, write_preference_rank);
    sort_by_rank(&found.notifiable, notify_preference_rank);
    return found;
}

// Reads only from the system cache: the first characteristic with `write_uuid` in the first
// service that has one, or none when the cache holds no match or a call fails.
std::optional<WindowsCharacteristic> resolve_write_char_cached(const WinBluetoothLEDevicePtr &device,
                                                               const QString &write_uuid)
{
    const std::optional<WinGattDeviceServicesResult> services =
        gatt_services(device, WinBluetoothCacheMode::Cached, WIN_CALL_SECONDS);
    if (!services || services->status != WinGattCommunicationStatus::Success)
        return std::nullopt;
    for (const WinGattDeviceServicePtr &service : services->services) {
        const std::optional<WinGattCharacteristicsResult> characteristics = await_runtime<WinGattCharacteristicsResult>(
            [&service, &write_uuid](auto done) {
                service->get_characteristics_for_uuid_async(write_uuid, WinBluetoothCacheMode::Cached, done);
            },
            WIN_CALL_SECONDS, QStringLiteral("GetCharacteristicsForUuidAsync"));
        if (characteristics && characteristics->status == WinGattCommunicationStatus::Success
            && !characteristics->characteristics.empty())
            return describe(characteristics->characteristics.front());
    }
    return std::nullopt;
}

// pick_write_char chooses by description only; the choice is mapped back to its handle through its
// UUID, taking the first characteristic with that UUID.
std::optional<WindowsCharacteristic> pick_windows_write_char(const WindowsCharacteristicList &writable)
{
    CharacteristicList infos;
    for (const WindowsCharacteristic &characteristic : writable)
        infos.push_back(characteristic.info);
    const std::optional<BleCharacteristic> picked = pick_write_char(infos);
    if (!picked)
        return std::nullopt;
    for (const WindowsCharacteristic &characteristic : writable) {
        if (characteristic.info.uuid == picked->uuid)
            return characteristic;
    }
    return std::nullopt;
}

// Falls back to looking the device up by its numeric address when neither id nor address resolves
// it; only a failure of that lookup returns false, with await_runtime filling `reason`. When a
// device is found its name and connection state are stored and its handle closed; when none is
// found `status` is left untouched and true is still returned.
bool lookup_windows_device_status(const HelperContext &context, const QString &device_id, const QString &address,
                                  double timeout, std::optional<WindowsDeviceStatus> *status, QString *reason)
{
    WinBluetoothLEDevicePtr device = resolve_windows_ble_device(context, device_id, address);
    if (!device) {
        WindowsRuntimeLayer &runtime = *context.windows_runtime;
        const uint64_t value = bdaddr_to_int(address);
        const std::optional<WinBluetoothLEDevicePtr> by_address = await_runtime<WinBluetoothLEDevicePtr>(
            [&runtime, value](auto done) { runtime.from_bluetooth_address_async(value, done); }, timeout,
            QStringLiteral("FromBluetoothAddressAsync"), reason);
        if (!by_address)
            return false;
        device = *by_address;
    }
    if (device) {
        *status = WindowsDeviceStatus{device->name(), device->connection_status() == WinBluetoothConnectionStatus::Connected};
        device->close();
    }
    return true;
}
