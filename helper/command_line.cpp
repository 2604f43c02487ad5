/*
 * Runs parse_arguments and copies its plain-text fields into HelperOptions, converting each string
 * to QString from UTF-8. reconnect_count keeps its default of 0.
 */
#include "helper/command_line.h"

namespace {

QString from_utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

ParseOutcome parse_command_line(int argc, char **argv)
{
    ParseOutcome outcome;
    const ArgumentsOutcome parsed = parse_arguments(argc, argv);
    outcome.parsed = parsed.parsed;
    outcome.exit_code = parsed.exit_code;
    // After help or a bad command line, only parsed and exit_code carry meaning.
    if (!parsed.parsed)
        return outcome;

    const CommandArguments &a = parsed.arguments;
    HelperOptions &o = outcome.options;
    o.command = a.command;
    o.address = from_utf8(a.address);
    o.duration = a.duration;
    o.timeout = a.timeout;
    o.listen = a.listen;
    o.service_delay = a.service_delay;
    o.write = from_utf8(a.write);
    for (const std::string &packet : a.write_packet)
        o.write_packet.append(from_utf8(packet));
    o.query = a.query;
    o.mtu = a.mtu;
    o.use_mtu_arg = a.use_mtu_arg;
    o.device_id = from_utf8(a.device_id);
    o.auto_lookup = a.auto_lookup;
    o.write_uuid = from_utf8(a.write_uuid);
    return outcome;
}
