/*
 * Drives the main view's Bluetooth side end to end through the simulated helper and knob. Each
 * test stores a configuration in the device's state file and places pendrel-sim as the helper. It
 * then checks what the view logs, toasts and shows, and which hex texts the peripheral recorded.
 * Sends after a connection start fresh helper runs, so rewriting the scenario mid-test, as with
 * refused writes, changes how later runs behave.
 */
#include "tests/bluetooth/bluetooth_link_fixture.h"
#include "tests/wait_limits.h"

#include <QApplication>

// The main view's Bluetooth side end to end: the automatic connection, saves,
// light and debug sends through the simulated helper and device.
class BluetoothLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<BluetoothLinkFixture>(); }
    // tearDown and reset come before QVERIFY, so the view is destroyed even when the clean check
    // fails.
    void cleanup()
    {
        const bool clean = f->tearDown();
        f.reset();
        QVERIFY(clean);
    }

    void autoConnectionShowsTheStoredConfiguration();
    void autoConnectionRepeatsSilentlyWithoutADevice();
    void missingHelperIsLoggedNotShown();
    void saveReachesTheDeviceInOneRun();
    void failedSaveShowsTheToastAndSendsNothingMore();
    void savedOverBluetoothReadsBackOverUsb();
    void lightChangesAreCoalescedAndSent();
    void failedLightSendIsRetriedOnce();
    void debugSendGoesThroughTheHelper();

private:
    std::unique_ptr<BluetoothLinkFixture> f;
};

void BluetoothLinkTest::autoConnectionShowsTheStoredConfiguration()
{
    QVERIFY(f->storeConfiguration(storedInput(), kStoredLight));
    QVERIFY(f->installSimulatedHelper());
    // The 200 ms interval replaces the 3000 ms auto-connect timer, so a repeated attempt would
    // show up quickly.
    MainLayoutWidget &view = f->createView(200);
    QVERIFY(f->waitForConnection());

    QVERIFY(f->usb.log.contains(QStringLiteral("启动蓝牙自动查询:")));
    QCOMPARE(f->toastCount(utf8("连接成功")), 1);
    const SaveInput stored = storedInput();
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view.knobKeyBindings(k).names(), stored.bindings[std::size_t(k - 1)].names());
    // Slot 0 keeps its default delay, which reads as 0. Slot 1 holds the 120 ms from
    // storedInput().
    QCOMPARE(f->delayWidget()->delayForVirtualKey(1, 0), 0);
    QCOMPARE(f->delayWidget()->delayForVirtualKey(1, 1), 120);
    // shownLight reads the page without sending, so no light write is added to the peripheral's
    // log.
    const QList<QVariant> light = f->shownLight();
    QCOMPARE(light.value(0).value<QColor>().rgb(), QColor(0x10, 0x20, 0x30).rgb());
    QCOMPARE(light.value(1).toInt(), 80);
    QCOMPARE(light.value(2).toBool(), true);

    // Timing lines of the automatic run, in the order of its life.
    int at = 0;
    for (const char *phase : {"qt_helper_launch", "helper_process_started", "helper_first_output",
                              "helper_process_finished", "ui_config_applied"}) {
        // Each search starts at the previous match, so a phase logged out of order is not found
        // and fails the check.
        at = f->usb.log.indexOf(QStringLiteral("[BLE_TIMING] phase=%1 elapsed_ms=").arg(QLatin1String(phase)), at);
        QVERIFY2(at >= 0, phase);
    }
    // Once connected the attempts stop for good.
    QVERIFY(QTest::qWaitFor([&] { return !f->autoConnectTimer->isActive(); }, kGenerousWaitMs));
    QTest::qWait(500);
    // Over 500 ms at a 200 ms interval, a second query line would appear if the timer had kept
    // running.
    QCOMPARE(f->usb.log.count(QStringLiteral("启动蓝牙自动查询:")), 1);
}

