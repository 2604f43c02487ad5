/*
 * Drives MainLayoutWidget directly to check how it binds virtual keys to the five knob keys. It
 * covers the 18-binding cap and its warning box, out-of-range knob keys, restoring defaults, and
 * the round trip from bindings through runSaveFlow packets and back through
 * applyReadConfigPackets. Each view gets a RefusingLauncher, and tests that expect boxes first let
 * the start-up connection attempts run and fail. closingMessageBoxes answers boxes from a timer,
 * because a QMessageBox blocks in its own event loop until it is answered.
 */
#include "device/codec/save_flow.h"
#include "tests/codec/recording_sink.h"
#include "tests/links/link_test_support.h"
#include "ui/main/main_layout_widget.h"
#include "ui/pages/delay_widget.h"
#include "tests/wait_limits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

namespace {

// start ignores the job and returns false, so nothing handed to this launcher ever runs.
class RefusingLauncher final : public WorkerLauncher
{
public:
    bool start(std::function<void()>) override { return false; }
};

// What closingMessageBoxes saw: count counts every box, while title and text keep only the last
// box, since each box overwrites them.
struct SeenMessageBox
{
    int count = 0;
    QString title;
    QString text;
};

// Closes every warning box that opens while `action` runs and records it.
SeenMessageBox closingMessageBoxes(const std::function<void()> &action)
{
    SeenMessageBox seen;
    QTimer closer;
    // Polls every 10 ms; the timer fires inside the box's modal event loop, which is the only way
    // to reach the box while action is blocked in it.
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
        // Ticks with no modal widget, or with a modal widget that is not a QMessageBox, do
        // nothing.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++seen.count;
        seen.title = box->windowTitle();
        seen.text = box->text();
        // Clicking Ok ends the box's event loop so action resumes; the timer stops when closer
        // goes out of scope on return.
        box->button(QMessageBox::Ok)->click();
    });
    closer.start();
    action();
    return seen;
}

// The view's start-up connection attempts (Bluetooth after 500 ms and every
// 3 s, USB after 1 s) empty the binding lists. A warning box runs an event
// loop, so on a loaded machine they can come while it is open: a test that
// opens boxes lets them pass first and stops the repeating one.
void letStartUpConnectionAttemptsPass(MainLayoutWidget &view, const LogCapture &log)
{
    // On timeout QVERIFY returns from this helper and marks the test failed, but the calling test
    // goes on.
    QVERIFY(QTest::qWaitFor([&log] {
        return log.contains(QStringLiteral("未找到蓝牙连接程序"))
            && log.contains(QStringLiteral("USB 扫描线程启动失败"));
    }, kGenerousWaitMs));
    // The repeating attempt is found only by its 3000 ms interval, so any other child timer with
    // that interval is stopped as well.
    for (QTimer *timer : view.findChildren<QTimer *>()) {
        if (timer->interval() == 3000)
            timer->stop();
    }
}

// Default binding of each knob key after a restore, indexed by knob key minus one.
const QStringList kDefaultNames{"音量-", "音量+", "屏幕亮度-", "屏幕亮度+", "静音"};

} // namespace

class MainLayoutBindingsTest : public QObject
{
    Q_OBJECT

private slots:
    void eighteenBindingsPerKnobKey();
    void aPickCountsAsOneBinding();
    void noKnobKeyAppendsNothing();
    void restoreGivesEveryKnobKeyItsDefault();
    void restoredBindingsSaveAndReadBack();
    void readBackFillsBindingsAndDelays();
};

void MainLayoutBindingsTest::eighteenBindingsPerKnobKey()
{
    const LogCapture log;
    MainLayoutWidget view(nullptr, std::make_shared<RefusingLauncher>());
    letStartUpConnectionAttemptsPass(view, log);
    // Codes 0x04 to 0x14 fill 17 slots; the combination below is the 18th and must pass without a
    // box.
    for (int i = 0; i < 17; ++i)
        QVERIFY(view.addKeyToKnobKey(2, static_cast<quint16>(0x04 + i)));
    const SeenMessageBox accepted = closingMessageBoxes(
        [&view] { QVERIFY(view.addCombinationToKnobKey(2, QStringLiteral("Ctrl+"))); });
    QCOMPARE(accepted.count, 0);
    QCOMPARE(view.knobKeyBindings(2).count(), 18);

    // Snapshot taken so the test can show that the refused additions leave the list unchanged.
    const knobcodec::KnobBindingList before = view.knobKeyBindings(2);
    // Both the key path and the combination path hit the cap and each shows a box, so two are
    // counted and the recorded title and text come from the second.
    const SeenMessageBox refused = closingMessageBoxes([&view] {
        QVERIFY(!view.addKeyToKnobKey(2, 0x1E));
        QVERIFY(!view.addCombinationToKnobKey(2, QStringLiteral("~")));
    });
    QCOMPARE(refused.count, 2);
    QCOMPARE(refused.title, QStringLiteral("提示"));
    QCOMPARE(refused.text, QStringLiteral("每个实体按键最多绑定18个虚拟按键"));
    QVERIFY(view.knobKeyBindings(2) == before);
    // Knob key 1 was never touched, so bindings are kept per knob key.
    QCOMPARE(view.knobKeyBindings(1).count(), 0);
    // Code 0x04 got the name A, and the list keeps insertion order with the combination last.
    QCOMPARE(view.knobKeyBindings(2).names().first(), QStringLiteral("A"));
    QCOMPARE(view.knobKeyBindings(2).names().last(), QStringLiteral("Ctrl+"));
}

