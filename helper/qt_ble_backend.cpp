/*
 * Implements the BLE central over Qt Bluetooth. A QtBleClient drives one QLowEnergyController
 * through a fixed chain: link up, discover services, create one service object per service,
 * discover each one's details, and finish the connect once every service has settled. Reads,
 * writes with response and notify subscriptions are queued per service and matched to Qt's later
 * signals or errors. Completions the client raises itself are posted through complete_later
 * against m_guard, so resetting m_guard cuts them all off. The backend keeps one discovery agent
 * for scans, builds clients from device addresses, and merges the adapter's connected addresses
 * with what a short-lived agent reports.
 */
#include "helper/qt_ble_backend.h"

#include "helper/qt_completion.h"
#include "helper/text_utils.h"

#if defined(Q_OS_LINUX)
#include "helper/bluez_gatt_writer.h"
#endif

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>

namespace {

// Lower-case UUID text without braces. It is the key of pending operations and notify handlers, so
// keys always come from Qt's UUIDs, never from the caller's text.
QString uuid_text(const QBluetoothUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

// Names the set flags in table order, so Read|Notify gives ["read", "notify"]; a flag outside the
// table is dropped.
QStringList property_names(QLowEnergyCharacteristic::PropertyTypes properties)
{
    static const std::pair<QLowEnergyCharacteristic::PropertyType, const char *> names[] = {
        {QLowEnergyCharacteristic::Broadcasting, "broadcast"},
        {QLowEnergyCharacteristic::Read, "read"},
        {QLowEnergyCharacteristic::WriteNoResponse, "write-without-response"},
        {QLowEnergyCharacteristic::Write, "write"},
        {QLowEnergyCharacteristic::Notify, "notify"},
        {QLowEnergyCharacteristic::Indicate, "indicate"},
        {QLowEnergyCharacteristic::WriteSigned, "authenticated-signed-writes"},
        {QLowEnergyCharacteristic::ExtendedProperty, "extended-properties"},
    };
    QStringList list;
    for (const auto &[flag, name] : names) {
        if (properties.testFlag(flag))
            list.append(QLatin1String(name));
    }
    return list;
}

// One connection to one device. connect_device finishes only after all service objects have
// settled. The controller's disconnected signal fails a connect still waiting and every queued
// operation.
class QtBleClient : public BleClient
{
public:
    // The controller is created without a parent and is deleted only by the destructor. The BlueZ
    // writer is built from m_guard and m_address, which are declared, and so initialised, before
    // it.
    QtBleClient(const QBluetoothDeviceInfo &device, std::function<void()> on_disconnected)
        : m_guard(std::make_unique<QObject>()),
          m_address(device.address()),
          m_controller(QLowEnergyController::createCentral(device)),
          m_on_disconnected(std::move(on_disconnected))
#if defined(Q_OS_LINUX)
          ,
          m_bluez_writer(m_guard.get(), m_address)
#endif
    {
        // The first two steps of the connect chain; discover_service_details carries it on, and
        // on_service_settled ends it.
        QObject::connect(m_controller, &QLowEnergyController::connected, m_guard.get(),
                         [this]() { m_controller->discoverServices(); });
        QObject::connect(m_controller, &QLowEnergyController::discoveryFinished, m_guard.get(),
                         [this]() { discover_service_details(); });
        // After a finished connect, m_connect_done is empty, so an error here changes nothing.
        QObject::connect(m_controller, &QLowEnergyController::errorOccurred, m_guard.get(),
                         [this](QLowEnergyController::Error) { finish_connect(BleOutcome::failure(m_controller->errorString())); });
        // The order matters. A connect still waiting fails first, then a requested disconnect
        // completes, then queued operations fail. The owner hears of the drop only if the connect
        // had finished.
        QObject::connect(m_controller, &QLowEnergyController::disconnected, m_guard.get(), [this]() {
            finish_connect(BleOutcome::failure(QStringLiteral("the device disconnected")));
            if (m_disconnect_done) {
                // Emptied explicitly, because a moved-from std::function is left unspecified; a
                // second disconnected signal then completes nothing.
                BleDone done = std::move(m_disconnect_done);
                m_disconnect_done = nullptr;
                complete_later(m_guard.get(), done, BleOutcome());
            }
            fail_pending_operations();
            if (m_was_connected && m_on_disconnected)
                m_on_disconnected();
        });
    }

    // Resetting m_guard deletes the context of every signal connection and zero-delay timer, so
    // completions already posted are dropped instead of run.
    ~QtBleClient() override
    {
        // No callback may reach the core while the client goes away.
        m_guard.reset();
        // Service objects are freed before the controller they came from.
        m_services.clear();
        // Deleting a controller disconnects the device; one whose link the
        // system held is left to go with the process instead.
        if (!m_held_by_system)
            delete m_controller;
    }

    void connect_device(BleDone done) override
    {
        // Read before this run connects: an address the adapter already lists makes
        // disconnect_device and the destructor leave that link alone.
        m_held_by_system = QBluetoothLocalDevice().connectedDevices().contains(m_address);
        m_connect_done = std::move(done);
        m_controller->connectToDevice();
    }

    void disconnect_device(BleDone done) override
    {
        // BlueZ has one link per device: disconnecting it would also drop the
        // knob's keyboard link that the system held before this run, so such a
        // link is left as it was found.
        if (m_controller->state() == QLowEnergyController::UnconnectedState || m_held_by_system) {
            // Completes on the next loop turn, not inside the call, like every other completion.
            complete_later(m_guard.get(), done, BleOutcome());
            return;
        }
        // Completed from the controller's disconnected signal.
        m_disconnect_done = std::move(done);
        m_controller->disconnectFromDevice();
    }

    bool is_connected() const override
    {
        const auto state = m_controller->state();
        // m_was_connected is never cleared, so after a drop it is the controller's state that
        // makes this false.
        return m_was_connected
            && (state == QLowEnergyController::ConnectedState || state == QLowEnergyController::DiscoveredState
                || state == QLowEnergyController::DiscoveringState);
    }

    // Built anew on each call, in the controller's service order.
    std::vector<BleService> services() const override
    {
        std::vector<BleService> list;
        for (const auto &service : m_services) {
            BleService record{uuid_text(service->serviceUuid()), {}};
            for (const QLowEnergyCharacteristic &characteristic : service->characteristics())
                record.characteristics.push_back(
                    {uuid_text(characteristic.uuid()), property_names(characteristic.properties())});
            list.push_back(record);
        }
        return list;
    }

    // There are three paths. With response, the write is queued and finishes on
    // characteristicWritten or a write error. Without response on Linux, it goes to the BlueZ
    // writer. Elsewhere, Qt's write starts and done is posted at once.
    void write_characteristic(const QString &uuid, const QByteArray &data, bool with_response, BleDone done) override
    {
        QLowEnergyService *service = nullptr;
        // When several services hold the UUID, the first one in m_services wins.
        const QLowEnergyCharacteristic characteristic = find_characteristic(uuid, &service);
        if (!service) {
            complete_later(m_guard.get(), done, BleOutcome::failure(QStringLiteral("no characteristic ") + uuid));
            return;
        }
        if (with_response) {
            // Queued before the write starts, so an answer or error Qt raises during the call
            // still finds it.
            add_pending(service, OperationKind::Write, uuid_text(characteristic.uuid()), std::move(done));
            service->writeCharacteristic(characteristic, data, QLowEnergyService::WriteWithResponse);
            return;
        }
        // Nothing later fails a write without response on a dropped link, so a missing link fails
        // it here.
        if (!is_connected()) {
            complete_later(m_guard.get(), done, BleOutcome::failure(QStringLiteral("the device disconnected")));
            return;
        }
#if defined(Q_OS_LINUX)
        m_bluez_writer.write_without_response(service->serviceUuid(), characteristic.uuid(), data, std::move(done));
#else
        // Qt reports no completion for a write without response: it counts as
        // done once handed over, and an error Qt raises later is kept for
        // take_late_write_error().
        service->writeCharacteristic(characteristic, data, QLowEnergyService::WriteWithoutResponse);
        complete_later(m_guard.get(), done, BleOutcome());
#endif
    }

    QString take_late_write_error() override
    {
        // Handed out once and cleared. Each late refusal fails only one check, and the text is
        // empty when none arrived.
        QString error = m_late_write_error;
        m_late_write_error.clear();
        return error;
    }

    void read_characteristic(const QString &uuid, BleDone done) override
    {
        QLowEnergyService *service = nullptr;
        const QLowEnergyCharacteristic characteristic = find_characteristic(uuid, &service);
        if (!service) {
            complete_later(m_guard.get(), done, BleOutcome::failure(QStringLiteral("no characteristic ") + uuid));
            return;
        }
        // The value comes back in the outcome's value field, from the characteristicRead handler.
        add_pending(service, OperationKind::Read, uuid_text(characteristic.uuid()), std::move(done));
        service->readCharacteristic(characteristic);
    }

    void start_notify(const QString &uuid, NotifyHandler handler, BleDone done) override
    {
        set_notifications(uuid, true, std::move(handler), std::move(done));
    }

    void stop_notify(const QString &uuid, BleDone done) override
    {
        set_notifications(uuid, false, nullptr, std::move(done));
    }

private:
    // Names the Qt signal that finishes an operation: characteristicWritten, characteristicRead or
    // descriptorWritten.
    enum class OperationKind { Write, Read, Descriptor };

    // One operation waiting for Qt's answer. Several can wait in one service
    // (every notifiable characteristic is subscribed at once), so each is
    // kept with the characteristic it is about; a descriptor's operation
    // with the characteristic that holds the descriptor.
    struct PendingOperation
    {
        OperationKind kind;
        // Lower-case UUID text from uuid_text.
        QString key;
        BleDone done;
    };

    // Runs the connect completion at most once. Later errors or disconnects find m_connect_done
    // empty.
    void finish_connect(const BleOutcome &outcome)
    {
        if (!m_connect_done)
            return;
        BleDone done = std::move(m_connect_done);
        m_connect_done = nullptr;
        complete_later(m_guard.get(), done, outcome);
    }

    // Service UUIDs that Qt cannot turn into an object are skipped. With no service object at all,
    // the connect succeeds at once.
    void discover_service_details()
    {
        for (const QBluetoothUuid &uuid : m_controller->services()) {
            QLowEnergyService *service = m_controller->createServiceObject(uuid);
            if (!service)
                continue;
            m_services.emplace_back(service);
            // Watched before details discovery starts, so no state change is missed.
            watch_service(service);
        }
        // Set before any discovery starts, so the count that on_service_settled compares against
        // is already final.
        m_services_left = int(m_services.size());
        if (m_services_left == 0) {
            m_was_connected = true;
            finish_connect(BleOutcome());
            return;
        }
        // Only the layout: values are not read during discovery.
        for (const auto &service : m_services)
            service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    }

    // A service counts once, discovered or failed, so one bad service cannot stall the connect.
    void on_service_settled(QLowEnergyService *service)
    {
        // A repeat insert returns false. A service that first discovers and then errors counts
        // once.
        if (!m_settled.insert(service).second)
            return;
        // For example, with 3 services the third distinct service to settle completes the connect.
        if (int(m_settled.size()) == m_services_left) {
            m_was_connected = true;
            finish_connect(BleOutcome());
        }
    }

    void watch_service(QLowEnergyService *service)
    {
        QObject *guard = m_guard.get();
        // Only the discovered state settles a service here; a failed details discovery settles
        // through on_service_error.
        QObject::connect(service, &QLowEnergyService::stateChanged, guard, [this, service](QLowEnergyService::ServiceState state) {
            if (state == QLowEnergyService::RemoteServiceDiscovered)
                on_service_settled(service);
        });
        QObject::connect(service, &QLowEnergyService::characteristicChanged, guard,
                         [this](const QLowEnergyCharacteristic &characteristic, const QByteArray &value) {
                             // Reads arrive as value changes too: only subscribed characteristics count.
                             const auto handler = m_notify_handlers.find(uuid_text(characteristic.uuid()));
                             // An entry whose handler is empty is skipped.
                             if (handler != m_notify_handlers.end() && handler->second)
                                 handler->second(value);
                         });
        QObject::connect(service, &QLowEnergyService::characteristicWritten, guard,
                         [this, service](const QLowEnergyCharacteristic &characteristic, const QByteArray &) {
                             // Matched by kind and characteristic, oldest first.
                             complete_pending(service, OperationKind::Write, uuid_text(characteristic.uuid()),
                                              BleOutcome());
                         });
        QObject::connect(service, &QLowEnergyService::characteristicRead, guard,
                         [this, service](const QLowEnergyCharacteristic &characteristic, const QByteArray &value) {
                             BleOutcome outcome;
                             outcome.value = value;
                             complete_pending(service, OperationKind::Read, uuid_text(characteristic.uuid()),
                                              outcome);
                         });
        QObject::connect(service, &QLowEnergyService::descriptorWritten, guard,
                         [this, service](const QLowEnergyDescriptor &descriptor, const QByteArray &) {
                             // A descriptor held by no characteristic gives nullopt, which
                             // completes the service's oldest descriptor operation.
                             complete_pending(service, OperationKind::Descriptor,
                                              owner_of_descriptor(*service, descriptor), BleOutcome());
                         });
        QObject::connect(service, &QLowEnergyService::errorOccurred, guard,
                         [this, service](QLowEnergyService::ServiceError error) { on_service_error(service, error); });
    }

    // Qt's error names no characteristic: Qt carries out one operation at a
    // time, so the failed one is the oldest of its kind still waiting.
    void on_service_error(QLowEnergyService *service, QLowEnergyService::ServiceError error)
    {
        // Carries Qt's error code as a plain int.
        const BleOutcome failure = BleOutcome::failure(QStringLiteral("service error %1").arg(int(error)));
        switch (error) {
        case QLowEnergyService::CharacteristicWriteError:
            // No waiting write with response means the refusal belongs to a write without
            // response. It replaces any earlier late error.
            if (!complete_pending(service, OperationKind::Write, std::nullopt, failure))
                m_late_write_error = QStringLiteral("the device refused a write without response");
            break;
        case QLowEnergyService::CharacteristicReadError:
            complete_pending(service, OperationKind::Read, std::nullopt, failure);
            break;
        case QLowEnergyService::DescriptorWriteError:
            complete_pending(service, OperationKind::Descriptor, std::nullopt, failure);
            break;
        default:
            // Any other error settles a service whose details were still undiscovered, so the
            // connect does not wait on it forever. An already discovered service is left as it is.
            if (service->state() != QLowEnergyService::RemoteServiceDiscovered)
                on_service_settled(service);
            break;
        }
    }

    // Nothing more will answer once the link is gone.
    void fail_pending_operations()
    {
        // Every queued operation of every service gets this one failure. Each queue is emptied,
        // but its map entry stays.
        const BleOutcome failure = BleOutcome::failure(QStringLiteral("the device disconnected"));
        for (auto &[service, pending] : m_pending) {
            for (PendingOperation &operation : pending)
                complete_later(m_guard.get(), std::move(operation.done), failure);
            pending.clear();
        }
    }

    void add_pending(QLowEnergyService *service, OperationKind kind, const QString &key, BleDone done)
    {
        // operator[] creates the queue on a service's first operation.
        m_pending[service].push_back({kind, key, std::move(done)});
    }

    // Completes the oldest waiting operation of the kind, for the key when
    // one is given. False when none was waiting.
    bool complete_pending(QLowEnergyService *service, OperationKind kind, const std::optional<QString> &key,
                          const BleOutcome &outcome)
    {
        // A service with no queue gets an empty one here, and the call returns false.
        std::deque<PendingOperation> &pending = m_pending[service];
        const auto found = std::find_if(pending.begin(), pending.end(), [&](const PendingOperation &operation) {
            return operation.kind == kind && (!key || operation.key == *key);
        });
        if (found == pending.end())
            return false;
        BleDone done = std::move(found->done);
        // Erased before the completion is posted, so a second signal cannot match the same
        // operation.
        pending.erase(found);
        complete_later(m_guard.get(), std::move(done), outcome);
        return true;
    }

    // Descriptor operations are kept under the characteristic they belong to.
    static std::optional<QString> owner_of_descriptor(const QLowEnergyService &service,
                                                      const QLowEnergyDescriptor &descriptor)
    {
        // Returns the first characteristic that lists the descriptor.
        for (const QLowEnergyCharacteristic &characteristic : service.characteristics()) {
            if (characteristic.descriptors().contains(descriptor))
                return uuid_text(characteristic.uuid());
        }
        return std::nullopt;
    }

    // Sets *owner to the holding service or to null. Callers test the owner, not the returned
    // characteristic.
    QLowEnergyCharacteristic find_characteristic(const QString &uuid, QLowEnergyService **owner) const
    {
        const QBluetoothUuid wanted(uuid);
        for (const auto &service : m_services) {
            const QLowEnergyCharacteristic characteristic = service->characteristic(wanted);
            if (characteristic.isValid()) {
                *owner = service.get();
                return characteristic;
            }
        }
        *owner = nullptr;
        return {};
    }

    // Writes the client characteristic configuration descriptor. The handler is stored or removed
    // before the write is answered, so notifications can reach it before done runs. A failed
    // enable leaves the handler stored.
    void set_notifications(const QString &uuid, bool enable, NotifyHandler handler, BleDone done)
    {
        QLowEnergyService *service = nullptr;
        const QLowEnergyCharacteristic characteristic = find_characteristic(uuid, &service);
        if (!service) {
            complete_later(m_guard.get(), done, BleOutcome::failure(QStringLiteral("no characteristic ") + uuid));
            return;
        }
        const QLowEnergyDescriptor configuration =
            characteristic.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
        if (!configuration.isValid()) {
            complete_later(m_guard.get(), done,
                           BleOutcome::failure(QStringLiteral("no client characteristic configuration descriptor")));
            return;
        }
        // A characteristic with Indicate but not Notify gets indications; one with both gets
        // notifications.
        const bool indicate_only = !characteristic.properties().testFlag(QLowEnergyCharacteristic::Notify);
        QByteArray value = QLowEnergyCharacteristic::CCCDDisable;
        if (enable)
            value = indicate_only ? QLowEnergyCharacteristic::CCCDEnableIndication
                                  : QLowEnergyCharacteristic::CCCDEnableNotification;
        const QString key = uuid_text(characteristic.uuid());
        // Stopping removes the handler at once, so values that arrive before the descriptor write
        // answers are dropped.
        if (enable)
            m_notify_handlers[key] = std::move(handler);
        else
            m_notify_handlers.erase(key);
        add_pending(service, OperationKind::Descriptor, key, std::move(done));
        service->writeDescriptor(configuration, value);
    }

    // The context of all the client's signal connections and posted completions; the destructor
    // resets it first.
    std::unique_ptr<QObject> m_guard;
    QBluetoothAddress m_address;
    // The system had the device connected before this run.
    bool m_held_by_system = false;
    // Owned here. It is deleted in the destructor unless m_held_by_system.
    QLowEnergyController *m_controller;
    std::function<void()> m_on_disconnected;
#if defined(Q_OS_LINUX)
    BluezGattWriter m_bluez_writer;
#endif
    // Owns the service objects. Their addresses are the keys of m_pending and m_settled.
    std::vector<std::unique_ptr<QLowEnergyService>> m_services;
    // Per service, operations in the order they started; matching takes the oldest.
    std::map<QLowEnergyService *, std::deque<PendingOperation>> m_pending;
    // Keyed by lower-case UUID text across all services; the first service holding a UUID is the
    // one subscribed.
    std::map<QString, NotifyHandler> m_notify_handlers;
    BleDone m_connect_done;
    BleDone m_disconnect_done;
    // Set by a write error with no waiting write; cleared by take_late_write_error.
    QString m_late_write_error;
    // Services that discovered or failed, each counted once.
    std::set<QLowEnergyService *> m_settled;
    int m_services_left = 0;
    // Set when the connect succeeds and never cleared; it gates is_connected and the disconnect
    // callback.
    bool m_was_connected = false;
};

ScanSighting sighting_from(const QBluetoothDeviceInfo &info)
{
    ScanSighting sighting;
    // Upper case, unlike service UUIDs from uuid_text.
    sighting.address = info.address().toString().toUpper();
    sighting.device_name = info.name();
    // An RSSI of 0 is taken as unknown and left unset; -60 is kept.
    if (info.rssi() != 0)
        sighting.device_rssi = info.rssi();
    return sighting;
}

} // namespace

// m_guard parents the scan agents and is the context of their handlers and timers.
QtBleBackend::QtBleBackend() : m_guard(std::make_unique<QObject>()) {}

QtBleBackend::~QtBleBackend() = default;

bool QtBleBackend::load_library(QString *reason)
{
    (void)reason;
    // Always succeeds, leaving reason untouched.
    return true;
}

std::unique_ptr<BleClient> QtBleBackend::create_client(const ClientTarget &target, const ClientOptions &options,
                                                       BleOutcome *failure)
{
    // Asking for an MTU fails before anything is built; this failure alone passes true as the
    // second argument.
    if (options.mtu) {
        *failure = BleOutcome::failure(QStringLiteral("Qt Bluetooth cannot set the MTU of a connection"), true);
        return nullptr;
    }
    if (!looks_like_bdaddr(target.address)) {
        *failure = BleOutcome::failure(QStringLiteral("not a Bluetooth device address: ") + target.address);
        return nullptr;
    }
    // The address is trimmed for QBluetoothAddress and the RSSI given is 0. The info is marked low
    // energy, since the controller is built from it.
    QBluetoothDeviceInfo device(QBluetoothAddress(target.address.trimmed()), target.name, 0);
    device.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    return std::make_unique<QtBleClient>(device, options.on_disconnected);
}

// Each call replaces the previous agent and clears the last failure.
void QtBleBackend::start_scan(std::function<void(const ScanSighting &)> on_sighting, BleDone started)
{
    m_scan_failure.clear();
    // Deleting the old agent also ends its signal connections; on the first call it is null and
    // the delete does nothing.
    delete m_agent;
    m_agent = new QBluetoothDeviceDiscoveryAgent(m_guard.get());
    // A timeout of 0 keeps low-energy discovery running until stop_scan.
    m_agent->setLowEnergyDiscoveryTimeout(0);
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, m_guard.get(),
                     [on_sighting](const QBluetoothDeviceInfo &info) { on_sighting(sighting_from(info)); });
    // Updates report as sightings too, so one device can be reported many times.
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, m_guard.get(),
                     [on_sighting](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) {
                         on_sighting(sighting_from(info));
                     });
    QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, m_guard.get(),
                     [this](QBluetoothDeviceDiscoveryAgent::Error) { m_scan_failure = m_agent->errorString(); });
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    // Checked right after start, so started reports only an error raised by the start itself.
    if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        complete_later(m_guard.get(), started, BleOutcome::failure(m_agent->errorString()));
    else
        complete_later(m_guard.get(), started, BleOutcome());
}

