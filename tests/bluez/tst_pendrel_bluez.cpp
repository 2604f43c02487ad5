// The real pendrel binary and its Qt Bluetooth backend against the mock BlueZ
// knob peripheral. Each test function runs as its own CTest test under
// run_with_mock_bluez.sh, so every one has a fresh mock on a private bus.

#include "helper/adapter_presence.h"
#include "tests/bluez/mock_bluez_knob.h"
#include "tests/helper/helper_run.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace mockbluez;

namespace {

// Runs the built pendrel binary, found through the PENDREL environment variable, against the mock
// BlueZ knob and checks both sides: the JSON lines pendrel prints and what the mock records or
// stores. PendrelRun owns one process, and its calls come in order: start() or startSession(),
// then waitForLines() while the process runs, then finish() to collect the rest and the exit code.
// readLines() keeps any incomplete line in pending until its newline arrives, so lines holds only
// whole JSON objects. In session mode the test writes JSON commands on pendrel's standard input
// and waits for its replies. Mock behaviour is set per test through configure(), and the limit
// below bounds every wait for the process.
constexpr int kRunLimitMs = 40000;
// A stored configuration with every reply type a complete read holds.
void giveFullConfiguration(SimulatedKnobDevice &device)
{
    // Sets one key-binding packet for each of the five knob keys, with second byte 0x03 plus the
    // key: key 1 gives 0x04 and key 5 gives 0x08.
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        const uint8_t command = SimulatedKnobDevice::knobCommand(knobKey);
        device.setKeyBindingPackets(command, {keyBindingPacket(command, uint8_t(0x03 + knobKey))});
    }
}

void configure(const QVariantMap &behaviour)
{
    QString error;
    QVERIFY2(configureMock(behaviour, &error), qPrintable(error));
}

// One run of the built pendrel, its output split into its JSON lines.
struct PendrelRun
{
    QProcess process;
    QList<QJsonObject> lines;
    QByteArray pending;
    int exitCode = -1;

    void start(const QStringList &arguments)
    {
        // The program path comes from the environment; if it is unset or wrong, waitForStarted
        // fails and its error string is reported.
        process.setProgram(qEnvironmentVariable("PENDREL"));
        process.setArguments(arguments);
        process.start();
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    void readLines()
    {
        // Output can arrive split anywhere: "{...}\n{.." yields one line and leaves "{.." in
        // pending until the rest arrives.
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const QJsonDocument document = QJsonDocument::fromJson(line);
            // Every line pendrel prints must be a JSON object; any other line fails the test and
            // is shown as the message.
            QVERIFY2(document.isObject(), line.constData());
            lines.append(document.object());
        }
    }

    // Waits until pendrel has written `count` lines of the type.
    bool waitForLines(const QString &type, int count)
    {
        while (ofType(type).size() < count) {
            // Returns false once the process has stopped or nothing arrives within the run limit,
            // so a missing line ends the wait instead of hanging.
            if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(kRunLimitMs))
                return false;
            readLines();
        }
        return true;
    }

    void finish()
    {
        QVERIFY2(process.waitForFinished(kRunLimitMs), "pendrel did not end in time");
        readLines();
        // A crashed process gets -1, which matches neither exit code 0 nor exit code 1 in
        // CHECK_RUN.
        exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const QByteArray errors = process.readAllStandardError();
        // Standard error is only logged, for diagnosis; no test judges it.
        if (!errors.isEmpty())
            qInfo("pendrel standard error:\n%s", errors.constData());
    }

    // Starts a session on the knob and waits until it is ready for commands.
    void startSession()
    {
        start({"session", knobAddress()});
        // If start() already failed, waiting is skipped, and the callers stop on
        // currentTestFailed().
        if (!QTest::currentTestFailed())
            QVERIFY2(waitForLines("session_ready", 1), qPrintable(transcript()));
    }

    void run(const QStringList &arguments)
    {
        start(arguments);
        if (!QTest::currentTestFailed())
            finish();
    }

    QList<QJsonObject> ofType(const QString &type) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &line : lines) {
            if (line.value("type").toString() == type)
                found.append(line);
        }
        return found;
    }

    QString transcript() const
    {
        QStringList texts;
        for (const QJsonObject &line : lines)
            texts.append(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        return texts.join('\n');
    }
};

