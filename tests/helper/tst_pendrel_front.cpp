/*
 * Tests the pendrel front and its choice between answering by itself and starting the Qt helper
 * pendrel-qt. kernel_may_have_bluetooth_adapter is checked against fake kernel class trees built
 * in temporary folders. On a machine where that check finds no adapter, an automatic connect
 * through the front must print the same normalised lines and exit code 1 as the Qt helper. A copy
 * of the front placed alone in a folder shows that this answer needs no helper, while a run with a
 * system bus address set must start pendrel-qt from the front's own folder. A run through a
 * symbolic link checks that the helper is looked up beside the link's target.
 */
#include "helper/adapter_presence.h"
#include "tests/helper/helper_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// pendrel's front: an automatic connect on a machine without a Bluetooth
// adapter is answered without Qt, with the lines and exit code of the Qt
// helper; every other run is the Qt helper next to the front.
class PendrelFrontTest : public QObject
{
    Q_OBJECT

private slots:
    void adapterPresenceFromTheKernelClasses_data();
    void adapterPresenceFromTheKernelClasses();
    void automaticConnectWithoutAdapterWritesWhatTheQtHelperWrites_data();
    void automaticConnectWithoutAdapterWritesWhatTheQtHelperWrites();
    void shortcutNeedsNoQtHelper();
    void otherBusGoesToTheQtHelperNextToTheFront();
    void startedThroughALinkItFindsTheQtHelperNextToItsFile();
};

namespace {

// The variable that decides the front's path: the rows with otherBus false list it through
// runWithoutOtherBus and get the front's own answer, while runOnMissingBus sets it through NO_BUS
// and reaches the Qt helper.
const char *const SYSTEM_BUS = "DBUS_SYSTEM_BUS_ADDRESS";
// A socket path that does not exist, so a run sees another bus yet cannot reach any Bluetooth
// stack of the test machine.
const QString NO_BUS = QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vordelmis-test-bus");
const QStringList AUTOMATIC_CONNECT{"connect", "auto", "--query", "--auto", "--listen", "12"};

// What the Qt helper writes for an automatic connect without an adapter,
// its time values zeroed.
const QStringList NO_ADAPTER_LINES{
    R"({"type":"timing","phase":"helper_ready","elapsed_ms":0,"process_uptime_ms":0,"command":"connect","platform":"linux"})",
    R"({"type":"timing","phase":"connect_command_start","elapsed_ms":0,"reconnect_attempt":0})",
    R"({"type":"error","message":"未找到系统已连接的 VORDELMIS，请先在系统蓝牙设置中连接"})",
};

// Reads the real kernel classes. It also returns true when the class folder is missing, so the
// tests that need the no-adapter answer skip rather than fail on such machines.
bool machineMayHaveAdapter()
{
    return kernel_may_have_bluetooth_adapter("/sys/class");
}

HelperRun runWithoutOtherBus(const QString &program, const QStringList &arguments)
{
    // Time limit 20000 ms; unlike runOnMissingBus, no variable is set and SYSTEM_BUS goes in the
    // last field.
    HelperRequest request{program, arguments, {}, true, {}, 20000, {SYSTEM_BUS}};
    return run_helper(request);
}

HelperRun runOnMissingBus(const QString &program, const QStringList &arguments)
{
    return run_helper({program, arguments, {}, true, {NO_BUS}, 20000});
}

// The front alone, copied into a folder of its own.
QString copyFrontInto(const QTemporaryDir &dir)
{
    const QString front = dir.filePath(QStringLiteral("pendrel"));
    // Only the front is copied, never pendrel-qt, so any attempt to start the helper from this
    // folder fails. On a failed copy the result is empty, which callers reject with QVERIFY.
    return QFile::copy(pendrel_path(), front) ? front : QString();
}

} // namespace

void PendrelFrontTest::adapterPresenceFromTheKernelClasses_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("mayHaveAdapter");
    // The function is given root/class; when that folder is missing, the presence of an adapter
    // cannot be ruled out, so true is expected.
    QTest::newRow("no class folder (sysfs not mounted)") << QStringList{} << QStringList{} << true;
    QTest::newRow("no bluetooth class") << QStringList{"class/net"} << QStringList{} << false;
    QTest::newRow("empty bluetooth class") << QStringList{"class/bluetooth"} << QStringList{} << false;
    QTest::newRow("one adapter") << QStringList{"class/bluetooth/hci0"} << QStringList{} << true;
    QTest::newRow("an adapter among other entries")
        << QStringList{"class/bluetooth/rfkill3", "class/bluetooth/hci1"} << QStringList{} << true;
    // Only entries named like hci0 count as adapters; a bluetooth class holding only rfkill3 gives
    // false.
    QTest::newRow("other entries only") << QStringList{"class/bluetooth/rfkill3"} << QStringList{} << false;
    // Here class/bluetooth is a plain file that cannot be listed, and this is answered like the
    // missing folder: true.
    QTest::newRow("bluetooth class unreadable") << QStringList{"class"} << QStringList{"class/bluetooth"} << true;
}

