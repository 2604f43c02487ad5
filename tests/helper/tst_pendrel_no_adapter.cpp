/*
 * Runs the shipped pendrel for each command with the system bus pointed at a socket that does not
 * exist. Each run must finish within its row's limit, which also serves as run_helper's time
 * limit, so an overrun shows as run.finished false. It must exit with the row's code, print
 * helper_ready as its first message and end on a line that starts with the row's prefix. A
 * separate case checks that the MTU option is refused.
 */
#include "tests/helper/helper_run.h"

#include <QtTest>

// The shipped pendrel over the real Qt Bluetooth backend on a machine
// without a Bluetooth adapter: every run ends with a clear line and the
// expected exit code within its own time limits.
class PendrelNoAdapterTest : public QObject
{
    Q_OBJECT

private slots:
    void endsWithinItsTimeLimit_data();
    void endsWithinItsTimeLimit();
    void mtuArgumentIsRefused();
};

void PendrelNoAdapterTest::endsWithinItsTimeLimit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("last_line_start");
    QTest::addColumn<double>("limit_seconds");
    // Limits are in seconds and are turned into milliseconds for the request; the query connect
    // row allows 20 s, all the others 12 s.
    QTest::newRow("scan") << QStringList{"scan", "--duration", "1"} << 1 << R"({"type":"error","message":"蓝牙扫描失败：)" << 12.0;
    QTest::newRow("connect") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "--timeout", "3"} << 1
                             << R"({"type":"error","message":"蓝牙连接失败：)" << 12.0;
    QTest::newRow("connect with query") << QStringList{"connect", "AA:BB:CC:DD:EE:FF", "--query"} << 1
                                        << R"({"type":"error","message":"蓝牙连接失败：)" << 20.0;
    QTest::newRow("automatic connect") << QStringList{"connect", "auto", "--query", "--auto", "--listen", "12"} << 1
                                       << R"({"type":"error","message":"未找到系统已连接的 VORDELMIS)" << 12.0;
    QTest::newRow("session") << QStringList{"session", "AA:BB:CC:DD:EE:FF", "--timeout", "3"} << 1
                             << R"({"type":"error","message":"蓝牙会话失败：)" << 12.0;
    // status is the only row that succeeds without an adapter: exit code 0, last line a status
    // object.
    QTest::newRow("status") << QStringList{"status", "AA:BB:CC:DD:EE:FF"} << 0 << R"({"type":"status",)" << 12.0;
}

void PendrelNoAdapterTest::endsWithinItsTimeLimit()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, last_line_start);
    QFETCH(double, limit_seconds);
    // For example, 12.0 s becomes int(12.0 * 1000) = 12000 ms.
    HelperRequest request{pendrel_path(), arguments, {}, true, {}, int(limit_seconds * 1000)};
    // Never reach a Bluetooth stack of the machine the tests run on.
    request.environment = {QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/vordelmis-test-bus")};
    const HelperRun run = run_helper(request);
    QVERIFY2(run.finished, "pendrel did not end within its time limit");
    QCOMPARE(run.exit_code, code);
    QCOMPARE(run.messages.first()["phase"].toString(), QStringLiteral("helper_ready"));
    // The failing line is passed as the message, so a mismatch prints what pendrel actually wrote.
    QVERIFY2(run.lines.last().startsWith(last_line_start.toUtf8()), run.lines.last().constData());
}

void PendrelNoAdapterTest::mtuArgumentIsRefused()
{
    // This request sets no environment, and only the exit code and the prefix of the last line are
    // checked.
    HelperRequest request{pendrel_path(), {"connect", "AA:BB:CC:DD:EE:FF", "--use-mtu-arg"}, {}, true, {}, 12000};
    const HelperRun run = run_helper(request);
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.lines.last().startsWith(QStringLiteral(R"({"type":"error","message":"蓝牙 LE 支持库不接受 MTU 参数：)").toUtf8()));
}

QTEST_GUILESS_MAIN(PendrelNoAdapterTest)
#include "tst_pendrel_no_adapter.moc"
