#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs a built helper (pendrel or pendrel-sim) and collects what it wrote.
struct HelperRun
{
    bool finished = false;
    int exit_code = -1;
    QByteArray stdout_bytes;
    QByteArray stderr_bytes;
    QList<QByteArray> lines;      // standard output, split at line feeds
    QList<QJsonObject> messages;  // each line parsed
    double seconds = 0.0;         // wall time of the run

    QStringList types() const;
    QList<QJsonObject> of_type(const QString &type) const;
    // The lines with their time values zeroed, for comparison with a golden transcript.
    QStringList normalised_lines() const;
};

struct HelperRequest
{
    QString program;
    QStringList arguments;
    QByteArray standard_input;
    bool close_input = true;
    QStringList environment;    // extra "NAME=value" entries
    int timeout_ms = 40000;
    QStringList removed_environment = {};  // names of variables the run does not see
};

HelperRun run_helper(const HelperRequest &request);

// A temporary folder holding a scenario for pendrel-sim, the device state
// file and the log of every write the simulated peripheral received.
class SimulatedDeviceFixture
{
public:
    SimulatedDeviceFixture();

    QString path(const QString &name) const;
    QString state_file() const { return path(QStringLiteral("knob_state.json")); }
    QString write_log() const { return path(QStringLiteral("writes.jsonl")); }

    // Writes the scenario (state_file and write_log filled in when absent).
    void set_scenario(QJsonObject scenario);
    HelperRun run(const QStringList &arguments, const QByteArray &input = QByteArray(),
                  const QStringList &environment = QStringList()) const;
    QList<QJsonObject> writes() const;

private:
    QTemporaryDir m_dir;
};

// Checks that each logged write reached the peripheral at least min_ms after
// the one before it.
void verify_writes_spaced(const QList<QJsonObject> &writes, double min_ms);

// A device entry for a scenario: the knob with its standard GATT layout.
QJsonObject knob_device(const QString &address = QStringLiteral("C0:FF:EE:00:00:01"));

QString pendrel_path();
QString pendrel_qt_path();
QString pendrel_sim_path();
