/*
 * Runs the connect sub-command. connect_command loads the Bluetooth library, then runs ConnectRun
 * passes until one returns an exit code. Each pass may look up the address of a system-connected
 * device, then creates and connects a client through ClientScope, collects characteristics, picks
 * the write characteristic and subscribes to notifications. It then does one thing: the
 * configuration query, a packet batch, a blob write or a plain listen. During the query, run_query
 * and the notification callback on_notify share the reply events, counters and held lines. A macOS
 * query that got no reply disconnects and asks for a new pass, which sees the options changed
 * through the shared reference.
 */
#include "helper/connect_command.h"

#include "helper/characteristics.h"
#include "helper/client_scope.h"
#include "helper/connect_lines.h"
#include "helper/discovery.h"
#include "helper/event_wait.h"
#include "helper/output_lines.h"
#include "helper/peripheral_cache.h"
#include "helper/pendrel_constants.h"
#include "helper/text_utils.h"

#include <algorithm>
#include <set>

namespace {

// Up to three lookups of macOS system-connected peripherals, 1.5 seconds apart, so there are at
// most two pauses.
constexpr int MAC_AUTO_LOOKUP_ATTEMPTS = 3;
constexpr double MAC_AUTO_LOOKUP_RETRY_SECONDS = 1.5;
// Caps the macOS query window: --listen 5 still gives a 3 second window.
constexpr double MAC_LISTEN_WINDOW_LIMIT_SECONDS = 3.0;
constexpr double MAC_SUBSCRIBE_SETTLE_SECONDS = 0.3;
constexpr double MAC_PROBE_SETTLE_SECONDS = 0.5;
// Reconnects after a macOS query with no reply. With reconnect_count starting at 0, passes 0 and 1
// may reconnect and pass 2 ends, so there are three passes at most.
constexpr int MAX_QUERY_RECONNECTS = 2;
constexpr double QUERY_ROUND_PAUSE_SECONDS = 0.5;
// A write without response that the device refuses is reported a moment
// later; a query write counts as gone out only after this long without a
// refusal (part of its reply wait).
constexpr double QUERY_REFUSAL_WINDOW_SECONDS = 0.1;
// The settle polling step, and the longest quiet gap or overrun past the query deadline that
// settling accepts.
constexpr double SETTLE_POLL_SECONDS = 0.05;
constexpr double SETTLE_LIMIT_SECONDS = 0.5;
// Pause between blob slices, applied only when the blob takes more than one slice.
constexpr double BLOB_SLICE_SPACING_SECONDS = 0.01;

// Characteristics read by the macOS hardware probe, each only when it has the read property.
const char *const HARDWARE_PROBE_SHORT_UUIDS[] = {"2A19", "AE10"};

// One pass of the connect sub-command; a macOS query without replies asks
// for another pass on a fresh link.
class ConnectRun
{
public:
    // Options are held by reference, so changes made by one pass carry into the next: the resolved
    // address, the reconnect count, and auto lookup switched off.
    ConnectRun(const HelperContext &context, HelperOptions &options)
        : m_context(context), m_options(options), m_scope(options.address)
    {
    }

    // The exit code, or none when the run is to start again.
    std::optional<int> execute();

private:
    enum class QueryEnd { Done, Reconnect };

    std::optional<int> resolve_auto_address();
    std::optional<int> resolve_mac_auto_address();
    std::optional<int> resolve_linux_auto_address();
    int fail(const QString &reason, const char *step);
    int fail_rejected(const BleOutcome &outcome);
    void subscribe_all(const CharacteristicList &notifiable);
    BleOutcome subscribe_operation_result(const BleCharacteristic &characteristic, const BleOutcome &outcome);
    std::function<void(BleDone)> subscribe_operation(const BleCharacteristic &characteristic);
    void on_notify(const QByteArray &data, const QString &source);
    void emit_or_hold(const Json &line);
    void release_held_lines();
    BleOutcome write_query_packet(const BleCharacteristic &channel, const QByteArray &packet);
    QueryEnd run_query(const BleCharacteristic &write_char, const CharacteristicList &writable);
    void hardware_probe();
    void settle(double deadline);
    void clean_up_config_notifications();
    void prepare_reconnect();
    int write_packets(const BleCharacteristic &write_char);
    int write_blob(const BleCharacteristic &write_char);
    void listen_after_write();

