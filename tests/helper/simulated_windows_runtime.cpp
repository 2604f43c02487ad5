/*
 * Simulates the Windows GATT runtime from the scenario's windows object: device listing and
 * lookup, services, characteristics, CCCD writes, value writes and GATT sessions. All objects
 * share one Runtime holding the script, the knob link, a JSON-lines call log and the value-changed
 * registrations. Calls complete on the Qt event loop after a short delay unless the script makes
 * them hang or fail, and accepted writes reach the knob a little later. Device replies are drained
 * on a separate runtime thread, started by the first registration and joined by the destructor,
 * and handed to the registrations on each device's notify characteristic.
 */
#include "tests/helper/simulated_windows_runtime.h"

#include "helper/characteristics.h"
#include "helper/event_wait.h"
#include "helper/text_utils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int CALLBACK_DELAY_MS = 2;
// How long the runtime thread sleeps between drains of due replies when nothing wakes it.
constexpr int RUNTIME_THREAD_POLL_MS = 2;
// Exceeds CALLBACK_DELAY_MS, so a write's completion runs before the device sees the bytes.
constexpr int DEVICE_TAKES_WRITE_MS = 10;
// Device ids for scenario devices without an id are this prefix plus the lower-case address; see
// device_id_of.
const char *const DEFAULT_ID_PREFIX = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-";

// The knob's layout as Windows sees it: the vendor services AE30 and AE40.
QJsonArray default_windows_services()
{
    // Short uuids are expanded with scenario_long_uuid when services and characteristics are
    // built.
    return QJsonDocument::fromJson(R"([
        {"uuid": "ae30", "characteristics": [
            {"uuid": "ae41", "properties": ["write-without-response", "write"]},
            {"uuid": "ae42", "properties": ["notify"]}]},
        {"uuid": "ae40", "characteristics": [
            {"uuid": "ae01", "properties": ["write-without-response"]},
            {"uuid": "ae02", "properties": ["notify"]}]}
    ])").array();
}

uint32_t property_flags(const QStringList &names)
{
    using namespace WinGattCharacteristicProperties;
    static const std::map<QString, uint32_t> flags = {{"read", Read},
                                                      {"write-without-response", WriteWithoutResponse},
                                                      {"write", Write},
                                                      {"notify", Notify},
                                                      {"indicate", Indicate}};
    // Unknown names are ignored: ["write-without-response", "notify", "broadcast"] gives
    // WriteWithoutResponse | Notify.
    uint32_t value = 0;
    for (const QString &name : names) {
        const auto flag = flags.find(name);
        if (flag != flags.end())
            value |= flag->second;
    }
    return value;
}

std::optional<WinGattCommunicationStatus> status_named(const QString &name)
{
    // Only these four statuses can be named; an unknown or empty name yields nullopt, which
    // callers turn into Success.
    for (const WinGattCommunicationStatus status :
         {WinGattCommunicationStatus::Success, WinGattCommunicationStatus::Unreachable,
          WinGattCommunicationStatus::ProtocolError, WinGattCommunicationStatus::AccessDenied}) {
        if (gatt_status_text(status) == name)
            return status;
    }
    return std::nullopt;
}

// The bytes of a notification; a scenario may make them unreadable.
class NotificationBuffer : public WinBuffer
{
public:
    NotificationBuffer(const QByteArray &bytes, bool readable) : m_bytes(bytes), m_readable(readable) {}

    // With garbled_notifications every read fails with a reason and leaves bytes untouched.
    bool read_bytes(QByteArray *bytes, QString *reason) const override
    {
        if (!m_readable) {
            *reason = QStringLiteral("the buffer cannot be read");
            return false;
        }
        *bytes = m_bytes;
        return true;
    }

private:
    QByteArray m_bytes;
    bool m_readable;
};

} // namespace

QString scenario_long_uuid(const QString &short_or_long)
{
    // A four-character uuid goes into the Bluetooth base uuid, so "AE41" becomes
    // 0000ae41-0000-1000-8000-00805f9b34fb; anything else is only lower-cased.
    if (short_or_long.size() == 4)
        return QStringLiteral("0000%1-0000-1000-8000-00805f9b34fb").arg(short_or_long.toLower());
    return short_or_long.toLower();
}

