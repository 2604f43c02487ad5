#include "tests/main/page_pick_support.h"

#include "device/codec/save_flow.h"
#include "ui/pages/delay_widget.h"
#include "tests/wait_limits.h"

#include <QLineEdit>

#include <map>

namespace {

// Collects what a save writes, knob key by knob key, the way the device
// stores it: key binding packets only.
class RecordingSink final : public knobcodec::PacketSink
{
public:
    int sendPacket(const DevicePacket &packet, int knobKey) override
    {
        if (packet.size() > 2 && packet[2] != 0xFE)
            packets[knobKey].push_back(Packet(packet.begin(), packet.end()));
        return int(packet.size());
    }
    void sleepMs(int) override {}

    std::map<int, std::vector<Packet>> packets;
};

struct DelaySetting
{
    int knobKey;
    int slot;
    int delayMs;
};

} // namespace

// A whole session as a user has it: connect, bind on the keyboard and
// combination pages, set delays on the delay page, save; the simulated knob
// then holds what the save flow makes of those bindings, and after the
// device comes back the knob shows them again.
class MainViewJourneyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bindSaveAndReadBack_data();
    void bindSaveAndReadBack();
    void readAndSaveUnchangedKeepsWhatTheDeviceHeld();

private:
    MainLayoutWidget &view() { return *f->view; }
    DelayWidget *delayPage() { return view().findChild<DelayWidget *>(); }
    std::unique_ptr<KnobViewFixture> f;
};

void MainViewJourneyTest::initTestCase()
{
    applyApplicationFont();
}

void MainViewJourneyTest::init()
{
    f = std::make_unique<KnobViewFixture>();
}

