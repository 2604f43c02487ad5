/*
 * Drives the main view's USB link through UsbLinkFixture. The fixture gives the test a view, a
 * simulated knob behind the fake hidapi, a log capture, a worker launcher that can refuse threads,
 * and wait helpers. Each test builds a fresh fixture in init, and cleanup requires a clean
 * teardown before the fixture is dropped. Tests set interfaces, faults, write rules or gates on
 * the fake, act on the view, and then check log lines, written packets, open handle counts and
 * running workers. A gate holds a worker inside a read or write call so the test can act while
 * that worker waits.
 */
#include "tests/links/usb_link_fixture.h"
#include "tests/wait_limits.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <thread>

#include <algorithm>

// The USB link of the main view: connection, liveness, configuration read,
// light send, debug send and teardown, against the fake hidapi.
class UsbLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsThroughTheFirstInterfaceTakingTheProbe();
    void failedConnectSaysWhy_data();
    void failedConnectSaysWhy();
    void statusTickScansAboutOnceASecond();
    void noLoggingScanWhileConnected();
    void refusedWorkerThreadsUndoTheirClaims();
    void livenessProbeDisconnectsAnUnpluggedDevice();
    void synchronousConnectAndAvailability();

    void configReadOutcomes_data();
    void configReadOutcomes();
    void endlessRepliesEndTheReadAndTheProbeReturns();

    void lightChangesAreCoalesced();
    void lightChangesDuringASendGiveOneFollowUp();
    void lightFailureShowsTheToast();
    void lightWhileDisconnectedSendsNothing();

    void debugSendPadsAndWrites();
    void debugSendRefusesBadText_data();
    void debugSendRefusesBadText();
    void debugSendWhileDisconnected();

    void saveWhileDisconnectedFails();
    void teardownWhileWorkersRun();

private:
    // Rebuilt for each test, so no view, knob or handle lives on into the next test.
    std::unique_ptr<UsbLinkFixture> f;
};

void UsbLinkTest::init()
{
    f = std::make_unique<UsbLinkFixture>();
}