QStringList scenario_strings(const QJsonValue &value)
{
    QStringList list;
    // A value that is not an array gives an empty list; items that are not strings become empty
    // strings.
    for (const QJsonValue &item : value.toArray())
        list.append(item.toString());
    return list;
}

// The state every simulated runtime object shares: the script, the knob,
// the call log, the value-changed registrations and the runtime thread.
struct SimulatedWindowsRuntime::Runtime
{
    // One value-changed handler, kept with the device id and short uuid that deliver matches
    // against.
    struct Registration
    {
        QString device_id;
        QString short_uuid;
        std::function<void(const WinBufferPtr &)> handler;
    };

    QJsonObject windows;
    SimulatedKnobLink link;
    std::unique_ptr<QObject> guard = std::make_unique<QObject>();

    std::mutex registrations_mutex;   // held while a handler runs
    std::map<WinEventToken, Registration> registrations;
    // Tokens start at 1 and are never reused.
    WinEventToken next_token = 1;

    std::mutex thread_mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    // Index of the next write per device, across all its characteristics, into its write_results.
    std::map<QString, int> write_counts;     // by device id
    std::map<QString, int> uncached_calls;   // by device id

    // Completes a call on the event loop shortly after, unless the scenario
    // makes it hang or fail.
    template <typename T>
    void complete(const QJsonObject &script, const QString &call, WinCompletion<T> done, T value)
    {
        // A call named in hang never completes, so done is never called.
        if (scenario_strings(script.value("hang")).contains(call))
            return;
        const QJsonObject errors = script.value("errors").toObject();
        // The errors object maps call names to failure messages; callers pass the device object
        // for device-level calls and the windows object for runtime-level ones.
        const WinAsyncResult<T> result = errors.contains(call)
            ? WinAsyncResult<T>::failure(errors.value(call).toString())
            : WinAsyncResult<T>::success(std::move(value));
        QTimer::singleShot(CALLBACK_DELAY_MS, guard.get(), [done = std::move(done), result]() { done(result); });
    }

    void log_call(const QString &call, const QJsonObject &details = {})
    {
        // Each call appends one compact JSON line of details plus call, which overrides any call
        // key in details; without call_log nothing is written.
        const QString path = windows.value("call_log").toString();
        if (path.isEmpty())
            return;
        QFile file(path);
        if (!file.open(QIODevice::Append))
            return;
        QJsonObject entry = details;
        entry["call"] = call;
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    }

    QJsonArray devices() const { return windows.value("devices").toArray(); }

    static QString device_id_of(const QJsonObject &device)
    {
        // An explicit id wins; from_id looks devices up by this same value.
        if (device.contains("id"))
            return device.value("id").toString();
        return QLatin1String(DEFAULT_ID_PREFIX) + device.value("address").toString().toLower();
    }

    WinEventToken add_registration(const QString &device_id, const QString &uuid,
                                   std::function<void(const WinBufferPtr &)> handler)
    {
        {
            std::lock_guard<std::mutex> lock(registrations_mutex);
            const WinEventToken token = next_token++;
            registrations[token] = {device_id, short_uuid(uuid), std::move(handler)};
            // The first registration starts the runtime thread, which then runs until stop_thread
            // even if every registration is removed.
            start_thread();
            return token;
        }
    }

    void remove_registration(WinEventToken token)
    {
        std::lock_guard<std::mutex> lock(registrations_mutex);
        registrations.erase(token);
    }

    void start_thread()
    {
        if (thread.joinable())
            return;
        thread = std::thread([this]() { run_thread(); });
    }

    // The runtime's own thread: hands the device's due replies to the
    // handlers registered on the characteristic the device notifies on.
    void run_thread()
    {
        // thread_mutex is released while replies are drained, so stop_thread can set stopping
        // without waiting for a delivery to end.
        std::unique_lock<std::mutex> lock(thread_mutex);
        while (!stopping) {
            // Wakes after the poll interval or when stop_thread notifies.
            wake.wait_for(lock, std::chrono::milliseconds(RUNTIME_THREAD_POLL_MS));
            lock.unlock();
            // Replies are taken even when no registration matches, so such replies are consumed
            // and lost.
            while (const std::optional<QByteArray> reply = link.take_reply())
                deliver(*reply);
            lock.lock();
        }
    }

