/*
 * Drives the main view against a simulated knob device behind the fake HID layer, and checks the
 * configuration read that runs on connect and the save that runs from the save button. Each test
 * function and data row gets a fresh UsbLinkFixture in init, and cleanup requires it to tear down
 * cleanly before dropping it. Tests seed the device through storeConfiguration, and may inject
 * faults or arm fakehid gates to hold a read or write mid-call. They then inspect the view's
 * bindings, the delay page, log lines and the device's timestamped report history.
 */
#include "tests/links/usb_link_fixture.h"

#include "device/codec/packet_builders.h"
#include "ui/pages/debug_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/light_widget.h"
#include "tests/wait_limits.h"

#include <QSignalSpy>
#include <QTextEdit>

namespace {

using knobcodec::KeyWithDelay;
using knobcodec::PacketKeyType;

// A configuration of all five knob keys as the encoder writes it: key
// sequences with delays, a combination, a multimedia key.
std::vector<std::vector<Packet>> storedConfiguration()
{
    // Entry i holds the single packet for knob key i+1. The read test expects knob key 3 to show
    // two names from its three entries, so names do not map one-to-one onto entries. Knob key 4's
    // delays run from 25 to 60000 ms, so the checks cover large values.
    return {
        {knobcodec::keyEntryPacket(1, PacketKeyType::Standard, {{0, 0x04}, {300, 0x05}})},
        {knobcodec::buildMultimediaPacket(2, 0x00E9)},
        {knobcodec::keyEntryPacket(3, PacketKeyType::Standard, {{0, 0xF1}, {0, 0x06}, {50, 0x07}})},
        {knobcodec::keyEntryPacket(4, PacketKeyType::Standard, {{25, 0x1E}, {1000, 0x1F}, {60000, 0x20}})},
        {knobcodec::keyEntryPacket(5, PacketKeyType::Standard, {{0, 0x28}})},
    };
}

// Index knobKey-1 of config goes to knob key knobKey, so config needs at least five entries or the
// vector index runs out of range.
void storeConfiguration(SimulatedKnobDevice &knob, const std::vector<std::vector<Packet>> &config)
{
    for (int knobKey = 1; knobKey <= 5; ++knobKey)
        knob.setKeyBindingPackets(SimulatedKnobDevice::knobCommand(knobKey), config[size_t(knobKey - 1)]);
}

// Byte 2 is the command byte. This builds the expected legacy copy of a packet, for example knob
// key 1's packet with legacyKnobCommand(1) in place of its own command. The packet is taken by
// value, so the caller's packet is left alone.
Packet withCommand(Packet packet, uint8_t command)
{
    packet[2] = command;
    return packet;
}

// A key binding write is 65 bytes, with 0x03 at byte 0, 0xFD at byte 1, 0x01 at byte 3, and a
// command byte that is neither 0x00 nor 0xFE. The predicate serves both to find where a save
// starts in the history and as the gate filter, so only these writes get held.
bool isKeyBindingPacket(const Packet &packet)
{
    return packet.size() == 65 && packet[0] == 0x03 && packet[1] == 0xFD && packet[3] == 0x01
        && packet[2] != 0x00 && packet[2] != 0xFE;
}

} // namespace

// The save and read roads of the USB link with the real codec: what a read
// applies, what a save writes, in which order and with which pauses.
class UsbSaveReadTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readAppliesBindingsDelaysAndLight_data();
    void readAppliesBindingsDelaysAndLight();
    void readErrorMidReadKeepsWhatArrived();
    void saveWritesEveryKnobKeyInOrderWithItsPauses();
    void saveGoesThroughTheCompatibilityForms();
    void quickSecondSaveFollowsTheFirst();
    void savedBindingsReadBack();
    void unplugMidReadAppliesNoStalePacket();
    void livenessProbeWaitsForARunningSave();
    void debugReaderListsAnswersOnThePage();
    void debugReaderLeavesConfigRepliesToTheRead();
    void teardownDuringASave();

private:
    // The lookup runs on every call, so after destroyView and a new connect it finds the new
    // view's page.
    DelayWidget *delayPage() const { return f->view->findChild<DelayWidget *>(); }
    QString debugPageText() const
    {
        // Both findChild results are dereferenced without a check, so the debug page and its text
        // edit must exist.
        return f->view->findChild<DebugWidget *>()->findChild<QTextEdit *>()->toPlainText();
    }
    std::unique_ptr<UsbLinkFixture> f;
};

