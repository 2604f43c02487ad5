#pragma once

#include "helper/command_line.h"
#include "helper/platform_layers.h"

#include <functional>
#include <optional>
#include <string>

// `session`: one link kept open, packets written on the commands read from
// standard input, one JSON object per line.
int session_command(const HelperContext &context, const HelperOptions &options);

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
