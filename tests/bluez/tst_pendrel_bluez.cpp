// The real pendrel binary and its Qt Bluetooth backend against the mock BlueZ
// knob peripheral. Each test function runs as its own CTest test under
// run_with_mock_bluez.sh, so every one has a fresh mock on a private bus.

#include "tests/sim/simulated_knob_device.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

using Packet = SimulatedKnobDevice::Packet;

constexpr int kRunLimitMs = 40000;
// Packets of a batch are written 0.06 s apart; a little less allows for the
// clocks of two processes.
constexpr double kMinimumSpacingSeconds = 0.045;

QString knobAddress()
{
    return qEnvironmentVariable("VORDELMIS_MOCK_BLUEZ_ADDRESS");
}

std::string knobStateFile()
{
    return qEnvironmentVariable("KNOBSIM_STATE_FILE").toStdString();
}

// A device packet as it travels over Bluetooth: its first 64 bytes as hex text.
QString bluetoothHex(const Packet &packet)
{
    const QByteArray bytes(reinterpret_cast<const char *>(packet.data()), int(std::min<size_t>(packet.size(), 64)));
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

Packet keyBindingPacket(uint8_t knobCommand, uint8_t keyByte)
{
    Packet packet(65, 0x00);
    packet[0] = 0x03;
    packet[1] = 0xFD;
    packet[2] = knobCommand;
    packet[3] = 0x01;
    packet[4] = 0x01;
    packet[6] = 0x01;
    packet[9] = keyByte;
    return packet;
}

// A stored configuration with every reply type a complete read holds.
void giveFullConfiguration(SimulatedKnobDevice &device)
{
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        const uint8_t command = SimulatedKnobDevice::knobCommand(knobKey);
        device.setKeyBindingPackets(command, {keyBindingPacket(command, uint8_t(0x03 + knobKey))});
    }
}

QList<QJsonObject> recordedEvents(const QString &event)
{
    QFile record(qEnvironmentVariable("VORDELMIS_MOCK_BLUEZ_RECORD"));
    QList<QJsonObject> events;
    if (!record.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : record.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("event").toString() == event)
            events.append(entry);
    }
    return events;
}

QStringList recordedWriteData()
{
    QStringList data;
    for (const QJsonObject &write : recordedEvents("write")) {
        if (write.value("accepted").toBool())
            data.append(write.value("data").toString());
    }
    return data;
}

void callMock(const QString &method, const QVariantList &arguments = {})
{
    QDBusInterface control("org.bluez", "/", "org.vordelmis.KnobMock", QDBusConnection::systemBus());
    const QDBusReply<void> reply = control.callWithArgumentList(QDBus::Block, method, arguments);
    QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
}

