/*
 * Runs the Windows native `connect` and `session` commands over the runtime layer. NativeLink
 * opens the device by id plus a GATT session that keeps the link, and closes both however a run
 * ends. NativeConnectRun opens the link, discovers characteristics (system cache first), picks the
 * write characteristic and subscribes to every notifiable one. It then sends a config query,
 * parsed packets or a chunked blob, and listens for notifications. Notifications arrive on runtime
 * threads and reach the run only through shared NotificationState. NativeSessionRun writes packets
 * read from stdin lines, retrying once, until input ends, an interrupt or a quit line; both runs
 * report failures through their own fail().
 */
#include "helper/windows_native.h"

#include "helper/characteristics.h"
#include "helper/client_scope.h"
#include "helper/event_wait.h"
#include "helper/output_lines.h"
#include "helper/pendrel_constants.h"
#include "helper/session_command.h"
#include "helper/text_utils.h"
#include "helper/windows_devices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace {

// Polling interval of the listening loop after the query pass, and how long notifications must
// have stopped, once a config reply arrived, before the query ends early.
constexpr double QUERY_POLL_SECONDS = 0.1;
constexpr double QUERY_QUIET_SECONDS = 0.5;

// What a failure of the native run carries up to the one place that reports it.
struct NativeFailure
{
    QString reason;
    // Null means the failure was already reported by its own error line. connect_and_run relies on
    // this to tell a parse failure (step set, reported by fail) from a failed write (step left
    // null).
    const char *step = nullptr;
};

// Without the runtime a native run cannot start at all: reported as a failure
// that no step handles, with the failure's own text.
bool native_runtime_present(const HelperContext &context, const char *command, const QString &address)
{
    // Used when the context has no runtime; available() may replace it with its own text.
    QString reason = QStringLiteral("the Windows runtime is not present");
    if (context.windows_runtime && context.windows_runtime->available(&reason))
        return true;
    emit_error(reason, failure_trace(command, "runtime", address));
    return false;
}

// The device object and its GATT session for one native run; both are closed
// however the run ends.
class NativeLink
{
public:
    // Closing here covers every early return; close() resets both pointers, so a second call does
    // nothing.
    ~NativeLink() { close(); }

    enum class Opened { Ready, NoDevice, Failed };

    // FromIdAsync and the session that keeps the link. A device the system
    // does not know is told apart from a call that failed (the reason).
    Opened open(WindowsRuntimeLayer &runtime, const QString &device_id, NativeFailure *failure)
    {
        QString reason;
        // Two kinds of failure are kept apart here: a failed or timed-out call gives no value at
        // all, while a null device means the system answered but knows no such id.
        const std::optional<WinBluetoothLEDevicePtr> device = await_runtime<WinBluetoothLEDevicePtr>(
            [&runtime, &device_id](auto done) { runtime.from_id_async(device_id, done); }, WIN_CALL_SECONDS,
            QStringLiteral("FromIdAsync"), &reason);
        if (!device) {
            *failure = {reason, "from_id"};
            return Opened::Failed;
        }
        if (!*device) {
            *failure = {QStringLiteral("the system knows no device with this id"), "from_id"};
            return Opened::NoDevice;
        }
        m_device = *device;
        // The session is opened with the device object's BluetoothDeviceId text, not with the id
        // the run was given.
        const QString bluetooth_id = m_device->bluetooth_device_id();
        const std::optional<WinGattSessionPtr> session = await_runtime<WinGattSessionPtr>(
            [&runtime, &bluetooth_id](auto done) { runtime.gatt_session_from_device_id_async(bluetooth_id, done); },
            WIN_CALL_SECONDS, QStringLiteral("GattSession.FromDeviceIdAsync"), &reason);
        // A successful call that returned a null session leaves reason empty, so it gets its own
        // text.
        if (!session || !*session) {
            *failure = {session ? QStringLiteral("no GATT session for the device") : reason, "gatt_session"};
            return Opened::Failed;
        }
        m_session = *session;
        // Keeps the link up for the whole run instead of letting the system drop it between calls.
        m_session->set_maintain_connection(true);
        return Opened::Ready;
    }

    const WinBluetoothLEDevicePtr &device() const { return m_device; }

    // The session is closed before the device it belongs to.
    void close()
    {
        if (m_session)
            m_session->close();
        if (m_device)
            m_device->close();
        m_session.reset();
        m_device.reset();
    }

private:
    WinBluetoothLEDevicePtr m_device;
    WinGattSessionPtr m_session;
};