// The warn lines whose message starts with the text.
QList<QJsonObject> warnings(const PendrelRun &run, const QString &start)
{
    QList<QJsonObject> found;
    for (const QJsonObject &line : run.ofType("warn")) {
        if (line.value("message").toString().startsWith(start))
            found.append(line);
    }
    return found;
}

// A macro rather than a function, so that its QVERIFY and QCOMPARE return from the calling test;
// the exit code is checked first, with the whole transcript as the message, and the first line has
// to be the helper_ready phase.
#define CHECK_RUN(run, expectedExit)                                                         \
    do {                                                                                     \
        QVERIFY2((run).exitCode == (expectedExit), qPrintable((run).transcript()));          \
        QVERIFY(!(run).lines.isEmpty());                                                     \
        QCOMPARE((run).lines.first().value("phase").toString(), QString("helper_ready"));    \
    } while (false)

} // namespace

class PendrelBluezTest : public QObject
{
    Q_OBJECT

private slots:
    void scanListsTheKnobAndFinishes();
    void scanReportsTheConnectedKnobAsSystemDevice();
    void queryPrintsEveryConfigPacketAsNotify();
    void silentKnobIsQueriedOnAe41ThenAe01();
    void refusedQueryWriteIsWarnedAndTheNextChannelAcknowledged();
    void writePacketsReachTheKnobInOrder();
    void writesAreDoneOnlyOnceBluezHasTakenThem();
    void refusedWriteEndsWithConnectError();
    void droppedConnectionMidBatchEndsWithConnectError();
    void autoFindsTheKnobThatBluezHasConnected();
    void autoWithoutAdapterEndsAsThePendrelFrontAnswersAlone();
    void connectFailuresEndWithTheirErrorLine_data();
    void connectFailuresEndWithTheirErrorLine();
    void sessionConnectsWritesTwiceAndQuits();
    void sessionEndsWhenTheKnobDropsTheLink();
    void sessionRefusesADeeplyNestedLineAndGoesOn();
};

void PendrelBluezTest::scanListsTheKnobAndFinishes()
{
    PendrelRun run;
    run.run({"scan", "--duration", "2"});
    CHECK_RUN(run, 0);

    const QList<QJsonObject> devices = run.ofType("device");
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().value("name").toString(), QString("VORDELMIS"));
    QCOMPARE(devices.first().value("address").toString(), knobAddress());
    QCOMPARE(devices.first().value("rssi").toInt(), -58);
    // The last line is the "finished" summary, and its count matches the one device listed.
    QCOMPARE(run.lines.last().value("type").toString(), QString("finished"));
    QCOMPARE(run.lines.last().value("count").toInt(), 1);
}

void PendrelBluezTest::scanReportsTheConnectedKnobAsSystemDevice()
{
    PendrelRun run;
    run.run({"scan", "--duration", "2"});
    CHECK_RUN(run, 0);

    const QList<QJsonObject> devices = run.ofType("system_device");
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().value("name").toString(), QString("VORDELMIS"));
    QCOMPARE(devices.first().value("address").toString(), knobAddress());
    // A knob that BlueZ already holds is reported only as a system device, never also as a scanned
    // device.
    QVERIFY(run.ofType("device").isEmpty());
    QCOMPARE(run.lines.last().value("type").toString(), QString("finished"));
    QCOMPARE(run.lines.last().value("count").toInt(), 1);
    // Reporting it must not make pendrel connect to it.
    QVERIFY(recordedEvents("connect").isEmpty());
}

