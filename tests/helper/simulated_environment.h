#pragma once

#include "helper/pendrel_app.h"

#include <QJsonObject>
#include <QString>

#include <memory>

// The environment of pendrel-sim: a simulated knob peripheral (served from
// the shared device model and its state file), the CoreBluetooth and Windows
// layers and the platform value, all read from the scenario file named by
// PENDREL_SIM_SCENARIO.
class SimulatedEnvironment : public HelperEnvironment
{
public:
    explicit SimulatedEnvironment(const QJsonObject &scenario);
    ~SimulatedEnvironment() override;

    HelperContext context() override;

    static std::unique_ptr<HelperEnvironment> from_scenario_file();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
