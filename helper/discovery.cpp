/*
 * Finds the product over Bluetooth LE for the scan and status sub-commands, and turns an address
 * into a connect target. A scan first asks the system for devices it already has connected: the
 * Windows cached-device list, CoreBluetooth retrieval on macOS, or the BLE library's connected
 * list elsewhere. Only when that yields nothing does it run a timed library scan, gathering
 * sightings in a SightingMap keyed by device. On macOS, up to MAX_PROBED_DEVICES sightings are
 * then probed in parallel by connecting and looking for a vendor write characteristic. Status and
 * address resolution on macOS share the bounded wait for the central manager to leave the unknown
 * or resetting state.
 */
#include "helper/discovery.h"

#include "helper/characteristics.h"
#include "helper/event_wait.h"
#include "helper/peripheral_cache.h"
#include "helper/pendrel_constants.h"
#include "helper/text_utils.h"
#include "helper/windows_devices.h"

#include <QHash>
#include <QTimer>

#include <algorithm>

namespace {

// Upper bound on waiting for a macOS central manager to settle; both the system lookup and address
// resolution poll against it.
constexpr double MAC_STATE_WAIT_SECONDS = 5.0;
// Length of one wait between state checks, so 5 s of waiting is at most about 100 checks.
constexpr double RUN_LOOP_SLICE_SECONDS = 0.05;
// The connect timeout given to each probe's client stays below PROBE_TIMEOUT_SECONDS, the limit
// handed to await_all for the probes.
constexpr double PROBE_CONNECT_TIMEOUT_SECONDS = 3.0;
constexpr double PROBE_TIMEOUT_SECONDS = 4.0;
// At most 32 sightings are probed, with at most 4 probes in flight at once.
constexpr int MAX_PROBED_DEVICES = 32;
constexpr size_t MAX_PARALLEL_PROBES = 4;
// Floors applied with std::max: a requested scan duration of 0.2 s still scans for 0.5 s, and a 3
// s request stays 3 s.
constexpr double MIN_SCAN_SECONDS = 0.5;
constexpr double MIN_STATUS_TIMEOUT_SECONDS = 0.5;

// Services the system-connected lookups query, in this order: HID first, then vendor. The static
// is built once, so the returned reference stays valid.
const QStringList &lookup_services()
{
    static const QStringList services = {QLatin1String(HID_SERVICE_UUID), QLatin1String(VENDOR_SERVICE_UUID)};
    return services;
}

bool is_vendor_service(const QString &uuid)
{
    return uuid.compare(QLatin1String(VENDOR_SERVICE_UUID), Qt::CaseInsensitive) == 0;
}

void emit_system_scan_warning(const QString &message, std::optional<int> state = std::nullopt)
{
    Json line;
    line["type"] = "system_scan_warning";
    line["platform"] = "darwin";
    if (state)
        line["state"] = *state;
    line["message"] = to_utf8(message);
    emit(line);
}

// Merges by upper-cased identifier: a peripheral returned under both services keeps a single
// entry, its latest peripheral data, and a vendor flag that stays set once any lookup set it.
// Example: found via HID (false), then via vendor (true), gives one entry with via_vendor_service
// true.
void enter_peripheral(std::vector<SystemPeripheralEntry> *entries, const MacPeripheral &peripheral, bool via_vendor)
{
    const QString identifier = peripheral.identifier.toUpper();
    for (SystemPeripheralEntry &entry : *entries) {
        if (entry.identifier == identifier) {
            entry.peripheral = peripheral;
            entry.via_vendor_service = entry.via_vendor_service || via_vendor;
            return;
        }
    }
    entries->push_back({identifier, peripheral, via_vendor});
}

// The state callback of the lookup's delegate: builds the map once the
// manager is powered on. False while the state is still undetermined.
bool handle_mac_state(MacCentralManager &manager, bool include_known, std::vector<SystemPeripheralEntry> *map)
{
    // Unknown and resetting are transient: returning false keeps the caller polling.
    const int state = manager.state();
    if (state == MAC_STATE_UNKNOWN || state == MAC_STATE_RESETTING)
        return false;
    // Any other settled state, such as powered off, ends the wait with an empty map after a
    // warning.
    if (state != MAC_STATE_POWERED_ON) {
        emit_system_scan_warning(QStringLiteral("CBCentralManager 未处于 PoweredOn，macOS 已连接设备检索可能为空"), state);
        return true;
    }
    std::vector<SystemPeripheralEntry> entries;
    QString error;
    for (const QString &service : lookup_services()) {
        std::vector<MacPeripheral> found;
        // A failed retrieval abandons everything gathered so far, because the map is only assigned
        // at the end.
        if (!manager.retrieve_connected_peripherals(service, &found, &error)) {
            emit_system_scan_warning(QStringLiteral("Connected device lookup failed: ") + error);
            return true;
        }
        for (const MacPeripheral &peripheral : found) {
            if (!peripheral.identifier.isEmpty())
                enter_peripheral(&entries, peripheral, is_vendor_service(service));
        }
    }
    // Cached identifiers add peripherals the service lookups did not return, keeping only those
    // the system reports as connected now.
    if (include_known) {
        std::vector<MacPeripheral> noted;
        for (const QString &identifier : load_cached_mac_addresses()) {
            // Malformed cached identifiers and failed retrievals are skipped one by one rather
            // than failing the whole lookup.
            if (!looks_like_peripheral_identifier(identifier))
                continue;
            std::vector<MacPeripheral> found;
            if (!manager.retrieve_peripherals(identifier, &found, &error))
                continue;
            for (const MacPeripheral &peripheral : found) {
                if (!peripheral.identifier.isEmpty() && peripheral.state == MAC_PERIPHERAL_CONNECTED)
                    noted.push_back(peripheral);
            }
        }
        for (const MacPeripheral &peripheral : noted) {
            const QString identifier = peripheral.identifier.toUpper();
            const bool known = std::any_of(entries.begin(), entries.end(),
                                           [&identifier](const auto &entry) { return entry.identifier == identifier; });
            // A cached identifier is one this helper connected to as the product before.
            if (!known)
                entries.push_back({identifier, peripheral, true});
        }
    }
    *map = entries;
    return true;
}

// A device the system knows, under the product's name unless the system has its own for it.
Json system_device_line(const QString &address, bool paired, const QString &name = QString::fromLatin1(PRODUCT_NAME))
{
    // rssi is null because no advertisement lies behind these lines, and cached is always true for
    // them.
    Json line;
    line["type"] = "system_device";
    line["name"] = to_utf8(name);
    line["address"] = to_utf8(address);
    line["rssi"] = nullptr;
    line["cached"] = true;
    line["paired"] = paired;
    return line;
}

// Only peripherals that pass counts_as_product_peripheral are listed, each reported as paired.
std::vector<Json> scan_mac_connected_devices(const HelperContext &context)
{
    std::vector<Json> records;
    for (const SystemPeripheralEntry &entry : get_mac_connected_peripherals(context).peripherals) {
        if (counts_as_product_peripheral(entry.peripheral.name, entry.via_vendor_service))
            records.push_back(system_device_line(entry.identifier, true));
    }
    return records;
}

// Adds no filter of its own; each line extends the common fields with connected and the device id.
std::vector<Json> scan_windows_system_devices(const HelperContext &context)
{
    std::vector<Json> records;
    for (const WindowsSystemDevice &device : scan_windows_cached_devices(context)) {
        Json line = system_device_line(device.address, device.paired, device.name);
        line["connected"] = device.connected;
        line["id"] = to_utf8(device.id);
        records.push_back(line);
    }
    return records;
}

// The scan's device map: records by device key, in order of first sight.
class SightingMap
{
public:
    // On macOS the advertised local name is preferred over the device name, elsewhere the reverse;
    // the first non-empty one goes through product_display_name. A sighting whose key comes out
    // empty is dropped. A repeat sighting of a key replaces its record but keeps its first
    // position in m_keys, so records come out in order of first sight and show the fields of the
    // latest sighting.
    void remember_device(const HelperContext &context, const ScanSighting &sighting)
    {
        const QString &first = context.is_macos() ? sighting.local_name : sighting.device_name;
        const QString &second = context.is_macos() ? sighting.device_name : sighting.local_name;
        const QString name = product_display_name(!first.isEmpty() ? first : second);
        const QString key = device_key(sighting.address, name);
        if (key.isEmpty())
            return;
        // The advertisement's RSSI wins whenever the sighting carried an advertisement; a missing
        // value becomes JSON null.
        const std::optional<int> rssi = sighting.has_advertisement ? sighting.advertisement_rssi : sighting.device_rssi;
        Json record;
        record["type"] = "device";
        record["name"] = to_utf8(name);
        record["address"] = to_utf8(sighting.address);
        record["rssi"] = rssi ? Json(*rssi) : Json(nullptr);
        if (!m_records.contains(key))
            m_keys.append(key);
        m_records.insert(key, record);
    }

