#pragma once

#include <string>
#include <vector>

// The command line as parsed, in plain text: one field per option of the
// sub-commands, each sub-command's defaults applied, negative durations
// raised to 0. Needs no Qt, so the lean front of the program parses with it.
struct CommandArguments
{
    std::string command;
    std::string address;
    double duration = 5.0;
    double timeout = 10.0;
    double listen = 3.0;
    double service_delay = 0.05;
    std::string write;
    std::vector<std::string> write_packet;
    bool query = false;
    int mtu = 128;
    bool use_mtu_arg = false;
    std::string device_id;
    bool auto_lookup = false;   // the --auto flag
    std::string write_uuid;
};

struct ArgumentsOutcome
{
    bool parsed = false;
    int exit_code = 0;   // for a run that ends during parsing (help, bad command line)
    CommandArguments arguments;
};

// Parses argv. Usage and errors go to standard error, never to standard output.
ArgumentsOutcome parse_arguments(int argc, char **argv);