    void deliver(const QByteArray &bytes)
    {
        // Runs on the runtime thread; handlers run with registrations_mutex held, so no
        // registration is removed mid-delivery.
        std::lock_guard<std::mutex> lock(registrations_mutex);
        for (const auto &[token, registration] : registrations) {
            // A registration whose device is not in the scenario gets an empty object, so it falls
            // back to AE42 and readable buffers.
            const QJsonObject device = device_by_id(registration.device_id).value_or(QJsonObject());
            if (registration.short_uuid != device.value("notify_on").toString("AE42"))
                continue;
            const bool readable = !device.value("garbled_notifications").toBool();
            registration.handler(std::make_shared<NotificationBuffer>(bytes, readable));
        }
    }

    std::optional<QJsonObject> device_by_id(const QString &id) const
    {
        for (const QJsonValue &device : devices()) {
            if (device_id_of(device.toObject()) == id)
                return device.toObject();
        }
        return std::nullopt;
    }

    void stop_thread()
    {
        {
            std::lock_guard<std::mutex> lock(thread_mutex);
            // stopping is set under the mutex the thread waits with, so its wake-up cannot be
            // missed.
            stopping = true;
        }
        wake.notify_all();
        // Nothing to join when no registration ever started the thread.
        if (thread.joinable())
            thread.join();
    }
};

namespace {

using Runtime = SimulatedWindowsRuntime::Runtime;

// Holds its own copy of the device's scenario object, so every script it reads comes from that
// copy.
class SimulatedCharacteristic : public WinGattCharacteristic
{
public:
    SimulatedCharacteristic(std::shared_ptr<Runtime> runtime, QJsonObject device, QString uuid, QStringList properties)
        : m_runtime(std::move(runtime)), m_device(std::move(device)), m_uuid(std::move(uuid)),
          m_properties(std::move(properties))
    {
    }

    QString uuid() const override { return m_uuid; }
    uint32_t characteristic_properties() const override { return property_flags(m_properties); }

    WinEventToken add_value_changed(std::function<void(const WinBufferPtr &)> handler) override
    {
        m_runtime->log_call("add_value_changed", {{"uuid", short_uuid(m_uuid)}});
        return m_runtime->add_registration(Runtime::device_id_of(m_device), m_uuid, std::move(handler));
    }

    void remove_value_changed(WinEventToken token) override
    {
        m_runtime->log_call("remove_value_changed", {{"uuid", short_uuid(m_uuid)}});
        m_runtime->remove_registration(token);
    }

    void write_client_characteristic_configuration_descriptor_async(
        WinGattClientCharacteristicConfigurationDescriptorValue value,
        WinCompletion<WinGattCommunicationStatus> done) override
    {
        const QString id = short_uuid(m_uuid);
        const char *kind = value == WinGattClientCharacteristicConfigurationDescriptorValue::Indicate ? "indicate"
            : value == WinGattClientCharacteristicConfigurationDescriptorValue::Notify                ? "notify"
                                                                                                      : "none";
        m_runtime->log_call("write_cccd", {{"uuid", id}, {"value", kind}});
        const QJsonObject statuses = m_device.value("cccd_status").toObject();
        // cccd_status maps short ids to status names; a missing or unknown one completes with
        // Success.
        const WinGattCommunicationStatus status =
            status_named(statuses.value(id).toString()).value_or(WinGattCommunicationStatus::Success);
        QJsonObject script = m_device;
        const QJsonObject errors = m_device.value("cccd_errors").toObject();
        // cccd_errors replaces the script's errors with one for cccd; without it, the device's own
        // errors and hang lists still apply to this call.
        if (errors.contains(id))
            script["errors"] = QJsonObject{{"cccd", errors.value(id)}};
        m_runtime->complete(script, QStringLiteral("cccd"), std::move(done), status);
    }