void UsbLinkTest::cleanup()
{
    // Teardown is checked before the reset, so a stuck worker or a leftover handle fails this test
    // and not a later one.
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

void UsbLinkTest::connectsThroughTheFirstInterfaceTakingTheProbe()
{
    fakehid::Interface bluetooth = fakehid::knobInterface("/dev/hidraw0");
    bluetooth.busType = HID_API_BUS_BLUETOOTH;
    fakehid::Interface readOnly = fakehid::knobInterface("/dev/hidraw1", 0);
    readOnly.writable = false;
    fakehid::Interface vendor = fakehid::knobInterface("/dev/hidraw2", 1);
    vendor.usagePage = 0xFF60;
    // Bluetooth is skipped by bus type and the read-only interface fails its probe write, which
    // leaves the vendor-page interface as the first to take the probe.
    fakehid::setInterfaces({bluetooth, readOnly, vendor});

    QVERIFY(f->connect());
    QVERIFY(f->log.contains("尝试自动连接设备..."));
    QVERIFY(f->log.contains("[autoConnect] 接口#1: 非 USB 总线(bus=2)，跳过"));
    QVERIFY(f->log.contains("[autoConnect] 接口#2: hid_write 失败 (-1), 错误: Broken pipe"));
    QVERIFY(f->log.contains("已选择可写接口: path=/dev/hidraw2 usagePage=0xff60 usage=0x0001 interface=1"));
    QVERIFY(f->log.contains("  制造商: VORDELMIS"));
    QVERIFY(f->log.contains("状态已更新: 已连接"));
    // Failed probes leave no handle behind; only the chosen interface stays open.
    QCOMPARE(fakehid::openHandleCount(), 1);
    // The configuration read follows the install: the request comes after the
    // probe, once. Every other packet is a liveness probe of the status tick,
    // which a slow machine gives time to come round.
    const std::vector<Packet> written = f->knob->writtenPackets();
    QVERIFY(written.size() >= 2);
    // The first write is the probe, an end packet, sent before the configuration read request.
    QCOMPARE(written[0], SimulatedKnobDevice::endPacket());
    QCOMPARE(std::count(written.begin(), written.end(), SimulatedKnobDevice::configReadRequest()), 1);
    QCOMPARE(std::count(written.begin(), written.end(), SimulatedKnobDevice::endPacket()),
             std::ptrdiff_t(written.size() - 1));
    // Success is logged before the configuration read request is sent.
    QVERIFY(f->log.indexOf("✓ 设备自动连接成功") < f->log.indexOf("发送自动读配置请求包:"));
}

void UsbLinkTest::failedConnectSaysWhy_data()
{
    QTest::addColumn<QString>("openError");
    QTest::addColumn<QString>("expected");
    QTest::newRow("held by another program")
        << "Device held exclusive by another program" << "自动连接失败(exclusive)，重试中...";
    // An exclusive hold gets a retry message, while any other open error is reported as no device
    // found.
    QTest::newRow("open fails") << "Permission denied" << "自动连接失败(未找到设备)";
}

void UsbLinkTest::failedConnectSaysWhy()
{
    QFETCH(QString, openError);
    QFETCH(QString, expected);
    fakehid::Interface interface = fakehid::knobInterface("/dev/hidraw0");
    interface.openError = openError.toStdString();
    fakehid::setInterfaces({interface});
    // The automatic connect runs in the background, so its outcome is awaited in the log.
    f->createView().autoConnectDevice();
    QVERIFY(f->waitForLog(expected));
    QVERIFY(f->log.contains(QStringLiteral("[autoConnect] 接口#1: hid_open_path 失败, 错误: %1").arg(openError)));
    QVERIFY(!f->log.contains("✓ 设备自动连接成功"));
}

void UsbLinkTest::statusTickScansAboutOnceASecond()
{
    fakehid::setInterfaces({});
    MainLayoutWidget &view = f->createView();
    QList<QTimer *> statusTicks;
    for (QTimer *timer : view.findChildren<QTimer *>()) {
        // The status tick is the only active timer with a 100 ms interval.
        if (timer->isActive() && timer->interval() == 100)
            statusTicks << timer;
    }
    QCOMPARE(statusTicks.size(), 1);
    // Ticks every 100 ms, a scan on every tenth idle tick, the automatic
    // connect once on top. Counted against the ticks that really came, not
    // against the clock, so a slow machine only stretches it.
    QSignalSpy ticks(statusTicks.first(), &QTimer::timeout);
    const int scansBefore = fakehid::callCount(fakehid::Call::Enumerate);
    // Six scans beyond the baseline give enough ticks to compare the two counts.
    QVERIFY(QTest::qWaitFor([&] { return fakehid::callCount(fakehid::Call::Enumerate) - scansBefore >= 6; },
                            kGenerousWaitMs));
    const int scans = fakehid::callCount(fakehid::Call::Enumerate) - scansBefore;
    // For example, 60 ticks allow at most 60 / 10 + 2 = 8 scans.
    QVERIFY2(scans <= int(ticks.count()) / 10 + 2,
             qPrintable(QStringLiteral("%1 scans in %2 ticks").arg(scans).arg(ticks.count())));
}

void UsbLinkTest::noLoggingScanWhileConnected()
{
    QVERIFY(f->connect());
    // A second interface appears while connected. Neither call below may open it or start a
    // logging scan.
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0"), fakehid::knobInterface("/dev/hidraw9", 1)});
    f->log.clear();
    f->view->onDeviceNodeChanged();  // connected: probes the handle only
    f->view->autoConnectDevice();
    // Gives any scan started by the calls time to log before the checks.
    QTest::qWait(50);
    QVERIFY(!f->log.contains("尝试自动连接设备..."));
    QCOMPARE(fakehid::openHandleCount(), 1);
}

void UsbLinkTest::refusedWorkerThreadsUndoTheirClaims()
{
    QVERIFY(f->connect());
    // From here every worker thread is refused, so each operation has to fail and give back what
    // it claimed.
    f->launcher->refuse = true;

    f->log.clear();
    f->view->queueLightSettings(Qt::red, 50, true);
    QVERIFY(f->waitForLog("灯光命令发送失败"));
    f->view->onSaveButtonClicked();
    QVERIFY(f->waitForLog("\"保存失败\" \"写入失败，请重新保存\""));

    f->view->disconnectDevice();
    f->log.clear();
    // With the scan thread refused, the attempt fails at once and logs that failure.
    f->view->autoConnectDevice();
    QVERIFY(f->log.contains("USB 扫描线程启动失败"));
    f->launcher->refuse = false;
    // The scan flag was undone, so the next attempt starts.
    QVERIFY(f->connect());

    // A light send that could not start does not block later ones.
    f->launcher->refuse = true;
    f->view->queueLightSettings(Qt::green, 10, true);
    // Lets the refused light send finish failing before threads are allowed again.
    QTest::qWait(60);
    f->launcher->refuse = false;
    const size_t before = f->knob->writtenPackets().size();
    f->view->queueLightSettings(Qt::blue, 20, true);
    // Exactly one packet shows that the refused send left nothing behind that blocks or doubles
    // this one.
    QTRY_COMPARE(f->lightPacketsSince(before).size(), size_t(1));
}

void UsbLinkTest::livenessProbeDisconnectsAnUnpluggedDevice()
{
    QVERIFY(f->connect());
    f->knob->unplug();
    // The status tick's write probe notices the unplug within 3000 ms and disconnects.
    QVERIFY(f->waitForLog("[liveness] 句柄写探测失败，判定断开: \"Device disconnected\"", 3000));
    QVERIFY(f->log.contains("[disconnect] 设备已断开，m_device 已置空"));
    QVERIFY(f->log.contains("状态已更新: 未连接"));
    // The disconnect closes the handle.
    QCOMPARE(fakehid::openHandleCount(), 0);

    f->knob->plug();
    f->log.clear();
    // Plugging back in leads to a new install without a manual connect.
    QVERIFY(f->waitForInstall(3000));
}

void UsbLinkTest::synchronousConnectAndAvailability()
{
    fakehid::setInterfaces({});
    f->createView();
    // With no interfaces, both the availability check and the synchronous connect fail.
    QVERIFY(!f->view->isDeviceAvailable());
    QVERIFY(!f->view->connectDevice());
    QVERIFY(f->log.contains("[connect] 正在连接设备..."));
    QVERIFY(f->log.contains("[connect] 未找到可写的HID接口"));

    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0"), fakehid::knobInterface("/dev/hidraw1", 1)});
    QVERIFY(f->view->isDeviceAvailable());
    // The availability check enumerates and logs both interfaces.
    QVERIFY(f->log.contains("[枚举] 发现 2 个HID接口 (VID=0x05ac PID=0x022c)"));
    QVERIFY(f->view->connectDevice());
    // The first interface was writable, so the synchronous connect scanned only one.
    QVERIFY(f->log.contains("[connect] 枚举完成，共扫描 1 个接口，已找到可写接口"));
    // Connecting again while connected succeeds, and the handle count below shows that no second
    // handle was opened.
    QVERIFY(f->view->connectDevice());  // already connected
    // The background configuration read started by the connect is awaited before the product name
    // and handle count are checked.
    QVERIFY(f->waitForConfigReadEnd());
    QVERIFY(f->log.contains("  产品名: Knob"));
    QCOMPARE(fakehid::openHandleCount(), 1);
}

void UsbLinkTest::configReadOutcomes_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");

    // Rows pass these values as ints, and configReadOutcomes sets each fault field by comparing
    // against them.
    enum { None, Doubled, Silent, IgnoreFirst, ErrorFirst, ErrorLater, NoEnd };
    QTest::newRow("end packet") << int(None) << QStringList{"收到配置读取结束包", "后台配置读取结束"}
                                << QStringList{"读配置响应包(处理后):"};
    QTest::newRow("doubled 03") << int(Doubled)
                                << QStringList{"读配置响应包(处理后):", "收到配置读取结束包", "后台配置读取结束"}
                                << QStringList{};
    QTest::newRow("silence") << int(Silent)
                             << QStringList{"5秒内未收到配置包，重新发送读配置请求", "2秒内未收到配置包，保持当前UI状态"}
                             << QStringList{"后台配置读取结束"};
    QTest::newRow("silence then resend") << int(IgnoreFirst)
                                         << QStringList{"5秒内未收到配置包，重新发送读配置请求", "后台配置读取结束"}
                                         << QStringList{};
    QTest::newRow("read error first") << int(ErrorFirst)
                                      << QStringList{"读取配置失败: Input/output error", "后台读取配置失败，保留当前UI状态"}
                                      << QStringList{"后台配置读取结束"};
    QTest::newRow("read error mid-read")
        << int(ErrorLater)
        << QStringList{"读取配置尾部返回错误，已收到配置包，按读取结束处理: Input/output error", "后台配置读取结束"}
        << QStringList{};
    QTest::newRow("no end packet") << int(NoEnd) << QStringList{"后台配置读取结束"}
                                   << QStringList{"收到配置读取结束包"};
}