void PendrelBluezTest::queryPrintsEveryConfigPacketAsNotify()
{
    SimulatedKnobDevice device;
    giveFullConfiguration(device);
    QVERIFY(device.saveState(knobStateFile()));

    PendrelRun run;
    run.run({"connect", knobAddress(), "--query"});
    CHECK_RUN(run, 0);

    QCOMPARE(run.ofType("connected").value(0).value("address").toString(), knobAddress());
    QCOMPARE(run.ofType("write_ready").value(0).value("short_uuid").toString(), QString("AE41"));
    QStringList subscribed;
    for (const QJsonObject &line : run.ofType("notify_ready"))
        subscribed.append(line.value("short_uuid").toString());
    // The subscribed characteristics must match notifyShortUuids() in order, and no subscription
    // warning may appear.
    QCOMPARE(subscribed, notifyShortUuids());
    // Several notifiable characteristics of one service are subscribed at
    // once: every subscription completes, none waits out its time limit.
    QVERIFY2(warnings(run, "订阅失败").isEmpty(), qPrintable(run.transcript()));

    // value(0) gives an empty object when no such line exists, so the comparisons fail instead of
    // indexing past the end.
    const QJsonObject attempt = run.ofType("query_attempt").value(0);
    QCOMPARE(attempt.value("short_uuid").toString(), QString("AE41"));
    QCOMPARE(attempt.value("length").toInt(), 65);
    const QJsonObject writeOk = run.ofType("write_ok").value(0);
    QCOMPARE(writeOk.value("length").toInt(), 65);
    QCOMPARE(writeOk.value("query").toBool(), true);

    QStringList notified;
    for (const QJsonObject &line : run.ofType("notify")) {
        QCOMPARE(line.value("short_uuid").toString(), QString("AE42"));
        // Every notification comes from AE42 and is 64 bytes long, while the query written on AE41
        // is 65.
        QCOMPARE(line.value("length").toInt(), 64);
        notified.append(line.value("data").toString());
    }
    QStringList expected;
    for (const Packet &packet : device.configReplyPackets())
        expected.append(bluetoothHex(packet));
    QCOMPARE(notified, expected);

    QJsonObject queryEnd;
    // Keeps the last timing line of the config_query_end phase; if none is found, both checks
    // below fail on their false defaults.
    for (const QJsonObject &line : run.ofType("timing")) {
        if (line.value("phase").toString() == "config_query_end")
            queryEnd = line;
    }
    QCOMPARE(queryEnd.value("received").toBool(), true);
    QCOMPARE(queryEnd.value("complete").toBool(), true);
    // The query is the only write the mock accepted during the run.
    QCOMPARE(acceptedWriteDataOnceThereAre(1).size(), 1);
}

void PendrelBluezTest::silentKnobIsQueriedOnAe41ThenAe01()
{
    configure({{"silent", true}});
    PendrelRun run;
    run.run({"connect", knobAddress(), "--query", "--listen", "2"});
    CHECK_RUN(run, 0);

    QVERIFY(run.ofType("notify").isEmpty());
    const QList<QJsonObject> attempts = run.ofType("query_attempt");
    const QStringList channels = queryShortUuids();
    // There may be more attempts than channels, but the first ones follow queryShortUuids() in
    // order, and the mock's write at each index went to the same channel: attempt 0 and write 0
    // both use channels[0].
    QVERIFY2(attempts.size() >= channels.size(), qPrintable(run.transcript()));
    for (int i = 0; i < channels.size(); ++i) {
        QCOMPARE(attempts[i].value("short_uuid").toString(), channels[i]);
        QCOMPARE(recordedEvents("write").value(i).value("short_uuid").toString(), channels[i]);
    }
    for (const QJsonObject &line : run.ofType("timing")) {
        // Every config_query_end line has to report that nothing was received from the silent
        // knob.
        if (line.value("phase").toString() == "config_query_end")
            QCOMPARE(line.value("received").toBool(), false);
    }
}

void PendrelBluezTest::refusedQueryWriteIsWarnedAndTheNextChannelAcknowledged()
{
    SimulatedKnobDevice device;
    giveFullConfiguration(device);
    QVERIFY(device.saveState(knobStateFile()));
    // Only the first write is refused, which is the query on channels[0]; the next channel's query
    // goes through.
    configure({{"refuse_first_writes", 1}});

    PendrelRun run;
    run.run({"connect", knobAddress(), "--query"});
    CHECK_RUN(run, 0);

    const QStringList channels = queryShortUuids();
    const QList<QJsonObject> refused = warnings(run, "查询写入失败 " + channels[0] + "：");
    QVERIFY2(refused.size() == 1, qPrintable(run.transcript()));
    // The refused write is neither an attempt that went out nor acknowledged;
    // the acknowledgement follows the next channel's write, which did go out.
    const QList<QJsonObject> attempts = run.ofType("query_attempt");
    QVERIFY2(!attempts.isEmpty(), qPrintable(run.transcript()));
    // The first attempt line is numbered 2, since the refused write counts as attempt 1 but prints
    // a warning instead of an attempt line.
    QCOMPARE(attempts.first().value("attempt").toInt(), 2);
    QCOMPARE(attempts.first().value("short_uuid").toString(), channels[1]);
    QCOMPARE(run.ofType("write_ok").size(), 1);
    // The order in the transcript is checked by index: warning, then attempt, then its
    // acknowledgement.
    QVERIFY(run.lines.indexOf(run.ofType("write_ok").first()) > run.lines.indexOf(attempts.first()));
    QVERIFY(run.lines.indexOf(refused.first()) < run.lines.indexOf(attempts.first()));
    QCOMPARE(run.ofType("notify").size(), int(device.configReplyPackets().size()));
}