void configureMock(const QVariantMap &behaviour)
{
    callMock("Configure", {behaviour});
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
        process.setProgram(qEnvironmentVariable("PENDREL"));
        process.setArguments(arguments);
        process.start();
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    }

    void readLines()
    {
        pending += process.readAllStandardOutput();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            QVERIFY2(document.isObject(), line.constData());
            lines.append(document.object());
        }
    }

    // Waits until pendrel has written `count` lines of the type.
    bool waitForLines(const QString &type, int count)
    {
        while (ofType(type).size() < count) {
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
        exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const QByteArray errors = process.readAllStandardError();
        if (!errors.isEmpty())
            qInfo("pendrel standard error:\n%s", errors.constData());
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
    void writePacketsReachTheKnobInOrder();
    void refusedWriteEndsWithConnectError();
    void droppedConnectionMidBatchEndsWithConnectError();
    void autoFindsTheKnobThatBluezHasConnected();
    void connectFailuresEndWithTheirErrorLine_data();
    void connectFailuresEndWithTheirErrorLine();
    void sessionConnectsWritesTwiceAndQuits();
    void sessionEndsWhenTheKnobDropsTheLink();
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
    QVERIFY(run.ofType("device").isEmpty());
    QCOMPARE(run.lines.last().value("type").toString(), QString("finished"));
    QCOMPARE(run.lines.last().value("count").toInt(), 1);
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
    QCOMPARE(subscribed, QStringList({"AE42", "AE02"}));

    const QJsonObject attempt = run.ofType("query_attempt").value(0);
    QCOMPARE(attempt.value("short_uuid").toString(), QString("AE41"));
    QCOMPARE(attempt.value("length").toInt(), 65);
    const QJsonObject writeOk = run.ofType("write_ok").value(0);
    QCOMPARE(writeOk.value("length").toInt(), 65);
    QCOMPARE(writeOk.value("query").toBool(), true);

    QStringList notified;
    for (const QJsonObject &line : run.ofType("notify")) {
        QCOMPARE(line.value("short_uuid").toString(), QString("AE42"));
        QCOMPARE(line.value("length").toInt(), 64);
        notified.append(line.value("data").toString());
    }
    QStringList expected;
    for (const Packet &packet : device.configReplyPackets())
        expected.append(bluetoothHex(packet));
    QCOMPARE(notified, expected);

    QJsonObject queryEnd;
    for (const QJsonObject &line : run.ofType("timing")) {
        if (line.value("phase").toString() == "config_query_end")
            queryEnd = line;
    }
    QCOMPARE(queryEnd.value("received").toBool(), true);
    QCOMPARE(queryEnd.value("complete").toBool(), true);
    QCOMPARE(recordedWriteData().size(), 1);
}

void PendrelBluezTest::silentKnobIsQueriedOnAe41ThenAe01()
{
    configureMock({{"silent", true}});
    PendrelRun run;
    run.run({"connect", knobAddress(), "--query", "--listen", "1.2"});
    CHECK_RUN(run, 0);

    QVERIFY(run.ofType("notify").isEmpty());
    const QList<QJsonObject> attempts = run.ofType("query_attempt");
    QVERIFY2(attempts.size() >= 2, qPrintable(run.transcript()));
    QCOMPARE(attempts[0].value("short_uuid").toString(), QString("AE41"));
    QCOMPARE(attempts[1].value("short_uuid").toString(), QString("AE01"));
    QCOMPARE(recordedEvents("write").value(1).value("short_uuid").toString(), QString("AE01"));
    for (const QJsonObject &line : run.ofType("timing")) {
        if (line.value("phase").toString() == "config_query_end")
            QCOMPARE(line.value("received").toBool(), false);
    }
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
    QCOMPARE(writeOk.value("length").toInt(), 192);
    QCOMPARE(writeOk.value("packets").toInt(), 3);

    const QList<QJsonObject> writes = recordedEvents("write");
    QCOMPARE(recordedWriteData(), packets);
    for (int i = 0; i < writes.size(); ++i) {
        QCOMPARE(writes[i].value("short_uuid").toString(), QString("AE41"));
        if (i > 0)
            QVERIFY(writes[i].value("time").toDouble() - writes[i - 1].value("time").toDouble() >= kMinimumSpacingSeconds);
    }

    // What the knob stored is what a read over USB returns.
    SimulatedKnobDevice stored;
    QVERIFY(stored.loadState(knobStateFile()));
    QCOMPARE(stored.keyBindingPackets(0x02), std::vector<Packet>{key});
    QCOMPARE(stored.keyBindingPackets(0x10), std::vector<Packet>{legacy});
    QCOMPARE(stored.endPacketCount(), 1);
}

void PendrelBluezTest::refusedWriteEndsWithConnectError()
{
    configureMock({{"refuse_writes_after", 0}});
    const QString end = bluetoothHex(SimulatedKnobDevice::endPacket());
    PendrelRun run;
    run.run({"connect", knobAddress(), "--listen", "0", "--write-packet", end, "--write-packet", end});
    CHECK_RUN(run, 1);

    QVERIFY(run.ofType("write_ok").isEmpty());
    const QJsonObject error = run.ofType("error").value(0);
    QVERIFY2(error.value("message").toString().startsWith("蓝牙连接失败："), qPrintable(run.transcript()));
    QVERIFY(error.contains("trace"));
    QVERIFY(recordedWriteData().isEmpty());
}

void PendrelBluezTest::droppedConnectionMidBatchEndsWithConnectError()
{
    configureMock({{"drop_after_writes", 1}});
    const QString end = bluetoothHex(SimulatedKnobDevice::endPacket());
    PendrelRun run;
    run.run({"connect", knobAddress(), "--listen", "0", "--write-packet", end, "--write-packet", end,
             "--write-packet", end});
    CHECK_RUN(run, 1);

    QVERIFY(run.ofType("write_ok").isEmpty());
    QVERIFY2(run.ofType("error").value(0).value("message").toString().startsWith("蓝牙连接失败："),
             qPrintable(run.transcript()));
    QCOMPARE(recordedWriteData().size(), 1);
    QCOMPARE(recordedEvents("drop").size(), 1);
}

void PendrelBluezTest::autoFindsTheKnobThatBluezHasConnected()
{
    SimulatedKnobDevice device;
    giveFullConfiguration(device);
    QVERIFY(device.saveState(knobStateFile()));

    PendrelRun run;
    run.run({"connect", "auto", "--query", "--auto", "--listen", "12"});
    CHECK_RUN(run, 0);

    QCOMPARE(run.ofType("connected").value(0).value("address").toString(), knobAddress());
    QCOMPARE(run.ofType("notify").size(), int(device.configReplyPackets().size()));
}

void PendrelBluezTest::connectFailuresEndWithTheirErrorLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<bool>("traced");

    // Qt Bluetooth cannot set the MTU: the MTU argument is rejected as such.
    QTest::newRow("mtu argument") << QStringList{"--use-mtu-arg", "--query"}
                                  << QString("蓝牙 LE 支持库不接受 MTU 参数：") << false;
    QTest::newRow("unknown device") << QStringList{"AA:BB:CC:DD:EE:FF", "--query", "--timeout", "3"}
                                    << QString("蓝牙连接失败：") << true;
}

