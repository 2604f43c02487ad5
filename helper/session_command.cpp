#include "helper/session_command.h"

#include "helper/characteristics.h"
#include "helper/client_scope.h"
#include "helper/event_wait.h"
#include "helper/output_lines.h"
#include "helper/pendrel_constants.h"
#include "helper/text_utils.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

constexpr double PACKET_SPACING_SECONDS = 0.06;
constexpr double WRITE_RETRY_SECONDS = 0.12;

struct WriteCommand
{
    std::vector<QByteArray> packets;
};

// Checks the shape of a write command and parses all its packets before any
// of them is written. False with the reason of the first fault.
bool parse_write_command(const Json &command, WriteCommand *parsed, QString *reason)
{
    if (!command.contains("packets") || command["packets"].is_null())
        return true;
    const Json &packets = command["packets"];
    if (!packets.is_array()) {
        *reason = QStringLiteral("packets must be a list of hex texts");
        return false;
    }
    for (const Json &packet : packets) {
        if (!packet.is_string()) {
            *reason = QStringLiteral("packets must be a list of hex texts");
            return false;
        }
        QByteArray bytes;
        if (!hex_to_bytes(QString::fromStdString(packet.get<std::string>()), &bytes, reason))
            return false;
        parsed->packets.push_back(bytes);
    }
    return true;
}

QString type_as_text(const Json &command)
{
    if (!command.contains("type"))
        return QStringLiteral("null");
    const Json &type = command["type"];
    if (type.is_string())
        return QString::fromStdString(type.get<std::string>());
    return QString::fromStdString(type.dump(-1, ' ', false, Json::error_handler_t::replace));
}

class SessionRun
{
public:
    SessionRun(const HelperContext &context, const HelperOptions &options)
        : m_context(context), m_options(options), m_scope(options.address)
    {
    }

    int execute();

private:
    enum class CommandEnd { Continue, Quit };

    int fail(const QString &reason, const char *step);
    CommandEnd handle_line(const std::string &line);
    BleOutcome write_with_retry(const QByteArray &packet);

    const HelperContext &m_context;
    const HelperOptions &m_options;
    ClientScope m_scope;
    BleCharacteristic m_write_char;
};

int SessionRun::execute()
{
    const ResolvedTarget resolved = resolve_client_target(m_context, m_options.address, m_options.device_id);
    BleOutcome failure;
    if (!m_scope.create(m_context, resolved.target, m_options.timeout, std::nullopt, &failure))
        return fail(failure.error, "client");
    const BleOutcome connected = m_scope.connect(m_options.timeout);
    if (!connected.ok)
        return fail(connected.error, "connect");
    Json ready_line;
    ready_line["type"] = "session_connected";
    ready_line["address"] = to_utf8(m_options.address);
    emit(ready_line);
    wait_seconds(m_options.service_delay);

    const CollectedCharacteristics chars = collect_characteristics(m_scope.client(), m_context);
    const std::optional<BleCharacteristic> write_char = pick_write_char(chars.writable);
    if (!write_char) {
        emit_error(QStringLiteral("未发现可写特征"));
        return 1;
    }
    m_write_char = *write_char;
    Json session_ready;
    session_ready["type"] = "session_ready";
    session_ready["uuid"] = to_utf8(m_write_char.uuid);
    session_ready["short_uuid"] = to_utf8(short_uuid(m_write_char.uuid));
    emit(session_ready);

    StdinLineReader reader;
    for (;;) {
        const std::optional<std::string> line = reader.next_line();
        if (is_interrupted())
            return 1;
        // The "session_disconnected" line went out when the link dropped.
        if (m_scope.disconnected())
            return 1;
        if (!line)
            break;
        if (handle_line(*line) == CommandEnd::Quit)
            return 0;
    }
    m_scope.release();
    return 0;
}

int SessionRun::fail(const QString &reason, const char *step)
{
    emit_error(QStringLiteral("蓝牙会话失败：") + reason, failure_trace("session", step, m_options.address));
    m_scope.release();
    return 1;
}

SessionRun::CommandEnd SessionRun::handle_line(const std::string &raw_line)
{
    const SessionCommand command = read_session_command(raw_line);
    if (command.kind == SessionCommand::Kind::Quit) {
        m_scope.mark_own_disconnect();
        emit_session_closed();
        m_scope.release();
        return CommandEnd::Quit;
    }
    if (command.kind == SessionCommand::Kind::Write) {
        // A lost link is the next line's business; a write refused late fails this command.
        write_session_packets(
            command.packets, [this](const QByteArray &packet) { return write_with_retry(packet); },
            [this]() { return m_scope.client().take_late_write_error(); });
    }
    return CommandEnd::Continue;
}