void PendrelFrontTest::adapterPresenceFromTheKernelClasses()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, files);
    QFETCH(bool, mayHaveAdapter);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &folder : folders)
        QVERIFY(QDir(root.path()).mkpath(folder));
    for (const QString &name : files) {
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(kernel_may_have_bluetooth_adapter(root.filePath(QStringLiteral("class")).toStdString()), mayHaveAdapter);
}

// Each front row is matched by a Qt helper row with the same arguments, and all five rows must
// print identical lines.
void PendrelFrontTest::automaticConnectWithoutAdapterWritesWhatTheQtHelperWrites_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("otherBus");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("front, its own answer") << pendrel_path() << false << AUTOMATIC_CONNECT;
    QTest::newRow("front, another bus: the Qt helper") << pendrel_path() << true << AUTOMATIC_CONNECT;
    QTest::newRow("Qt helper") << pendrel_qt_path() << true << AUTOMATIC_CONNECT;
    // The shortcut still applies to connect with --auto when the address and the other options
    // differ.
    QTest::newRow("front, other options") << pendrel_path() << false
                                          << QStringList{"connect", "x", "--auto", "--timeout", "1", "--write-packet", "03"};
    QTest::newRow("Qt helper, other options") << pendrel_qt_path() << true
                                              << QStringList{"connect", "x", "--auto", "--timeout", "1", "--write-packet", "03"};
}

void PendrelFrontTest::automaticConnectWithoutAdapterWritesWhatTheQtHelperWrites()
{
    QFETCH(QString, program);
    QFETCH(bool, otherBus);
    QFETCH(QStringList, arguments);
    if (machineMayHaveAdapter())
        QSKIP("this machine may have a Bluetooth adapter");
    // otherBus picks the environment: false lets the front answer by itself; true makes it hand
    // over to pendrel-qt from the build tree.
    const HelperRun run = otherBus ? runOnMissingBus(program, arguments) : runWithoutOtherBus(program, arguments);
    QVERIFY(run.finished);
    // normalised_lines is compared with NO_ADAPTER_LINES, whose time values are zero.
    QCOMPARE(run.normalised_lines(), NO_ADAPTER_LINES);
    QCOMPARE(run.exit_code, 1);
}

void PendrelFrontTest::shortcutNeedsNoQtHelper()
{
    if (machineMayHaveAdapter())
        QSKIP("this machine may have a Bluetooth adapter");
    QTemporaryDir dir;
    // Since this copy has no pendrel-qt beside it, output matching NO_ADAPTER_LINES proves that
    // the front answered alone.
    const QString front = copyFrontInto(dir);
    QVERIFY(!front.isEmpty());
    const HelperRun run = runWithoutOtherBus(front, AUTOMATIC_CONNECT);
    QCOMPARE(run.normalised_lines(), NO_ADAPTER_LINES);
    QCOMPARE(run.exit_code, 1);
}

void PendrelFrontTest::otherBusGoesToTheQtHelperNextToTheFront()
{
    QTemporaryDir dir;
    const QString front = copyFrontInto(dir);
    QVERIFY(!front.isEmpty());
    // With a bus address set, the front must start pendrel-qt from dir, where there is none: two
    // messages, a helper_ready timing followed by the start error.
    const HelperRun run = runOnMissingBus(front, AUTOMATIC_CONNECT);
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.messages.size(), 2);
    QCOMPARE(run.messages.first()["phase"].toString(), QStringLiteral("helper_ready"));
    // The expected prefix carries the full path dir/pendrel-qt, so a helper looked up anywhere
    // else makes startsWith fail.
    const QString expected = QStringLiteral("无法启动蓝牙助手 %1：").arg(dir.filePath(QStringLiteral("pendrel-qt")));
    QVERIFY2(run.messages.last()["message"].toString().startsWith(expected), run.lines.last().constData());
}

void PendrelFrontTest::startedThroughALinkItFindsTheQtHelperNextToItsFile()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("pendrel"));
    QVERIFY(QFile::link(pendrel_path(), link));
    // The link's folder has no pendrel-qt, so a status reply with exit code 0 shows that the
    // helper was found beside pendrel_path(), the link's target.
    const HelperRun run = runOnMissingBus(link, {"status", "AA:BB:CC:DD:EE:FF"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.types(), (QStringList{"timing", "status"}));
}

QTEST_GUILESS_MAIN(PendrelFrontTest)
#include "tst_pendrel_front.moc"