// A write without response within its time limit. The status when the call
// came back, none with the reason when it failed or ran over its time.
std::optional<WinGattCommunicationStatus> write_without_response(const WindowsCharacteristic &characteristic,
                                                                 const QByteArray &bytes, QString *reason)
{
    const WinBufferPtr buffer = bytes_to_buffer(bytes);
    return await_runtime<WinGattCommunicationStatus>(
        [&characteristic, &buffer](auto done) {
            characteristic.handle->write_value_with_option_async(buffer, WinGattWriteOption::WriteWithoutResponse, done);
        },
        WIN_CALL_SECONDS, QStringLiteral("WriteValueWithOptionAsync"), reason);
}

bool write_packet(const WindowsCharacteristic &characteristic, const QByteArray &bytes)
{
    QString reason;
    const std::optional<WinGattCommunicationStatus> status = write_without_response(characteristic, bytes, &reason);
    // No status (failure or timeout) compares unequal to Success, so both give false; the reason
    // is dropped.
    return status == WinGattCommunicationStatus::Success;
}

// What the value-changed handlers share with the run. Handlers run on
// runtime threads, so the time of the last notification is atomic and the
// received event is only ever set on the event loop.
struct NotificationState
{
    // Written by handlers on runtime threads and read by run_query on the event loop. It stays 0.0
    // until the first converted notification.
    std::atomic<double> last_notification{0.0};
    OneShotEvent config_received;
};

void on_value_changed(const std::shared_ptr<NotificationState> &state, const WinBufferPtr &value)
{
    QByteArray bytes;
    QString reason;
    // A value that cannot be converted only warns. It does not move last_notification, so it never
    // counts as traffic for the quiet check.
    if (!value || !buffer_to_bytes(*value, &bytes, &reason)) {
        emit_warn(QStringLiteral("通知数据转换失败：") + (value ? reason : QStringLiteral("no value")));
        return;
    }
    state->last_notification.store(monotonic_seconds());
    emit(notify_line(bytes));
    // The event is set through a queued call on the application object, so it is only touched on
    // the event loop. Without an application instance it is never set, and run_query then listens
    // until its deadline.
    QCoreApplication *loop = QCoreApplication::instance();
    if (is_config_response(bytes) && loop)
        QMetaObject::invokeMethod(loop, [state]() { state->config_received.set(); }, Qt::QueuedConnection);
}

class NativeConnectRun
{
public:
    // The state is shared so that handlers holding their own copy keep it alive even after the run
    // is gone.
    NativeConnectRun(const HelperContext &context, HelperOptions &options)
        : m_context(context), m_options(options), m_notifications(std::make_shared<NotificationState>())
    {
    }

    // unregister_all clears the list, so this is harmless after fail() or a normal end already ran
    // it.
    ~NativeConnectRun() { unregister_all(); }

    int execute();

private:
    int connect_and_run(WindowsRuntimeLayer &runtime);
    void subscribe(const WindowsCharacteristic &characteristic);
    void run_query(const WindowsCharacteristicList &channels);
    bool write_packets(const WindowsCharacteristic &write_char, NativeFailure *failure);
    bool write_blob(const WindowsCharacteristic &write_char, NativeFailure *failure);
    void unregister_all();
    int fail(const NativeFailure &failure);

    const HelperContext &m_context;
    HelperOptions &m_options;
    std::shared_ptr<NotificationState> m_notifications;
    NativeLink m_link;
    // Each token is kept with the characteristic it was added to, because removal must go to that
    // same characteristic.
    std::vector<std::pair<WinGattCharacteristicPtr, WinEventToken>> m_registrations;
};

int NativeConnectRun::execute()
{
    // Auto lookup overwrites any given address and device id with the connected device found.
    // Finding none exits with 1, while a missing id without lookup exits with 2.
    if (m_options.auto_lookup) {
        const auto [address, device_id] = resolve_windows_connected_vordelmis(m_context);
        if (device_id.isEmpty()) {
            emit_error(QStringLiteral("未找到系统已连接的 VORDELMIS，请先在 Windows 蓝牙设置中连接"));
            return 1;
        }
        m_options.address = address;
        m_options.device_id = device_id;
    }
    if (m_options.device_id.isEmpty()) {
        emit_error(QStringLiteral("Windows 连接缺少设备 ID"));
        return 2;
    }
    // Option errors are checked before the runtime, so a usage error gives 2 even where the
    // runtime is missing.
    if (!native_runtime_present(m_context, "connect", m_options.address))
        return 1;
    return connect_and_run(*m_context.windows_runtime);
}

