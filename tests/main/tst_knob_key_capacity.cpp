#include "tests/main/page_pick_support.h"

#include "ui/pages/delay_widget.h"

namespace {

const QString kCapacityWarning = QStringLiteral("提示|该实体按键已达到设备容量上限");
const QString kLimitWarning = QStringLiteral("提示|每个实体按键最多绑定18个虚拟按键");

} // namespace

// A knob key is stored in one packet of at most 19 entries, and a shifted
// symbol takes two of them, a modifier one more for the key it goes with:
// picks that would need more are refused with a box of their own, and the
// fullest list the picks allow is stored whole.
class KnobKeyCapacityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void capacityOfTheKnobKeyPacket_data();
    void capacityOfTheKnobKeyPacket();
    void fullestListSavesEveryEntry();

private:
    MainLayoutWidget &view() { return *f->view; }
    DelayWidget *delayPage() { return view().findChild<DelayWidget *>(); }
    std::unique_ptr<KnobViewFixture> f;
};

void KnobKeyCapacityTest::initTestCase()
{
    applyApplicationFont();
}

void KnobKeyCapacityTest::init()
{
    f = std::make_unique<KnobViewFixture>();
    QVERIFY(f->showConnected());
}

void KnobKeyCapacityTest::cleanup()
{
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

void KnobKeyCapacityTest::capacityOfTheKnobKeyPacket_data()
{
    QTest::addColumn<QStringList>("fill");   // all accepted without a box
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("warning");    // empty: accepted
    QTest::addColumn<QStringList>("names");  // of knob key 2 after the extra pick

    const QStringList tildes = repeated(QStringLiteral("combo:~"), 9);
    const QStringList tildeNames = repeated(QStringLiteral("~"), 9);
    QTest::newRow("a tenth tilde") << tildes << "combo:~" << kCapacityWarning << tildeNames;
    QTest::newRow("nine tildes, then a key fills 19")
        << tildes << "key:a" << QString() << (tildeNames + QStringList{"A"});
    QTest::newRow("a key after 19 entries")
        << (tildes + QStringList{"key:a"}) << "key:b" << kCapacityWarning << (tildeNames + QStringList{"A"});
    QTest::newRow("a modifier after 19 entries")
        << (tildes + QStringList{"key:a"}) << "combo:Ctrl+" << kCapacityWarning
        << (tildeNames + QStringList{"A"});
    QTest::newRow("a key that a trailing modifier would take past 19")
        << (tildes + QStringList{"combo:Ctrl+"}) << "key:a" << kCapacityWarning
        << (tildeNames + QStringList{"Ctrl+"});
    QTest::newRow("eighteen plain keys fill 18")
        << repeated(QStringLiteral("key:a"), 17) << "key:a" << QString() << repeated(QStringLiteral("A"), 18);
    QTest::newRow("the 18-binding box comes first")
        << repeated(QStringLiteral("key:a"), 18) << "combo:~" << kLimitWarning << repeated(QStringLiteral("A"), 18);
    QTest::newRow("a Procreate shortcut replaces the full list")
        << (tildes + QStringList{"key:a"}) << "procreate:重做" << QString() << QStringList{"重做"};
    QTest::newRow("a multimedia pick replaces the full list")
        << (tildes + QStringList{"key:a"}) << "media:静音" << QString() << QStringList{"静音"};
    QTest::newRow("a mouse pick replaces the full list")
        << (tildes + QStringList{"key:a"}) << "mouse:点赞" << QString() << QStringList{"点赞"};
}

void KnobKeyCapacityTest::capacityOfTheKnobKeyPacket()
{
    QFETCH(QStringList, fill);
    QFETCH(QString, extra);
    QFETCH(QString, warning);
    QFETCH(QStringList, names);
    click(Probe::knobKeyLabel(view(), 2));
    QVERIFY(closingMessageBoxes([&] { pickAll(*f, fill); }).isEmpty());
    QCOMPARE(view().knobKeyBindings(2).count(), fill.size());

    const QStringList boxes = closingMessageBoxes([&] { pickAll(*f, {extra}); });
    QCOMPARE(boxes, warning.isEmpty() ? QStringList{} : QStringList{warning});
    QCOMPARE(view().knobKeyBindings(2).names(), names);
    QCOMPARE(delayPage()->store().virtualKeyCount(2), names.size());
}

// Nine tildes and a key: 19 entries, the most a pick can make, all stored.
void KnobKeyCapacityTest::fullestListSavesEveryEntry()
{
    click(Probe::knobKeyLabel(view(), 1));
    QVERIFY(closingMessageBoxes([&] {
        pickAll(*f, repeated(QStringLiteral("combo:~"), 9) + QStringList{"key:a"});
    }).isEmpty());
    f->log.clear();
    click(Probe::saveButton(view()));
    QVERIFY(f->waitForLog("\"保存成功\" \"配置已写入设备\""));

    // Shift with delay 0 before each tilde's key, which has its slot's delay.
    QByteArray expected = QByteArray::fromHex("03FD0201010013" "0000F2000035");
    for (int i = 1; i < 9; ++i)
        expected += QByteArray::fromHex("0000F2003235");
    expected += QByteArray::fromHex("003204");
    expected.append(QByteArray(65 - expected.size(), 0));
    const std::vector<Packet> stored = f->knob->knobKeyPackets(1, false);
    QCOMPARE(stored.size(), std::size_t(1));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(stored[0].data()), int(stored[0].size())), expected);
}

QTEST_MAIN(KnobKeyCapacityTest)
#include "tst_knob_key_capacity.moc"