    const QStringList &keys() const { return m_keys; }
    // operator[] would insert an empty record for an unknown key; every caller passes keys taken
    // from keys().
    Json &record(const QString &key) { return m_records[key]; }

private:
    // Keeps the order of distinct keys, which the QHash does not.
    QStringList m_keys;
    QHash<QString, Json> m_records;
};

void emit_finished(size_t count)
{
    Json line;
    line["type"] = "finished";
    line["count"] = count;
    emit(line);
}

// Looks through every service and characteristic the client currently holds.
bool has_vendor_write_characteristic(const BleClient &client)
{
    for (const BleService &service : client.services()) {
        for (const BleCharacteristic &characteristic : service.characteristics) {
            if (is_vendor_write_uuid(characteristic.uuid))
                return true;
        }
    }
    return false;
}

// Drops the last reference to a client from a fresh event, never from inside
// one of the client's own callbacks.
void release_on_clean_stack(const std::shared_ptr<BleClient> &client)
{
    // The lambda does nothing: its copy of client keeps the object alive until the timer fires on
    // a later event-loop turn, when the copy and with it the reference are destroyed.
    QTimer::singleShot(0, [client]() {});
}

// The probe whether a device is the product, as an operation of its own so
// that several run side by side: ok when a connection within the probe's
// time limit finds a vendor write characteristic.
std::function<void(BleDone)> is_vordelmis_device(const HelperContext &context, const QString &address)
{
    // context is captured by reference, so it must outlive the probe, while the address is copied.
    // A client that cannot be created fails the probe at once with the creation error.
    return [&context, address](BleDone done) {
        BleOutcome failure;
        ClientOptions options;
        options.timeout = PROBE_CONNECT_TIMEOUT_SECONDS;
        std::shared_ptr<BleClient> client =
            context.ble->create_client(ClientTarget{address, QString(), false}, options, &failure);
        if (!client) {
            done(BleOutcome::failure(failure.error));
            return;
        }
        // The client captures itself in its own callback to stay alive while connecting. done is
        // called before disconnecting, so the answer never waits on the disconnect, which is
        // deferred to a fresh event rather than run inside the connect callback.
        client->connect_device([client, done](const BleOutcome &connected) {
            // A connection that succeeds but shows no vendor write characteristic counts as a
            // failure, just like a failed connection.
            const bool vendor = connected.ok && has_vendor_write_characteristic(*client);
            done(vendor ? BleOutcome() : BleOutcome::failure(QStringLiteral("not the product")));
            QTimer::singleShot(0, [client]() {
                client->disconnect_device([client](const BleOutcome &) { release_on_clean_stack(client); });
            });
        });
    };
}

// name is left out when absent; present and connected are reported as separate flags.
void emit_status(const QString &address, const std::optional<QString> &name, bool present, bool connected)
{
    Json line;
    line["type"] = "status";
    line["address"] = to_utf8(address);
    if (name)
        line["name"] = to_utf8(*name);
    line["present"] = present;
    line["connected"] = connected;
    emit(line);
}

int windows_status(const HelperContext &context, const HelperOptions &options)
{
    // reason starts as the message for the case with no runtime object; available may overwrite
    // it.
    QString reason = QStringLiteral("the Windows runtime is not present");
    if (!context.windows_runtime || !context.windows_runtime->available(&reason)) {
        emit_error(QStringLiteral("Windows BLE dependency missing: ") + reason);
        return 2;
    }
    // An address that does not look like a Bluetooth device address is answered as absent and
    // disconnected with exit code 0, without asking Windows.
    if (!looks_like_bdaddr(options.address)) {
        emit_status(options.address, std::nullopt, false, false);
        return 0;
    }
    std::optional<WindowsDeviceStatus> status;
    if (!lookup_windows_device_status(context, options.device_id, options.address,
                                      std::max(MIN_STATUS_TIMEOUT_SECONDS, options.timeout), &status, &reason)) {
        emit_error(QStringLiteral("蓝牙状态检测失败：") + reason);
        return 1;
    }
    // A successful lookup that yields no status means the device was not found, which is reported
    // as absent rather than as an error.
    if (!status)
        emit_status(options.address, std::nullopt, false, false);
    else
        emit_status(options.address, status->name, true, status->connected);
    return 0;
}

} // namespace

