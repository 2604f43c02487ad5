/*
 * Runs pendrel with an environment whose context names the host platform and lends one Qt
 * Bluetooth backend, leaving the CoreBluetooth and Windows runtime layers null.
 */
#include "helper/output_lines.h"
#include "helper/pendrel_app.h"
#include "helper/qt_ble_backend.h"

namespace {

class QtBluetoothEnvironment : public HelperEnvironment
{
public:
    HelperContext context() override
    {
        HelperContext context;
        context.platform = host_platform();
        context.ble = &m_backend;
        return context;
    }

private:
    QtBleBackend m_backend;
};

} // namespace

int main(int argc, char **argv)
{
    mark_helper_module_started();
    return run_pendrel(argc, argv, []() { return std::make_unique<QtBluetoothEnvironment>(); });
}