int NativeConnectRun::connect_and_run(WindowsRuntimeLayer &runtime)
{
    NativeFailure failure;
    // NoDevice gets a fixed message without a failure trace; only Failed goes through fail() with
    // its step.
    switch (m_link.open(runtime, m_options.device_id, &failure)) {
    case NativeLink::Opened::Ready:
        break;
    case NativeLink::Opened::NoDevice:
        emit_error(QStringLiteral("无法解析 Windows 蓝牙设备"));
        return 1;
    case NativeLink::Opened::Failed:
        return fail(failure);
    }
    emit_line("connected", Json{{"address", to_utf8(m_options.address)}, {"device_id", to_utf8(m_options.device_id)}});

    const WindowsGattCharacteristics chars = discover_windows_characteristics(m_link.device(), true);
    const std::optional<WindowsCharacteristic> write_char = pick_windows_write_char(chars.writable);
    // No handlers are registered yet at this point, so closing the link is all the cleanup needed.
    if (!write_char) {
        emit_error(QStringLiteral("未发现可写特征"));
        m_link.close();
        return 1;
    }
    emit_line("write_ready", uuid_line_fields(write_char->info.uuid));
    Json notify_uuids = Json::array();
    for (const WindowsCharacteristic &characteristic : chars.notifiable)
        notify_uuids.push_back(to_utf8(characteristic.info.uuid.toUpper()));
    emit_line("gatt_uuids", Json{{"write_uuid", to_utf8(write_char->info.uuid.toUpper())}, {"notify_uuids", notify_uuids}});

    // Subscriptions come before any write, so a reply to the first write can be caught. A failed
    // subscription only warns and the run goes on.
    for (const WindowsCharacteristic &characteristic : chars.notifiable)
        subscribe(characteristic);

    // Stays true for the query and when no write option was given, so those runs end with 0.
    bool written = true;
    if (m_options.query) {
        // The writable list is already in the order of write preference.
        run_query(chars.writable);
    } else if (!m_options.write_packet.isEmpty()) {
        written = write_packets(*write_char, &failure);
    } else if (!m_options.write.isEmpty()) {
        written = write_blob(*write_char, &failure);
    }
    // With step null the write already emitted its error, so only cleanup and exit code 1 remain.
    if (!written && failure.step)
        return fail(failure);

    unregister_all();
    m_link.close();
    // A write that failed was reported by its error line; the run failed with it.
    return written ? 0 : 1;
}

void NativeConnectRun::subscribe(const WindowsCharacteristic &characteristic)
{
    // The handler holds its own copy of the state pointer, not a pointer to the run.
    const std::shared_ptr<NotificationState> state = m_notifications;
    const WinEventToken token =
        characteristic.handle->add_value_changed([state](const WinBufferPtr &value) { on_value_changed(state, value); });
    m_registrations.emplace_back(characteristic.handle, token);

    const QStringList properties = characteristic.info.properties;
    // For example, properties ["indicate"] enable Indicate, while ["notify", "indicate"] or
    // ["notify"] enable Notify.
    const bool indicate_only = properties.contains(QLatin1String("indicate")) && !properties.contains(QLatin1String("notify"));
    const auto value = indicate_only ? WinGattClientCharacteristicConfigurationDescriptorValue::Indicate
                                     : WinGattClientCharacteristicConfigurationDescriptorValue::Notify;
    QString reason;
    const std::optional<WinGattCommunicationStatus> status = await_runtime<WinGattCommunicationStatus>(
        [&characteristic, value](auto done) {
            characteristic.handle->write_client_characteristic_configuration_descriptor_async(value, done);
        },
        WIN_CALL_SECONDS, QStringLiteral("WriteClientCharacteristicConfigurationDescriptorAsync"), &reason);
    // A call that failed or timed out warns with its reason; a returned non-success status warns
    // with the status name. Neither stops the run.
    const QString id = short_uuid(characteristic.info.uuid);
    if (!status)
        emit_warn(QStringLiteral("订阅失败 %1：%2").arg(id, reason));
    else if (*status != WinGattCommunicationStatus::Success)
        emit_warn(QStringLiteral("订阅失败 %1：%2").arg(id, gatt_status_text(*status)));
    else
        emit_line("notify_ready", uuid_line_fields(characteristic.info.uuid));
}

