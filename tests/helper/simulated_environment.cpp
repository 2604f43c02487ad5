/*
 * Builds pendrel-sim's whole platform from one scenario JSON object: a BLE backend with simulated
 * clients, a CoreBluetooth layer and a Windows runtime, all backed by one KnobStore device model
 * and one WriteLog. A client write that reaches the knob goes through KnobStore::write, which pads
 * the short config query, feeds the device model and saves the state file. Replies come back
 * through a timer that polls the model and notifies the subscribed handler. Callbacks are deferred
 * on the Qt event loop with small delays and bound to a guard QObject, so destroying a client or
 * backend drops its pending timers. Scenario keys switch on hangs, refusals, errors, throws and
 * dropped links.
 */
#include "tests/helper/simulated_environment.h"

#include "helper/characteristics.h"
#include "helper/output_lines.h"
#include "tests/helper/simulated_windows_runtime.h"
#include "tests/sim/simulated_knob_device.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <map>
#include <set>
#include <stdexcept>

namespace {

// Delay before each completion callback runs, so callers see their completions asynchronously, as
// from a real stack.
constexpr int CALLBACK_DELAY_MS = 2;
constexpr int REPLY_POLL_MS = 2;
// Longer than CALLBACK_DELAY_MS, so a write's completion is delivered before the replies it
// triggers start to flow.
constexpr int REPLY_START_DELAY_MS = 10;

// The knob's GATT layout unless a scenario gives its own: the vendor service
// with AE41/AE42 and a battery level to probe.
QJsonArray default_services()
{
    // Short uuids here are expanded by scenario_long_uuid in SimulatedPeripheral::services; a
    // scenario's own services array uses the same JSON shape.
    return QJsonDocument::fromJson(R"([
        {"uuid": "ae30", "characteristics": [
            {"uuid": "ae41", "properties": ["write-without-response", "write"]},
            {"uuid": "ae42", "properties": ["notify"]}]},
        {"uuid": "180f", "characteristics": [
            {"uuid": "2a19", "properties": ["read"]}]}
    ])").array();
}

SimulatedKnobDevice::Packet to_packet(const QByteArray &bytes)
{
    return SimulatedKnobDevice::Packet(bytes.begin(), bytes.end());
}

// Over Bluetooth the query may come one byte short (03 and 63 FF); the
// device reads it as the full config read request.
SimulatedKnobDevice::Packet as_device_report(const QByteArray &bytes)
{
    SimulatedKnobDevice::Packet packet = to_packet(bytes);
    // Example: 64 bytes of 03 followed by 63 FF match and gain one FF, giving 65 bytes; a 65-byte
    // query, or a 64-byte packet with any other byte, passes unchanged.
    const bool short_query = packet.size() == 64 && packet[0] == 0x03
        && std::all_of(packet.begin() + 1, packet.end(), [](uint8_t b) { return b == 0xFF; });
    if (short_query)
        packet.push_back(0xFF);
    return packet;
}

// The device model shared by every simulated link of the process, persisted
// in the state file after each write. A state file that exists but does not
// load stops the run before anything is written, so the first write cannot
// replace what it held.
class KnobStore
{
public:
    // An empty state_file keeps the model only in memory; a missing file means a fresh device
    // whose first write creates the file.
    explicit KnobStore(const QString &state_file) : m_state_file(state_file.toStdString())
    {
        std::string error;
        if (!m_state_file.empty() && QFile::exists(state_file) && !m_device.loadState(m_state_file, &error))
            throw std::runtime_error("pendrel-sim will not start: the knob's state file " + m_state_file
                                     + " does not load (" + error + ")");
    }

    SimulatedKnobDevice &device() { return m_device; }

    // Saves the state after every write, whether the device accepted it or not; the save's own
    // outcome is not checked.
    bool write(const QByteArray &bytes)
    {
        const bool accepted = m_device.write(as_device_report(bytes));
        if (!m_state_file.empty())
            m_device.saveState(m_state_file);
        return accepted;
    }

private:
    std::string m_state_file;
    SimulatedKnobDevice m_device;
};

// Appends one compact JSON line per client write attempt, refused ones included, to the scenario's
// write_log; an empty path or a file that will not open makes record do nothing.
class WriteLog
{
public:
    explicit WriteLog(const QString &path) : m_path(path) {}