// A peripheral counts when it came through the vendor service, has no name (blank after trimming),
// or carries the product name; a nameless HID peripheral is accepted, one under another name is
// not.
bool counts_as_product_peripheral(const QString &name, bool via_vendor_service)
{
    return via_vendor_service || name.trimmed().isEmpty() || is_product_name(name);
}

void emit_library_missing(const QString &reason)
{
    emit_error(QStringLiteral("无法加载蓝牙 LE 支持库：") + reason);
}

// Returns an empty lookup off macOS or without CoreBluetooth. The state callback only counts
// updates; this loop polls the counter each slice and handles the state itself, stopping once
// handle_mac_state reports a settled state, on interruption, or after 5 s. The manager is returned
// along with the peripherals.
MacConnectedLookup get_mac_connected_peripherals(const HelperContext &context, bool include_known)
{
    MacConnectedLookup lookup;
    if (!context.is_macos())
        return lookup;
    QString reason = QStringLiteral("CoreBluetooth is not present");
    if (!context.core_bluetooth || !context.core_bluetooth->available(&reason)) {
        emit_system_scan_warning(QStringLiteral("CoreBluetooth unavailable: ") + reason);
        return lookup;
    }
    // Held by shared pointer so the callback's copy stays valid for as long as the callback
    // exists.
    auto state_updates = std::make_shared<int>(0);
    lookup.manager = context.core_bluetooth->create_central_manager([state_updates]() { ++*state_updates; });
    bool done = false;
    const double started = monotonic_seconds();
    while (!done && !is_interrupted() && monotonic_seconds() - started < MAC_STATE_WAIT_SECONDS) {
        wait_seconds(RUN_LOOP_SLICE_SECONDS);
        if (*state_updates > 0) {
            *state_updates = 0;
            done = handle_mac_state(*lookup.manager, include_known, &lookup.peripherals);
        }
    }
    if (!done)
        emit_system_scan_warning(
            QStringLiteral("CBCentralManager 状态回调在 5 秒内未触发，可能无法枚举系统已连接外设"));
    return lookup;
}