    void write_value_with_option_async(const WinBufferPtr &value, WinGattWriteOption option,
                                       WinCompletion<WinGattCommunicationStatus> done) override
    {
        QByteArray bytes;
        QString reason;
        value->read_bytes(&bytes, &reason);
        const QString id = short_uuid(m_uuid);
        const QString device_id = Runtime::device_id_of(m_device);
        // The count grows on every write to this device, accepted or not, so write_results is
        // consumed in call order.
        const int index = m_runtime->write_counts[device_id]++;
        const QJsonArray results = m_device.value("write_results").toArray();
        // Example: write_results ["Unreachable", {"error": "boom"}] makes the first write complete
        // with Unreachable, the second fail with boom, and every later one succeed.
        const QJsonValue scripted = index < results.size() ? results[index] : QJsonValue(QStringLiteral("Success"));

        WinGattCommunicationStatus status = status_named(scripted.toString()).value_or(WinGattCommunicationStatus::Success);
        // refuse_writes_on overrides the scripted status for the listed short ids.
        if (scenario_strings(m_device.value("refuse_writes_on")).contains(id))
            status = WinGattCommunicationStatus::Unreachable;
        QJsonObject script = m_device;
        if (scripted.isObject())
            script["errors"] = QJsonObject{{"write", scripted.toObject().value("error")}};
        // Also true when the device's own errors object has a write entry.
        const bool raises = script.value("errors").toObject().contains("write");
        // Only an accepted write is passed to the knob; the shared write log records the verdict
        // either way.
        const bool accepted = status == WinGattCommunicationStatus::Success && !raises
            && !scenario_strings(m_device.value("hang")).contains("write");
        m_runtime->log_call("write_value", {{"uuid", id},
                                            {"without_response", option == WinGattWriteOption::WriteWithoutResponse}});
        m_runtime->link.log(m_device.value("address").toString().toUpper(), m_uuid, bytes, accepted);
        m_runtime->complete(script, QStringLiteral("write"), std::move(done), status);
        // The device takes the report after the write has completed, so its
        // replies never overtake the write's answer.
        if (accepted && reaches_device(id) && !m_device.value("silent").toBool()) {
            // The timer captures the shared runtime, so the bytes still land if this
            // characteristic is released first; only destroying the runtime's guard cancels it.
            QTimer::singleShot(DEVICE_TAKES_WRITE_MS, m_runtime->guard.get(),
                               [runtime = m_runtime, bytes]() { runtime->link.write(bytes); });
        }
    }

private:
    bool reaches_device(const QString &id) const
    {
        // Same rule as the BLE backend: device_chars replaces the default write characteristics.
        if (m_device.contains("device_chars"))
            return scenario_strings(m_device.value("device_chars")).contains(id);
        return id == QLatin1String("AE41") || id == QLatin1String("AE03") || id == QLatin1String("AE01");
    }

    std::shared_ptr<Runtime> m_runtime;
    QJsonObject m_device;
    QString m_uuid;
    QStringList m_properties;
};

class SimulatedService : public WinGattDeviceService
{
public:
    SimulatedService(std::shared_ptr<Runtime> runtime, QJsonObject device, QJsonObject service)
        : m_runtime(std::move(runtime)), m_device(std::move(device)), m_service(std::move(service))
    {
    }

    // Always the long, lower-case form.
    QString uuid() const override { return scenario_long_uuid(m_service.value("uuid").toString()); }

    void get_characteristics_async(WinCompletion<WinGattCharacteristicsResult> done) override
    {
        m_runtime->log_call("get_characteristics", {{"service", short_uuid(uuid())}});
        // Both lookups use the call name characteristics for hang and errors; the cache mode is
        // only logged.
        m_runtime->complete(m_device, QStringLiteral("characteristics"), std::move(done), characteristics(QString()));
    }