    void record(const QString &address, const QString &uuid, const QByteArray &data, bool accepted)
    {
        if (m_path.isEmpty())
            return;
        QFile file(m_path);
        if (!file.open(QIODevice::Append))
            return;
        using namespace std::chrono;
        // Steady-clock milliseconds: monotonic within the run and fit for ordering entries and
        // measuring gaps, not a wall-clock time.
        const double ms = duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
        // data is upper-case hex with blanks between bytes, so bytes 03 FF become "03 FF".
        QJsonObject entry{{"t_ms", ms},
                          {"address", address},
                          {"uuid", short_uuid(uuid)},
                          {"data", QString::fromLatin1(data.toHex(' ').toUpper())},
                          {"accepted", accepted}};
        file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    }

private:
    QString m_path;
};

// One entry of the scenario's devices array; every accessor reads the raw JSON, so defaults apply
// wherever a key is absent.
struct SimulatedPeripheral
{
    QJsonObject config;

    // Upper-cased so SimulatedBleBackend::find can compare it with the upper-cased target address.
    QString address() const { return config.value("address").toString().toUpper(); }
    QString identifier() const { return config.value("identifier").toString().toUpper(); }

    std::vector<BleService> services() const
    {
        // A scenario services array replaces the default layout whole; each service and
        // characteristic uuid is expanded to long form.
        const QJsonArray list = config.contains("services") ? config.value("services").toArray() : default_services();
        std::vector<BleService> services;
        for (const QJsonValue &service : list) {
            BleService record{scenario_long_uuid(service["uuid"].toString()), {}};
            for (const QJsonValue &characteristic : service["characteristics"].toArray())
                record.characteristics.push_back(
                    {scenario_long_uuid(characteristic["uuid"].toString()), scenario_strings(characteristic["properties"])});
            services.push_back(record);
        }
        return services;
    }

    // Characteristics whose writes reach the device; by default the vendor writes.
    bool reaches_device(const QString &uuid) const
    {
        const QString id = short_uuid(uuid);
        // A device_chars list replaces the three defaults; its entries must be written as
        // short_uuid returns them.
        if (config.contains("device_chars"))
            return scenario_strings(config.value("device_chars")).contains(id);
        return id == QLatin1String("AE41") || id == QLatin1String("AE03") || id == QLatin1String("AE01");
    }
};

// One link to a peripheral, made per create_client call; all clients write into the same
// KnobStore, so a write through one shows in the device state every other sees.
class SimulatedClient : public BleClient
{
public:
    SimulatedClient(const SimulatedPeripheral &peripheral, KnobStore &store, WriteLog &log,
                    std::function<void()> on_disconnected)
        : m_peripheral(peripheral), m_store(store), m_log(log), m_on_disconnected(std::move(on_disconnected)),
          m_guard(std::make_unique<QObject>())
    {
        // The pump's connection is bound to m_guard, so it stops firing once the guard is gone.
        QObject::connect(&m_reply_pump, &QTimer::timeout, m_guard.get(), [this]() { pump_replies(); });
        m_reply_pump.setInterval(REPLY_POLL_MS);
    }

    // Destroying the guard first cancels every pending single-shot and chatter timer that captures
    // this, before the other members are torn down.
    ~SimulatedClient() override { m_guard.reset(); }

    void connect_device(BleDone done) override
    {
        const QJsonObject &config = m_peripheral.config;
        // connect_hang returns without ever calling done, so only the helper's own time limit ends
        // the connect.
        if (config.value("connect_hang").toBool())
            return;
        // A failure that no step of the helper expects, thrown by the call
        // itself or by its callback on the event loop.
        const QString thrown = config.value("connect_throws").toString();
        if (thrown == QLatin1String("call"))
            throw std::runtime_error("simulated failure in connect");
        // The callback form never calls done either; the exception surfaces from the event loop
        // instead.
        if (thrown == QLatin1String("callback")) {
            QTimer::singleShot(CALLBACK_DELAY_MS, m_guard.get(),
                               []() { throw std::runtime_error("simulated failure in the connect callback"); });
            return;
        }
        if (config.contains("connect_error")) {
            later(done, BleOutcome::failure(config.value("connect_error").toString()));
            return;
        }
        m_connected = true;
        later(done, BleOutcome());
        // The chatter timer is owned by m_guard and runs until the client is destroyed; notify
        // drops its reports once the link is down.
        if (config.contains("chatter_ms")) {
            // A device that never falls quiet: a short status report on AE42 at every tick.
            auto *chatter = new QTimer(m_guard.get());
            QObject::connect(chatter, &QTimer::timeout, m_guard.get(), [this]() { notify(QByteArray::fromHex("0501")); });
            chatter->start(config.value("chatter_ms").toInt());
        }
    }