void NativeConnectRun::run_query(const WindowsCharacteristicList &channels)
{
    // 03 and 63 bytes FF.
    const QByteArray packet = config_query_packet(HID_PACKET_SIZE - 1);
    OneShotEvent &received = m_notifications->config_received;
    // One deadline from the listen option bounds both the channel pass and the listening loop.
    const double deadline = monotonic_seconds() + m_options.listen;
    // One pass over the channels; the device answers the first that reaches it.
    int attempt = 0;
    for (const WindowsCharacteristic &channel : channels) {
        if (received.is_set() || monotonic_seconds() >= deadline || is_interrupted())
            break;
        // The counter rises before the write, so a channel whose write failed still uses up an
        // attempt number.
        ++attempt;
        const QString id = short_uuid(channel.info.uuid);
        if (!write_packet(channel, packet)) {
            emit_warn(QStringLiteral("查询写入失败 ") + id);
            continue;
        }
        Json fields{{"attempt", attempt}};
        fields.update(uuid_line_fields(channel.info.uuid));
        fields["length"] = packet.size();
        fields["data"] = to_utf8(bytes_to_hex(packet));
        emit_line("query_attempt", fields);
        // write_ok is emitted only when attempt 1 was written, that is when the first channel
        // accepted the query.
        if (attempt == 1)
            emit_line("write_ok", Json{{"length", packet.size()}, {"query", true}});
        // Returns as soon as the reply event is set; otherwise the next channel is tried after the
        // wait.
        received.wait(QUERY_REPLY_WAIT_SECONDS);
    }
    // After the pass, listening goes on until the deadline. If a reply came, it ends once
    // notifications have been quiet for QUERY_QUIET_SECONDS; a reply followed by silence ends
    // about 0.5 to 0.6 seconds later.
    while (!is_interrupted()) {
        const double now = monotonic_seconds();
        if (now >= deadline)
            return;
        if (received.is_set() && quiet_since(m_notifications->last_notification.load(), QUERY_QUIET_SECONDS))
            return;
        wait_seconds(QUERY_POLL_SECONDS);
    }
}

bool NativeConnectRun::write_packets(const WindowsCharacteristic &write_char, NativeFailure *failure)
{
    // Every packet is parsed before the first write, so a bad one never
    // leaves half a configuration in the device.
    std::vector<QByteArray> packets;
    QString reason;
    if (!hex_to_packets(m_options.write_packet, &packets, &reason)) {
        *failure = {reason, "write_packet"};
        return false;
    }
    // Sums the bytes written; two 64-byte packets give length 128 and packets 2.
    int total = 0;
    for (const QByteArray &packet : packets) {
        if (!write_packet(write_char, packet)) {
            emit_error(QStringLiteral("写入 HID 报告失败"));
            return false;
        }
        total += packet.size();
        // The spacing follows every packet, the last one included.
        wait_seconds(PACKET_SPACING_SECONDS);
    }
    emit_line("write_ok", Json{{"length", total}, {"packets", packets.size()}});
    // Listens for at least MIN_FINAL_LISTEN_SECONDS, even when the listen option is shorter.
    wait_seconds(std::max(m_options.listen, MIN_FINAL_LISTEN_SECONDS));
    return true;
}

bool NativeConnectRun::write_blob(const WindowsCharacteristic &write_char, NativeFailure *failure)
{
    QByteArray blob;
    QString reason;
    if (!hex_to_bytes(m_options.write, &blob, &reason)) {
        *failure = {reason, "write"};
        return false;
    }
    // The last chunk may be shorter; 2.5 chunks of data take 3 writes. An empty blob writes
    // nothing and still emits write_ok with length 0 and packets 0.
    for (int offset = 0; offset < blob.size(); offset += CHUNK_SIZE) {
        if (!write_packet(write_char, blob.mid(offset, CHUNK_SIZE))) {
            emit_error(QStringLiteral("写入数据失败"));
            return false;
        }
    }
    // The packet count is the ceiling of size over CHUNK_SIZE, matching the loop's number of
    // writes.
    emit_line("write_ok", Json{{"length", blob.size()}, {"packets", (blob.size() + CHUNK_SIZE - 1) / CHUNK_SIZE}});
    return true;
}

void NativeConnectRun::unregister_all()
{
    // After each removal that handler is never called again, so no notification can touch the
    // state after this.
    for (const auto &[characteristic, token] : m_registrations)
        characteristic->remove_value_changed(token);
    m_registrations.clear();
}