void UsbSaveReadTest::init()
{
    f = std::make_unique<UsbLinkFixture>();
}

void UsbSaveReadTest::cleanup()
{
    // The check runs before reset, so a worker still busy at the end fails the test instead of
    // outliving it.
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

void UsbSaveReadTest::readAppliesBindingsDelaysAndLight_data()
{
    QTest::addColumn<bool>("doubledReportId");
    QTest::addColumn<int>("ignoredRequests");
    QTest::newRow("plain replies") << false << 0;
    QTest::newRow("doubled 03") << true << 0;
    // One ignored request means the first request gets no answer, so bindings only appear if a
    // resent request is answered.
    QTest::newRow("answer after the resend") << false << 1;
}

void UsbSaveReadTest::readAppliesBindingsDelaysAndLight()
{
    QFETCH(bool, doubledReportId);
    QFETCH(int, ignoredRequests);
    // Seeding and faults come before connect so that they apply to the read that connect starts.
    storeConfiguration(*f->knob, storedConfiguration());
    f->knob->setLightPacket(knobcodec::lightPacket(0xFF, 0x80, 0x00, 50, true));
    SimulatedKnobDevice::Faults faults;
    faults.doubledReportId = doubledReportId;
    faults.ignoredRequests = ignoredRequests;
    f->knob->setFaults(faults);
    QVERIFY(f->connect());
    // Bindings are checked only once the log shows that the background read ended.
    QVERIFY(f->log.contains("后台配置读取结束"));

    QCOMPARE(f->view->knobKeyBindings(1).names(), (QList<QString>{"A", "B"}));
    QCOMPARE(f->view->knobKeyBindings(2).names(), QList<QString>{"音量+"});
    QCOMPARE(f->view->knobKeyBindings(3).names().size(), 2);
    QCOMPARE(f->view->knobKeyBindings(4).codes(), (QList<quint16>{0x1E, 0x1F, 0x20}));
    // Slot numbers are zero-based within a knob key: slot 1 of knob key 1 is its second entry,
    // stored with 300 ms.
    QCOMPARE(delayPage()->delayForVirtualKey(1, 1), 300);
    QCOMPARE(delayPage()->delayForVirtualKey(4, 0), 25);
    QCOMPARE(delayPage()->delayForVirtualKey(4, 2), 60000);

    auto *light = f->view->findChild<LightWidget *>();
    QSignalSpy shown(light, &LightWidget::lightSettingsChanged);
    // emitSettings announces the light page's current state, so the spy receives what the read
    // applied: the colour, 50, and the flag given to setLightPacket.
    light->emitSettings();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0][0].value<QColor>().rgb(), QColor(0xFF, 0x80, 0x00).rgb());
    QCOMPARE(shown[0][1].toInt(), 50);
    QCOMPARE(shown[0][2].toBool(), true);
}

void UsbSaveReadTest::readErrorMidReadKeepsWhatArrived()
{
    storeConfiguration(*f->knob, storedConfiguration());
    SimulatedKnobDevice::Faults faults;
    faults.readErrorAfterReplies = 3;  // the light state, knob keys 1 and 2
    f->knob->setFaults(faults);
    QVERIFY(f->connect());
    QVERIFY(f->log.contains("读取配置尾部返回错误，已收到配置包，按读取结束处理: Input/output error"));
    QCOMPARE(f->view->knobKeyBindings(1).names(), (QList<QString>{"A", "B"}));
    QCOMPARE(f->view->knobKeyBindings(2).names(), QList<QString>{"音量+"});
    // Knob keys 3 to 5 were never delivered, so they must stay empty rather than hold partial or
    // stale data.
    for (int knobKey = 3; knobKey <= 5; ++knobKey)
        QVERIFY(f->view->knobKeyBindings(knobKey).isEmpty());
}