    void disconnect_device(BleDone done) override
    {
        m_connected = false;
        later(done, BleOutcome());
    }

    bool is_connected() const override { return m_connected; }

    std::vector<BleService> services() const override
    {
        return m_connected ? m_peripheral.services() : std::vector<BleService>();
    }

    void write_characteristic(const QString &uuid, const QByteArray &data, bool, BleDone done) override
    {
        const QString id = short_uuid(uuid);
        const QJsonObject &config = m_peripheral.config;
        // Refused when disconnected, when the short id is in refuse_writes_on, or while fewer than
        // refuse_first_writes writes came before: with refuse_first_writes 2, writes 0 and 1 fail
        // and the third is accepted.
        const bool refused = !m_connected || scenario_strings(config.value("refuse_writes_on")).contains(id)
            || m_writes < config.value("refuse_first_writes").toInt();
        // Counts every attempt, refused ones included, which is what refuse_first_writes,
        // disconnect_after_writes and late_write_error_after measure.
        ++m_writes;
        m_log.record(m_peripheral.address(), uuid, data, !refused);
        if (refused) {
            later(done, BleOutcome::failure(m_connected ? QStringLiteral("write refused") : QStringLiteral("not connected")));
            return;
        }
        // A silent scenario accepts the write but never passes it to the device, so no reply
        // comes.
        if (m_peripheral.reaches_device(uuid) && !config.value("silent").toBool()) {
            m_store.write(data);
            // Replies start after the write has completed, as on the device.
            QTimer::singleShot(REPLY_START_DELAY_MS, m_guard.get(), [this]() { m_reply_pump.start(); });
        }
        later(done, BleOutcome());
        // With disconnect_after_writes 3 the link drops after the third attempt; the drop is
        // scheduled after done, with the same delay.
        if (config.contains("disconnect_after_writes") && m_writes >= config.value("disconnect_after_writes").toInt())
            drop_link();
    }

    QString take_late_write_error() override
    {
        // late_write_error_after N reports the error once, at the first call made after N writes;
        // the default -1 never reports.
        const int after = m_peripheral.config.value("late_write_error_after").toInt(-1);
        if (after < 0 || m_writes < after || m_late_error_reported)
            return QString();
        m_late_error_reported = true;
        return QStringLiteral("the device refused a write without response");
    }

    void read_characteristic(const QString &uuid, BleDone done) override
    {
        const QJsonObject values = m_peripheral.config.value("read_values").toObject();
        const QString id = short_uuid(uuid);
        // Without read_values every characteristic is readable and yields the default hex text;
        // with it, only the short ids it lists can be read.
        if (!m_connected || (m_peripheral.config.contains("read_values") && !values.contains(id))) {
            later(done, BleOutcome::failure(QStringLiteral("read not permitted")));
            return;
        }
        BleOutcome outcome;
        // The scenario gives each value as hex text, decoded here to bytes.
        outcome.value = QByteArray::fromHex(values.value(id).toString("64").toLatin1());
        later(done, outcome);
    }

    void start_notify(const QString &uuid, NotifyHandler handler, BleDone done) override
    {
        // subscribe_hang never calls done, as connect_hang does.
        if (m_peripheral.config.value("subscribe_hang").toBool())
            return;
        if (scenario_strings(m_peripheral.config.value("subscribe_errors")).contains(short_uuid(uuid))) {
            later(done, BleOutcome::failure(QStringLiteral("subscription refused")));
            return;
        }
        // Keyed by short id, so a second subscription to the same characteristic replaces the
        // first handler.
        m_handlers[short_uuid(uuid)] = std::move(handler);
        later(done, BleOutcome());
    }

    void stop_notify(const QString &uuid, BleDone done) override
    {
        m_handlers.erase(short_uuid(uuid));
        later(done, BleOutcome());
    }

private:
    // Every completion goes through here: done is moved into the timer and runs CALLBACK_DELAY_MS
    // later, unless the client is destroyed first.
    void later(BleDone done, BleOutcome outcome)
    {
        QTimer::singleShot(CALLBACK_DELAY_MS, m_guard.get(), [done = std::move(done), outcome]() { done(outcome); });
    }

    // Deferred so the write that triggered the drop completes first; the pump then stops and
    // on_disconnected, if set, runs on the event loop.
    void drop_link()
    {
        QTimer::singleShot(CALLBACK_DELAY_MS, m_guard.get(), [this]() {
            m_connected = false;
            m_reply_pump.stop();
            if (m_on_disconnected)
                m_on_disconnected();
        });
    }

