#pragma once

#include "helper/ble_interface.h"
#include "helper/command_line.h"
#include "helper/platform_layers.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// `session`: one link kept open, packets written on the commands read from
// standard input, one JSON object per line.
int session_command(const HelperContext &context, const HelperOptions &options);

// The longest command line a session accepts. The largest save is well under
// 40 KB of hex text; a longer line is refused unread, so no input can make the
// session hold much more than this.
inline constexpr size_t MAX_SESSION_LINE_BYTES = 1024 * 1024;

// The deepest nesting of lists and objects a command line may hold. A command
// needs two levels; turning a deeply nested value into text (an unknown type
// in an error line) would recurse once per level and could exhaust the stack.
inline constexpr int MAX_SESSION_LINE_DEPTH = 32;

// One line of standard input: its bytes, at most MAX_SESSION_LINE_BYTES of
// them; too_long when the line went on beyond that.
struct SessionLine
{
    std::string text;
    bool too_long = false;
};

// Reads one line (up to '\n' or the end of input) of which at most `limit`
// bytes are kept. None at the end of input.
std::optional<SessionLine> read_session_line(std::istream &input, size_t limit = MAX_SESSION_LINE_BYTES);

// What one session line asks for, before anything is written.
struct SessionCommand
{
    enum class Kind { Skip, ParseError, Quit, Unknown, Write, WriteError };
    Kind kind = Kind::Skip;
    QString detail;                    // the reason of an error, the type of an unknown command
    std::vector<QByteArray> packets;   // the packets of a write, all parsed
};

// Parses a session line whole, with its length. Never throws.
SessionCommand parse_session_line(const SessionLine &line);

enum class SessionLineEnd { Continue, Quit };

// Carries out one session line. A write has its packets written in order,
// 0.06 s apart, then answered with "write_ok" or the first failure
// (late_failure, when given, is asked after the last one); a malformed line,
// an unknown command or a write with a bad packet gets its error line. A quit
// is only reported: closing the link is the caller's.
SessionLineEnd handle_session_line(const SessionLine &line,
                                   const std::function<BleOutcome(const QByteArray &)> &write_packet,
                                   const std::function<QString()> &late_failure = {});
void emit_session_closed();

// The most that waits in the reader's queue for the session to serve it:
// a line at the length limit and a few more, or many short commands.
inline constexpr size_t MAX_QUEUED_SESSION_LINES = 64;
inline constexpr size_t MAX_QUEUED_SESSION_BYTES = 2 * MAX_SESSION_LINE_BYTES;

// Reads standard input one line at a time on a worker thread and hands each
// line to the event loop. next_line() waits on the loop; none at end of input.
// At most MAX_QUEUED_SESSION_LINES lines of MAX_QUEUED_SESSION_BYTES bytes
// in all wait to be taken; the worker reads on only as lines are taken.
class StdinLineReader
{
public:
    explicit StdinLineReader(std::istream &input = std::cin);
    ~StdinLineReader();
    std::optional<SessionLine> next_line();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