    void get_characteristics_for_uuid_async(const QString &wanted, WinBluetoothCacheMode mode,
                                            WinCompletion<WinGattCharacteristicsResult> done) override
    {
        m_runtime->log_call("get_characteristics_for_uuid",
                            {{"service", short_uuid(uuid())}, {"cached", mode == WinBluetoothCacheMode::Cached}});
        m_runtime->complete(m_device, QStringLiteral("characteristics"), std::move(done), characteristics(wanted));
    }

private:
    WinGattCharacteristicsResult characteristics(const QString &wanted) const
    {
        WinGattCharacteristicsResult result;
        for (const QJsonValue &entry : m_service.value("characteristics").toArray()) {
            const QString uuid = scenario_long_uuid(entry["uuid"].toString());
            // The wanted uuid is compared without case against each entry's long form; an empty
            // one keeps every entry.
            if (!wanted.isEmpty() && uuid.compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            result.characteristics.push_back(
                std::make_shared<SimulatedCharacteristic>(m_runtime, m_device, uuid, scenario_strings(entry["properties"])));
        }
        return result;
    }

    std::shared_ptr<Runtime> m_runtime;
    QJsonObject m_device;
    QJsonObject m_service;
};

class SimulatedLEDevice : public WinBluetoothLEDevice
{
public:
    SimulatedLEDevice(std::shared_ptr<Runtime> runtime, QJsonObject device)
        : m_runtime(std::move(runtime)), m_device(std::move(device))
    {
    }

    QString bluetooth_device_id() const override { return Runtime::device_id_of(m_device); }

    WinBluetoothConnectionStatus connection_status() const override
    {
        // Reports the scenario flag only; it does not change with sessions or writes.
        return m_device.value("connected").toBool() ? WinBluetoothConnectionStatus::Connected
                                                    : WinBluetoothConnectionStatus::Disconnected;
    }

    QString name() const override { return m_device.value("name").toString(); }

    void get_gatt_services_async(std::optional<WinBluetoothCacheMode> mode,
                                 WinCompletion<WinGattDeviceServicesResult> done) override
    {
        // A missing cache mode counts as uncached.
        const bool cached = mode == WinBluetoothCacheMode::Cached;
        m_runtime->log_call("get_gatt_services", {{"cached", cached}});
        WinGattDeviceServicesResult result;
        // With uncached_failures 2 the first two uncached calls for this device id report
        // Unreachable with no services and the third lists them; cached calls never fail this way.
        const int uncached_call = cached ? -1 : m_runtime->uncached_calls[bluetooth_device_id()]++;
        if (!cached && uncached_call < m_device.value("uncached_failures").toInt()) {
            result.status = WinGattCommunicationStatus::Unreachable;
        } else {
            const QJsonArray layout =
                m_device.contains("services") ? m_device.value("services").toArray() : default_windows_services();
            // The system's cache may hold only part of the layout.
            const bool filtered = cached && m_device.contains("cached_services");
            const QStringList in_cache = scenario_strings(m_device.value("cached_services"));
            for (const QJsonValue &service : layout) {
                // cached_services entries are matched without case against the uuid text as the
                // layout writes it; without cached_services a cached call sees the full layout.
                if (filtered && !in_cache.contains(service["uuid"].toString(), Qt::CaseInsensitive))
                    continue;
                result.services.push_back(std::make_shared<SimulatedService>(m_runtime, m_device, service.toObject()));
            }
        }
        // The status set above sits inside the result; only hang or an errors entry for services
        // fails the call itself.
        m_runtime->complete(m_device, QStringLiteral("services"), std::move(done), result);
    }

    // Only logged; the object stays usable afterwards.
    void close() override { m_runtime->log_call("device_close"); }

private:
    std::shared_ptr<Runtime> m_runtime;
    QJsonObject m_device;
};

class SimulatedGattSession : public WinGattSession
{
public:
    explicit SimulatedGattSession(std::shared_ptr<Runtime> runtime) : m_runtime(std::move(runtime)) {}

    void set_maintain_connection(bool maintain) override
    {
        // Only logged, so tests can check the value the helper set.
        m_runtime->log_call("maintain_connection", {{"value", maintain}});
    }

