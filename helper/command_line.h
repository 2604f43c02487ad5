#pragma once

#include "helper/command_arguments.h"

#include <QString>
#include <QStringList>

#include <string>

// The parsed command line: one field per option of the sub-commands, plus the
// reconnect count of the configuration query.
struct HelperOptions
{
    std::string command;
    QString address;
    double duration = 5.0;
    double timeout = 10.0;
    double listen = 3.0;
    double service_delay = 0.05;
    QString write;
    QStringList write_packet;
    bool query = false;
    int mtu = 128;
    bool use_mtu_arg = false;
    QString device_id;
    bool auto_lookup = false;   // the --auto flag
    QString write_uuid;

    // Passes of a macOS configuration query that found no reply and reconnected.
    int reconnect_count = 0;
};

struct ParseOutcome
{
    bool parsed = false;
    int exit_code = 0;   // for a run that ends during parsing (help, bad command line)
    HelperOptions options;
};

// Parses argv. Usage and errors go to standard error, never to standard output.
ParseOutcome parse_command_line(int argc, char **argv);
