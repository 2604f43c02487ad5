/*
 * Runs the built helper executables as child processes and checks the contract a caller relies on:
 * exit codes 0, 1, 2 and 130, what goes to standard output versus standard error, and the shape of
 * each JSON line. Most tests build a SimulatedDeviceFixture, which holds a scenario file for the
 * simulated helper, run it through fixture.run or run_helper, and then inspect the HelperRun
 * result. That result holds the exit code, the raw lines, the parsed messages and the fixture's
 * log of writes that reached the device. Data-driven tests pair a _data method that adds rows with
 * a test that reads them through QFETCH. The interrupt and closed-output tests start the process
 * themselves, because they need its process id or a shell pipe.
 */
#include "tests/helper/helper_run.h"
#include "tests/wait_limits.h"

#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <csignal>

// The command line, the exit codes and the line format, run against the
// built executables.
class PendrelCommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void badCommandLineWritesNothingAndExitsTwo_data();
    void badCommandLineWritesNothingAndExitsTwo();
    void helpGoesToStandardError();
    void exitCodes_data();
    void exitCodes();
    void firstLineIsHelperReady();
    void linesAreCompactUtf8WithTypeFirst();
    void negativeDurationsActAsZero();
    void interruptEndsWith130WithoutLine();
    void unexpectedFailureEndsWithOneErrorLine_data();
    void unexpectedFailureEndsWithOneErrorLine();
    void brokenStateFileStopsTheRunAndIsKept_data();
    void brokenStateFileStopsTheRunAndIsKept();
    void closedOutputDoesNotStopTheWrite();
};

// Each row is an argument list that the parser must refuse before running anything. The rows cover
// a missing or unknown sub-command, a missing ADDRESS, an option given to the wrong sub-command, a
// missing value, and values that are not usable numbers.
void PendrelCommandLineTest::badCommandLineWritesNothingAndExitsTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no sub-command") << QStringList{};
    QTest::newRow("unknown sub-command") << QStringList{"frobnicate"};
    QTest::newRow("connect without ADDRESS") << QStringList{"connect", "--query"};
    QTest::newRow("status without ADDRESS") << QStringList{"status"};
    QTest::newRow("session without ADDRESS") << QStringList{"session"};
    QTest::newRow("unknown option") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "--bogus"};
    QTest::newRow("option of another sub-command") << QStringList{"scan", "--listen", "3"};
    QTest::newRow("missing value") << QStringList{"scan", "--duration"};
    QTest::newRow("not a number") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "--listen", "soon"};
    // "nan" and "inf" parse as floating-point numbers, so these rows show that durations and
    // timeouts must also be finite.
    QTest::newRow("nan") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "--listen", "nan"};
    QTest::newRow("inf") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "--timeout", "inf"};
    QTest::newRow("negative infinity") << QStringList{"scan", "--duration", "-inf"};
    // The MTU takes whole numbers only, so 12.5 is refused rather than rounded or cut.
    QTest::newRow("fractional mtu") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "--mtu", "12.5"};
    QTest::newRow("extra positional") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "EXTRA"};
    QTest::newRow("two sub-commands") << QStringList{"scan", "status", "X"};
}

void PendrelCommandLineTest::badCommandLineWritesNothingAndExitsTwo()
{
    QFETCH(QStringList, arguments);
    // Every row runs against both the real and the simulated helper, so both must give exit code
    // 2, an empty standard output and some text on standard error.
    for (const QString &program : {pendrel_path(), pendrel_sim_path()}) {
        const HelperRun run = run_helper({program, arguments, {}, true, {}, 20000});
        QVERIFY(run.finished);
        QCOMPARE(run.exit_code, 2);
        // Standard output carries only JSON lines, so a refused command line leaves it empty and
        // puts its message on standard error alone.
        QCOMPARE(run.stdout_bytes, QByteArray());
        QVERIFY(!run.stderr_bytes.isEmpty());
    }
}

void PendrelCommandLineTest::helpGoesToStandardError()
{
    // Only the real executable is checked here. Help exits 0 and, like usage errors, leaves
    // standard output empty.
    const HelperRun run = run_helper({pendrel_path(), {"--help"}, {}, true, {}, 20000});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.stdout_bytes, QByteArray());
    QVERIFY(run.stderr_bytes.contains("VORDELMIS BLE helper"));
}

