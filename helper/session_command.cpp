#include "helper/session_command.h"

#include "helper/characteristics.h"
#include "helper/client_scope.h"
#include "helper/event_wait.h"
#include "helper/output_lines.h"
#include "helper/pendrel_constants.h"
#include "helper/text_utils.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

const QString PACKETS_NOT_HEX_TEXTS = QStringLiteral("packets must be a list of hex texts");

// Parses all packets of a write command before any of them is written.
// False with the reason of the first fault.
bool parse_write_packets(const Json &command, std::vector<QByteArray> *packets, QString *reason)
{
    const auto found = command.find("packets");
    if (found == command.end() || found->is_null())
        return true;
    if (!found->is_array()) {
        *reason = PACKETS_NOT_HEX_TEXTS;
        return false;
    }
    for (const Json &packet : *found) {
        if (!packet.is_string()) {
            *reason = PACKETS_NOT_HEX_TEXTS;
            return false;
        }
        QByteArray bytes;
        if (!hex_to_bytes(QString::fromStdString(packet.get<std::string>()), &bytes, reason))
            return false;
        packets->push_back(bytes);
    }
    return true;
}

QString type_as_text(const Json &command)
{
    const auto type = command.find("type");
    if (type == command.end())
        return QStringLiteral("null");
    if (type->is_string())
        return QString::fromStdString(type->get<std::string>());
    return QString::fromStdString(type->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// True when the text opens more than max_depth lists or objects at once.
// Brackets inside strings do not count; the text need not be valid JSON.
bool nested_deeper_than(const std::string &text, int max_depth)
{
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

SessionCommand command_of(SessionCommand::Kind kind, const QString &detail = QString())
{
    SessionCommand command;
    command.kind = kind;
    command.detail = detail;
    return command;
}

SessionCommand parse_json_command(const std::string &text)
{
    using Kind = SessionCommand::Kind;
    Json command;
    try {
        command = Json::parse(text);
    } catch (const std::exception &error) {
        // Syntax errors and numbers out of range alike.
        return command_of(Kind::ParseError, QString::fromUtf8(error.what()));
    }
    // Valid JSON that is not an object is a bad command line like any other;
    // the session goes on.
    if (!command.is_object())
        return command_of(Kind::ParseError, QStringLiteral("command must be a JSON object"));
    const QString type = type_as_text(command);
    if (type == QLatin1String("quit"))
        return command_of(Kind::Quit);
    if (type != QLatin1String("write"))
        return command_of(Kind::Unknown, type);
    SessionCommand write = command_of(Kind::Write);
    QString reason;
    try {
        if (!parse_write_packets(command, &write.packets, &reason))
            return command_of(Kind::WriteError, reason);
    } catch (const std::exception &error) {
        return command_of(Kind::WriteError, QString::fromUtf8(error.what()));
    }
    return write;
}

void answer_rejected_session_command(const SessionCommand &command)
{
    switch (command.kind) {
    case SessionCommand::Kind::ParseError:
        emit_error(QStringLiteral("会话命令解析失败：") + command.detail);
        break;
    case SessionCommand::Kind::Unknown:
        emit_error(QStringLiteral("未知会话命令：") + command.detail);
        break;
    case SessionCommand::Kind::WriteError:
        emit_error(QStringLiteral("会话写入失败：") + command.detail);
        break;
    case SessionCommand::Kind::Skip:
    case SessionCommand::Kind::Quit:
    case SessionCommand::Kind::Write:
        break;
    }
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
    emit_line("write_ok", Json{{"length", total}, {"packets", packets.size()}});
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
    int fail(const QString &reason, const char *step);
    SessionLineEnd handle_line(const SessionLine &line);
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
    emit_line("session_connected", Json{{"address", to_utf8(m_options.address)}});
    wait_seconds(m_options.service_delay);

    const CollectedCharacteristics chars = collect_characteristics(m_scope.client(), m_context);
    const std::optional<BleCharacteristic> write_char = pick_write_char(chars.writable);
    if (!write_char) {
        emit_error(QStringLiteral("未发现可写特征"));
        return 1;
    }
    m_write_char = *write_char;
    emit_line("session_ready", uuid_line_fields(m_write_char.uuid));

    StdinLineReader reader;
    for (;;) {
        const std::optional<SessionLine> line = reader.next_line();
        if (is_interrupted())
            return 1;
        // The "session_disconnected" line went out when the link dropped.
        if (m_scope.disconnected())
            return 1;
        if (!line)
            break;
        if (handle_line(*line) == SessionLineEnd::Quit)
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

SessionLineEnd SessionRun::handle_line(const SessionLine &line)
{
    // A lost link is the next line's business; a write refused late fails this command.
    const SessionLineEnd end = handle_session_line(
        line, [this](const QByteArray &packet) { return write_with_retry(packet); },
        [this]() { return m_scope.client().take_late_write_error(); });
    if (end == SessionLineEnd::Quit) {
        m_scope.mark_own_disconnect();
        emit_session_closed();
        m_scope.release();
    }
    return end;
}

BleOutcome SessionRun::write_with_retry(const QByteArray &packet)
{
    BleOutcome written = m_scope.write_without_response(m_write_char.uuid, packet);
    if (written.ok)
        return written;
    wait_seconds(SESSION_WRITE_RETRY_SECONDS);
    return m_scope.write_without_response(m_write_char.uuid, packet);
}

} // namespace

std::optional<SessionLine> read_session_line(std::istream &input, size_t limit)
{
    std::streambuf *buffer = input.rdbuf();
    SessionLine line;
    bool any = false;
    for (;;) {
        const int c = buffer ? buffer->sbumpc() : std::char_traits<char>::eof();
        if (c == std::char_traits<char>::eof()) {
            input.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n')
            return line;
        if (line.text.size() < limit)
            line.text.push_back(char(c));
        else
            line.too_long = true;
    }
    if (!any)
        return std::nullopt;
    return line;
}

SessionCommand parse_session_line(const SessionLine &line)
{
    using Kind = SessionCommand::Kind;
    if (line.too_long)
        return command_of(Kind::ParseError,
                          QStringLiteral("command line longer than %1 bytes").arg(MAX_SESSION_LINE_BYTES));
    // The JSON reader would take a NUL byte for the end of the text and act
    // on the part before it.
    if (line.text.find('\0') != std::string::npos)
        return command_of(Kind::ParseError, QStringLiteral("command line holds a NUL byte"));
    if (nested_deeper_than(line.text, MAX_SESSION_LINE_DEPTH))
        return command_of(Kind::ParseError,
                          QStringLiteral("command line nested deeper than %1 levels").arg(MAX_SESSION_LINE_DEPTH));
    const QString trimmed = QString::fromStdString(line.text).trimmed();
    if (trimmed.isEmpty())
        return command_of(Kind::Skip);
    return parse_json_command(trimmed.toStdString());
}

SessionLineEnd handle_session_line(const SessionLine &line,
                                   const std::function<BleOutcome(const QByteArray &)> &write_packet,
                                   const std::function<QString()> &late_failure)
{
    const SessionCommand command = parse_session_line(line);
    if (command.kind == SessionCommand::Kind::Quit)
        return SessionLineEnd::Quit;
    if (command.kind == SessionCommand::Kind::Write)
        write_session_packets(command.packets, write_packet, late_failure);
    else
        answer_rejected_session_command(command);
    return SessionLineEnd::Continue;
}

void emit_session_closed()
{
    emit_line("session_closed");
}

struct StdinLineReader::Shared
{
    std::mutex mutex;
    std::condition_variable room;   // signalled when a line is taken or the reader goes
    std::deque<std::optional<SessionLine>> lines;
    size_t queued_bytes = 0;
    bool closed = false;   // the reader is gone: nothing more is handed over
    OneShotEvent *waiting = nullptr;

    // One more line fits while the queue is below both limits; an empty
    // queue takes any line, so a line at the length limit always passes.
    bool has_room_for(const std::optional<SessionLine> &line) const
    {
        if (lines.empty())
            return true;
        const size_t bytes = line ? line->text.size() : 0;
        return lines.size() < MAX_QUEUED_SESSION_LINES && queued_bytes + bytes <= MAX_QUEUED_SESSION_BYTES;
    }
};

StdinLineReader::StdinLineReader(std::istream &input) : m_shared(std::make_shared<Shared>())
{
    // The thread may outlive the reader (blocked in a read when the session
    // quits). It hands a line over only while the reader exists: the queue
    // and the wake-up are done under the lock that the reader's destructor
    // takes, so nothing is posted to an application that is going away.
    // While the queue is full it waits before reading on, so input that
    // comes faster than it is served stays in the pipe, not in memory.
    std::thread([shared = m_shared, &input]() {
        for (;;) {
            std::optional<SessionLine> line = read_session_line(input);
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->room.wait(lock, [&]() { return shared->closed || shared->has_room_for(line); });
            if (shared->closed)
                return;
            const bool end_of_input = !line;
            shared->queued_bytes += line ? line->text.size() : 0;
            shared->lines.push_back(std::move(line));
            QMetaObject::invokeMethod(QCoreApplication::instance(), [shared]() {
                if (shared->waiting)
                    shared->waiting->set();
            }, Qt::QueuedConnection);
            if (end_of_input)
                return;
        }
    }).detach();
}

StdinLineReader::~StdinLineReader()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->room.notify_all();
}

std::optional<SessionLine> StdinLineReader::next_line()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            if (!m_shared->lines.empty()) {
                // End of input stays queued, so every later call sees it too.
                if (!m_shared->lines.front())
                    return std::nullopt;
                std::optional<SessionLine> line = std::move(m_shared->lines.front());
                m_shared->queued_bytes -= line->text.size();
                m_shared->lines.pop_front();
                m_shared->room.notify_all();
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
