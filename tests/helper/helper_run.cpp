/*
 * run_helper starts a helper program with an adjusted environment, feeds its standard input, waits
 * with a timeout and kills it if needed, then splits standard output into lines and parses each
 * line as a JSON object. HelperRun's queries only read those collected lines and messages.
 * SimulatedDeviceFixture keeps a temporary folder: set_scenario writes scenario.json there, run
 * starts pendrel-sim with PENDREL_SIM_SCENARIO pointing at that file, and writes reads back the
 * simulator's JSON-lines write log. A scenario has to be written before run for the simulator to
 * find one.
 */
#include "tests/helper/helper_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

// Gives one entry per message, in output order; a message whose "type" is missing or not a string
// gives an empty string.
QStringList HelperRun::types() const
{
    QStringList list;
    for (const QJsonObject &message : messages)
        list.append(message["type"].toString());
    return list;
}

QList<QJsonObject> HelperRun::of_type(const QString &type) const
{
    QList<QJsonObject> list;
    for (const QJsonObject &message : messages) {
        if (message["type"].toString() == type)
            list.append(message);
    }
    return list;
}

QStringList HelperRun::normalised_lines() const
{
    // Replaces the number after any of the three timing keys with 0, for example "elapsed_ms":12.5
    // becomes "elapsed_ms":0; \1 keeps the key's name.
    static const QRegularExpression times(QStringLiteral("\"(elapsed_ms|duration_ms|process_uptime_ms)\":[0-9.]+"));
    QStringList list;
    for (const QByteArray &line : lines)
        list.append(QString::fromUtf8(line).replace(times, QStringLiteral("\"\\1\":0")));
    return list;
}

HelperRun run_helper(const HelperRequest &request)
{
    HelperRun run;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Splits each entry at its first '='; the value keeps any later '=' ("A=b=c" sets A to "b=c"),
    // and an entry without '=' sets an empty value.
    for (const QString &entry : request.environment)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    // Removals run after insertions, so a name given in both lists ends up absent.
    for (const QString &name : request.removed_environment)
        environment.remove(name);
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(request.program, request.arguments);
    // A program that does not start within 10 s gives the default run: finished false, exit_code
    // -1, no output.
    if (!process.waitForStarted(10000))
        return run;
    if (!request.standard_input.isEmpty())
        process.write(request.standard_input);
    // Closing the write channel gives the child end-of-file, so a helper that reads standard input
    // until it ends can finish.
    if (request.close_input)
        process.closeWriteChannel();
    run.finished = process.waitForFinished(request.timeout_ms);
    // After a timeout the process is killed and given up to 2 s more to end, so its output can
    // still be read below.
    if (!run.finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    run.seconds = clock.elapsed() / 1000.0;
    // A crash or a kill counts as exit code -1 rather than whatever exitCode() reports.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.stdout_bytes = process.readAllStandardOutput();
    run.stderr_bytes = process.readAllStandardError();
    // Empty lines are skipped; a line that is not a JSON object still adds an empty object, so
    // lines and messages stay the same length and aligned.
    for (const QByteArray &line : run.stdout_bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        run.lines.append(line);
        run.messages.append(QJsonDocument::fromJson(line).object());
    }
    return run;
}

SimulatedDeviceFixture::SimulatedDeviceFixture() = default;

QString SimulatedDeviceFixture::path(const QString &name) const
{
    return m_dir.filePath(name);
}

void SimulatedDeviceFixture::set_scenario(QJsonObject scenario)
{
    // Only missing keys are filled, so a scenario can point the simulator at other files.
    if (!scenario.contains("state_file"))
        scenario["state_file"] = state_file();
    if (!scenario.contains("write_log"))
        scenario["write_log"] = write_log();
    QFile file(path(QStringLiteral("scenario.json")));
    // If the file cannot be opened nothing is written, and a later run finds no scenario.
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(scenario).toJson());
}

HelperRun SimulatedDeviceFixture::run(const QStringList &arguments, const QByteArray &input,
                                      const QStringList &environment) const
{
    HelperRequest request;
    request.program = pendrel_sim_path();
    request.arguments = arguments;
    request.standard_input = input;
    request.environment = environment;
    // Appended after the caller's entries and inserted in order, so it overrides any
    // PENDREL_SIM_SCENARIO the caller passed.
    request.environment.append(QStringLiteral("PENDREL_SIM_SCENARIO=") + path(QStringLiteral("scenario.json")));
    return run_helper(request);
}

QList<QJsonObject> SimulatedDeviceFixture::writes() const
{
    QList<QJsonObject> list;
    QFile file(write_log());
    // A run that logged no writes leaves no file, which gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            list.append(QJsonDocument::fromJson(line).object());
    }
    return list;
}

void verify_writes_spaced(const QList<QJsonObject> &writes, double min_ms)
{
    // Compares each write with the one before it; fewer than two writes always passes.
    for (int i = 1; i < writes.size(); ++i)
        QVERIFY(writes[i]["t_ms"].toDouble() - writes[i - 1]["t_ms"].toDouble() >= min_ms);
}

QJsonObject knob_device(const QString &address)
{
    return QJsonObject{{"address", address}, {"name", "VORDELMIS"}, {"rssi", -48}};
}

QString pendrel_path()
{
    return QStringLiteral(PENDREL_PATH);
}

QString pendrel_qt_path()
{
    return QStringLiteral(PENDREL_QT_PATH);
}

QString pendrel_sim_path()
{
    return QStringLiteral(PENDREL_SIM_PATH);
}