void MainViewJourneyTest::cleanup()
{
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

void MainViewJourneyTest::bindSaveAndReadBack_data()
{
    QTest::addColumn<bool>("mac");
    QTest::addColumn<QString>("leftControl");
    QTest::newRow("Mac layout") << true << "control";
    QTest::newRow("Windows layout") << false << "Ctrl+";
}

void MainViewJourneyTest::bindSaveAndReadBack()
{
    QFETCH(bool, mac);
    QFETCH(QString, leftControl);
    QVERIFY(f->showConnected());
    if (!mac) {
        click(Probe::systemOption(view(), false));
        QVERIFY(!Probe::isMacLayout(view()));
        QTest::qWait(300);
    }

    // Knob key 1: plain keys around a modifier and a ready-made combination.
    click(Probe::knobKeyLabel(view(), 1));
    for (const char *pick : {"key:a", "key:ctrl_left", "key:b", "combo:Ctrl+Shift+", "combo:F13"})
        QVERIFY2(pickCap(*f, QString::fromUtf8(pick)), pick);
    // Knob key 3: a multimedia function; knob key 4: two keys with delays.
    click(Probe::knobKeyLabel(view(), 3));
    QVERIFY(pickCap(*f, QStringLiteral("media:音量+")));
    click(Probe::knobKeyLabel(view(), 4));
    QVERIFY(pickCap(*f, QStringLiteral("key:c")));
    QVERIFY(pickCap(*f, QStringLiteral("key:f13")));

    QList<DelaySetting> delays{{4, 0, 120}, {4, 1, 2500}, {1, 0, 30}};
    QVERIFY(openTab(view(), 5));
    for (const DelaySetting &setting : delays) {
        click(Probe::knobKeyLabel(view(), setting.knobKey));
        auto *field = delayPage()->findChild<QLineEdit *>(QStringLiteral("delayEdit_%1").arg(setting.slot));
        QVERIFY(field && field->isVisible());
        click(field);
        field->selectAll();
        QTest::keyClicks(field, QString::number(setting.delayMs));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(delayPage()->delayForVirtualKey(setting.knobKey, setting.slot), setting.delayMs);
    }

    // What the clicks must have made.
    knobcodec::BindingSnapshot expected;
    expected[0].appendKey(0x04, QStringLiteral("A"));
    expected[0].appendCombination(leftControl);
    expected[0].appendKey(0x05, QStringLiteral("B"));
    expected[0].appendCombination(QStringLiteral("Ctrl+Shift+"));
    expected[0].appendCombination(QStringLiteral("F13"));
    expected[2].appendCombination(QStringLiteral("音量+"));
    expected[3].appendKey(0x06, QStringLiteral("C"));
    expected[3].appendKey(0x68, QStringLiteral("F13"));
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view().knobKeyBindings(k), expected[size_t(k - 1)]);

    const size_t writesBefore = f->knob->writtenPackets().size();
    click(Probe::saveButton(view()));
    QVERIFY(f->waitForLog("\"保存成功\" \"配置已写入设备\""));
    QVERIFY(f->writtenSince(writesBefore).size() > 0);

    knobcodec::SaveInput input;
    input.bindings = expected;
    DelaySnapshot delaySnapshot{};
    for (auto &knobDelays : delaySnapshot) {
        for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
            knobDelays[size_t(slot)] = DelayStore::defaultDelay(slot);
    }
    for (const DelaySetting &setting : delays)
        delaySnapshot[size_t(setting.knobKey - 1)][size_t(setting.slot)] = setting.delayMs;
    input.delays = delaySnapshot;
    RecordingSink sink;
    QVERIFY(knobcodec::runSaveFlow(input, sink));
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(f->knob->knobKeyPackets(k, false), sink.packets[k]);

    const QString labelBefore = Probe::knobKeyLabel(view(), 4)->text();

    // The device goes away and comes back.
    f->knob->unplug();
    QVERIFY(QTest::qWaitFor([this] { return !Probe::isConnected(view()); }, kGenerousWaitMs));
    for (int k = 1; k <= 5; ++k)
        QVERIFY(view().knobKeyBindings(k).isEmpty());
    f->log.clear();
    f->knob->plug();
    QVERIFY(f->waitForInstall(8000));
    QVERIFY(f->waitForConfigReadEnd());
    QVERIFY(f->log.contains("后台配置读取结束"));

    // The device keeps each modifier folded into the key after it, so knob
    // key 1 comes back as three virtual keys.
    const QList<QList<QString>> readBack{
        {"A", "Ctrl+B", "Ctrl+Shift+F13"}, {}, {"音量+"}, {"C", "F13"}, {}};
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view().knobKeyBindings(k).names(), readBack[k - 1]);
    QCOMPARE(Probe::knobKeyLabel(view(), 4)->text(), labelBefore);
    QCOMPARE(Probe::knobKeyLabel(view(), 3)->text(), QStringLiteral("音量+"));
    QVERIFY(Probe::knobKeyLabel(view(), 1)->text().startsWith(QStringLiteral("ACtrl+B")));
    click(Probe::knobKeyLabel(view(), 1));
    QCOMPARE(Probe::calloutBox(view())->text(), QStringLiteral("A Ctrl+B Ctrl+Shift+F13"));
    click(Probe::knobKeyLabel(view(), 4));
    QCOMPARE(Probe::calloutBox(view())->text(), QStringLiteral("C F13"));
    for (const DelaySetting &setting : delays)
        QCOMPARE(delayPage()->delayForVirtualKey(setting.knobKey, setting.slot), setting.delayMs);

    // Saving what was read writes the same packets again.
    f->log.clear();
    click(Probe::saveButton(view()));
    QVERIFY(f->waitForLog("\"保存成功\" \"配置已写入设备\""));
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(f->knob->knobKeyPackets(k, false), sink.packets[k]);
}

// A knob key held as a modifier, a key entry 00 and A, read on either layout
// and saved untouched, is written back as it was.
void MainViewJourneyTest::readAndSaveUnchangedKeepsWhatTheDeviceHeld()
{
    const Packet held = keyBindingPacket(1, {0x00, 0x00, 0xF4, 0x00, 0x32, 0x00, 0x00, 0x32, 0x04});
    f->knob->setKeyBindingPackets(held[2], {held});
    QVERIFY(f->showConnected());
    for (bool mac : {true, false}) {
        if (!mac) {
            click(Probe::systemOption(view(), false));
            QVERIFY(!Probe::isMacLayout(view()));
            f->knob->unplug();
            QVERIFY(QTest::qWaitFor([this] { return !Probe::isConnected(view()); }, kGenerousWaitMs));
            f->log.clear();
            f->knob->plug();
            QVERIFY(f->waitForInstall(8000));
        }
        QVERIFY(f->waitForConfigReadEnd());
        QCOMPARE(view().knobKeyBindings(1).names(), (QList<QString>{"Win+K00", "A"}));
        f->log.clear();
        click(Probe::saveButton(view()));
        QVERIFY(f->waitForLog("\"保存成功\" \"配置已写入设备\""));
        QCOMPARE(f->knob->knobKeyPackets(1, false), std::vector<Packet>{held});
    }
}

QTEST_MAIN(MainViewJourneyTest)
#include "tst_main_view_journey.moc"