int NativeConnectRun::fail(const NativeFailure &failure)
{
    emit_error(QStringLiteral("蓝牙连接失败：") + failure.reason,
               failure_trace("connect", failure.step, m_options.address));
    // Unregistering and closing here leaves nothing for the destructors to do.
    unregister_all();
    m_link.close();
    return 1;
}

class NativeSessionRun
{
public:
    NativeSessionRun(const HelperContext &context, const HelperOptions &options)
        : m_context(context), m_options(options)
    {
    }

    int execute();

private:
    std::optional<WindowsCharacteristic> find_write_char();
    BleOutcome write_with_retry(const QByteArray &packet);
    int fail(const NativeFailure &failure);

    const HelperContext &m_context;
    const HelperOptions &m_options;
    NativeLink m_link;
    WindowsCharacteristic m_write_char;
};

int NativeSessionRun::execute()
{
    if (m_options.device_id.isEmpty()) {
        emit_error(QStringLiteral("Windows 会话缺少设备 ID"));
        return 2;
    }
    if (!native_runtime_present(m_context, "session", m_options.address))
        return 1;
    NativeFailure failure;
    // NoDevice and Failed are both reported through fail() with the step NativeLink set.
    if (m_link.open(*m_context.windows_runtime, m_options.device_id, &failure) != NativeLink::Opened::Ready)
        return fail(failure);
    emit_line("session_connected", Json{{"address", to_utf8(m_options.address)}});

    const std::optional<WindowsCharacteristic> write_char = find_write_char();
    if (!write_char) {
        emit_error(QStringLiteral("未发现可写特征"));
        m_link.close();
        return 1;
    }
    m_write_char = *write_char;
    emit_line("session_ready", uuid_line_fields(m_write_char.info.uuid));

    // The loop ends at end of input, on an interrupt or on a quit line; only an interrupt makes
    // the exit code 1.
    StdinLineReader reader;
    for (;;) {
        const std::optional<SessionLine> line = reader.next_line();
        if (is_interrupted() || !line)
            break;
        // handle_session_line parses the line and sends each packet it yields through
        // write_with_retry.
        const SessionLineEnd end =
            handle_session_line(*line, [this](const QByteArray &packet) { return write_with_retry(packet); });
        if (end == SessionLineEnd::Quit) {
            emit_session_closed();
            break;
        }
    }
    m_link.close();
    return is_interrupted() ? 1 : 0;
}

std::optional<WindowsCharacteristic> NativeSessionRun::find_write_char()
{
    // A given write uuid is first looked up through the cache; full discovery runs only without a
    // uuid or when that lookup finds nothing.
    if (!m_options.write_uuid.isEmpty()) {
        if (std::optional<WindowsCharacteristic> cached = resolve_write_char_cached(m_link.device(), m_options.write_uuid))
            return cached;
    }
    return pick_windows_write_char(discover_windows_characteristics(m_link.device(), true).writable);
}

BleOutcome NativeSessionRun::write_with_retry(const QByteArray &packet)
{
    BleOutcome outcome;
    // At most two attempts. A returned status is retried at once; a failed or timed-out call waits
    // SESSION_WRITE_RETRY_SECONDS first. The outcome of the last attempt is returned.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QString reason;
        const std::optional<WinGattCommunicationStatus> status = write_without_response(m_write_char, packet, &reason);
        if (status == WinGattCommunicationStatus::Success)
            return BleOutcome();
        if (status) {
            // A status is the runtime's answer: asking again at once may find the link back.
            outcome = BleOutcome::failure(QStringLiteral("write status ") + gatt_status_text(*status));
        } else {
            outcome = BleOutcome::failure(reason);
            if (attempt == 1)
                wait_seconds(SESSION_WRITE_RETRY_SECONDS);
        }
    }
    return outcome;
}

int NativeSessionRun::fail(const NativeFailure &failure)
{
    emit_error(QStringLiteral("蓝牙会话失败：") + failure.reason,
               failure_trace("session", failure.step, m_options.address));
    m_link.close();
    return 1;
}

} // namespace

// Options are not const because auto lookup writes the found address and device id into them.
int connect_windows_native(const HelperContext &context, HelperOptions &options)
{
    NativeConnectRun run(context, options);
    return run.execute();
}

int session_windows_native(const HelperContext &context, const HelperOptions &options)
{
    NativeSessionRun run(context, options);
    return run.execute();
}