// Each row gives a scenario, the arguments, the expected exit code and the type of the last
// printed line. Code 2 goes with a missing library or --auto on a platform without that lookup.
// Code 1 goes with failures found while connecting or writing. Code 0 goes with runs that finish,
// even when the device never answers.
void PendrelCommandLineTest::exitCodes_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("last_type");

    // The base scenario is one device from knob_device() with its default layout.
    const QJsonObject knob{{"devices", QJsonArray{knob_device()}}};
    const QJsonObject missing{{"library_missing", "libble not found"}};
    QJsonObject silent_device = knob_device();
    silent_device["silent"] = true;
    QJsonObject no_writes = knob_device();
    // The single service keeps only the notify characteristic ae42, so the helper finds nothing it
    // can write to.
    no_writes["services"] = QJsonArray{QJsonObject{
        {"uuid", "ae30"}, {"characteristics", QJsonArray{QJsonObject{{"uuid", "ae42"}, {"properties", QJsonArray{"notify"}}}}}}};
    QJsonObject mtu_refused = knob_device();
    mtu_refused["reject_mtu"] = true;
    QJsonObject freebsd = knob;
    freebsd["platform"] = "freebsd";
    // A Windows platform whose system reports no devices at all, so any native lookup finds
    // nothing.
    const QJsonObject windows{{"platform", "win32"}, {"windows", QJsonObject{{"devices", QJsonArray{}}}}};

    const QString address = QStringLiteral("C0:FF:EE:00:00:01");
    QTest::newRow("scan finished") << knob << QStringList{"scan", "--duration", "0.2"} << 0 << "finished";
    QTest::newRow("status not present") << knob << QStringList{"status", address} << 0 << "status";
    QTest::newRow("listen only") << knob << QStringList{"connect", address, "--listen", "0"} << 0 << "timing";
    // The silent device never answers the query, yet the run exits 0 and ends on a timing line
    // once the 0.5 s listen window closes.
    QTest::newRow("query without reply")
        << QJsonObject{{"devices", QJsonArray{silent_device}}} << QStringList{"connect", address, "--query", "--listen", "0.5"}
        << 0 << "timing";
    QTest::newRow("scan library missing") << missing << QStringList{"scan"} << 2 << "error";
    QTest::newRow("connect library missing") << missing << QStringList{"connect", address} << 2 << "error";
    QTest::newRow("session library missing") << missing << QStringList{"session", address} << 2 << "error";
    // --auto on freebsd is refused with code 2, like a usage error, and not as a runtime failure.
    QTest::newRow("--auto on another platform") << freebsd << QStringList{"connect", "auto", "--auto"} << 2 << "error";
    QTest::newRow("windows native connect without id")
        << windows << QStringList{"connect", "auto", "--auto", "--query"} << 1 << "error";
    QTest::newRow("windows native session, unknown device")
        << windows << QStringList{"session", address, "--device-id", "BluetoothLE#1"} << 1 << "error";
    QTest::newRow("unknown device") << knob << QStringList{"connect", "11:22:33:44:55:66"} << 1 << "error";
    QTest::newRow("no write characteristic")
        << QJsonObject{{"devices", QJsonArray{no_writes}}} << QStringList{"connect", address} << 1 << "error";
    QTest::newRow("MTU refused")
        << QJsonObject{{"devices", QJsonArray{mtu_refused}}} << QStringList{"connect", address, "--use-mtu-arg"} << 1
        << "error";
    // The second packet "0" has a single hex digit, which makes the batch malformed and fails the
    // run with code 1.
    QTest::newRow("malformed packet")
        << knob << QStringList{"connect", address, "--write-packet", "03 FD", "--write-packet", "0"} << 1 << "error";
}

void PendrelCommandLineTest::exitCodes()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, last_type);
    // Each row gets a fresh fixture, so its scenario and write log start empty.
    SimulatedDeviceFixture fixture;
    fixture.set_scenario(scenario);
    const HelperRun run = fixture.run(arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, code);
    // At least one line must be printed even on failure, so that the last line's type can be read.
    QVERIFY(!run.messages.isEmpty());
    QCOMPARE(run.messages.last()["type"].toString(), last_type);
}