void PendrelBluezTest::writePacketsReachTheKnobInOrder()
{
    const Packet key = keyBindingPacket(0x02, 0x04);
    const Packet legacy = keyBindingPacket(0x10, 0x04);
    const Packet end = SimulatedKnobDevice::endPacket();
    const QStringList packets{bluetoothHex(key), bluetoothHex(legacy), bluetoothHex(end)};

    PendrelRun run;
    run.run({"connect", knobAddress(), "--listen", "0", "--write-packet", packets[0], "--write-packet", packets[1],
             "--write-packet", packets[2]});
    CHECK_RUN(run, 0);

    const QJsonObject writeOk = run.ofType("write_ok").value(0);
    // Three packets of 64 bytes each give the reported 192.
    QCOMPARE(writeOk.value("length").toInt(), 192);
    QCOMPARE(writeOk.value("packets").toInt(), 3);

    // The pause between the packets is judged where pendrel makes it (its
    // simulated twin's tests); here, at the end of D-Bus, only their order
    // counts: gaps measured by the mock shrink and stretch with the load.
    QCOMPARE(acceptedWriteDataOnceThereAre(packets.size()), packets);
    const QList<QJsonObject> writes = recordedEvents("write");
    // Every recorded write, including the legacy 0x10 packet, went to AE41.
    for (const QJsonObject &write : writes)
        QCOMPARE(write.value("short_uuid").toString(), QString("AE41"));

    // What the knob stored is what a read over USB returns.
    SimulatedKnobDevice stored;
    QVERIFY(stored.loadState(knobStateFile()));
    QCOMPARE(stored.keyBindingPackets(0x02), std::vector<Packet>{key});
    QCOMPARE(stored.keyBindingPackets(0x10), std::vector<Packet>{legacy});
    QCOMPARE(stored.endPacketCount(), 1);
}

void PendrelBluezTest::writesAreDoneOnlyOnceBluezHasTakenThem()
{
    // BlueZ answers each write later than the pause between packets: a write
    // counted as done when handed to Qt would still wait in Qt's queue when
    // pendrel ends, and never reach the knob.
    configure({{"write_reply_ms", 250}});
    QStringList packets;
    for (int key = 1; key <= 5; ++key)
        packets.append(bluetoothHex(keyBindingPacket(0x02, uint8_t(0x03 + key))));
    QStringList arguments{"connect", knobAddress(), "--listen", "0"};
    for (const QString &packet : packets)
        arguments << "--write-packet" << packet;
    PendrelRun run;
    run.run(arguments);
    CHECK_RUN(run, 0);

    QCOMPARE(run.ofType("write_ok").value(0).value("packets").toInt(), 5);
    // Compared at once after pendrel ends, with no waiting: all five packets must already be
    // accepted by then.
    QCOMPARE(acceptedWriteData(), packets);
}

void PendrelBluezTest::refusedWriteEndsWithConnectError()
{
    // With every write refused, pendrel ends with exit code 1, an error line carrying a trace, and
    // no write_ok.
    configure({{"refuse_writes_after", 0}});
    const QString end = bluetoothHex(SimulatedKnobDevice::endPacket());
    PendrelRun run;
    run.run({"connect", knobAddress(), "--listen", "0", "--write-packet", end, "--write-packet", end});
    CHECK_RUN(run, 1);

    QVERIFY(run.ofType("write_ok").isEmpty());
    const QJsonObject error = run.ofType("error").value(0);
    QVERIFY2(error.value("message").toString().startsWith("蓝牙连接失败："), qPrintable(run.transcript()));
    QVERIFY(error.contains("trace"));
    QVERIFY(acceptedWriteData().isEmpty());
}

void PendrelBluezTest::droppedConnectionMidBatchEndsWithConnectError()
{
    // The first write is accepted and then the link drops, so the other two end packets are never
    // accepted.
    configure({{"drop_after_writes", 1}});
    const QString end = bluetoothHex(SimulatedKnobDevice::endPacket());
    PendrelRun run;
    run.run({"connect", knobAddress(), "--listen", "0", "--write-packet", end, "--write-packet", end,
             "--write-packet", end});
    CHECK_RUN(run, 1);

    QVERIFY(run.ofType("write_ok").isEmpty());
    QVERIFY2(run.ofType("error").value(0).value("message").toString().startsWith("蓝牙连接失败："),
             qPrintable(run.transcript()));
    QCOMPARE(acceptedWriteDataOnceThereAre(1).size(), 1);
    // The mock records exactly one drop.
    QCOMPARE(recordedEvents("drop").size(), 1);
}