void QtBleBackend::stop_scan(BleDone done)
{
    // The agent is kept after stopping until the next start_scan or the backend's end.
    if (m_agent && m_agent->isActive())
        m_agent->stop();
    // Succeeds whether or not a scan was running.
    complete_later(m_guard.get(), done, BleOutcome());
}

QString QtBleBackend::scan_failure() const
{
    return m_scan_failure;
}

void QtBleBackend::find_system_connected_devices(
    std::function<void(const std::vector<SystemConnectedDevice> &)> done)
{
    QBluetoothLocalDevice adapter;
    // An invalid adapter is treated like one with no connected devices.
    const QList<QBluetoothAddress> connected = adapter.isValid() ? adapter.connectedDevices() : QList<QBluetoothAddress>();
    if (connected.isEmpty()) {
        // Even the empty answer is posted, so done never runs inside this call.
        QTimer::singleShot(0, m_guard.get(), [done]() { done({}); });
        return;
    }
    // BlueZ hands a starting discovery agent every device it knows, with name
    // and services; those are read and the agent stopped at once.
    auto infos = std::make_shared<std::map<quint64, QBluetoothDeviceInfo>>();
    auto *agent = new QBluetoothDeviceDiscoveryAgent(m_guard.get());
    QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, m_guard.get(),
                     [infos](const QBluetoothDeviceInfo &info) { (*infos)[info.address().toUInt64()] = info; });
    agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    std::vector<SystemConnectedDevice> devices;
    // Only devices the agent reported without the low-energy configuration are dropped. An address
    // it did not report stays with just address and pairing; for example, an unreported paired
    // address gives paired true, an empty name and no services.
    for (const QBluetoothAddress &address : connected) {
        SystemConnectedDevice device;
        device.address = address.toString().toUpper();
        // Any state other than Unpaired counts as paired.
        device.paired = adapter.pairingStatus(address) != QBluetoothLocalDevice::Unpaired;
        const auto info = infos->find(address.toUInt64());
        if (info != infos->end()) {
            if (!(info->second.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
                continue;
            device.name = info->second.name();
            for (const QBluetoothUuid &uuid : info->second.serviceUuids())
                device.service_uuids.append(uuid.toString(QUuid::WithoutBraces).toUpper());
        }
        devices.push_back(device);
    }
    agent->stop();
    // deleteLater, not delete: the agent goes on a later loop turn.
    agent->deleteLater();
    // done gets a copy of the list on the next loop turn, with m_guard as context.
    QTimer::singleShot(0, m_guard.get(), [done, devices]() { done(devices); });
}
