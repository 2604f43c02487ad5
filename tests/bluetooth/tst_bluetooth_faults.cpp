/*
 * Runs the main view against helper scripts that misbehave: lines that stop short of a usable
 * connection, a helper that crashes, one that cannot be executed, one whose writes hang, and
 * garbage output before the simulator. It also covers a USB device appearing mid-run and the
 * window closing during a connect or light run. Each script is placed where the view looks for the
 * helper. Scripts that end in exec "$SIM" still reach the simulated knob, so a run can recover
 * after the fault.
 */
#include "tests/bluetooth/bluetooth_link_fixture.h"
#include "tests/wait_limits.h"

#include <QApplication>
#include <QElapsedTimer>

namespace {

// The stand-in helpers below sleep for 30 s; a teardown that took this long
// waited for them instead of ending them.
constexpr qint64 kLongerThanATeardownMs = 15000;

} // namespace

// How the main view's helper runs end when the helper or the link misbehaves:
// runs without configuration, crashes, a helper that cannot start or hangs,
// garbage output, USB taking the device, and the window closing mid-run.
class BluetoothFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    // A fresh fixture per test function clears the HID interfaces, points the simulator at this
    // test's scenario file and sets the default knob scenario.
    void init() { f = std::make_unique<BluetoothLinkFixture>(); }
    void cleanup()
    {
        // tearDown runs and the fixture is reset before QVERIFY, so a failing check still destroys
        // the view and removes the helper.
        const bool clean = f->tearDown();
        f.reset();
        QVERIFY(clean);
    }

    void connectRunsWithoutConfiguration_data();
    void connectRunsWithoutConfiguration();
    void helperCrashingMidRunEndsTheAttempt();
    void helperThatCannotStartEndsTheAttempt();
    void hangingWriteIsKilledAtTheLimit();
    void garbageLinesAndBadNotificationsAreSkipped();
    void usbConnectingDuringARunWins();
    void closingTheWindowDuringAConnectRun();
    void closingTheWindowDuringALightRun();

private:
    std::unique_ptr<BluetoothLinkFixture> f;
};

// Each row is the helper's whole output for one run. Only connected plus an online probe plus an
// acknowledged query, with no later session drop, is expected to leave the link connected.
void BluetoothFaultsTest::connectRunsWithoutConfiguration_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("connected");

    const QByteArray connected = R"({"type":"connected","address":"C0:FF:EE:00:00:01","device_id":""})" "\n";
    const QByteArray acknowledged = R"({"type":"write_ok","length":65,"query":true})" "\n";
    const QByteArray online = R"({"type":"hardware_probe","online":true,"short_uuid":"AE42","length":65})" "\n";
    const QByteArray offline = R"({"type":"hardware_probe","online":false})" "\n";
    QTest::newRow("answered, query never written") << connected + online << false;
    QTest::newRow("acknowledged and online") << connected + online + acknowledged << true;
    QTest::newRow("acknowledged, offline") << connected + acknowledged + offline << false;
    QTest::newRow("dropped before any packet") << connected + online + acknowledged
            + R"({"type":"session_disconnected","address":"C0:FF:EE:00:00:01"})" "\n" << false;
}

void BluetoothFaultsTest::connectRunsWithoutConfiguration()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, connected);
    // The script never runs "$SIM", so these printed lines are all the view gets from the run.
    QVERIFY(f->installHelperScript("printf '" + lines + "'"));
    MainLayoutWidget &view = f->createView();
    QVERIFY(f->usb.waitForLog(QStringLiteral("蓝牙助手结束")));
    // An empty fragment is contained in every toast line, so this asserts that no toast was shown
    // at all.
    QCOMPARE(f->toastCount(QString()), 0);
    // Clearing the log leaves only the send's own lines for the not-connected check.
    f->usb.log.clear();
    view.sendPacketWithResult(lightPacketOf(1, 2, 3, 4, true), 0);
    QCOMPARE(!f->usb.log.contains(QStringLiteral("错误: 设备未连接")), connected);
}

