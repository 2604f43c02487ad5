#pragma once

#include "helper/platform_layers.h"

#include <functional>
#include <memory>

// What a pendrel executable plugs into the shared program: its platform value
// and the backends that serve it.
class HelperEnvironment
{
public:
    virtual ~HelperEnvironment() = default;
    virtual HelperContext context() = 0;
};

using EnvironmentFactory = std::function<std::unique_ptr<HelperEnvironment>()>;

// The whole program after main() took HELPER_MODULE_STARTED_AT: parse, the
// helper_ready line, the sub-command on the event loop, the exit code.
int run_pendrel(int argc, char **argv, const EnvironmentFactory &make_environment);

// The operating system identifier of the machine the program was built for.
QString host_platform();