void UsbSaveReadTest::saveWritesEveryKnobKeyInOrderWithItsPauses()
{
    const auto config = storedConfiguration();
    storeConfiguration(*f->knob, config);
    QVERIFY(f->connect());
    // Clearing the history drops the writes made during connect's read, so what remains belongs to
    // the save.
    f->knob->clearHistory();
    f->view->onSaveButtonClicked();
    // The first toast is logged by the click itself. The success toast only comes when the save
    // finishes, hence waitForLog.
    QVERIFY(f->log.contains("[toast] true \"正在保存\" \"正在写入设备配置\""));
    QVERIFY(f->waitForLog("[toast] true \"保存成功\" \"配置已写入设备\""));

    // From the first key binding packet on, nothing else lands in between:
    // packet, legacy copy and end packet per knob key, in knob key order.
    std::vector<SimulatedKnobDevice::Report> writes;
    // Collection starts at the first ToDevice key binding packet, and every ToDevice report after
    // it is kept. A stray write landing inside the save would therefore shift the indices and fail
    // the comparisons below.
    for (const auto &report : f->knob->history()) {
        if (report.direction == SimulatedKnobDevice::Direction::ToDevice
            && (!writes.empty() || isKeyBindingPacket(report.bytes)))
            writes.push_back(report);
    }
    // Five knob keys times three writes gives 15. Anything written after the save is cut off.
    QVERIFY(writes.size() >= 15);
    writes.resize(15);
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        const Packet &packet = config[size_t(knobKey - 1)][0];
        // For example, knob key 3 occupies writes 6, 7 and 8: packet, legacy copy, end packet.
        const size_t at = size_t(knobKey - 1) * 3;
        QCOMPARE(writes[at].bytes, packet);
        QCOMPARE(writes[at + 1].bytes, withCommand(packet, SimulatedKnobDevice::legacyKnobCommand(knobKey)));
        QCOMPARE(writes[at + 2].bytes, SimulatedKnobDevice::endPacket());
        // 100 ms before every end packet (sequence mode: after the packet;
        // one-by-one mode, knob key 2: 50 ms after it and 50 ms before the
        // end packet), and 50 ms after the end packet in sequence mode.
        using std::chrono::milliseconds;
        QVERIFY(writes[at + 2].time - writes[at + 1].time >= milliseconds(100));
        // Knob key 2 is skipped as the one-by-one case described above. Knob key 5's end packet is
        // the last of the 15 writes, so writes[at + 3] would fall outside the trimmed vector.
        if (knobKey < 5 && knobKey != 2)
            QVERIFY(writes[at + 3].time - writes[at + 2].time >= milliseconds(50));
    }
    // The second argument false asks for the packets stored under the primary command. They must
    // equal exactly what was seeded.
    for (int knobKey = 1; knobKey <= 5; ++knobKey)
        QCOMPARE(f->knob->knobKeyPackets(knobKey, false), config[size_t(knobKey - 1)]);
}

void UsbSaveReadTest::saveGoesThroughTheCompatibilityForms()
{
    const auto config = storedConfiguration();
    storeConfiguration(*f->knob, config);
    QVERIFY(f->connect());
    // Wiping the device after the read means the final comparison can only pass if the save wrote
    // the packets.
    f->knob->clearConfiguration();
    SimulatedKnobDevice::Faults faults;
    // Refusing report ID 0x03 forces every write onto the compatibility forms. The fault is set
    // after connect, so the read was unaffected.
    faults.refusedReportIds = {0x03};
    f->knob->setFaults(faults);
    f->view->onSaveButtonClicked();
    QVERIFY(f->waitForLog("[toast] true \"保存成功\" \"配置已写入设备\""));
    QVERIFY(f->log.contains("兼容重试成功: 65字节 + ReportID=0x00"));
    // Form A carries the packet; its legacy copy is not retried.
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        QCOMPARE(f->knob->knobKeyPackets(knobKey, false), config[size_t(knobKey - 1)]);
        // With true, the legacy store is queried. It stays empty because a packet sent through a
        // compatibility form has no legacy copy retried.
        QVERIFY(f->knob->knobKeyPackets(knobKey, true).empty());
    }
}