void BluetoothFaultsTest::helperCrashingMidRunEndsTheAttempt()
{
    // kill -9 $$ kills the script's own shell after the two lines, which the view sees as a crash
    // exit.
    QVERIFY(f->installHelperScript(
        R"(printf '{"type":"connected","address":"C0:FF:EE:00:00:01","device_id":""}\n')" "\n"
        R"(printf '{"type":"write_ok","length":65,"query":true}\n')" "\n"
        "kill -9 $$"));
    MainLayoutWidget &view = f->createView(200);
    // A second automatic query start after the crash shows that the attempts carry on at the 200
    // ms interval.
    QVERIFY(QTest::qWaitFor([&] { return f->usb.log.count(QStringLiteral("启动蓝牙自动查询:")) >= 2; }, kGenerousWaitMs));
    QVERIFY(f->usb.log.contains(QStringLiteral("exitStatus= QProcess::CrashExit")));
    QCOMPARE(f->toastCount(QString()), 0);
    QCOMPARE(view.sendPacketWithResult(lightPacketOf(1, 2, 3, 4, true), 0), -1);
}

void BluetoothFaultsTest::helperThatCannotStartEndsTheAttempt()
{
    QVERIFY(f->installHelperScript("exit 0"));
    // Dropping the owner's execute bit makes the process fail to start instead of running.
    QVERIFY(QFile::setPermissions(BluetoothLinkFixture::helperPath(), QFile::ReadOwner | QFile::WriteOwner));
    f->createView(200);
    QVERIFY(QTest::qWaitFor([&] { return f->usb.log.count(QStringLiteral("启动蓝牙自动查询:")) >= 2; }, kGenerousWaitMs));
    QVERIFY(f->usb.log.contains(QStringLiteral("蓝牙助手进程错误: QProcess::FailedToStart")));
    QCOMPARE(f->toastCount(QString()), 0);
    // The USB status tick goes on: a device that appears after the one
    // automatic USB connect is found by it.
    QTest::qWait(1200);
    // Added after the 1200 ms wait, the interface can only be found by the recurring USB status
    // tick.
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0")});
    QVERIFY(f->usb.waitForLog(QStringLiteral("[timer] 连接成功")));
}

void BluetoothFaultsTest::hangingWriteIsKilledAtTheLimit()
{
    QVERIFY(f->connectOverBluetooth());
    // Every helper run with --write-packet sleeps 60 s, while other runs reach the simulator. The
    // connection made just before is kept, and only the save's write hangs.
    QVERIFY(f->installHelperScript(R"(case "$*" in *--write-packet*) exec sleep 60;; esac)" "\n"
                                   R"(exec "$SIM" "$@")"));
    QElapsedTimer clock;
    clock.start();
    f->usb.view->onSaveButtonClicked();
    // The save returns only after the write is ended. The elapsed time of at least 8 s shows it
    // waited for a limit instead of failing at once.
    QVERIFY(clock.elapsed() >= 8000);
    QVERIFY(f->usb.log.contains(QStringLiteral("BLE批量发送失败: helper写入超时")));
    QCOMPARE(f->toastCount(utf8("保存失败")), 1);
}

void BluetoothFaultsTest::garbageLinesAndBadNotificationsAreSkipped()
{
    QVERIFY(f->storeConfiguration(storedInput(), kStoredLight));
    // 64 tokens, one of them three hex digits, so the packet cannot be parsed.
    const QByteArray badHexPacket = "03 FD 02 01 01 00 01 00 00 1FF" + QByteArray(" 00").repeated(54);
    // Before exec-ing the simulator, the script prints a non-JSON line, a JSON array, a notify
    // with a bad token, the bad packet, and a 70000-byte line with no newline until 0.3 s later.
    // The connection must still read all 5 configuration packets.
    QVERIFY(f->installHelperScript(
        "printf 'Traceback (most recent call last):\\n[1,2]\\n{\"type\":\"notify\",\"data\":\"03 FD ZZ\"}\\n'\n"
        "printf '{\"type\":\"notify\",\"data\":\"" + badHexPacket + "\"}\\n'\n"
        "head -c 70000 /dev/zero | tr '\\000' 'x'; sleep 0.3; printf '\\n'\n"
        R"(exec "$SIM" "$@")"));
    MainLayoutWidget &view = f->createView();
    QVERIFY(f->waitForConnection());
    QVERIFY(f->usb.log.contains(QStringLiteral("蓝牙助手输出行过长，已丢弃字节数:")));
    QVERIFY(f->usb.log.contains(QStringLiteral("配置包数= 5")));
    const SaveInput stored = storedInput();
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view.knobKeyBindings(k).names(), stored.bindings[std::size_t(k - 1)].names());
}