void UsbLinkTest::configReadOutcomes()
{
    QFETCH(int, fault);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    // One key binding gives a successful read something to hand on.
    f->knob->setKeyBindingPackets(0x02, {keyBindingPacket(1, {0x00, 0x00, 0x04})});
    SimulatedKnobDevice::Faults faults;
    faults.doubledReportId = fault == 1;
    faults.silent = fault == 2;
    faults.ignoredRequests = fault == 3 ? 1 : 0;
    // 0 fails the first read, 1 fails after one reply, and every other row sets -1.
    faults.readErrorAfterReplies = fault == 4 ? 0 : fault == 5 ? 1 : -1;
    faults.omitEndPacket = fault == 6;
    f->knob->setFaults(faults);

    // The checks follow connect directly, so they rely on connect waiting until the background
    // read has logged its outcome.
    QVERIFY(f->connect());
    for (const QString &line : expected)
        QVERIFY2(f->log.contains(line), qPrintable(line));
    for (const QString &line : absent)
        QVERIFY2(!f->log.contains(line), qPrintable(line));
}

void UsbLinkTest::endlessRepliesEndTheReadAndTheProbeReturns()
{
    SimulatedKnobDevice::Faults faults;
    faults.omitEndPacket = true;
    f->knob->setFaults(faults);
    // A device that never stops answering: a few replies always wait.
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        while (streaming) {
            // Keeps eight replies waiting and sleeps 1 ms when the queue is full, so the read
            // never meets silence.
            if (f->knob->pendingInputReports() < 8)
                f->knob->queueInputReport(f->knob->lightPacket());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Stops and joins the thread on every exit, including a failed QVERIFY, before cleanup tears
    // down the fixture.
    const auto stopStream = qScopeGuard([&] {
        streaming = false;
        stream.join();
    });

    QVERIFY(f->connect());
    QVERIFY(f->log.contains("后台读取配置失败，保留当前UI状态"));
    QVERIFY(f->log.contains("仍未收到结束包，按读取失败处理"));
    const int kept = f->log.count("读配置响应包(原始):");
    // The read gives up by count or by time, so anywhere from one to 256 raw replies may have been
    // logged.
    QVERIFY2(kept >= 1 && kept <= 256, qPrintable(QString::number(kept)));

    // The link is back to its ticks: the liveness probe writes again, and no
    // further reply is read.
    const int probes = f->knob->endPacketCount();
    // A new end packet shows the liveness probe running again after the failed read.
    QVERIFY(QTest::qWaitFor([&] { return f->knob->endPacketCount() > probes; }, kGenerousWaitMs));
    // Although the stream keeps replies waiting, none is read once the read has ended.
    QCOMPARE(f->log.count("读配置响应包(原始):"), kept);
    QVERIFY(!f->log.contains("[disconnect]"));
}

void UsbLinkTest::lightChangesAreCoalesced()
{
    QVERIFY(f->connect());
    const size_t before = f->knob->writtenPackets().size();
    // Thirty changes queued without a pause collapse into a single send that carries the last
    // values.
    for (int brightness = 1; brightness <= 30; ++brightness)
        f->view->queueLightSettings(QColor(255, 128, 0), brightness, true);
    QTRY_COMPARE(f->lightPacketsSince(before).size(), size_t(1));
    // Waits past the first send so a late second packet would be caught.
    QTest::qWait(100);
    const std::vector<Packet> sent = f->lightPacketsSince(before);
    QCOMPARE(sent.size(), size_t(1));
    const Packet expected = [] {
        // After 03 FD 00 06 come the colour bytes FF 80 00 for (255, 128, 0), then 0x1E for
        // brightness 30 and 01 for on, zero-filled to 65 bytes.
        Packet p{0x03, 0xFD, 0x00, 0x06, 0xFF, 0x80, 0x00, 0x1E, 0x01};
        p.resize(65, 0x00);
        return p;
    }();
    QCOMPARE(sent[0], expected);
    QVERIFY(f->log.contains("发送灯光设置: Color= \"#ff8000\" Brightness= 30 ON= true"));
}

void UsbLinkTest::lightChangesDuringASendGiveOneFollowUp()
{
    QVERIFY(f->connect());
    const size_t before = f->knob->writtenPackets().size();
    // The gate holds the first light packet write inside the fake, so the send is still in
    // progress while more changes arrive.
    fakehid::armGate(fakehid::Call::Write, 0, isLightPacket);
    f->view->queueLightSettings(Qt::red, 10, true);
    QVERIFY(f->waitUntilHeld(fakehid::Call::Write));
    for (int brightness = 20; brightness <= 150; brightness += 10)
        f->view->queueLightSettings(Qt::blue, brightness, false);
    fakehid::releaseGate(fakehid::Call::Write);
    // Releasing the gate lets the held send finish, and exactly one follow-up goes out.
    QTRY_COMPARE(f->lightPacketsSince(before).size(), size_t(2));
    QTest::qWait(100);
    const std::vector<Packet> sent = f->lightPacketsSince(before);
    QCOMPARE(sent.size(), size_t(2));
    // The first packet keeps the brightness 10 it was queued with.
    QCOMPARE(sent[0][7], uint8_t(10));
    // The follow-up carries the newest values, the brightness clamped to 100.
    QCOMPARE(sent[1][6], uint8_t(0xFF));
    QCOMPARE(sent[1][7], uint8_t(100));
    QCOMPARE(sent[1][8], uint8_t(0));
}

void UsbLinkTest::lightFailureShowsTheToast()
{
    QVERIFY(f->connect());
    // Refuse the light packet in every form the transport tries.
    fakehid::setWriteRule([](const std::vector<uint8_t> &r) {
        // The rule matches 00 06 at bytes 2 and 3 as well as at bytes 1 and 2, so the packet is
        // refused at both offsets.
        return !(r.size() >= 9 && ((r[2] == 0x00 && r[3] == 0x06) || (r[1] == 0x00 && r[2] == 0x06)));
    });
    f->view->queueLightSettings(Qt::red, 10, true);
    // Once every attempt is refused, a failure toast is shown.
    QVERIFY(f->waitForLog("[toast] false \"灯光命令发送失败\" \"请确认设备连接正常\""));
    QVERIFY(f->log.contains("所有兼容重试失败"));
}

void UsbLinkTest::lightWhileDisconnectedSendsNothing()
{
    f->createView();
    // Without a connect the send is refused, and the knob sees no call.
    f->view->queueLightSettings(Qt::red, 10, true);
    QTest::qWait(50);
    QVERIFY(f->log.contains("设备未连接，无法发送灯光命令"));
    QVERIFY(f->knob->history().empty());
}

void UsbLinkTest::debugSendPadsAndWrites()
{
    QVERIFY(f->connect());
    const size_t before = f->knob->writtenPackets().size();
    // Ten typed bytes are padded to 65 and written once. The log shows the text, the padding and
    // the 65 bytes written.
    f->view->onDebugSendHexData("03 fd 02 01 01 00 01 00 00 04");
    QVERIFY(f->log.contains("调试发送十六进制数据: \"03 fd 02 01 01 00 01 00 00 04\""));
    QVERIFY(f->log.contains("数据包不足 65 字节，填充0"));
    QVERIFY(f->log.contains("发送成功，写入 65 字节"));
    // No knob key is selected, so the key binding packet goes once.
    const std::vector<Packet> sent = f->writtenSince(before);
    QCOMPARE(sent.size(), size_t(1));
    // The typed bytes equal keyBindingPacket(1, {0x00, 0x00, 0x04}), so the written report matches
    // that packet.
    QCOMPARE(sent[0], keyBindingPacket(1, {0x00, 0x00, 0x04}));

    // Seventy AB pairs make 70 bytes, so five are cut to fit one report.
    f->view->onDebugSendHexData(QStringList(70, QStringLiteral("AB")).join(' '));
    QVERIFY(f->log.contains("数据包过大，截断到 65 字节"));
    QCOMPARE(f->writtenSince(before).back().size(), size_t(65));
}

void UsbLinkTest::debugSendRefusesBadText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("badPair");
    QTest::newRow("odd length") << "03FD0" << "";
    QTest::newRow("not hexadecimal") << "03 G1" << "G1";
    QTest::newRow("sign") << "+F 03" << "+F";
    QTest::newRow("0x prefix") << "0x03" << "0x";
}