// Waits up to LIBRARY_OPERATION_TIMEOUT_SECONDS for the library's list; a timeout or failure
// yields an empty result, not an error. found is shared so that a callback arriving after the wait
// still writes into live storage.
std::vector<SystemConnectedDevice> find_connected_product_devices(const HelperContext &context)
{
    std::vector<SystemConnectedDevice> devices;
    auto found = std::make_shared<std::vector<SystemConnectedDevice>>();
    const BleOutcome outcome = await_outcome(
        [&context, found](BleDone done) {
            context.ble->find_system_connected_devices([found, done](const std::vector<SystemConnectedDevice> &list) {
                *found = list;
                done(BleOutcome());
            });
        },
        LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("connected device lookup"));
    if (!outcome.ok)
        return devices;
    for (const SystemConnectedDevice &device : *found) {
        const bool via_vendor = std::any_of(device.service_uuids.begin(), device.service_uuids.end(),
                                            [](const QString &uuid) { return is_vendor_service(uuid); });
        // BlueZ also lists connected devices it knows nothing more of: without
        // the product's name or its vendor service a device is not the knob.
        if (via_vendor || is_product_name(device.name))
            devices.push_back(device);
    }
    return devices;
}

// Windows and macOS use their own system lookups; any other platform uses the library's
// connected-device list, with addresses upper-cased.
std::vector<Json> scan_system_connected_devices(const HelperContext &context)
{
    if (context.is_windows())
        return scan_windows_system_devices(context);
    if (context.is_macos())
        return scan_mac_connected_devices(context);
    std::vector<Json> records;
    for (const SystemConnectedDevice &device : find_connected_product_devices(context))
        records.push_back(system_device_line(device.address.toUpper(), device.paired));
    return records;
}

