#include "helper/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

constexpr int EXIT_BAD_COMMAND_LINE = 2;

// "nan" and "inf" parse as numbers but mean nothing as a duration.
const CLI::Validator FINITE_NUMBER(
    [](std::string &text) {
        const double value = std::strtod(text.c_str(), nullptr);
        return std::isfinite(value) ? std::string() : std::string("must be a finite number");
    },
    "FINITE");

CLI::Option *add_seconds(CLI::App *app, const std::string &name, double *target, const std::string &help)
{
    return app->add_option(name, *target, help)->check(FINITE_NUMBER)->capture_default_str();
}

struct RawValues
{
    std::string address;
    std::string write;
    std::vector<std::string> write_packet;
    std::string device_id;
    std::string write_uuid;
};

void add_address(CLI::App *sub, RawValues *raw)
{
    sub->add_option("ADDRESS", raw->address, "device address (\"auto\" with --auto)")->required();
}

QString from_utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

double non_negative(double seconds)
{
    return std::max(0.0, seconds);
}

} // namespace

ParseOutcome parse_command_line(int argc, char **argv)
{
    ParseOutcome outcome;
    HelperOptions &o = outcome.options;
    RawValues raw;

    CLI::App app("VORDELMIS BLE helper", "pendrel");
    app.require_subcommand(1);

    CLI::App *scan = app.add_subcommand("scan", "list nearby and system-connected devices");
    add_seconds(scan, "--duration", &o.duration, "scan time in seconds");

    // Each sub-command keeps its own defaults, so they live in separate records
    // and are copied into the options after parsing.
    double status_timeout = 2.0;
    CLI::App *status = app.add_subcommand("status", "tell whether a device is present");
    add_address(status, &raw);
    add_seconds(status, "--timeout", &status_timeout, "lookup time limit in seconds");
    status->add_option("--device-id", raw.device_id, "system device id");

    double connect_timeout = 10.0;
    double connect_service_delay = 0.05;
    CLI::App *connect = app.add_subcommand("connect", "connect, then query, write or listen");
    add_address(connect, &raw);
    add_seconds(connect, "--timeout", &connect_timeout, "connection time limit in seconds");
    add_seconds(connect, "--listen", &o.listen, "listen time in seconds");
    add_seconds(connect, "--service-delay", &connect_service_delay, "wait before service collection");
    connect->add_option("--write", raw.write, "hex text of one blob");
    connect->add_option("--write-packet", raw.write_packet, "hex text of one packet (repeatable)")
        ->allow_extra_args(false);
    connect->add_flag("--query", o.query, "query the stored configuration");
    connect->add_option("--mtu", o.mtu, "MTU, used only with --use-mtu-arg")->capture_default_str();
    connect->add_flag("--use-mtu-arg", o.use_mtu_arg, "hand --mtu to the Bluetooth library");
    connect->add_option("--device-id", raw.device_id, "system device id");
    connect->add_flag("--auto", o.auto_lookup, "find the system-connected device");

    double session_timeout = 10.0;
    double session_service_delay = 0.15;
    CLI::App *session = app.add_subcommand("session", "keep a link open and write packets from stdin");
    add_address(session, &raw);
    add_seconds(session, "--timeout", &session_timeout, "connection time limit in seconds");
    add_seconds(session, "--service-delay", &session_service_delay, "wait before service collection");
    session->add_option("--device-id", raw.device_id, "system device id");
    session->add_option("--write-uuid", raw.write_uuid, "write characteristic UUID");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // Help and errors both go to standard error: standard output carries JSON only.
        app.exit(error, std::cerr, std::cerr);
        outcome.exit_code = error.get_exit_code() == 0 ? 0 : EXIT_BAD_COMMAND_LINE;
        return outcome;
    }

    if (scan->parsed()) {
        o.command = "scan";
    } else if (status->parsed()) {
        o.command = "status";
        o.timeout = status_timeout;
    } else if (connect->parsed()) {
        o.command = "connect";
        o.timeout = connect_timeout;
        o.service_delay = connect_service_delay;
    } else {
        o.command = "session";
        o.timeout = session_timeout;
        o.service_delay = session_service_delay;
    }
    // Negative durations mean "no wait" rather than an error.
    o.duration = non_negative(o.duration);
    o.timeout = non_negative(o.timeout);
    o.listen = non_negative(o.listen);
    o.service_delay = non_negative(o.service_delay);
    o.address = from_utf8(raw.address);
    o.write = from_utf8(raw.write);
    for (const std::string &packet : raw.write_packet)
        o.write_packet.append(from_utf8(packet));
    o.device_id = from_utf8(raw.device_id);
    o.write_uuid = from_utf8(raw.write_uuid);
    outcome.parsed = true;
    return outcome;
}