void UsbLinkTest::debugSendRefusesBadText()
{
    QFETCH(QString, text);
    QFETCH(QString, badPair);
    QVERIFY(f->connect());
    const size_t before = f->knob->writtenPackets().size();
    f->view->onDebugSendHexData(text);
    QVERIFY(f->log.contains("十六进制数据格式错误"));
    // Only rows that name a bad pair log it. An odd length fails as a format error with no pair.
    QCOMPARE(f->log.contains(QStringLiteral("解析失败: \"%1\"").arg(badPair)), !badPair.isEmpty());
    // Refused text writes nothing to the device.
    QVERIFY(f->writtenSince(before).empty());
}

void UsbLinkTest::debugSendWhileDisconnected()
{
    f->createView();
    f->view->onDebugSendHexData("03 FD");
    // The connection is checked first, so nothing reaches the knob.
    QVERIFY(f->log.contains("设备未连接"));
    QVERIFY(f->knob->history().empty());
}

void UsbLinkTest::saveWhileDisconnectedFails()
{
    f->createView();
    f->view->onSaveButtonClicked();
    // The saving toast appears at once and the failure toast later, so only the second one is
    // awaited.
    QVERIFY(f->log.contains("[toast] true \"正在保存\" \"正在写入设备配置\""));
    QVERIFY(f->waitForLog("[toast] false \"保存失败\" \"写入失败，请重新保存\""));
}