void UsbSaveReadTest::quickSecondSaveFollowsTheFirst()
{
    storeConfiguration(*f->knob, storedConfiguration());
    QVERIFY(f->connect());
    f->knob->clearHistory();
    f->view->onSaveButtonClicked();
    // Knob key 5 had one entry, so after this edit it has two.
    f->view->addKeyToKnobKey(5, 0x29);  // edited while the first save runs
    f->view->onSaveButtonClicked();
    // A third click while a follow-up is already pending must not queue another save.
    f->view->onSaveButtonClicked();  // still one follow-up only
    QVERIFY(QTest::qWaitFor([&] { return f->log.count("\"保存成功\"") == 2; }, kGenerousWaitMs));
    // This extra wait catches a late third success that the count check would otherwise miss.
    QTest::qWait(300);
    QCOMPARE(f->log.count("\"保存成功\""), 2);

    std::vector<Packet> saved;
    for (const Packet &packet : f->knob->writtenPackets()) {
        if (isKeyBindingPacket(packet) || !saved.empty())
            saved.push_back(packet);
    }
    const auto endsAt = [&](size_t index) { return saved.at(index) == SimulatedKnobDevice::endPacket(); };
    // Two whole saves one after the other: 15 writes each, the second with
    // the newer knob key 5.
    QVERIFY(saved.size() >= 30);
    // Positions 2, 5, ..., 29 are the ten end packets of two back-to-back saves of five knob keys
    // each.
    for (size_t at = 2; at < 30; at += 3)
        QVERIFY(endsAt(at));
    // saved[12] is knob key 5's packet in the first save (4 * 3) and saved[27] is the same packet
    // in the second save (15 + 12). Byte 6 goes from 1 to 2 and byte 12 carries 0x29, so the
    // second save used the edit made while the first was running.
    QCOMPARE(saved[12][6], uint8_t(1));
    QCOMPARE(saved[27][6], uint8_t(2));
    QCOMPARE(saved[27][12], uint8_t(0x29));
}

void UsbSaveReadTest::savedBindingsReadBack()
{
    QVERIFY(f->connect());
    MainLayoutWidget &writer = *f->view;
    writer.addKeyToKnobKey(1, 0x04);
    writer.addCombinationToKnobKey(1, "!");
    writer.addKeyToKnobKey(1, 0x1D);
    writer.addCombinationToKnobKey(2, "音量-");
    writer.addCombinationToKnobKey(3, "鼠标左键");
    // Eighteen codes land on knob key 4, so slot 17 exists for the delay set below.
    for (quint16 code = 0x04; code < 0x04 + 18; ++code)
        writer.addKeyToKnobKey(4, code);
    writer.addCombinationToKnobKey(5, "Shift+");
    delayPage()->setDelayForVirtualKey(1, 1, 400);
    delayPage()->setDelayForVirtualKey(4, 0, 7);
    delayPage()->setDelayForVirtualKey(4, 17, 1234);
    writer.onSaveButtonClicked();
    QVERIFY(f->waitForLog("[toast] true \"保存成功\" \"配置已写入设备\""));

    // Names and delays are captured from the writer view before it is destroyed. The read-back
    // must reproduce them.
    std::array<QList<QString>, 5> names;
    std::array<QList<int>, 5> delays;
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        names[size_t(knobKey - 1)] = writer.knobKeyBindings(knobKey).names();
        for (int slot = 0; slot < names[size_t(knobKey - 1)].size(); ++slot)
            delays[size_t(knobKey - 1)] << delayPage()->delayForVirtualKey(knobKey, slot);
    }
    f->destroyView();

    // A fresh main view reads the device back.
    f->log.clear();
    QVERIFY(f->connect());
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        const QList<QString> read = f->view->knobKeyBindings(knobKey).names();
        QList<int> readDelays;
        for (int slot = 0; slot < read.size(); ++slot)
            readDelays << delayPage()->delayForVirtualKey(knobKey, slot);
        QCOMPARE(read, names[size_t(knobKey - 1)]);
        QCOMPARE(readDelays, delays[size_t(knobKey - 1)]);
    }
}

void UsbSaveReadTest::unplugMidReadAppliesNoStalePacket()
{
    storeConfiguration(*f->knob, storedConfiguration());
    // Hold the read that would fetch knob key 2's packet.
    fakehid::armGate(fakehid::Call::Read, 2);
    f->createView().autoConnectDevice();
    QVERIFY(f->waitUntilHeld(fakehid::Call::Read));
    // The held read returns knob key 2's packet after the disconnect took
    // the handle: its queued hand-off must find the generation changed.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fakehid::releaseGate(fakehid::Call::Read);
    });
    f->view->disconnectDevice();
    releaser.join();
    fakehid::setInterfaces({});  // no reconnect during the wait
    // The wait gives any queued hand-off time to arrive. Empty bindings plus neither the read-end
    // nor the read-failure log line mean the stale result was dropped without effect.
    QTest::qWait(300);
    for (int knobKey = 1; knobKey <= 5; ++knobKey)
        QVERIFY(f->view->knobKeyBindings(knobKey).isEmpty());
    QVERIFY(!f->log.contains("后台配置读取结束"));
    QVERIFY(!f->log.contains("后台读取配置失败"));
}