    // Hands the device's replies out as notifications on the notify
    // characteristic the scenario names (AE42 by default) once they are due.
    void pump_replies()
    {
        SimulatedKnobDevice::Packet report;
        // Timeout 0 takes only reports already due; the loop drains them all in one tick and stops
        // at the first result that is not a report.
        while (m_connected && m_store.device().read(report, 0) == SimulatedKnobDevice::ReadResult::Report) {
            notify(QByteArray(reinterpret_cast<const char *>(report.data()), int(report.size())));
        }
        // The pump keeps polling while replies are queued but not yet due and stops only once
        // nothing is pending; the next write that reaches the device restarts it.
        if (m_store.device().pendingInputReports() == 0)
            m_reply_pump.stop();
    }

    // Notifies on the characteristic the scenario names, AE42 by default, when subscribed.
    void notify(const QByteArray &value)
    {
        // notify_on names the short id whose subscription receives replies and chatter; without a
        // subscription there the value is dropped.
        const auto handler = m_handlers.find(m_peripheral.config.value("notify_on").toString("AE42"));
        if (m_connected && handler != m_handlers.end())
            handler->second(value);
    }

    SimulatedPeripheral m_peripheral;
    KnobStore &m_store;
    WriteLog &m_log;
    std::function<void()> m_on_disconnected;
    std::unique_ptr<QObject> m_guard;
    QTimer m_reply_pump;
    std::map<QString, NotifyHandler> m_handlers;
    bool m_connected = false;
    bool m_late_error_reported = false;
    int m_writes = 0;
};

// Serves the helper's BLE calls from the scenario's devices array; every client it creates shares
// its store and log.
class SimulatedBleBackend : public BleBackend
{
public:
    SimulatedBleBackend(const QJsonObject &scenario, KnobStore &store, WriteLog &log)
        : m_scenario(scenario), m_store(store), m_log(log), m_guard(std::make_unique<QObject>())
    {
        for (const QJsonValue &device : scenario.value("devices").toArray())
            m_peripherals.push_back({device.toObject()});
    }

    bool load_library(QString *reason) override
    {
        if (!m_scenario.contains("library_missing"))
            return true;
        *reason = m_scenario.value("library_missing").toString();
        return false;
    }

    std::unique_ptr<BleClient> create_client(const ClientTarget &target, const ClientOptions &options,
                                             BleOutcome *failure) override
    {
        // Lookup is by trimmed, upper-cased address or identifier; the failure text keeps the
        // target as the helper gave it.
        const SimulatedPeripheral *peripheral = find(target.address.trimmed().toUpper());
        if (!peripheral) {
            *failure = BleOutcome::failure(QStringLiteral("Device with address %1 was not found.").arg(target.address));
            return nullptr;
        }
        // With reject_mtu, asking for an MTU fails, and only this failure sets the outcome's
        // second argument to true.
        if (options.mtu && peripheral->config.value("reject_mtu").toBool()) {
            *failure = BleOutcome::failure(QStringLiteral("unexpected keyword argument 'mtu'"), true);
            return nullptr;
        }
        // The client copies the peripheral, so it does not depend on m_peripherals staying in
        // place.
        return std::make_unique<SimulatedClient>(*peripheral, m_store, m_log, options.on_disconnected);
    }

    void start_scan(std::function<void(const ScanSighting &)> on_sighting, BleDone started) override
    {
        // A scan_error fails the start synchronously and no sightings are scheduled.
        if (m_scenario.contains("scan_error")) {
            started(BleOutcome::failure(m_scenario.value("scan_error").toString()));
            return;
        }
        m_scanning = true;
        // delay grows before each use, so advertising peripherals are sighted at 10, 15, 20 ms and
        // so on in scenario order; a non-advertising one takes no slot.
        int delay = 5;
        for (const SimulatedPeripheral &peripheral : m_peripherals) {
            if (!peripheral.config.value("advertise").toBool(true))
                continue;
            const QJsonObject config = peripheral.config;
            QTimer::singleShot(delay += 5, m_guard.get(), [this, on_sighting, config]() {
                // Sightings still pending after stop_scan are dropped here.
                if (!m_scanning)
                    return;
                ScanSighting sighting;
                sighting.address = config.value("address").toString();
                sighting.device_name = config.value("name").toString();
                sighting.local_name = config.value("local_name").toString();
                sighting.has_advertisement = true;
                if (config.contains("rssi"))
                    sighting.advertisement_rssi = config.value("rssi").toInt();
                on_sighting(sighting);
            });
        }
        // started is called synchronously, before any sighting fires.
        started(BleOutcome());
    }