void PendrelBluezTest::autoFindsTheKnobThatBluezHasConnected()
{
    SimulatedKnobDevice device;
    giveFullConfiguration(device);
    QVERIFY(device.saveState(knobStateFile()));

    PendrelRun run;
    // "auto" instead of an address makes pendrel pick the knob BlueZ already has connected.
    run.run({"connect", "auto", "--query", "--auto", "--listen", "12"});
    CHECK_RUN(run, 0);

    QCOMPARE(run.ofType("connected").value(0).value("address").toString(), knobAddress());
    QCOMPARE(run.ofType("notify").size(), int(device.configReplyPackets().size()));
    // The link BlueZ held before the run stays up: it is the knob's keyboard link.
    QVERIFY(recordedEvents("disconnect").isEmpty());
}

// BlueZ without an adapter, asked through Qt Bluetooth, gives the lines and
// exit code that pendrel's front writes on its own on a machine whose kernel
// has no adapter.
void PendrelBluezTest::autoWithoutAdapterEndsAsThePendrelFrontAnswersAlone()
{
    QDBusInterface bluez("org.bluez", "/", "org.bluez.Mock", QDBusConnection::systemBus());
    // The mock's own D-Bus method removes hci0 and its devices, which leaves BlueZ with no
    // adapter.
    const QDBusReply<void> removed = bluez.call("RemoveAdapterWithDevices", "hci0");
    QVERIFY2(removed.isValid(), qPrintable(removed.error().message()));

    const QStringList automatic{"connect", "auto", "--query", "--auto", "--listen", "12"};
    const HelperRun throughBluez = run_helper({qEnvironmentVariable("PENDREL"), automatic, {}, true, {}, kRunLimitMs});
    QVERIFY(throughBluez.finished);
    QCOMPARE(throughBluez.exit_code, 1);
    // Without an adapter, pendrel prints two timing lines and an error, and exits with code 1.
    QCOMPARE(throughBluez.types(), (QStringList{"timing", "timing", "error"}));

    // The run without BlueZ is only comparable where the kernel shows no adapter, as the skip
    // message says.
    if (kernel_may_have_bluetooth_adapter("/sys/class"))
        QSKIP("this machine may have a Bluetooth adapter: pendrel's front asks BlueZ");
    const HelperRun alone = run_helper(
        {qEnvironmentVariable("PENDREL"), automatic, {}, true, {}, kRunLimitMs, {"DBUS_SYSTEM_BUS_ADDRESS"}});
    QCOMPARE(alone.normalised_lines(), throughBluez.normalised_lines());
    QCOMPARE(alone.exit_code, throughBluez.exit_code);
}

void PendrelBluezTest::connectFailuresEndWithTheirErrorLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<bool>("traced");

    // Qt Bluetooth cannot set the MTU: the MTU argument is rejected as such.
    QTest::newRow("mtu argument") << QStringList{"--use-mtu-arg", "--query"}
                                  << QString("蓝牙 LE 支持库不接受 MTU 参数：") << false;
    // An address the mock does not have, with a three-second timeout, ends in a connect error that
    // carries a trace.
    QTest::newRow("unknown device") << QStringList{"AA:BB:CC:DD:EE:FF", "--query", "--timeout", "3"}
                                    << QString("蓝牙连接失败：") << true;
}

void PendrelBluezTest::connectFailuresEndWithTheirErrorLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, messageStart);
    QFETCH(bool, traced);
    // Rows that start with an option get the knob's address first: {"--use-mtu-arg", "--query"}
    // becomes the address, "--use-mtu-arg", "--query".
    if (arguments.first().startsWith("--"))
        arguments.prepend(knobAddress());

    PendrelRun run;
    run.run(QStringList{"connect"} + arguments);
    CHECK_RUN(run, 1);

    const QList<QJsonObject> errors = run.ofType("error");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().value("message").toString().startsWith(messageStart), qPrintable(run.transcript()));
    QCOMPARE(errors.first().contains("trace"), traced);
    QVERIFY(run.ofType("connected").isEmpty());
    // Failing before a connection means that nothing reached the knob.
    QVERIFY(recordedEvents("write").isEmpty());
}