void UsbLinkTest::teardownWhileWorkersRun()
{
    f->knob->setKeyBindingPackets(0x02, {keyBindingPacket(1, {0x00, 0x00, 0x04})});
    // The configuration read stops in its first read, holding the device
    // mutex; a light send and a save then wait for the mutex.
    fakehid::armGate(fakehid::Call::Read);
    f->createView().autoConnectDevice();
    QVERIFY(f->waitUntilHeld(fakehid::Call::Read));
    // Held here so the worker count can still be read after the view is destroyed.
    const std::shared_ptr<WorkerTracker> tracker = f->view->workerTracker();
    f->view->queueLightSettings(Qt::red, 10, true);
    f->view->addKeyToKnobKey(1, 0x04);
    f->view->onSaveButtonClicked();
    // The configuration read, the light send and the save are all running before teardown starts.
    QTRY_VERIFY(tracker->running() >= 3);
    // Destroying the view while workers wait has to join all of them, release hidapi and let no
    // save complete.
    f->destroyView();
    QCOMPARE(tracker->running(), 0);
    QVERIFY(!fakehid::initialised());
    QVERIFY(!f->log.contains("\"保存成功\""));
}

// The view is a widget, so this test needs a full application object rather than the guiless main.
QTEST_MAIN(UsbLinkTest)
#include "tst_usb_link.moc"
