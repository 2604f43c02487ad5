/*
 * Builds a CLI11 parser with the scan, status, connect and session sub-commands, of which exactly
 * one must be given, then parses argv into one CommandArguments. Options shared by name but with
 * different defaults per sub-command parse into locals and are copied across once the parsed
 * sub-command is known. The other options write straight into the record, whose own initialisers
 * are their defaults. A parse error or help request ends the run with the outcome's exit code
 * instead of arguments.
 */
#include "helper/command_arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Exit code for any parse error other than a help request.
constexpr int EXIT_BAD_COMMAND_LINE = 2;

// "nan" and "inf" parse as numbers but mean nothing as a duration.
const CLI::Validator FINITE_NUMBER(
    [](std::string &text) {
        // The check runs on the option's text; an empty return string is CLI11's sign that the
        // value passed.
        const double value = std::strtod(text.c_str(), nullptr);
        return std::isfinite(value) ? std::string() : std::string("must be a finite number");
    },
    "FINITE");

CLI::Option *add_seconds(CLI::App *app, const std::string &name, double *target, const std::string &help)
{
    // capture_default_str puts the target's current value into the help text, so the default must
    // be set before this call.
    return app->add_option(name, *target, help)->check(FINITE_NUMBER)->capture_default_str();
}

void add_address(CLI::App *sub, std::string *address)
{
    // A required positional argument, so status, connect and session all fail to parse without it.
    sub->add_option("ADDRESS", *address, "device address (\"auto\" with --auto)")->required();
}

double non_negative(double seconds)
{
    return std::max(0.0, seconds);
}

} // namespace

ArgumentsOutcome parse_arguments(int argc, char **argv)
{
    ArgumentsOutcome outcome;
    CommandArguments &a = outcome.arguments;

    CLI::App app("VORDELMIS BLE helper", "pendrel");
    app.require_subcommand(1);

    CLI::App *scan = app.add_subcommand("scan", "list nearby and system-connected devices");
    add_seconds(scan, "--duration", &a.duration, "scan time in seconds");

    // Each sub-command keeps its own defaults, so they live in separate records
    // and are copied into the arguments after parsing.
    double status_timeout = 2.0;
    CLI::App *status = app.add_subcommand("status", "tell whether a device is present");
    add_address(status, &a.address);
    add_seconds(status, "--timeout", &status_timeout, "lookup time limit in seconds");
    status->add_option("--device-id", a.device_id, "system device id");

    double connect_timeout = 10.0;
    double connect_service_delay = 0.05;
    CLI::App *connect = app.add_subcommand("connect", "connect, then query, write or listen");
    add_address(connect, &a.address);
    add_seconds(connect, "--timeout", &connect_timeout, "connection time limit in seconds");
    add_seconds(connect, "--listen", &a.listen, "listen time in seconds");
    add_seconds(connect, "--service-delay", &connect_service_delay, "wait before service collection");
    connect->add_option("--write", a.write, "hex text of one blob");
    connect->add_option("--write-packet", a.write_packet, "hex text of one packet (repeatable)")
        ->allow_extra_args(false);
    connect->add_flag("--query", a.query, "query the stored configuration");
    connect->add_option("--mtu", a.mtu, "MTU, used only with --use-mtu-arg")->capture_default_str();
    connect->add_flag("--use-mtu-arg", a.use_mtu_arg, "hand --mtu to the Bluetooth library");
    connect->add_option("--device-id", a.device_id, "system device id");
    connect->add_flag("--auto", a.auto_lookup, "find the system-connected device");

    double session_timeout = 10.0;
    double session_service_delay = 0.15;
    CLI::App *session = app.add_subcommand("session", "keep a link open and write packets from stdin");
    add_address(session, &a.address);
    add_seconds(session, "--timeout", &session_timeout, "connection time limit in seconds");
    add_seconds(session, "--service-delay", &session_service_delay, "wait before service collection");
    session->add_option("--device-id", a.device_id, "system device id");
    session->add_option("--write-uuid", a.write_uuid, "write characteristic UUID");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // Help and errors both go to standard error: standard output carries JSON only.
        app.exit(error, std::cerr, std::cerr);
        // CLI11 gives exit code 0 for a help request, which stays 0; every other error becomes 2.
        outcome.exit_code = error.get_exit_code() == 0 ? 0 : EXIT_BAD_COMMAND_LINE;
        return outcome;
    }

    // scan and status leave the fields they do not set at the record's defaults, for example
    // service_delay at 0.05.
    if (scan->parsed()) {
        a.command = "scan";
    } else if (status->parsed()) {
        a.command = "status";
        a.timeout = status_timeout;
    } else if (connect->parsed()) {
        a.command = "connect";
        a.timeout = connect_timeout;
        a.service_delay = connect_service_delay;
    } else {
        a.command = "session";
        a.timeout = session_timeout;
        a.service_delay = session_service_delay;
    }
    // Negative durations mean "no wait" rather than an error.
    a.duration = non_negative(a.duration);
    a.timeout = non_negative(a.timeout);
    a.listen = non_negative(a.listen);
    a.service_delay = non_negative(a.service_delay);
    outcome.parsed = true;
    return outcome;
}