void MainLayoutBindingsTest::aPickCountsAsOneBinding()
{
    MainLayoutWidget view(nullptr, std::make_shared<RefusingLauncher>());
    // A multimedia pick takes one of the 18 slots like any key, and the same code may be added
    // repeatedly: all 17 adds of 0x04 pass without a box.
    QVERIFY(view.addCombinationToKnobKey(4, QStringLiteral("音量+")));
    const SeenMessageBox seen = closingMessageBoxes([&view] {
        for (int i = 0; i < 17; ++i)
            QVERIFY(view.addKeyToKnobKey(4, 0x04));
    });
    QCOMPARE(seen.count, 0);
    QCOMPARE(view.knobKeyBindings(4).count(), 18);
    // codes holds only the plain keys and combinations holds only the pick, so the 18 split as 17
    // and 1.
    QCOMPARE(view.knobKeyBindings(4).codes().size(), 17);
    QCOMPARE(view.knobKeyBindings(4).combinations(), QStringList{"音量+"});
}

void MainLayoutBindingsTest::noKnobKeyAppendsNothing()
{
    MainLayoutWidget view(nullptr, std::make_shared<RefusingLauncher>());
    // With no knob key chosen in the view these add to nothing; only knob keys 1 to 5 exist, so 0
    // and 6 are refused.
    view.addSelectedKey(0x04);
    view.addSelectedCombination(QStringLiteral("Ctrl+"));
    QVERIFY(!view.addKeyToKnobKey(0, 0x04));
    QVERIFY(!view.addKeyToKnobKey(6, 0x04));
    for (int k = 1; k <= 5; ++k)
        QVERIFY(view.knobKeyBindings(k).isEmpty());
}

void MainLayoutBindingsTest::restoreGivesEveryKnobKeyItsDefault()
{
    MainLayoutWidget view(nullptr, std::make_shared<RefusingLauncher>());
    QVERIFY(view.addKeyToKnobKey(1, 0x04));
    QVERIFY(view.addKeyToKnobKey(1, 0x05));
    QVERIFY(view.addCombinationToKnobKey(3, QStringLiteral("Ctrl+")));
    auto *delays = view.findChild<DelayWidget *>();
    QVERIFY(delays);
    // Slot 1 of knob key 1 gets 700 so the restore can be seen to reset delays as well as
    // bindings.
    delays->setDelayForVirtualKey(1, 1, 700);

    // ignoreMessage hides this log line and fails the test if the restore does not emit it.
    QTest::ignoreMessage(QtDebugMsg, "已还原到默认设置：音量-、音量+、屏幕亮度-、屏幕亮度+、静音");
    view.clearSelectedKeys();
    for (int k = 1; k <= 5; ++k) {
        // Each default is a combination named after itself, with no plain code.
        QCOMPARE(view.knobKeyBindings(k).names(), QStringList{kDefaultNames[k - 1]});
        QCOMPARE(view.knobKeyBindings(k).combinations(), QStringList{kDefaultNames[k - 1]});
        QVERIFY(view.knobKeyBindings(k).codes().isEmpty());
    }
    // The delay page follows the restore: one virtual key per knob key with the default's text and
    // delay 0 in slot 0.
    for (int k = 1; k <= 5; ++k) {
        QCOMPARE(delays->store().virtualKeyCount(k), 1);
        QCOMPARE(delays->store().virtualKeyText(k, 0), kDefaultNames[k - 1]);
        QCOMPARE(delays->delayForVirtualKey(k, 0), 0);
    }
    // The unused slot 1 falls back to 50, the default for slots after the first, rather than
    // keeping 700.
    QCOMPARE(delays->delayForVirtualKey(1, 1), 50);
}