void UsbSaveReadTest::livenessProbeWaitsForARunningSave()
{
    storeConfiguration(*f->knob, storedConfiguration());
    QVERIFY(f->connect());
    // Index 0 with the predicate holds the first key binding write, so the save stays in progress.
    fakehid::armGate(fakehid::Call::Write, 0, isKeyBindingPacket);
    f->view->onSaveButtonClicked();
    QVERIFY(f->waitUntilHeld(fakehid::Call::Write));
    // The end packet count must not change while the save is held, which shows the liveness probe
    // wrote nothing in between.
    const int endPackets = f->knob->endPacketCount();
    f->view->checkConnectedDeviceAlive();
    QTest::qWait(1200);  // ten status ticks: the probe's turn comes and passes
    QCOMPARE(f->knob->endPacketCount(), endPackets);
    fakehid::releaseGate(fakehid::Call::Write);
    // Once the gate opens, the save has to finish normally after the probe's wait.
    QVERIFY(f->waitForLog("\"保存成功\""));
}

void UsbSaveReadTest::debugReaderListsAnswersOnThePage()
{
    QVERIFY(f->connect());
    SimulatedKnobDevice::Faults faults;
    // The device answers each write with two echoed reports, so the page must list two responses.
    faults.echoRepliesPerWrite = 2;
    f->knob->setFaults(faults);
    f->view->onDebugSendHexData("03 AA 01");
    QVERIFY(QTest::qWaitFor([&] { return debugPageText().contains("共收到 2 个响应包"); }, kGenerousWaitMs));
    const QString page = debugPageText();
    QVERIFY(page.contains("发送成功，写入 65 字节"));
    QVERIFY(page.contains("已发送，后台等待硬件响应包..."));
    // Each echo repeats the sent bytes, and the rest of the 65-byte report is zero.
    QVERIFY(page.contains("响应包 #1 (65 字节): 03 AA 01 00"));
    QVERIFY(page.contains("响应包 #2 (65 字节): 03 AA 01 00"));
}

void UsbSaveReadTest::debugReaderLeavesConfigRepliesToTheRead()
{
    storeConfiguration(*f->knob, storedConfiguration());
    SimulatedKnobDevice::Faults faults;
    // Slow replies keep the configuration read waiting, so the debug send below lands in the
    // middle of it.
    faults.firstReplyDelayMs = 300;
    faults.replyGapMs = 30;
    f->knob->setFaults(faults);
    f->createView().autoConnectDevice();
    QVERIFY(f->waitForInstall());
    // Sending only after the auto read request guarantees that the debug write overlaps a running
    // read.
    QVERIFY(f->waitForLog("发送自动读配置请求包:"));
    f->view->onDebugSendHexData("03 AA 01");
    QVERIFY(f->waitForConfigReadEnd());
    QVERIFY(f->log.contains("收到配置读取结束包"));
    for (int knobKey = 1; knobKey <= 5; ++knobKey)
        QVERIFY(!f->view->knobKeyBindings(knobKey).isEmpty());
    // No response entries on the debug page means the configuration replies went to the read
    // rather than to the debug reader.
    QVERIFY(!debugPageText().contains("响应包 #"));
}

void UsbSaveReadTest::teardownDuringASave()
{
    storeConfiguration(*f->knob, storedConfiguration());
    QVERIFY(f->connect());
    // Index 1 holds the second key binding write, which is partway through the save.
    fakehid::armGate(fakehid::Call::Write, 1, isKeyBindingPacket);
    f->view->onSaveButtonClicked();
    QVERIFY(f->waitUntilHeld(fakehid::Call::Write));
    // The tracker is shared, so it outlives the view and can still be queried after destroyView.
    const std::shared_ptr<WorkerTracker> tracker = f->view->workerTracker();
    f->destroyView();
    // Destroying the view must leave no worker running and the HID library shut down, and the
    // interrupted save must never report success.
    QCOMPARE(tracker->running(), 0);
    QVERIFY(!fakehid::initialised());
    QVERIFY(!f->log.contains("\"保存成功\""));
}

QTEST_MAIN(UsbSaveReadTest)
#include "tst_usb_save_read.moc"
