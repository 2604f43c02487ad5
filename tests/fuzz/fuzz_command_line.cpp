// pendrel's command line: the input split at NUL bytes into arguments.

#include "helper/command_line.h"
#include "tests/fuzz/fuzz_check.h"

#include <cmath>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

// Caps argv at 32 entries including "pendrel", so at most 31 come from the input and any bytes
// after that are ignored.
constexpr size_t kMaxArguments = 32;

// NaN and infinity fail isfinite; -0.0 passes, since -0.0 >= 0.0 is true.
bool isDuration(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0.0;
}

} // namespace

// libFuzzer calls this once before any input; a null buffer puts std::cerr into a failed state, so
// its writes are dropped.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Usage and parse errors go to standard error on every bad input.
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> arguments{"pendrel"};
    std::string current;
    // Each NUL ends an argument, so adjacent NULs give an empty one: "scan\0\0x" yields pendrel,
    // scan, "", x.
    for (size_t i = 0; i < size && arguments.size() < kMaxArguments; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    // Bytes after the last NUL form a final argument; input ending in NUL adds none.
    if (!current.empty() && arguments.size() < kMaxArguments)
        arguments.push_back(current);
    // The pointers point into the strings in arguments, which must not change after this; the
    // trailing nullptr ends argv as in C.
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const ParseOutcome outcome = parse_command_line(int(arguments.size()), argv.data());
    // A rejected command line only has to give a non-negative exit code.
    if (!outcome.parsed) {
        FUZZ_CHECK(outcome.exit_code >= 0);
        return 0;
    }
    static const std::set<std::string> commands{"scan", "status", "connect", "session"};
    const HelperOptions &options = outcome.options;
    // A parsed run must name exactly one of the four commands.
    FUZZ_CHECK(commands.count(options.command) == 1);
    FUZZ_CHECK(isDuration(options.duration) && isDuration(options.timeout));
    FUZZ_CHECK(isDuration(options.listen) && isDuration(options.service_delay));
    return 0;
}