void MainLayoutBindingsTest::restoredBindingsSaveAndReadBack()
{
    MainLayoutWidget view(nullptr, std::make_shared<RefusingLauncher>());
    view.clearSelectedKeys();
    RecordingSink sink;
    // After a restore every knob key holds one pick, so each writes one key packet and one end
    // packet: 10 in all.
    QVERIFY(knobcodec::runSaveFlow(view.saveInputSnapshot(), sink));
    const PacketList packets = sink.packets();
    QCOMPARE(packets.size(), std::size_t(10));
    // The first pair belongs to knob key 1 (command 02); the fifth pair, at index 8, belongs to
    // knob key 5 (command 03).
    QCOMPARE(bytesOf(packets[0]), hexBytes("03 FD 02 01 02 00 01 00 00 EA 00", 65));
    QCOMPARE(bytesOf(packets[8]), hexBytes("03 FD 03 01 02 00 01 00 00 E2 00", 65));
    // Each knob key ends with one-by-one mode's two 50 ms pauses, so the pair occurs five times.
    QCOMPARE(sink.timeline().count(QStringLiteral("50 50")), 5);

    // Clearing empties every binding, so the names checked afterwards can only come from the
    // packets.
    view.clearLoadedConfigState();
    for (int k = 1; k <= 5; ++k)
        QVERIFY(view.knobKeyBindings(k).isEmpty());
    view.applyReadConfigPackets(packets);
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view.knobKeyBindings(k).names(), QStringList{kDefaultNames[k - 1]});
}

void MainLayoutBindingsTest::readBackFillsBindingsAndDelays()
{
    MainLayoutWidget view(nullptr, std::make_shared<RefusingLauncher>());
    // Knob key 5 holds a binding before read-back, and slot 4 of knob key 3 holds 900; both are
    // checked to be replaced.
    QVERIFY(view.addKeyToKnobKey(5, 0x04));
    auto *delays = view.findChild<DelayWidget *>();
    QVERIFY(delays);
    delays->setDelayForVirtualKey(3, 4, 900);

    // Knob key 3: Ctrl+A after 300 ms, B after 10 ms (raised to 50), then a
    // lone Shift; knob key 2 first as a plain key, then its legacy copy with
    // a multimedia function, which is applied last and wins.
    const PacketList packets{
        packetFromHex("03 FD 12 01 02 00 01 00 00 E2 00", 65),
        packetFromHex("03 FD 05 01 01 00 04 00 00 F1 01 2C 04 00 0A 05 00 00 F2", 65),
        packetFromHex("03 FD 04 01 01 00 01 00 00 04", 65),
        packetFromHex("03 FD 00 06 FF 00 00 40 01", 65),
        knobcodec::endPacket(),
    };
    view.applyReadConfigPackets(packets);

    // Only B is a plain code; Ctrl+A and the lone Shift come back as combinations.
    QCOMPARE(view.knobKeyBindings(3).names(), (QStringList{"Ctrl+A", "B", "Shift+"}));
    QCOMPARE(view.knobKeyBindings(3).codes(), QList<quint16>{0x05});
    QCOMPARE(delays->delayForVirtualKey(3, 0), 300);
    // The packet's delay 00 0A for B is below the floor and reads back as 50; slots 2 and 4 take
    // the default 50, so the earlier 900 is gone.
    QCOMPARE(delays->delayForVirtualKey(3, 1), 50);
    QCOMPARE(delays->delayForVirtualKey(3, 2), 50);
    QCOMPARE(delays->delayForVirtualKey(3, 4), 50);
    QCOMPARE(delays->store().virtualKeyCount(3), 3);
    QCOMPARE(delays->store().virtualKeyText(3, 2), QStringLiteral("Shift+"));
    QCOMPARE(view.knobKeyBindings(2).names(), QStringList{"静音"});
    QCOMPARE(delays->store().virtualKeyCount(2), 1);
    // Knob key 5 had no packet, so read-back clears its earlier binding and its delay entries.
    QVERIFY(view.knobKeyBindings(5).isEmpty());
    QCOMPARE(delays->store().virtualKeyCount(5), 0);

    // Saved again, knob key 3 gives back its packet with B's delay raised.
    RecordingSink sink;
    // Knob key 1 is empty and knob key 2 writes its pick and end packet at indices 0 and 1, so
    // knob key 3's packet is third; there 00 0A has become 00 32, that is 50.
    QVERIFY(knobcodec::runSaveFlow(view.saveInputSnapshot(), sink));
    QCOMPARE(bytesOf(sink.packets()[2]),
             hexBytes("03 FD 05 01 01 00 04 00 00 F1 01 2C 04 00 32 05 00 00 F2", 65));
}

QTEST_MAIN(MainLayoutBindingsTest)
#include "tst_main_layout_bindings.moc"
