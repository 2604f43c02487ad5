// Lines on the standard input of `pendrel session`: read with the bounded
// reader and parsed into commands, which never throws and never exhausts the
// stack, up to lines of the full length limit (run_fuzzers.sh gives this
// target inputs that long). A small limit as well reaches the cut of an
// overlong line without megabytes of input.

#include "helper/session_command.h"
#include "tests/fuzz/fuzz_check.h"

#include <sstream>

namespace {

constexpr size_t kSmallLimit = 64;

void checkCommand(const SessionLine &line)
{
    const SessionCommand command = parse_session_line(line);
    if (command.kind != SessionCommand::Kind::Write)
        FUZZ_CHECK(command.packets.empty());
    if (line.too_long || line.text.find('\0') != std::string::npos)
        FUZZ_CHECK(command.kind == SessionCommand::Kind::ParseError);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    checkCommand(SessionLine{input, false});

    for (const size_t limit : {kSmallLimit, MAX_SESSION_LINE_BYTES}) {
        std::istringstream stream(input);
        size_t lines = 0;
        while (const std::optional<SessionLine> line = read_session_line(stream, limit)) {
            FUZZ_CHECK(line->text.size() <= limit);
            FUZZ_CHECK(line->text.find('\n') == std::string::npos);
            checkCommand(*line);
            FUZZ_CHECK(++lines <= size);
        }
    }
    return 0;
}
