#pragma once

#include "helper/ble_interface.h"
#include "helper/command_line.h"
#include "helper/platform_layers.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// `session`: one link kept open, packets written on the commands read from
// standard input, one JSON object per line.
int session_command(const HelperContext &context, const HelperOptions &options);

// One command line of a session, read. Blank, malformed and unknown lines
// and write commands with a bad packet are answered here and skipped.
struct SessionCommand
{
    enum class Kind { Skip, Quit, Write };
    Kind kind = Kind::Skip;
    std::vector<QByteArray> packets;   // of a write, all parsed
};
SessionCommand read_session_command(const std::string &line);
void emit_session_closed();

// Writes a command's packets in order, 0.06 s apart, then answers "write_ok"
// or the first failure; late_failure, when given, is asked after the last one.
void write_session_packets(const std::vector<QByteArray> &packets,
                           const std::function<BleOutcome(const QByteArray &)> &write_packet,
                           const std::function<QString()> &late_failure = {});

// Reads standard input one line at a time on a worker thread and hands each
// line to the event loop. next_line() waits on the loop; none at end of input.
class StdinLineReader
{
public:
    StdinLineReader();
    ~StdinLineReader();
    std::optional<std::string> next_line();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