void BluetoothLinkTest::autoConnectionRepeatsSilentlyWithoutADevice()
{
    f->setNoDeviceScenario();
    QVERIFY(f->installSimulatedHelper());
    MainLayoutWidget &view = f->createView(200);
    // Three finished runs at 200 ms show that the attempts repeat while no device is found.
    QVERIFY(QTest::qWaitFor([&] { return f->usb.log.count(QStringLiteral("蓝牙助手结束")) >= 3; }, kGenerousWaitMs));
    QCOMPARE(f->toastCount(QString()), 0);
    QVERIFY(f->autoConnectTimer->isActive());
    // A send returns -1 while nothing is connected.
    QCOMPARE(view.sendPacketWithResult(lightPacketOf(1, 2, 3, 4, true), 0), -1);
}

void BluetoothLinkTest::missingHelperIsLoggedNotShown()
{
    f->removeHelper();
    f->createView(100);
    // With no helper file, every 100 ms attempt logs that the helper is missing, and the user sees
    // no toast.
    QVERIFY(QTest::qWaitFor([&] { return f->usb.log.count(QStringLiteral("未找到蓝牙连接程序")) >= 3; }, kGenerousWaitMs));
    QCOMPARE(f->toastCount(QString()), 0);
}

void BluetoothLinkTest::saveReachesTheDeviceInOneRun()
{
    QVERIFY(f->connectOverBluetooth());
    MainLayoutWidget &view = *f->usb.view;
    // Knob key 1 becomes A then B after 300 ms; the rest stays as read.
    view.clearLoadedConfigState();
    view.addKeyToKnobKey(1, 0x04);
    view.addKeyToKnobKey(1, 0x05);
    f->delayWidget()->setDelayForVirtualKey(1, 1, 300);
    // The snapshot taken before the save is what savedHexTexts encodes, so the expected texts come
    // from the same input.
    const SaveInput input = view.saveInputSnapshot();
    f->clearWrites();
    f->usb.log.clear();

    view.onSaveButtonClicked();

    // The save runs on the GUI thread: its result is there when it returns.
    QCOMPARE(f->toastCount(utf8("保存成功")), 1);
    // One batch-send line means the whole save went out in a single helper run.
    QCOMPARE(f->usb.log.count(QStringLiteral("BLE批量发送")), 1);
    const QStringList written = f->writtenHex();
    QCOMPARE(written, savedHexTexts(input));
    QCOMPARE(written.size(), 3);
    // Each text has 64 tokens: 13 + 51 zeros here, and 4 + 60 zeros for the last one.
    QCOMPARE(written[0], hexRun(QStringLiteral("03 FD 02 01 01 00 02 00 00 04 01 2C 05"), 51));
    QCOMPARE(written[1], hexRun(QStringLiteral("03 FD 10 01 01 00 02 00 00 04 01 2C 05"), 51));
    QCOMPARE(written[2], hexRun(QStringLiteral("03 FD FE FF"), 60));
}

void BluetoothLinkTest::failedSaveShowsTheToastAndSendsNothingMore()
{
    QVERIFY(f->connectOverBluetooth());
    // From now on the simulated knob refuses writes on AE41, which the next helper run picks up.
    f->setKnobScenario({{"refuse_writes_on", QJsonArray{"AE41"}}});
    f->clearWrites();
    f->usb.log.clear();

    f->usb.view->onSaveButtonClicked();

    QCOMPARE(f->toastCount(utf8("保存失败")), 1);
    QCOMPARE(f->toastCount(utf8("保存成功")), 0);
    QCOMPARE(f->usb.log.count(QStringLiteral("BLE批量发送失败:")), 1);
    // After 300 ms, the counts below show that no retry or later batch followed the failed save.
    QTest::qWait(300);
    QCOMPARE(f->usb.log.count(QStringLiteral("BLE批量发送")), 1);
    // Only the first, refused write was recorded, so the save's remaining packets were never sent.
    QCOMPARE(f->writtenHex().size(), 1);
}