// A run that stops at once because the library is missing still prints helper_ready first. The
// scenario names no platform, and the line reports linux. The six keys match the connect
// transcripts: type, phase, elapsed_ms, process_uptime_ms, command and platform.
void PendrelCommandLineTest::firstLineIsHelperReady()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"library_missing", "gone"}});
    const HelperRun run = fixture.run({"connect", "AA:BB:CC:DD:EE:FF"});
    QCOMPARE(run.exit_code, 2);
    const QJsonObject first = run.messages.first();
    QCOMPARE(first["type"].toString(), QStringLiteral("timing"));
    QCOMPARE(first["phase"].toString(), QStringLiteral("helper_ready"));
    QCOMPARE(first["command"].toString(), QStringLiteral("connect"));
    QCOMPARE(first["platform"].toString(), QStringLiteral("linux"));
    QVERIFY(first["elapsed_ms"].toDouble() < 1000.0);
    QCOMPARE(first.keys().size(), 6);
    // QJsonObject keeps its keys sorted, so the order type, phase, elapsed_ms can only be checked
    // on the raw bytes of the line.
    QVERIFY(run.lines.first().startsWith(R"({"type":"timing","phase":"helper_ready","elapsed_ms":)"));
}

// An empty service list makes the run fail with code 1, and that error line is compared byte for
// byte.
void PendrelCommandLineTest::linesAreCompactUtf8WithTypeFirst()
{
    QJsonObject no_writes = knob_device();
    no_writes["services"] = QJsonArray{};
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{no_writes}}});
    const HelperRun run = fixture.run({"connect", "C0:FF:EE:00:00:01"});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.lines.last(), QStringLiteral(R"({"type":"error","message":"未发现可写特征"})").toUtf8());
    for (const QByteArray &line : run.lines) {
        QVERIFY2(line.startsWith(R"({"type":")"), line.constData());
        // Every line opens with the type key and uses compact separators, with no space after a
        // comma or a colon.
        QVERIFY2(!line.contains(", ") && !line.contains("\": "), line.constData());
    }
}

// Negative --listen and --service-delay values are accepted and act as zero. The 10 s bound shows
// that 30 s, the size of -30, is not waited.
void PendrelCommandLineTest::negativeDurationsActAsZero()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device()}}});
    const HelperRun run = fixture.run({"connect", "C0:FF:EE:00:00:01", "--listen", "-30", "--service-delay", "-1"});
    QCOMPARE(run.exit_code, 0);
    QVERIFY(run.seconds < 10.0);
}

// The simulated helper is started directly so that its process id can be signalled.
// PENDREL_SIM_SCENARIO points it at the fixture's scenario file.
void PendrelCommandLineTest::interruptEndsWith130WithoutLine()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device()}}});
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PENDREL_SIM_SCENARIO", fixture.path("scenario.json"));
    process.setProcessEnvironment(environment);
    process.start(pendrel_sim_path(), {"connect", "C0:FF:EE:00:00:01", "--listen", "30"});
    QVERIFY(process.waitForStarted());
    QByteArray output;
    // Each readAllStandardOutput drains the buffer, so output accumulates across retries. Once
    // notify_subscribe_end appears, the helper is inside its 30 s listen window when SIGINT
    // arrives.
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput()).contains("notify_subscribe_end"), kGenerousWaitMs);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    // A process killed by the signal would report CrashExit. NormalExit with code 130 shows that
    // the helper handles SIGINT and exits by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    // Everything printed before the interrupt ends in a newline, so no half line is left, and
    // nothing more is printed after the exit.
    QVERIFY(output.endsWith('\n'));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

// The failure is raised either directly inside the connect call or later inside its callback on
// the event loop. Each row names the message the error line must carry.
void PendrelCommandLineTest::unexpectedFailureEndsWithOneErrorLine_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("message");
    QTest::newRow("thrown by a call") << "call" << "simulated failure in connect";
    QTest::newRow("thrown on the event loop") << "callback" << "simulated failure in the connect callback";
}