// Starts with a plain address target, which every early return hands back. On Windows a valid
// device address also becomes the target's name. On macOS the trimmed, upper-cased address is
// matched against identifiers of connected peripherals under each lookup service, then of known
// peripherals; a match rewrites the target with the product name and its third field set, keeping
// the address as given.
ResolvedTarget resolve_ble_address(const HelperContext &context, const QString &address)
{
    ResolvedTarget resolved;
    resolved.target.address = address;
    if (context.is_windows()) {
        if (looks_like_bdaddr(address))
            resolved.target.name = address;
        return resolved;
    }
    if (!context.is_macos())
        return resolved;

    QString reason = QStringLiteral("the BLE library's central manager is unavailable");
    // Uses the library's own central manager rather than a new one as in
    // get_mac_connected_peripherals.
    resolved.manager = context.core_bluetooth ? context.core_bluetooth->library_central_manager(&reason) : nullptr;
    if (!resolved.manager) {
        emit_warn(QStringLiteral("macOS connected device resolution failed: ") + reason);
        return resolved;
    }
    MacCentralManager &manager = *resolved.manager;
    const double started = monotonic_seconds();
    // The same bounded wait as the lookup, but polling state() directly instead of counting
    // callbacks.
    while ((manager.state() == MAC_STATE_UNKNOWN || manager.state() == MAC_STATE_RESETTING) && !is_interrupted()
           && monotonic_seconds() - started < MAC_STATE_WAIT_SECONDS)
        wait_seconds(RUN_LOOP_SLICE_SECONDS);
    // A manager still not powered on after the wait leaves the plain target, without a warning.
    if (manager.state() != MAC_STATE_POWERED_ON)
        return resolved;

    const QString wanted = address.trimmed().toUpper();
    auto use_peripheral = [&resolved, &address]() {
        resolved.target = ClientTarget{address, QString::fromLatin1(PRODUCT_NAME), true};
    };
    for (const QString &service : lookup_services()) {
        std::vector<MacPeripheral> found;
        QString error;
        if (!manager.retrieve_connected_peripherals(service, &found, &error)) {
            emit_warn(QStringLiteral("macOS connected device resolution failed: ") + error);
            return resolved;
        }
        for (const MacPeripheral &peripheral : found) {
            if (peripheral.identifier.toUpper() == wanted) {
                use_peripheral();
                return resolved;
            }
        }
    }
    // Known-peripheral retrieval needs a well-formed identifier; an invalid one is reported and
    // the plain target kept.
    if (!looks_like_peripheral_identifier(wanted)) {
        emit_warn(QStringLiteral("macOS known device resolution failed: 无效的 macOS 外设 UUID: ") + wanted);
        return resolved;
    }
    std::vector<MacPeripheral> found;
    QString error;
    if (!manager.retrieve_peripherals(wanted, &found, &error)) {
        emit_warn(QStringLiteral("macOS known device resolution failed: ") + error);
        return resolved;
    }
    for (const MacPeripheral &peripheral : found) {
        if (peripheral.identifier.toUpper() == wanted) {
            use_peripheral();
            break;
        }
    }
    return resolved;
}