void PendrelBluezTest::connectFailuresEndWithTheirErrorLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, messageStart);
    QFETCH(bool, traced);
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
    QVERIFY(recordedEvents("write").isEmpty());
}

void PendrelBluezTest::sessionConnectsWritesTwiceAndQuits()
{
    const QString key = bluetoothHex(keyBindingPacket(0x03, 0x28));
    const QString end = bluetoothHex(SimulatedKnobDevice::endPacket());

    PendrelRun run;
    run.start({"session", knobAddress()});
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(run.waitForLines("session_ready", 1), qPrintable(run.transcript()));
    QCOMPARE(run.ofType("session_ready").first().value("short_uuid").toString(), QString("AE41"));

    run.process.write(QByteArray("{\"type\":\"write\",\"packets\":[\"") + key.toLatin1() + "\"]}\n");
    QVERIFY2(run.waitForLines("write_ok", 1), qPrintable(run.transcript()));
    QCOMPARE(run.ofType("write_ok").last().value("packets").toInt(), 1);
    run.process.write(QByteArray("{\"type\":\"write\",\"packets\":[\"") + key.toLatin1() + "\",\"" + end.toLatin1()
                      + "\"]}\n");
    QVERIFY2(run.waitForLines("write_ok", 2), qPrintable(run.transcript()));
    QCOMPARE(run.ofType("write_ok").last().value("length").toInt(), 128);
    run.process.write("{\"type\":\"quit\"}\n");
    run.finish();
    CHECK_RUN(run, 0);

    QCOMPARE(run.lines.last().value("type").toString(), QString("session_closed"));
    QCOMPARE(recordedWriteData(), QStringList({key, key, end}));
}

void PendrelBluezTest::sessionEndsWhenTheKnobDropsTheLink()
{
    PendrelRun run;
    run.start({"session", knobAddress()});
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(run.waitForLines("session_ready", 1), qPrintable(run.transcript()));

    callMock("DropConnection");
    QVERIFY2(run.waitForLines("session_disconnected", 1), qPrintable(run.transcript()));
    // The session notices the lost link at its next command.
    run.process.write("{\"type\":\"write\",\"packets\":[]}\n");
    run.finish();
    CHECK_RUN(run, 1);
    QVERIFY(run.ofType("write_ok").isEmpty());
    QVERIFY(recordedEvents("write").isEmpty());
}

QTEST_GUILESS_MAIN(PendrelBluezTest)
#include "tst_pendrel_bluez.moc"