void PendrelBluezTest::sessionConnectsWritesTwiceAndQuits()
{
    const QString key = bluetoothHex(keyBindingPacket(0x03, 0x28));
    const QString end = bluetoothHex(SimulatedKnobDevice::endPacket());

    PendrelRun run;
    run.startSession();
    if (QTest::currentTestFailed())
        return;
    // The session reports its write characteristic as ready before any command is sent.
    QCOMPARE(run.ofType("session_ready").first().value("short_uuid").toString(), QString("AE41"));

    // Each command is one JSON object ending in a newline; this one carries a single packet.
    run.process.write(QByteArray("{\"type\":\"write\",\"packets\":[\"") + key.toLatin1() + "\"]}\n");
    QVERIFY2(run.waitForLines("write_ok", 1), qPrintable(run.transcript()));
    QCOMPARE(run.ofType("write_ok").last().value("packets").toInt(), 1);
    run.process.write(QByteArray("{\"type\":\"write\",\"packets\":[\"") + key.toLatin1() + "\",\"" + end.toLatin1()
                      + "\"]}\n");
    QVERIFY2(run.waitForLines("write_ok", 2), qPrintable(run.transcript()));
    // Two packets of 64 bytes each give the reported length of 128.
    QCOMPARE(run.ofType("write_ok").last().value("length").toInt(), 128);
    // "write_ok" means the writes are handed to Qt, whose GATT queue sends
    // them one D-Bus round trip at a time; a quit while one still waits there
    // drops it (Qt says "Invalid GATT job"). So the quit comes once the knob
    // holds them.
    QCOMPARE(acceptedWriteDataOnceThereAre(3), QStringList({key, key, end}));
    run.process.write("{\"type\":\"quit\"}\n");
    run.finish();
    CHECK_RUN(run, 0);

    QCOMPARE(run.lines.last().value("type").toString(), QString("session_closed"));
    // After the quit, the knob holds the same three packets, in the same order.
    QCOMPARE(acceptedWriteData(), QStringList({key, key, end}));
}

void PendrelBluezTest::sessionEndsWhenTheKnobDropsTheLink()
{
    PendrelRun run;
    run.startSession();
    if (QTest::currentTestFailed())
        return;

    QString error;
    // The mock drops the link by itself, with no write, which the session must report as
    // session_disconnected.
    QVERIFY2(callMock("DropConnection", {}, &error), qPrintable(error));
    QVERIFY2(run.waitForLines("session_disconnected", 1), qPrintable(run.transcript()));
    // The session notices the lost link at its next command.
    run.process.write("{\"type\":\"write\",\"packets\":[]}\n");
    run.finish();
    CHECK_RUN(run, 1);
    QVERIFY(run.ofType("write_ok").isEmpty());
    QVERIFY(recordedEvents("write").isEmpty());
}

// About 200 KB of nesting, far below the line length limit: refused before it
// is parsed or printed, and the next command is served.
void PendrelBluezTest::sessionRefusesADeeplyNestedLineAndGoesOn()
{
    const QString end = bluetoothHex(SimulatedKnobDevice::endPacket());
    PendrelRun run;
    run.startSession();
    if (QTest::currentTestFailed())
        return;

    // 100000 opening and 100000 closing brackets, about 200 KB nested far deeper than the 32
    // levels the error names.
    run.process.write("{\"type\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}\n");
    QVERIFY2(run.waitForLines("error", 1), qPrintable(run.transcript()));
    QCOMPARE(run.ofType("error").first().value("message").toString(),
             QStringLiteral("会话命令解析失败：command line nested deeper than 32 levels"));
    // A normal write after the refused line must still be served and acknowledged.
    run.process.write(QByteArray("{\"type\":\"write\",\"packets\":[\"") + end.toLatin1() + "\"]}\n");
    QVERIFY2(run.waitForLines("write_ok", 1), qPrintable(run.transcript()));
    run.process.write("{\"type\":\"quit\"}\n");
    run.finish();
    CHECK_RUN(run, 0);
    QCOMPARE(run.lines.last().value("type").toString(), QString("session_closed"));
    QCOMPARE(acceptedWriteDataOnceThereAre(1), QStringList({end}));
}

QTEST_GUILESS_MAIN(PendrelBluezTest)
#include "tst_pendrel_bluez.moc"