// Exit codes: 2 when the BLE library fails to load, 1 when the scan cannot start or reports a
// failure, otherwise 0. Devices the system already has connected make the scan unnecessary: they
// are written with a finished line and no radio scan runs.
int scan_command(const HelperContext &context, const HelperOptions &options)
{
    QString reason;
    if (!context.ble->load_library(&reason)) {
        emit_library_missing(reason);
        return 2;
    }
    const std::vector<Json> system_devices = scan_system_connected_devices(context);
    if (!system_devices.empty()) {
        for (const Json &record : system_devices)
            emit(record);
        emit_finished(system_devices.size());
        return 0;
    }

    // The sighting callback holds sightings by reference, so the map must outlive the scan, which
    // is stopped below before it goes out of scope.
    SightingMap sightings;
    const BleOutcome started = await_outcome(
        [&context, &sightings](BleDone done) {
            context.ble->start_scan(
                [&context, &sightings](const ScanSighting &sighting) { sightings.remember_device(context, sighting); },
                done);
        },
        LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("scan start"));
    if (!started.ok) {
        // The library may already be scanning when the start timed out; a failed stop is of no interest.
        await_outcome([&context](BleDone done) { context.ble->stop_scan(done); }, LIBRARY_OPERATION_TIMEOUT_SECONDS,
                      QStringLiteral("scan stop"));
        emit_error(QStringLiteral("蓝牙扫描失败：") + started.error);
        return 1;
    }
    wait_seconds(std::max(MIN_SCAN_SECONDS, options.duration));
    await_outcome([&context](BleDone done) { context.ble->stop_scan(done); }, LIBRARY_OPERATION_TIMEOUT_SECONDS,
                  QStringLiteral("scan stop"));
    // A failure the library recorded during the scan turns the run into an error even though the
    // start succeeded, and no sightings are written.
    if (const QString failure = context.ble->scan_failure(); !failure.isEmpty()) {
        emit_error(QStringLiteral("蓝牙扫描失败：") + failure);
        return 1;
    }

    // Probes the first 32 sightings in order of first sight. Indexing answers by i relies on one
    // answer per probe in the same order; each ok answer renames that record to the product name,
    // while the rest keep their scanned names.
    if (context.is_macos()) {
        const QStringList probed = sightings.keys().mid(0, MAX_PROBED_DEVICES);
        std::vector<std::function<void(BleDone)>> probes;
        for (const QString &key : probed)
            probes.push_back(is_vordelmis_device(context, QString::fromStdString(sightings.record(key)["address"])));
        const std::vector<BleOutcome> answers =
            await_all(probes, PROBE_TIMEOUT_SECONDS, QStringLiteral("probe"), MAX_PARALLEL_PROBES);
        for (int i = 0; i < probed.size(); ++i) {
            if (answers[size_t(i)].ok)
                sightings.record(probed[i])["name"] = PRODUCT_NAME;
        }
    }
    // Every sighting is written, product or not, in order of first sight.
    for (const QString &key : sightings.keys())
        emit(sightings.record(key));
    emit_finished(size_t(sightings.keys().size()));
    return 0;
}

// Off Windows and macOS the answer is always absent and disconnected. On macOS the trimmed,
// upper-cased address is matched against system-connected identifiers, and an empty address never
// matches. On a miss the name is an empty string, not nullopt, so an empty name is still written.
int status_command(const HelperContext &context, const HelperOptions &options)
{
    if (context.is_windows())
        return windows_status(context, options);
    if (!context.is_macos()) {
        emit_status(options.address, std::nullopt, false, false);
        return 0;
    }
    const QString wanted = options.address.trimmed().toUpper();
    const MacConnectedLookup lookup = get_mac_connected_peripherals(context);
    const bool connected = !wanted.isEmpty()
        && std::any_of(lookup.peripherals.begin(), lookup.peripherals.end(),
                       [&wanted](const SystemPeripheralEntry &entry) { return entry.identifier == wanted; });
    emit_status(options.address, connected ? QString::fromLatin1(PRODUCT_NAME) : QString(), connected, connected);
    return 0;
}