BleOutcome SessionRun::write_with_retry(const QByteArray &packet)
{
    BleOutcome written = m_scope.write_without_response(m_write_char.uuid, packet);
    if (written.ok)
        return written;
    wait_seconds(WRITE_RETRY_SECONDS);
    return m_scope.write_without_response(m_write_char.uuid, packet);
}

} // namespace

SessionCommand read_session_command(const std::string &raw_line)
{
    SessionCommand read;
    const QString line = QString::fromStdString(raw_line).trimmed();
    if (line.isEmpty())
        return read;
    Json command;
    try {
        command = Json::parse(line.toStdString());
    } catch (const Json::parse_error &error) {
        emit_error(QStringLiteral("会话命令解析失败：") + QString::fromUtf8(error.what()));
        return read;
    }
    // Valid JSON that is not an object is a bad command line like any other;
    // the session goes on.
    if (!command.is_object()) {
        emit_error(QStringLiteral("会话命令解析失败：command must be a JSON object"));
        return read;
    }
    const QString type = type_as_text(command);
    if (type == QLatin1String("quit")) {
        read.kind = SessionCommand::Kind::Quit;
        return read;
    }
    if (type != QLatin1String("write")) {
        emit_error(QStringLiteral("未知会话命令：") + type);
        return read;
    }
    WriteCommand parsed;
    QString reason;
    if (!parse_write_command(command, &parsed, &reason)) {
        emit_error(QStringLiteral("会话写入失败：") + reason);
        return read;
    }
    read.kind = SessionCommand::Kind::Write;
    read.packets = parsed.packets;
    return read;
}

void emit_session_closed()
{
    Json closed;
    closed["type"] = "session_closed";
    emit(closed);
}

void write_session_packets(const std::vector<QByteArray> &packets,
                           const std::function<BleOutcome(const QByteArray &)> &write_packet,
                           const std::function<QString()> &late_failure)
{
    int total = 0;
    for (const QByteArray &packet : packets) {
        const BleOutcome written = write_packet(packet);
        if (!written.ok) {
            emit_error(QStringLiteral("会话写入失败：") + written.error);
            return;
        }
        total += packet.size();
        wait_seconds(PACKET_SPACING_SECONDS);
    }
    if (late_failure) {
        if (const QString late = late_failure(); !late.isEmpty()) {
            emit_error(QStringLiteral("会话写入失败：") + late);
            return;
        }
    }
    Json ok;
    ok["type"] = "write_ok";
    ok["length"] = total;
    ok["packets"] = packets.size();
    emit(ok);
}

struct StdinLineReader::Shared
{
    std::mutex mutex;
    std::deque<std::optional<std::string>> lines;
    bool closed = false;   // the reader is gone: nothing more is handed over
    OneShotEvent *waiting = nullptr;
};

StdinLineReader::StdinLineReader() : m_shared(std::make_shared<Shared>())
{
    // The thread may outlive the reader (blocked in a read when the session
    // quits); it only touches the shared queue and posts to the application.
    std::thread([shared = m_shared]() {
        for (;;) {
            std::string line;
            const bool got = bool(std::getline(std::cin, line));
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (shared->closed)
                    return;
                shared->lines.push_back(got ? std::optional<std::string>(line) : std::nullopt);
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), [shared]() {
                if (shared->waiting)
                    shared->waiting->set();
            }, Qt::QueuedConnection);
            if (!got)
                return;
        }
    }).detach();
}

StdinLineReader::~StdinLineReader()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->closed = true;
}

std::optional<std::string> StdinLineReader::next_line()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            if (!m_shared->lines.empty()) {
                std::optional<std::string> line = m_shared->lines.front();
                // End of input stays queued, so every later call sees it too.
                if (line)
                    m_shared->lines.pop_front();
                return line;
            }
        }
        if (is_interrupted())
            return std::nullopt;
        OneShotEvent arrived;
        m_shared->waiting = &arrived;
        arrived.wait(1.0);
        m_shared->waiting = nullptr;
    }
}

int session_command(const HelperContext &context, const HelperOptions &options)
{
    QString reason;
    if (!context.ble->load_library(&reason)) {
        emit_library_missing(reason);
        return 2;
    }
    SessionRun run(context, options);
    return run.execute();
}