    void close() override { m_runtime->log_call("session_close"); }

private:
    std::shared_ptr<Runtime> m_runtime;
};

} // namespace

SimulatedWindowsRuntime::SimulatedWindowsRuntime(const QJsonObject &windows, SimulatedKnobLink link)
    : m_runtime(std::make_shared<Runtime>())
{
    m_runtime->windows = windows;
    m_runtime->link = std::move(link);
    // Every time limit and pause the branch asks for goes into the call log,
    // in the helper's own seconds, so tests can pin each of them.
    set_wait_observer([runtime = m_runtime.get()](const QString &kind, double seconds) {
        // The observer keeps a raw pointer to the runtime, which is why the destructor clears it
        // before anything else.
        runtime->log_call("wait", {{"for", kind}, {"seconds", seconds}});
    });
}

SimulatedWindowsRuntime::~SimulatedWindowsRuntime()
{
    // Cleared first so no later wait logs through this runtime; then the thread is joined, while
    // devices and characteristics may still hold the shared Runtime.
    set_wait_observer({});
    m_runtime->stop_thread();
}

bool SimulatedWindowsRuntime::available(QString *reason)
{
    if (!m_runtime->windows.contains("unavailable"))
        return true;
    *reason = m_runtime->windows.value("unavailable").toString();
    return false;
}

std::optional<QString> SimulatedWindowsRuntime::device_selector(WinDeviceSelectorKind kind)
{
    // The selector string is just this name, which find_all_async compares against.
    const QString name = kind == WinDeviceSelectorKind::Connected ? QStringLiteral("connected")
        : kind == WinDeviceSelectorKind::Paired                   ? QStringLiteral("paired")
                                                                  : QStringLiteral("all");
    // A name in missing_selectors makes the runtime lack that selector.
    if (scenario_strings(m_runtime->windows.value("missing_selectors")).contains(name))
        return std::nullopt;
    return name;
}

void SimulatedWindowsRuntime::find_all_async(const QString &selector,
                                             WinCompletion<std::vector<WinDeviceInformation>> done)
{
    m_runtime->log_call("find_all", {{"selector", selector}});
    std::vector<WinDeviceInformation> found;
    for (const QJsonValue &entry : m_runtime->devices()) {
        const QJsonObject device = entry.toObject();
        // connected and paired default to false; any other selector lists a device unless its
        // listed is false.
        const bool listed = selector == QLatin1String("connected") ? device.value("connected").toBool()
            : selector == QLatin1String("paired")                  ? device.value("paired").toBool()
                                                                   : device.value("listed").toBool(true);
        if (listed)
            found.push_back({Runtime::device_id_of(device), device.value("name").toString(), device.value("paired").toBool()});
    }
    // The call name is list: plus the selector, such as list:paired, for hang and errors.
    m_runtime->complete(m_runtime->windows, QStringLiteral("list:") + selector, std::move(done), found);
}

void SimulatedWindowsRuntime::from_id_async(const QString &device_id, WinCompletion<WinBluetoothLEDevicePtr> done)
{
    m_runtime->log_call("from_id", {{"id", device_id}});
    const std::optional<QJsonObject> device = m_runtime->device_by_id(device_id);
    // An unknown id completes successfully with a null device unless the script fails the call.
    WinBluetoothLEDevicePtr object = device ? std::make_shared<SimulatedLEDevice>(m_runtime, *device) : nullptr;
    m_runtime->complete(m_runtime->windows, QStringLiteral("from_id"), std::move(done), object);
}

void SimulatedWindowsRuntime::from_bluetooth_address_async(uint64_t address, WinCompletion<WinBluetoothLEDevicePtr> done)
{
    m_runtime->log_call("from_address");
    WinBluetoothLEDevicePtr object;
    for (const QJsonValue &entry : m_runtime->devices()) {
        const QString text = entry["address"].toString();
        // Entries whose address text does not look like an address are skipped; when several
        // match, the last one wins.
        if (looks_like_bdaddr(text) && bdaddr_to_int(text) == address)
            object = std::make_shared<SimulatedLEDevice>(m_runtime, entry.toObject());
    }
    m_runtime->complete(m_runtime->windows, QStringLiteral("from_address"), std::move(done), object);
}

void SimulatedWindowsRuntime::gatt_session_from_device_id_async(const QString &bluetooth_device_id,
                                                                WinCompletion<WinGattSessionPtr> done)
{
    m_runtime->log_call("gatt_session", {{"id", bluetooth_device_id}});
    // Any id gets a session; the id is only logged.
    WinGattSessionPtr session = std::make_shared<SimulatedGattSession>(m_runtime);
    m_runtime->complete(m_runtime->windows, QStringLiteral("session"), std::move(done), session);
}