// A failure that no step of the helper expects still ends in its error line
// with the failure's text and a trace, and exit code 1.
void PendrelCommandLineTest::unexpectedFailureEndsWithOneErrorLine()
{
    QFETCH(QString, thrown);
    QFETCH(QString, message);
    QJsonObject device = knob_device();
    // connect_throws makes the simulated connect fail in the way the row names, before the packet
    // can reach the device.
    device["connect_throws"] = thrown;
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"connect", "C0:FF:EE:00:00:01", "--write-packet", "03 FD FE FF"});
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.types().first(), QStringLiteral("timing"));
    QCOMPARE(run.of_type("error").size(), 1);
    const QJsonObject error = run.messages.last();
    QCOMPARE(error["type"].toString(), QStringLiteral("error"));
    QCOMPARE(error["message"].toString(), message);
    QVERIFY(error["trace"].toString().startsWith(QStringLiteral("pendrel connect\n")));
    // Exactly three keys: type, message and trace.
    QCOMPARE(error.keys().size(), 3);
    QVERIFY(fixture.writes().isEmpty());
}

// Each row is state file content the simulated device cannot load: text that is not JSON, JSON
// without a light packet, and a key binding packet that is not hex.
void PendrelCommandLineTest::brokenStateFileStopsTheRunAndIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("not json\n");
    QTest::newRow("no light packet") << QByteArray(R"({"keyBindingPackets":{}})");
    QTest::newRow("bad key binding packet")
        << QByteArray(R"({"light":"03 FD 00 06 01 02 03 04 05","keyBindingPackets":{"02":["ZZ"]}})");
}

// A knob state that does not load is a broken test set-up: the simulated
// helper says so and stops before its first write could replace the file.
void PendrelCommandLineTest::brokenStateFileStopsTheRunAndIsKept()
{
    QFETCH(QByteArray, content);
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device()}}});
    QFile state(fixture.state_file());
    QVERIFY(state.open(QIODevice::WriteOnly));
    state.write(content);
    state.close();

    const HelperRun run = fixture.run({"connect", "C0:FF:EE:00:00:01", "--write-packet", "03 FD FE FF"});
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, 1);
    // The error is the only line, so the state file is checked before even helper_ready is
    // printed.
    QCOMPARE(run.types(), QStringList{"error"});
    const QString message = run.messages.first()["message"].toString();
    QVERIFY2(message.contains(QStringLiteral("will not start")) && message.contains(fixture.state_file()),
             qPrintable(message));
    QVERIFY(fixture.writes().isEmpty());
    // The file still holds exactly what the test wrote, so the failed load left it untouched.
    QVERIFY(state.open(QIODevice::ReadOnly));
    QCOMPARE(state.readAll(), content);
}

// bash runs the helper as "$0" with the remaining arguments as "$@", piped into true. Because true
// exits without reading, the helper's standard output is a broken pipe. PIPESTATUS[0] is the
// helper's own exit status, echoed to standard error where the test can read it.
void PendrelCommandLineTest::closedOutputDoesNotStopTheWrite()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device()}}});
    // The reader of standard output is gone before the helper writes its first line.
    HelperRequest request;
    request.program = QStringLiteral("/bin/bash");
    request.arguments = {"-c", R"("$0" "$@" | true; echo "status=${PIPESTATUS[0]}" >&2)", pendrel_sim_path(),
                         "connect", "C0:FF:EE:00:00:01", "--write-packet", "03 FD FE FF", "--listen", "0"};
    request.environment = {QStringLiteral("PENDREL_SIM_SCENARIO=") + fixture.path("scenario.json")};
    const HelperRun run = run_helper(request);
    QVERIFY(run.finished);
    // Status 0 and one recorded write show that failing writes to standard output neither kill the
    // helper nor stop the packet from reaching the device.
    QVERIFY2(run.stderr_bytes.contains("status=0"), run.stderr_bytes.constData());
    QCOMPARE(fixture.writes().size(), 1);
}

QTEST_GUILESS_MAIN(PendrelCommandLineTest)
#include "tst_pendrel_command_line.moc"