void BluetoothFaultsTest::usbConnectingDuringARunWins()
{
    QVERIFY(f->storeConfiguration(storedInput(), kStoredLight));
    // The USB device holds another configuration: C on knob key 1.
    SaveInput usbInput;
    // The USB knob gets knob key 1 = C and nothing on knob key 2. This differs from the stored
    // Bluetooth configuration, so the shown bindings reveal which link won.
    usbInput.bindings[0].appendKey(0x06, knobcodec::keyCodeToString(0x06, true));
    BatchSink sink;
    QVERIFY(knobcodec::runSaveFlow(usbInput, sink));
    for (const DevicePacket &packet : sink.batch)
        f->usb.knob->write(packet);
    // The 1.5 s delay keeps the Bluetooth run going while USB connects.
    QVERIFY(f->installHelperScript(R"(sleep 1.5; exec "$SIM" "$@")"));

    MainLayoutWidget &view = f->createView();
    QVERIFY(f->usb.waitForLog(QStringLiteral("启动蓝牙自动查询:")));
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0")});
    view.autoConnectDevice();
    QVERIFY(f->usb.waitForConfigReadEnd());
    QVERIFY(f->usb.waitForLog(QStringLiteral("蓝牙助手结束")));
    QVERIFY(f->usb.log.contains(QStringLiteral("配置包数= 5")));
    // The Bluetooth run still read its 5 packets, yet no connect-success toast was shown and the
    // USB configuration stays on screen.
    QCOMPARE(f->toastCount(utf8("连接成功")), 0);
    QCOMPARE(view.knobKeyBindings(1).names(), usbInput.bindings[0].names());
    QVERIFY(view.knobKeyBindings(2).names().isEmpty());
    // Writes go to the USB device.
    const std::size_t before = f->usb.knob->writtenPackets().size();
    QVERIFY(view.sendPacketWithResult(lightPacketOf(1, 2, 3, 4, true), 0) > 0);
    // Exactly one more packet on the USB knob shows the light write took the USB link.
    QCOMPARE(f->usb.knob->writtenPackets().size(), before + 1);
}

void BluetoothFaultsTest::closingTheWindowDuringAConnectRun()
{
    // The helper starts and then outputs nothing for 30 s.
    QVERIFY(f->installHelperScript("exec sleep 30"));
    f->createView();
    QVERIFY(f->usb.waitForLog(QStringLiteral("[BLE_TIMING] phase=helper_process_started")));
    QElapsedTimer clock;
    clock.start();
    f->usb.destroyView();
    // Well short of the helper's 30 s: the teardown ends the run, it does not
    // wait for it (with room for a loaded machine).
    QVERIFY(clock.elapsed() < kLongerThanATeardownMs);
    // The helper-ended line is absent, so the run was stopped during teardown rather than reaching
    // its normal end.
    QVERIFY(!f->usb.log.contains(QStringLiteral("蓝牙助手结束")));
}

void BluetoothFaultsTest::closingTheWindowDuringALightRun()
{
    QVERIFY(f->connectOverBluetooth());
    // Swapped in after the connection, the sleeping helper is used by the next run, which is the
    // light send.
    QVERIFY(f->installHelperScript("exec sleep 30"));
    f->usb.view->queueLightSettings(QColor(1, 2, 3), 40, true);
    QVERIFY(f->usb.waitForLog(QStringLiteral("发送灯光设置")));
    // The 200 ms gives the light run time to launch its helper before the view is destroyed.
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    f->usb.destroyView();
    QVERIFY(clock.elapsed() < kLongerThanATeardownMs);
    // The batch send reports that it was aborted because the program is exiting, not timed out.
    QVERIFY(f->usb.waitForLog(QStringLiteral("BLE批量发送中止: 程序正在退出")));
}

QTEST_MAIN(BluetoothFaultsTest)
#include "tst_bluetooth_faults.moc"