    void stop_scan(BleDone done) override
    {
        m_scanning = false;
        done(BleOutcome());
    }

    QString scan_failure() const override { return QString(); }

    void find_system_connected_devices(
        std::function<void(const std::vector<SystemConnectedDevice> &)> done) override
    {
        std::vector<SystemConnectedDevice> devices;
        // Each bluez_connected entry becomes one device, with long upper-case service uuids and
        // paired true unless the entry says otherwise; done runs synchronously.
        for (const QJsonValue &entry : m_scenario.value("bluez_connected").toArray()) {
            SystemConnectedDevice device;
            device.address = entry["address"].toString();
            device.name = entry["name"].toString();
            for (const QString &service : scenario_strings(entry["services"]))
                device.service_uuids.append(scenario_long_uuid(service).toUpper());
            device.paired = entry["paired"].toBool(true);
            devices.push_back(device);
        }
        done(devices);
    }

private:
    const SimulatedPeripheral *find(const QString &key) const
    {
        for (const SimulatedPeripheral &peripheral : m_peripherals) {
            // An empty identifier never matches, so such a peripheral is found only by its
            // address.
            if (peripheral.address() == key || (!peripheral.identifier().isEmpty() && peripheral.identifier() == key))
                return &peripheral;
        }
        return nullptr;
    }

    QJsonObject m_scenario;
    KnobStore &m_store;
    WriteLog &m_log;
    std::unique_ptr<QObject> m_guard;
    std::vector<SimulatedPeripheral> m_peripherals;
    bool m_scanning = false;
};

// CoreBluetooth as the scenario's "mac" object describes it.
class SimulatedCentralManager : public MacCentralManager
{
public:
    SimulatedCentralManager(const QJsonObject &mac, std::function<void()> on_state_updated)
        : m_mac(mac), m_guard(std::make_unique<QObject>())
    {
        // Without a callback, or with no_state_callback, the state is fixed at once: unknown for
        // no_state_callback, else the scenario state, powered on by default.
        if (m_mac.value("no_state_callback").toBool() || !on_state_updated) {
            m_state = m_mac.value("no_state_callback").toBool() ? MAC_STATE_UNKNOWN : m_mac.value("state").toInt(MAC_STATE_POWERED_ON);
            return;
        }
        // Otherwise the state stays unknown until state_delay_ms, 20 by default, have passed; then
        // it takes the scenario value and the callback runs.
        QTimer::singleShot(m_mac.value("state_delay_ms").toInt(20), m_guard.get(), [this, on_state_updated]() {
            m_state = m_mac.value("state").toInt(MAC_STATE_POWERED_ON);
            on_state_updated();
        });
    }

    int state() const override { return m_state; }

    bool retrieve_connected_peripherals(const QString &service_uuid, std::vector<MacPeripheral> *peripherals,
                                        QString *error) override
    {
        if (m_mac.contains("lookup_error")) {
            *error = m_mac.value("lookup_error").toString();
            return false;
        }
        const QString service = short_uuid(service_uuid);
        // Only entries of the connected list whose services include the service's short id,
        // compared without case, are appended; earlier contents of peripherals stay.
        for (const QJsonValue &entry : m_mac.value("connected").toArray()) {
            if (scenario_strings(entry["services"]).contains(service, Qt::CaseInsensitive))
                peripherals->push_back({entry["identifier"].toString(), entry["name"].toString(), MAC_PERIPHERAL_CONNECTED});
        }
        return true;
    }

    bool retrieve_peripherals(const QString &identifier, std::vector<MacPeripheral> *peripherals, QString *) override
    {
        // Searches connected, then known; an identifier in both lists yields two entries, and
        // connected defaults to true even in known.
        for (const QString &list : {QStringLiteral("connected"), QStringLiteral("known")}) {
            for (const QJsonValue &entry : m_mac[list].toArray()) {
                if (entry["identifier"].toString().compare(identifier, Qt::CaseInsensitive) == 0)
                    peripherals->push_back({entry["identifier"].toString(), entry["name"].toString(),
                                            entry["connected"].toBool(true) ? MAC_PERIPHERAL_CONNECTED : 0});
            }
        }
        return true;
    }

private:
    QJsonObject m_mac;
    std::unique_ptr<QObject> m_guard;
    int m_state = MAC_STATE_UNKNOWN;
};

