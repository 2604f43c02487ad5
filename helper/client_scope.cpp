/*
 * Holds one client for a connect or session run and turns its callback operations into blocking
 * calls through await_outcome, each bounded by a time limit. create must succeed before any other
 * call, since client() and the operations dereference the client. The disconnect callback set in
 * create and the release path share two flags. m_disconnected records the first drop, and
 * m_own_disconnect keeps a drop the scope caused from being reported as a session_disconnected
 * line.
 */
#include "helper/client_scope.h"

#include "helper/event_wait.h"
#include "helper/pendrel_constants.h"
#include "helper/windows_devices.h"

ClientScope::ClientScope(const QString &address) : m_address(address) {}

ClientScope::~ClientScope()
{
    release();
}

bool ClientScope::create(const HelperContext &context, const ClientTarget &target, double timeout,
                         std::optional<int> mtu, BleOutcome *failure)
{
    ClientOptions options;
    options.timeout = timeout;
    options.mtu = mtu;
    // The callback captures this, so the client must not outlive the scope; release, run by the
    // destructor, drops the client.
    options.on_disconnected = [this]() { on_disconnected(); };
    m_client = context.ble->create_client(target, options, failure);
    return m_client != nullptr;
}

BleOutcome ClientScope::connect(double timeout)
{
    // The library has no time limit of its own here: the scope puts it on.
    return await_outcome([this](BleDone done) { m_client->connect_device(done); }, timeout,
                         QStringLiteral("connection"));
}

bool ClientScope::link_down() const
{
    // Down once a drop was seen, before a client exists, or whenever the client itself reports no
    // connection.
    return m_disconnected || !m_client || !m_client->is_connected();
}

BleOutcome ClientScope::write_without_response(const QString &uuid, const QByteArray &bytes)
{
    return await_outcome(
        [this, &uuid, &bytes](BleDone done) { m_client->write_characteristic(uuid, bytes, false, done); },
        LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("write"));
}

std::optional<QString> ClientScope::writes_failed_late()
{
    // A drop takes precedence over any late write error.
    if (m_disconnected)
        return QStringLiteral("device disconnected during the write");
    const QString late = m_client->take_late_write_error();
    if (!late.isEmpty())
        return late;
    return std::nullopt;
}

BleOutcome ClientScope::stop_notify(const QString &uuid)
{
    return await_outcome([this, &uuid](BleDone done) { m_client->stop_notify(uuid, done); },
                         LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("stopping notifications"));
}

BleOutcome ClientScope::disconnect()
{
    return await_outcome([this](BleDone done) { m_client->disconnect_device(done); },
                         LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("disconnect"));
}

void ClientScope::release()
{
    if (!m_client)
        return;
    // Set before disconnecting so the callback that the disconnect triggers emits no line.
    m_own_disconnect = true;
    // The outcome is not checked: the client is dropped either way, and a second release finds no
    // client and returns at once.
    if (m_client->is_connected())
        disconnect();
    m_client.reset();
}

void ClientScope::on_disconnected()
{
    // Only the first drop counts; later callbacks change nothing.
    if (m_disconnected)
        return;
    m_disconnected = true;
    if (m_own_disconnect)
        return;
    Json line;
    line["type"] = "session_disconnected";
    line["address"] = to_utf8(m_address);
    emit(line);
}

ResolvedTarget resolve_client_target(const HelperContext &context, const QString &address, const QString &device_id)
{
    std::shared_ptr<WinBluetoothLEDevice> windows_device = resolve_windows_ble_device(context, device_id, address);
    ResolvedTarget resolved = resolve_ble_address(context, address);
    if (windows_device) {
        resolved.target = ClientTarget{address, windows_device->name(), true};
        resolved.windows_device = windows_device;
    }
    return resolved;
}

QString failure_trace(const char *command, const char *step, const QString &address)
{
    return QStringLiteral("pendrel %1\n  step: %2\n  address: %3")
        .arg(QLatin1String(command), QLatin1String(step), address);
}