void BluetoothLinkTest::savedOverBluetoothReadsBackOverUsb()
{
    QVERIFY(f->connectOverBluetooth());
    MainLayoutWidget &view = *f->usb.view;
    view.addKeyToKnobKey(3, 0x1E);
    view.addKeyToKnobKey(3, 0x06);
    view.addCombinationToKnobKey(3, QStringLiteral("!"));
    view.addCombinationToKnobKey(4, utf8("鼠标左键"));
    f->delayWidget()->setDelayForVirtualKey(3, 1, 250);
    const SaveInput saved = view.saveInputSnapshot();
    view.onSaveButtonClicked();
    QCOMPARE(f->toastCount(utf8("保存成功")), 1);

    // The same device, now over USB.
    f->usb.destroyView();
    // Removing the helper stops Bluetooth from taking the device in the new view.
    f->removeHelper();
    // The USB fake knob loads the state file the Bluetooth save wrote, so this reads back the same
    // device.
    QVERIFY(f->usb.knob->loadState(f->device.state_file().toStdString()));
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0")});
    f->usb.log.clear();
    f->createView();
    QVERIFY(f->usb.connect());
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(f->usb.view->knobKeyBindings(k).names(), saved.bindings[std::size_t(k - 1)].names());
    QCOMPARE(f->delayWidget()->delayForVirtualKey(3, 1), 250);
}

void BluetoothLinkTest::lightChangesAreCoalescedAndSent()
{
    QVERIFY(f->connectOverBluetooth());
    f->clearWrites();
    f->usb.log.clear();
    // The loop changes only blue, from 0 to 29, so the single expected packet carries 29.
    for (int i = 0; i < 30; ++i)
        f->usb.view->queueLightSettings(QColor(255, 128, i), 50, true);
    QVERIFY(f->usb.waitForLog(QStringLiteral("BLE批量发送成功")));
    QTest::qWait(300);
    // The thirty changes go out as one send of the latest values. A helper run
    // that outlasts its time limit on a slow machine is tried once more, as
    // every failed light write is: then the knob may have been written twice.
    QCOMPARE(f->usb.log.count(QStringLiteral("发送灯光设置")), 1);
    // Each failed batch send allows one more identical write.
    const qsizetype runs = 1 + f->usb.log.count(QStringLiteral("BLE批量发送失败"));
    const QStringList written = f->writtenHex();
    QVERIFY2(!written.isEmpty() && written.size() <= runs, qPrintable(written.join('\n')));
    QCOMPARE(written, QStringList(written.size(), bluetoothPacketHexText(lightPacketOf(255, 128, 29, 50, true))));
    QCOMPARE(f->toastCount(QString()), 0);
}

void BluetoothLinkTest::failedLightSendIsRetriedOnce()
{
    QVERIFY(f->connectOverBluetooth());
    f->setKnobScenario({{"refuse_writes_on", QJsonArray{"AE41"}}});
    f->clearWrites();
    f->usb.view->queueLightSettings(QColor(255, 128, 0), 150, true);
    QVERIFY(f->usb.waitForLog(QStringLiteral("灯光命令发送失败")));
    // Brightness 150 is expected in the packet as 0x64, which is 100. The text is 9 tokens plus 55
    // zeros, 64 in all.
    const QString light = hexRun(QStringLiteral("03 FD 00 06 FF 80 00 64 01"), 55);
    // Two identical writes are the first attempt and the one retry.
    QCOMPARE(f->writtenHex(), (QStringList{light, light}));
    QCOMPARE(f->usb.log.count(QStringLiteral("BLE批量发送失败:")), 2);
    // After the retry also fails, the user is told to check the connection once.
    QCOMPARE(f->toastCount(utf8("请确认设备连接正常")), 1);
}

void BluetoothLinkTest::debugSendGoesThroughTheHelper()
{
    QVERIFY(f->connectOverBluetooth());
    f->clearWrites();
    f->usb.view->onDebugSendHexData(QStringLiteral("03 fd 02 01 01 00 01 00 00 04"));
    QVERIFY(f->usb.log.contains(utf8("发送成功，写入 65 字节")));
    // The lowercase input is written in uppercase and padded with zeros to 64 tokens, while the
    // log reports the 65-byte packet.
    QCOMPARE(f->writtenHex(), QStringList{hexRun(QStringLiteral("03 FD 02 01 01 00 01 00 00 04"), 54)});
}

QTEST_MAIN(BluetoothLinkTest)
#include "tst_bluetooth_link.moc"