class SimulatedCoreBluetooth : public CoreBluetoothLayer
{
public:
    explicit SimulatedCoreBluetooth(const QJsonObject &mac) : m_mac(mac) {}

    bool available(QString *reason) override
    {
        if (!m_mac.contains("unavailable"))
            return true;
        *reason = m_mac.value("unavailable").toString();
        return false;
    }

    std::unique_ptr<MacCentralManager> create_central_manager(std::function<void()> on_state_updated) override
    {
        return std::make_unique<SimulatedCentralManager>(m_mac, std::move(on_state_updated));
    }

    std::unique_ptr<MacCentralManager> library_central_manager(QString *reason) override
    {
        if (m_mac.value("library_manager_missing").toBool()) {
            *reason = QStringLiteral("the library has no central manager");
            return nullptr;
        }
        // No callback, so this manager's state is set at construction.
        return std::make_unique<SimulatedCentralManager>(m_mac, nullptr);
    }

private:
    QJsonObject m_mac;
};

// The Windows runtime's way to the shared knob: writes through the store,
// due replies straight from the device model (from the runtime's thread).
SimulatedKnobLink knob_link(KnobStore &store, WriteLog &log)
{
    // The lambdas hold references to store and log, which must outlive the link; Parts declares
    // both before the Windows runtime for this.
    SimulatedKnobLink link;
    link.write = [&store](const QByteArray &bytes) { return store.write(bytes); };
    // Runs on the Windows runtime's thread; any result but a report, including replies not yet
    // due, yields nullopt.
    link.take_reply = [&store]() -> std::optional<QByteArray> {
        SimulatedKnobDevice::Packet report;
        if (store.device().read(report, 0) != SimulatedKnobDevice::ReadResult::Report)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char *>(report.data()), int(report.size()));
    };
    link.log = [&log](const QString &address, const QString &uuid, const QByteArray &bytes, bool accepted) {
        log.record(address, uuid, bytes, accepted);
    };
    return link;
}

} // namespace

// Owns every part of one environment; members are built in declaration order, so store and log
// exist before ble and windows_runtime take references to them, and are destroyed after them.
struct SimulatedEnvironment::Parts
{
    explicit Parts(const QJsonObject &scenario)
        : platform(scenario.value("platform").toString(QStringLiteral("linux"))),
          store(scenario.value("state_file").toString()),
          log(scenario.value("write_log").toString()),
          ble(scenario, store, log),
          core_bluetooth(scenario.value("mac").toObject()),
          windows_runtime(scenario.value("windows").toObject(), knob_link(store, log)),
          has_core_bluetooth(!scenario.contains("mac") || !scenario.value("mac").toObject().contains("absent")),
          has_windows_runtime(scenario.contains("windows"))
    {
    }

    QString platform;
    KnobStore store;
    WriteLog log;
    SimulatedBleBackend ble;
    SimulatedCoreBluetooth core_bluetooth;
    SimulatedWindowsRuntime windows_runtime;
    bool has_core_bluetooth;
    bool has_windows_runtime;
};

SimulatedEnvironment::SimulatedEnvironment(const QJsonObject &scenario) : m_parts(std::make_unique<Parts>(scenario))
{
    // Long time limits expire in a fraction of the time when a scenario asks.
    if (scenario.contains("time_scale"))
        set_time_scale(scenario.value("time_scale").toDouble(1.0));
}

SimulatedEnvironment::~SimulatedEnvironment() = default;

HelperContext SimulatedEnvironment::context()
{
    HelperContext context;
    context.platform = m_parts->platform;
    context.ble = &m_parts->ble;
    // The pointers stay valid while this environment lives; a layer the scenario leaves out is
    // null.
    context.core_bluetooth = m_parts->has_core_bluetooth ? &m_parts->core_bluetooth : nullptr;
    context.windows_runtime = m_parts->has_windows_runtime ? &m_parts->windows_runtime : nullptr;
    return context;
}

std::unique_ptr<HelperEnvironment> SimulatedEnvironment::from_scenario_file()
{
    QJsonObject scenario;
    // An unset variable, an unreadable file or JSON that is no object leaves the scenario empty:
    // linux, no devices and no Windows runtime.
    QFile file(qEnvironmentVariable("PENDREL_SIM_SCENARIO"));
    if (file.open(QIODevice::ReadOnly))
        scenario = QJsonDocument::fromJson(file.readAll()).object();
    return std::make_unique<SimulatedEnvironment>(scenario);
}