    const HelperContext &m_context;
    HelperOptions &m_options;
    ClientScope m_scope;

    // Query state: the events exist from the start of the query; replies
    // before that are shown but not counted.
    std::unique_ptr<OneShotEvent> m_received;
    std::unique_ptr<OneShotEvent> m_complete;
    double m_last_notification = 0.0;
    int m_reply_count = 0;
    // Distinct reply types. A std::set stays sorted, which the std::includes call in on_notify
    // needs.
    std::set<int> m_reply_types;
    bool m_first_reply_seen = false;
    std::optional<double> m_query_start;
    // Characteristics subscribed for the macOS query, stopped after a reply or before a reconnect;
    // empty on other platforms.
    CharacteristicList m_config_chars;
    // Lines of replies that arrive while a query write may still be refused:
    // they follow that write's own lines.
    std::optional<std::vector<Json>> m_held_lines;
};

std::optional<int> ConnectRun::execute()
{
    emit_connect_command_start(m_options.reconnect_count);
    // A lookup that settles the address returns none and the pass goes on; any code ends the pass.
    if (m_options.auto_lookup) {
        if (const std::optional<int> code = resolve_auto_address())
            return code;
    }

    const double resolution_start = monotonic_seconds();
    emit_timing("device_resolution_start");
    const ResolvedTarget resolved = resolve_client_target(m_context, m_options.address, m_options.device_id);
    emit_timing("device_resolution_end", resolution_start, Json{{"native_device", resolved.target.native_device}});

    BleOutcome failure;
    // The MTU reaches the library only with --use-mtu-arg; otherwise the library picks its own.
    const std::optional<int> mtu = m_options.use_mtu_arg ? std::optional<int>(m_options.mtu) : std::nullopt;
    // A refused argument gets its own message; any other creation failure is reported at step
    // "client".
    if (!m_scope.create(m_context, resolved.target, m_options.timeout, mtu, &failure))
        return failure.argument_rejected ? fail_rejected(failure) : fail(failure.error, "client");

    const double connect_start = monotonic_seconds();
    emit_timing("ble_connect_start");
    const BleOutcome connected = m_scope.connect(m_options.timeout);
    if (!connected.ok)
        return connected.argument_rejected ? fail_rejected(connected)
                                           : fail(connected.error, "ble_connect");
    emit_timing("ble_connect_end", connect_start);

    emit_line("connected", Json{{"address", to_utf8(m_options.address)}, {"device_id", to_utf8(m_options.device_id)}});
    // Saved only after a successful connect.
    if (m_context.is_macos())
        save_cached_mac_address(m_options.address);
    wait_seconds(m_options.service_delay);

    const double collection_start = monotonic_seconds();
    emit_timing("characteristic_collection_start");
    const CollectedCharacteristics chars = collect_characteristics(m_scope.client(), m_context);
    emit_timing("characteristic_collection_end", collection_start,
                Json{{"write_count", chars.writable.size()}, {"notify_count", chars.notifiable.size()}});

    const std::optional<BleCharacteristic> write_char = pick_write_char(chars.writable);
    // Returning here without release is covered by the scope's destructor, which releases the
    // link.
    if (!write_char) {
        emit_error(QStringLiteral("未发现可写特征"));
        return 1;
    }
    emit_line("write_ready", uuid_line_fields(write_char->uuid));

    const double subscribe_start = monotonic_seconds();
    emit_timing("notify_subscribe_start");
    subscribe_all(ordered_notify_chars(chars.notifiable));
    emit_timing("notify_subscribe_end", subscribe_start);

    // The modes are exclusive in this order: --query wins over --write-packet, which wins over
    // --write. With none of them the pass only listens.
    if (m_options.query) {
        // A reconnect returns none, so connect_command starts a fresh pass with a fresh scope.
        if (run_query(*write_char, chars.writable) == QueryEnd::Reconnect)
            return std::nullopt;
    } else if (!m_options.write_packet.isEmpty()) {
        if (const int code = write_packets(*write_char))
            return code;
    } else if (!m_options.write.isEmpty()) {
        if (const int code = write_blob(*write_char))
            return code;
    } else {
        wait_seconds(m_options.listen);
    }
    m_scope.release();
    return 0;
}

// Returns a code only to end the run: 2 on a platform the lookup does not cover.
std::optional<int> ConnectRun::resolve_auto_address()
{
    // Windows runs with --auto take the native connect and never come here.
    if (m_context.is_macos())
        return resolve_mac_auto_address();
    if (m_context.platform == QLatin1String(LINUX_PLATFORM))
        return resolve_linux_auto_address();
    emit_error(QStringLiteral("--auto 仅支持 Windows 和 macOS"));
    return 2;
}

std::optional<int> ConnectRun::resolve_mac_auto_address()
{
    const double lookup_start = monotonic_seconds();
    emit_timing("mac_auto_lookup_start");
    MacConnectedLookup lookup;
    for (int attempt = 1; attempt <= MAC_AUTO_LOOKUP_ATTEMPTS; ++attempt) {
        const double attempt_start = monotonic_seconds();
        emit_timing("mac_auto_lookup_attempt_start", std::nullopt, Json{{"attempt", attempt}});
        lookup = get_mac_connected_peripherals(m_context, true);
        emit_timing("mac_auto_lookup_attempt_end", attempt_start,
                    Json{{"attempt", attempt}, {"found_count", lookup.peripherals.size()}});
        // Stops retrying on the first non-empty result; the last attempt never waits.
        if (!lookup.peripherals.empty() || attempt == MAC_AUTO_LOOKUP_ATTEMPTS)
            break;
        emit_warn(QStringLiteral("macOS 已连接外设检索为空（第 %1 次），稍后重试").arg(attempt));
        wait_seconds(MAC_AUTO_LOOKUP_RETRY_SECONDS);
    }
    emit_timing("mac_auto_lookup_end", lookup_start, Json{{"found_count", lookup.peripherals.size()}});

    std::vector<SystemPeripheralEntry> candidates;
    for (const SystemPeripheralEntry &entry : lookup.peripherals) {
        // An exact product name wins at once, even over candidates collected from earlier entries.
        // Otherwise exactly one candidate must remain, and none or several end the run with 1.
        if (is_product_name(entry.peripheral.name)) {
            m_options.address = entry.identifier;
            return std::nullopt;
        }
        if (counts_as_product_peripheral(entry.peripheral.name, entry.via_vendor_service))
            candidates.push_back(entry);
    }
    if (candidates.size() == 1) {
        m_options.address = candidates.front().identifier;
        return std::nullopt;
    }
    if (candidates.empty()) {
        emit_error(QStringLiteral("未找到系统已连接的 VORDELMIS，请先在 macOS 蓝牙设置中连接"));
        return 1;
    }
    emit_error(QStringLiteral("检测到多个系统 BLE HID 设备，无法确定 VORDELMIS"));
    return 1;
}

// A lone connected device is taken whatever its name once no device carries the product name.
// Addresses are uppercased.
std::optional<int> ConnectRun::resolve_linux_auto_address()
{
    const std::vector<SystemConnectedDevice> devices = find_connected_product_devices(m_context);
    for (const SystemConnectedDevice &device : devices) {
        if (is_product_name(device.name)) {
            m_options.address = device.address.toUpper();
            return std::nullopt;
        }
    }
    if (devices.size() == 1) {
        m_options.address = devices.front().address.toUpper();
        return std::nullopt;
    }
    if (devices.empty()) {
        emit_no_connected_linux_device();
        return 1;
    }
    emit_error(QStringLiteral("检测到多个系统 BLE HID 设备，无法确定 VORDELMIS"));
    return 1;
}

// Always returns 1 after the error line, whose trace names the failing step. Releasing here ends
// the link before the error exit.
int ConnectRun::fail(const QString &reason, const char *step)
{
    emit_error(QStringLiteral("蓝牙连接失败：") + reason, failure_trace("connect", step, m_options.address));
    m_scope.release();
    return 1;
}

// The library refused an argument: with --use-mtu-arg that is the MTU.
int ConnectRun::fail_rejected(const BleOutcome &outcome)
{
    // With --use-mtu-arg a refusal is put down to the MTU; without it the plain connection message
    // is used.
    if (m_options.use_mtu_arg)
        emit_error(QStringLiteral("蓝牙 LE 支持库不接受 MTU 参数：") + outcome.error);
    else
        emit_error(QStringLiteral("蓝牙连接失败：") + outcome.error);
    m_scope.release();
    return 1;
}

std::function<void(BleDone)> ConnectRun::subscribe_operation(const BleCharacteristic &characteristic)
{
    // The UUID is copied into the closure, so neither the operation nor its notification callback
    // depends on the characteristic object staying alive. Every notification reaches on_notify
    // tagged with its source.
    return [this, uuid = characteristic.uuid](BleDone done) {
        m_scope.client().start_notify(
            uuid, [this, uuid](const QByteArray &data) { on_notify(data, uuid); }, done);
    };
}

BleOutcome ConnectRun::subscribe_operation_result(const BleCharacteristic &characteristic, const BleOutcome &outcome)
{
    // A failed subscription only warns: the run goes on with whatever subscriptions succeeded.
    if (outcome.ok)
        emit_line("notify_ready", uuid_line_fields(characteristic.uuid));
    else
        emit_warn(QStringLiteral("订阅失败 %1：%2").arg(short_uuid(characteristic.uuid), outcome.error));
    return outcome;
}

void ConnectRun::subscribe_all(const CharacteristicList &notifiable)
{
    // On macOS only AE42 is subscribed, one at a time, only for a query, and followed by a 0.3
    // second pause. Elsewhere every notifiable characteristic is subscribed at once, and
    // outcomes[i] belongs to notifiable[i].
    if (m_context.is_macos()) {
        // The quick macOS read listens on AE42 alone, and only for a query.
        if (!m_options.query)
            return;
        for (const BleCharacteristic &characteristic : notifiable) {
            if (short_uuid(characteristic.uuid) != QLatin1String("AE42"))
                continue;
            const BleOutcome outcome = await_outcome(subscribe_operation(characteristic),
                                                     LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("subscribe"));
            // Only successful AE42 subscriptions enter m_config_chars, so cleanup never stops one
            // that never started.
            if (subscribe_operation_result(characteristic, outcome).ok)
                m_config_chars.push_back(characteristic);
        }
        wait_seconds(MAC_SUBSCRIBE_SETTLE_SECONDS);
        return;
    }
    std::vector<std::function<void(BleDone)>> operations;
    for (const BleCharacteristic &characteristic : notifiable)
        operations.push_back(subscribe_operation(characteristic));
    const std::vector<BleOutcome> outcomes = await_all(operations, LIBRARY_OPERATION_TIMEOUT_SECONDS,
                                                       QStringLiteral("subscribe"), operations.size());
    for (size_t i = 0; i < notifiable.size(); ++i)
        subscribe_operation_result(notifiable[i], outcomes[i]);
}

void ConnectRun::on_notify(const QByteArray &data, const QString &source)
{
    // Every notification refreshes the quiet timer that settle measures, whether or not it is a
    // configuration reply.
    m_last_notification = monotonic_seconds();
    emit_or_hold(notify_line(data, source));

    const std::optional<int> type = config_response_type(data);
    // Before run_query creates the events, a reply is still shown but not counted; notifications
    // that are not replies are never counted.
    if (!m_received || !type)
        return;
    ++m_reply_count;
    m_reply_types.insert(*type);
    if (!m_first_reply_seen) {
        m_first_reply_seen = true;
        // Timed from m_query_start; packet_count here is always 1.
        emit_or_hold(timing_line("first_config_packet", m_query_start, Json{{"packet_count", m_reply_count}}));
    }
    m_received->set();
    // Complete once every expected type is among those seen; a repeated type raises the count but
    // not the set. std::includes needs EXPECTED_CONFIG_PACKET_TYPES sorted ascending as well.
    if (std::includes(m_reply_types.begin(), m_reply_types.end(), EXPECTED_CONFIG_PACKET_TYPES.begin(),
                      EXPECTED_CONFIG_PACKET_TYPES.end()))
        m_complete->set();
}

void ConnectRun::emit_or_hold(const Json &line)
{
    // While a hold is open, lines queue in arrival order instead of going out.
    if (m_held_lines)
        m_held_lines->push_back(line);
    else
        emit(line);
}

void ConnectRun::release_held_lines()
{
    if (!m_held_lines)
        return;
    // The hold closes before the queued lines go out, so any line arriving afterwards is emitted
    // directly.
    const std::vector<Json> lines = std::move(*m_held_lines);
    m_held_lines.reset();
    for (const Json &line : lines)
        emit(line);
}

// A write without response that the device refuses fails only a moment
// later: the write counts as gone out once that moment passed without a
// refusal, or a reply arrived.
BleOutcome ConnectRun::write_query_packet(const BleCharacteristic &channel, const QByteArray &packet)
{
    const BleOutcome written = m_scope.write_without_response(channel.uuid, packet);
    if (!written.ok)
        return written;
    // Holding starts only after the write was accepted, so replies in the refusal window follow
    // the query_attempt and write_ok lines. The caller closes the hold on both paths.
    m_held_lines.emplace();
    // A reply ends this wait early.
    m_received->wait(QUERY_REFUSAL_WINDOW_SECONDS);
    if (const QString late = m_scope.client().take_late_write_error(); !late.isEmpty())
        return BleOutcome::failure(late);
    return written;
}

void ConnectRun::hardware_probe()
{
    const double probe_start = monotonic_seconds();
    emit_timing("hardware_probe_start");
    // Online when any probed read succeeds. Each success emits its own line, and only a probe with
    // no success emits a single offline line.
    bool online = false;
    for (const BleService &service : m_scope.client().services()) {
        for (const BleCharacteristic &characteristic : service.characteristics) {
            const QString id = short_uuid(characteristic.uuid);
            const bool probed = std::any_of(std::begin(HARDWARE_PROBE_SHORT_UUIDS), std::end(HARDWARE_PROBE_SHORT_UUIDS),
                                            [&id](const char *wanted) { return id == QLatin1String(wanted); });
            if (!probed || !characteristic_props(characteristic).contains(QLatin1String("read")))
                continue;
            const BleOutcome read = await_outcome(
                [this, &characteristic](BleDone done) { m_scope.client().read_characteristic(characteristic.uuid, done); },
                LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("read"));
            if (!read.ok) {
                emit_warn(QStringLiteral("硬件在线探测 %1 失败：%2").arg(id, read.error));
                continue;
            }
            online = true;
            emit_line("hardware_probe", Json{{"online", true}, {"short_uuid", to_utf8(id)}, {"length", read.value.size()}});
        }
    }
    if (!online)
        emit_line("hardware_probe", Json{{"online", false}});
    emit_timing("hardware_probe_end", probe_start, Json{{"online", online}});
    wait_seconds(MAC_PROBE_SETTLE_SECONDS);
}

ConnectRun::QueryEnd ConnectRun::run_query(const BleCharacteristic &write_char, const CharacteristicList &writable)
{
    const bool macos = m_context.is_macos();
    // Created before the macOS probe, so replies from then on are counted.
    m_received = std::make_unique<OneShotEvent>();
    m_complete = std::make_unique<OneShotEvent>();
    if (macos)
        hardware_probe();

    // The query goes to the vendor write characteristics only: another
    // writable characteristic may belong to an unrelated service.
    CharacteristicList channels = macos ? CharacteristicList{write_char} : vendor_write_chars(writable);
    // With no vendor characteristic found, the picked write characteristic is used instead.
    if (channels.empty())
        channels.push_back(write_char);
    // One byte shorter on macOS.
    const QByteArray packet = config_query_packet(macos ? HID_PACKET_SIZE - 1 : HID_PACKET_SIZE);

    // Example: on macOS --listen 5 gives a 3 second window and --listen 1 a 1 second window;
    // elsewhere the window is --listen itself.
    const double window = macos ? std::min(m_options.listen, MAC_LISTEN_WINDOW_LIMIT_SECONDS) : m_options.listen;
    const double deadline = monotonic_seconds() + window;
    m_query_start = monotonic_seconds();
    emit_timing("config_query_start");

    // Checked before each round and each write, so a reply, a lost link, the deadline or an
    // interrupt stops the loop at the next check.
    auto should_stop = [this, deadline]() {
        return m_received->is_set() || m_scope.link_down() || monotonic_seconds() >= deadline || is_interrupted();
    };
    int attempt = 0;
    bool acknowledged = false;
    // Each round writes the packet to every channel in order; rounds after the first begin with a
    // pause.
    for (int round = 1; !should_stop(); ++round) {
        if (round > 1)
            wait_seconds(QUERY_ROUND_PAUSE_SECONDS);
        for (const BleCharacteristic &channel : channels) {
            if (should_stop())
                break;
            // attempt counts every write tried across rounds, failed ones included, so
            // query_attempt numbers can skip.
            ++attempt;
            const BleOutcome written = write_query_packet(channel, packet);
            const QString id = short_uuid(channel.uuid);
            if (!written.ok) {
                emit_warn(QStringLiteral("查询写入失败 %1：%2").arg(id, written.error));
                release_held_lines();
                // A failed write moves on to the next channel without the reply wait.
                continue;
            }
            Json fields{{"attempt", attempt}, {"round", round}};
            fields.update(uuid_line_fields(channel.uuid));
            fields["length"] = packet.size();
            fields["data"] = to_utf8(bytes_to_hex(packet));
            emit_line("query_attempt", fields);
            // Acknowledged on the first write that went out, whichever attempt it was.
            if (!acknowledged) {
                acknowledged = true;
                emit_line("write_ok", Json{{"length", packet.size()}, {"query", true}});
            }
            release_held_lines();
            // Together with the refusal window already waited, each write gets
            // QUERY_REPLY_WAIT_SECONDS in all for its reply.
            m_received->wait(QUERY_REPLY_WAIT_SECONDS - QUERY_REFUSAL_WINDOW_SECONDS);
        }
    }

    const bool received = m_received->is_set();
    // Settling happens only after a reply, letting the rest of the reply packets arrive before the
    // end line.
    if (received)
        settle(deadline);
    Json types = Json::array();
    for (int type : m_reply_types)
        types.push_back(type);
    emit_timing("config_query_end", m_query_start,
                Json{{"packet_count", m_reply_count},
                     {"packet_types", types},
                     {"complete", m_complete->is_set()},
                     {"received", received}});

    // Only macOS reconnects, and only with the link still up, no reply, and fewer than
    // MAX_QUERY_RECONNECTS reconnects so far.
    if (!macos || m_scope.link_down())
        return QueryEnd::Done;
    if (received) {
        clean_up_config_notifications();
        return QueryEnd::Done;
    }
    if (m_options.reconnect_count >= MAX_QUERY_RECONNECTS)
        return QueryEnd::Done;
    prepare_reconnect();
    return QueryEnd::Reconnect;
}

void ConnectRun::settle(double deadline)
{
    // A device that never stops notifying still ends the settle shortly after the deadline.
    const double hard_end = deadline + SETTLE_LIMIT_SECONDS;
    while (!is_interrupted()) {
        wait_seconds(SETTLE_POLL_SECONDS);
        const double now = monotonic_seconds();
        const double quiet = now - m_last_notification;
        // A complete reply set needs only CONFIG_COMPLETE_SETTLE_SECONDS of quiet; otherwise half
        // a second of quiet or the hard end stops settling. Example: a deadline at 3.0 s ends
        // settling by 3.5 s.
        if (m_complete->is_set() && quiet >= CONFIG_COMPLETE_SETTLE_SECONDS)
            return;
        if (quiet >= SETTLE_LIMIT_SECONDS || now >= hard_end)
            return;
    }
}

void ConnectRun::clean_up_config_notifications()
{
    const double cleanup_start = monotonic_seconds();
    emit_timing("config_notify_cleanup_start");
    bool succeeded = true;
    // Only the macOS AE42 subscriptions are stopped; elsewhere the list is empty and the cleanup
    // reports success.
    for (const BleCharacteristic &characteristic : m_config_chars) {
        const BleOutcome stopped = m_scope.stop_notify(characteristic.uuid);
        if (!stopped.ok) {
            succeeded = false;
            emit_warn(QStringLiteral("关闭配置通知 %1 失败：%2").arg(short_uuid(characteristic.uuid), stopped.error));
        }
    }
    emit_timing("config_notify_cleanup_end", cleanup_start, Json{{"succeeded", succeeded}});
}

void ConnectRun::prepare_reconnect()
{
    // Marked first so the disconnect below emits no session_disconnected line.
    m_scope.mark_own_disconnect();
    emit_line("query_reconnect", Json{{"attempt", m_options.reconnect_count + 1}, {"max_attempts", MAX_QUERY_RECONNECTS}});
    // Outcomes are ignored, since the link is dropped next anyway.
    for (const BleCharacteristic &characteristic : m_config_chars)
        m_scope.stop_notify(characteristic.uuid);
    wait_seconds(0.3);
    m_scope.disconnect();
    wait_seconds(1.0);
    // Stored in the shared options, so the next pass reports the new count and run_query can tell
    // when to stop reconnecting.
    ++m_options.reconnect_count;
    // The address stays the one resolved: the next pass skips the lookup.
    m_options.auto_lookup = false;
}

int ConnectRun::write_packets(const BleCharacteristic &write_char)
{
    // Every packet is parsed before the first write, so a bad one never
    // leaves half a configuration in the device.
    std::vector<QByteArray> packets;
    QString reason;
    if (!hex_to_packets(m_options.write_packet, &packets, &reason))
        return fail(reason, "write_packet");
    // total sums the packet bytes for the write_ok line.
    int total = 0;
    for (const QByteArray &packet : packets) {
        const BleOutcome written = m_scope.write_without_response(write_char.uuid, packet);
        if (!written.ok)
            return fail(written.error, "write_packet");
        total += packet.size();
        // The spacing pause comes before the late-failure check, giving a refusal time to be
        // reported.
        wait_seconds(PACKET_SPACING_SECONDS);
        // Writes without response report nothing: a link lost or a write
        // refused meanwhile stops the batch before its end packet.
        if (const std::optional<QString> late = m_scope.writes_failed_late())
            return fail(*late, "write_packet");
    }
    emit_line("write_ok", Json{{"length", total}, {"packets", packets.size()}});
    listen_after_write();
    return 0;
}

int ConnectRun::write_blob(const BleCharacteristic &write_char)
{
    QByteArray blob;
    QString reason;
    if (!hex_to_bytes(m_options.write, &blob, &reason))
        return fail(reason, "write");
    // Example: a blob of two and a half chunks goes out as three writes, the last half a chunk,
    // each followed by the pause. A blob of one chunk or less goes out in one write with no pause.
    const bool spaced = blob.size() > CHUNK_SIZE;
    for (int offset = 0; offset < blob.size(); offset += CHUNK_SIZE) {
        const BleOutcome written = m_scope.write_without_response(write_char.uuid, blob.mid(offset, CHUNK_SIZE));
        if (!written.ok)
            return fail(written.error, "write");
        if (spaced)
            wait_seconds(BLOB_SLICE_SPACING_SECONDS);
    }
    // One late-failure check covers every slice.
    if (const std::optional<QString> late = m_scope.writes_failed_late())
        return fail(*late, "write");
    emit_line("write_ok", Json{{"length", blob.size()}});
    listen_after_write();
    return 0;
}

void ConnectRun::listen_after_write()
{
    // A listen shorter than MIN_FINAL_LISTEN_SECONDS is raised to it.
    wait_seconds(std::max(m_options.listen, MIN_FINAL_LISTEN_SECONDS));
}

} // namespace

int connect_command(const HelperContext &context, HelperOptions &options)
{
    QString reason;
    // A missing library ends the run with 2 before any pass starts.
    if (!context.ble->load_library(&reason)) {
        emit_library_missing(reason);
        return 2;
    }
    for (;;) {
        // A new ConnectRun per pass gives fresh query state and a fresh scope; the previous pass's
        // scope is destroyed at the end of its iteration, releasing its client.
        ConnectRun run(context, options);
        if (const std::optional<int> code = run.execute())
            return *code;
    }
}
