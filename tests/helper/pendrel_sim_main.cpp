#include "helper/output_lines.h"
#include "helper/pendrel_app.h"
#include "tests/helper/simulated_environment.h"

// pendrel over the simulated peripheral, for tests only.
int main(int argc, char **argv)
{
    mark_helper_module_started();
    return run_pendrel(argc, argv, &SimulatedEnvironment::from_scenario_file);
}
