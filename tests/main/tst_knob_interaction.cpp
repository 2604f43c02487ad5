/*
 * Qt Test suite that drives the knob picture page through a KnobViewFixture and reads the results
 * back through Probe accessors and the delay page's store. Each test gets a fresh fixture in init,
 * shows the view either connected or not, and then clicks knob-key labels, clean icons and
 * combination caps. cleanup requires the fixture to tear down cleanly before destroying it, so a
 * test that leaves state behind fails there. The dial tests pause the demonstration's
 * QSequentialAnimationGroup and seek it to fixed times, so rotation and scale are read at known
 * points and not at whatever time the timer has reached.
 */
#include "tests/main/knob_view_fixture.h"

#include "ui/pages/combination_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/keyboard_widget.h"

#include <QFontMetrics>
#include <QSequentialAnimationGroup>

namespace {

// Stylesheet fragment that marks the selected knob-key label. Tests match it with contains(), so
// other properties in the same sheet do not matter.
const QString kSelectedBorder = QStringLiteral("border: 2px solid #BEF449");

// The three kinds of widget a press is tried on while disconnected. Each is used as a data column,
// which is why Q_DECLARE_METATYPE follows the namespace.
enum class Target { KnobKeyLabel, Tab, WindowsOption };

// Maps each Target to one concrete widget: knob-key label 4, tab 2, or the system option reached
// with false, which the data rows call the Windows option.
QWidget *pressTarget(MainLayoutWidget &view, Target target)
{
    switch (target) {
    case Target::KnobKeyLabel:
        return Probe::knobKeyLabel(view, 4);
    case Target::Tab:
        return Probe::tab(view, 2);
    case Target::WindowsOption:
        return Probe::systemOption(view, false);
    }
    // Reached only for a value outside the enum. The caller's QVERIFY(widget) then fails the row
    // instead of clicking null.
    return nullptr;
}

} // namespace

// Lets QTest::addColumn<Target> and QFETCH carry the enum through QVariant.
Q_DECLARE_METATYPE(Target)

// Presses on the knob picture: selecting a knob key, its look, its callout,
// the delay page and the dial; clearing a knob key; the locked view.
class KnobInteractionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void disconnectedPressesAreSwallowed_data();
    void disconnectedPressesAreSwallowed();
    void pressingKnobKeySelectsIt();
    void calloutSitsBesideTheKnob_data();
    void calloutSitsBesideTheKnob();
    void calloutScalesWithTheView_data();
    void calloutScalesWithTheView();
    void calloutStaysInsideTheView_data();
    void calloutStaysInsideTheView();
    void labelRunsNamesTogetherAndCalloutSpacesThem();
    void longLabelTextIsElided();
    void emptyKnobKeyShowsMinimumCallout();
    void cleanIconClearsBindingsKeepsSelectionAndDelays();
    void outOfRangeIndicesAreSwallowed_data();
    void outOfRangeIndicesAreSwallowed();
    void dialCycleLastsPerKnobKey_data();
    void dialCycleLastsPerKnobKey();
    void dialMovesThroughItsCycle_data();
    void dialMovesThroughItsCycle();
    void newPressRestartsTheDemonstration();
    void demonstrationPausesWhileHiddenAndGoesOn();

private:
    MainLayoutWidget &view() { return *f->view; }
    // Returns the first DelayWidget under the view. Tests dereference it directly and use it both
    // to set delays and to inspect its store.
    DelayWidget *delayPage() { return view().findChild<DelayWidget *>(); }
    // Clicks the named CombinationWidget caps in order. Each click adds one name to the selected
    // knob key's binding, so the order given is the order stored.
    void bindCombinations(const QStringList &names)
    {
        for (const QString &name : names) {
            SimKeyButton *button = f->cap<CombinationWidget>(name);
            // The failure message carries the cap name, so a missing cap is identified directly.
            QVERIFY2(button, qPrintable(name));
            click(button);
        }
    }
    // Owned here, rebuilt in init and released in cleanup. view() is valid only between those two
    // calls.
    std::unique_ptr<KnobViewFixture> f;
};

void KnobInteractionTest::initTestCase()
{
    // Set once for the whole run, because label elision and callout sizes below depend on font
    // metrics.
    applyApplicationFont();
}

void KnobInteractionTest::init()
{
    // Fresh fixture per test, so no selection, binding or running animation carries over.
    f = std::make_unique<KnobViewFixture>();
}

void KnobInteractionTest::cleanup()
{
    // Checked before reset(), since reset() destroys the fixture that performs the check.
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

void KnobInteractionTest::disconnectedPressesAreSwallowed_data()
{
    QTest::addColumn<Target>("target");
    QTest::newRow("knob-key label") << Target::KnobKeyLabel;
    QTest::newRow("tab") << Target::Tab;
    QTest::newRow("Windows option") << Target::WindowsOption;
}

void KnobInteractionTest::disconnectedPressesAreSwallowed()
{
    QFETCH(Target, target);
    // Shown disconnected: every press must be swallowed and must change nothing.
    f->showView(false);
    QWidget *widget = pressTarget(view(), target);
    QVERIFY(widget);
    click(widget);
    QVERIFY(pressIsSwallowed(widget));
    // Gives queued reactions to the click a chance to run before the state checks below.
    QTest::qWait(50);

    // Everything is still at its initial state: no knob key or tab selected, Mac layout kept, no
    // dial animation, callout and all five clean icons hidden, and nothing selected in the store.
    QCOMPARE(Probe::currentKnobKey(view()), 0);
    QCOMPARE(Probe::currentTab(view()), 0);
    QVERIFY(Probe::isMacLayout(view()));
    QVERIFY(!Probe::dialAnimation(view()));
    QVERIFY(Probe::calloutLayer(view())->isHidden());
    for (int k = 1; k <= 5; ++k)
        QVERIFY(Probe::cleanIcon(view(), k)->isHidden());
    QCOMPARE(delayPage()->store().selectedKnobKey(), 0);
}

void KnobInteractionTest::pressingKnobKeySelectsIt()
{
    QVERIFY(f->showConnected());
    QCOMPARE(Probe::knob(view())->width(), 300);
    QLabel *label = Probe::knobKeyLabel(view(), 4);
    click(label);
    QVERIFY(pressIsSwallowed(label));

    QCOMPARE(Probe::currentKnobKey(view()), 4);
    // The selected label gets both the green border and green text, and the other four lose the
    // border and hide their clean icons.
    QVERIFY(label->styleSheet().contains(kSelectedBorder));
    QVERIFY(label->styleSheet().contains(QStringLiteral("color: #BEF449")));
    for (int k : {1, 2, 3, 5}) {
        QVERIFY(!Probe::knobKeyLabel(view(), k)->styleSheet().contains(kSelectedBorder));
        QVERIFY(Probe::cleanIcon(view(), k)->isHidden());
    }
    QLabel *icon = Probe::cleanIcon(view(), 4);
    QVERIFY(icon->isVisible());
    // Exact pixel position at the view's default size; only the selected key's icon is shown.
    QCOMPARE(icon->pos(), QPoint(273, 244));

    QVERIFY(Probe::calloutLayer(view())->isVisible());
    // Key 4 sits on the right of the knob, so its callout starts past the knob's right edge.
    QVERIFY(Probe::calloutBox(view())->x() > Probe::knob(view())->geometry().right());
    QCOMPARE(delayPage()->store().selectedKnobKey(), 4);

    QSequentialAnimationGroup *dial = Probe::dialAnimation(view());
    QVERIFY(dial);
    QCOMPARE(dial->state(), QAbstractAnimation::Running);
    // A loop count of -1 means the demonstration repeats until it is replaced or stopped.
    QCOMPARE(dial->loopCount(), -1);
}

void KnobInteractionTest::calloutSitsBesideTheKnob_data()
{
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<QRect>("box");
    // Knob picture at (810, 172), side 300; gap 48, box 154 wide and at
    // least 90 tall, centred on the label's middle.
    QTest::newRow("1 left") << 1 << QRect(608, 157, 154, 90);
    // Right-hand boxes start at 810 + 300 + 48 = 1158 and left-hand ones at 810 - 48 - 154 = 608.
    // A y of 157 with height 90 puts the box centre at 202, the label's middle.
    QTest::newRow("2 right") << 2 << QRect(1158, 157, 154, 90);
    QTest::newRow("3 left") << 3 << QRect(608, 396, 154, 90);
    QTest::newRow("4 right") << 4 << QRect(1158, 396, 154, 90);
    QTest::newRow("5 right") << 5 << QRect(1158, 276, 154, 90);
}

void KnobInteractionTest::calloutSitsBesideTheKnob()
{
    QFETCH(int, knobKey);
    QFETCH(QRect, box);
    QVERIFY(f->showConnected());
    // Pins the knob geometry first, so a wrong box is not really a moved knob.
    QCOMPARE(Probe::knob(view())->geometry(), QRect(810, 172, 300, 300));
    click(Probe::knobKeyLabel(view(), knobKey));
    QCOMPARE(Probe::calloutBox(view())->geometry(), box);
    QVERIFY(Probe::calloutBox(view())->isVisible());
}

void KnobInteractionTest::calloutScalesWithTheView_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<QRect>("box");
    QTest::addColumn<int>("fontPx");
    QTest::addColumn<int>("margin");
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << 2 << QRect(1158, 157, 154, 90) << 16 << 8;
    // Knob picture 200 at (540, 114), labels 49 x 19 at 10 from its edges;
    // gap 32, box 102 x at least 60.
    QTest::newRow("1280 x 720, right") << QSize(1280, 720) << 2 << QRect(772, 103, 102, 60) << 10 << 5;
    // Every size is the 1920 x 1080 value times 2/3 and rounded down: 154 becomes 102, 48 becomes
    // 32, 90 becomes 60, font 16 becomes 10 and margin 8 becomes 5. For example, 540 - 32 - 102 =
    // 406.
    QTest::newRow("1280 x 720, left") << QSize(1280, 720) << 1 << QRect(406, 103, 102, 60) << 10 << 5;
}

void KnobInteractionTest::calloutScalesWithTheView()
{
    QFETCH(QSize, viewSize);
    QFETCH(int, knobKey);
    QFETCH(QRect, box);
    QFETCH(int, fontPx);
    QFETCH(int, margin);
    QVERIFY(f->showConnected());
    view().resize(viewSize);
    // Waits for the resize to take effect before pressing, since the callout is laid out from the
    // current size.
    QTRY_COMPARE(view().size(), viewSize);
    click(Probe::knobKeyLabel(view(), knobKey));
    QLabel *callout = Probe::calloutBox(view());
    QCOMPARE(callout->geometry(), box);
    QVERIFY(callout->styleSheet().contains(QStringLiteral("font-size: %1px;").arg(fontPx)));
    QVERIFY(callout->styleSheet().contains(QStringLiteral("padding: %1px;").arg(margin)));
    QVERIFY(callout->styleSheet().contains(QStringLiteral("border-radius: %1px;").arg(margin)));
}

void KnobInteractionTest::calloutStaysInsideTheView_data()
{
    QTest::addColumn<QPoint>("knobAt");
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<QPoint>("boxAt");
    // Unclamped, the box would land at 0 - 48 - 154 = -202, so it is pulled to x = 0 while y stays
    // 157.
    QTest::newRow("left edge, knob key 1") << QPoint(0, 172) << 1 << QPoint(0, 157);
    QTest::newRow("left edge, knob key 3") << QPoint(20, 172) << 3 << QPoint(0, 396);
    // 1620 + 300 + 48 = 1968 would overflow the 1920-wide view, so the box ends flush at 1766.
    QTest::newRow("right edge, knob key 2") << QPoint(1620, 172) << 2 << QPoint(1920 - 154, 157);
    // With the knob top at 780, key 4's box would run past the bottom of the view, so it is
    // clamped to 1080 - 90 = 990.
    QTest::newRow("bottom, knob key 4") << QPoint(810, 780) << 4 << QPoint(1158, 1080 - 90);
    // Raised by 182, key 1's box would sit at -25; it is clamped to 0 and keeps x = 608.
    QTest::newRow("top, knob key 1") << QPoint(810, -10) << 1 << QPoint(608, 0);
}

void KnobInteractionTest::calloutStaysInsideTheView()
{
    QFETCH(QPoint, knobAt);
    QFETCH(int, knobKey);
    QFETCH(QPoint, boxAt);
    QVERIFY(f->showConnected());
    // Moves only the knob picture, and the callout follows the picture's geometry at press time.
    Probe::knob(view())->move(knobAt);
    click(Probe::knobKeyLabel(view(), knobKey));
    QCOMPARE(Probe::calloutBox(view())->pos(), boxAt);
}

void KnobInteractionTest::labelRunsNamesTogetherAndCalloutSpacesThem()
{
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), 2));
    bindCombinations({QStringLiteral("Shift+"), QStringLiteral("F13")});
    // The label runs the names together, while the callout separates them with a space.
    QCOMPARE(Probe::knobKeyLabel(view(), 2)->text(), QStringLiteral("Shift+F13"));
    QCOMPARE(Probe::calloutBox(view())->text(), QStringLiteral("Shift+ F13"));

    // Too wide for the label at this size: cut at the right; whole in the callout.
    click(Probe::knobKeyLabel(view(), 4));
    bindCombinations({QStringLiteral("Ctrl+Shift+"), QStringLiteral("F13")});
    const QString shown = Probe::knobKeyLabel(view(), 4)->text();
    QVERIFY(shown.endsWith(QChar(0x2026)));
    // chopped(1) drops the trailing ellipsis (U+2026), so the visible part must be a prefix of the
    // full text.
    QVERIFY(QStringLiteral("Ctrl+Shift+F13").startsWith(shown.chopped(1)));
    QCOMPARE(Probe::calloutBox(view())->text(), QStringLiteral("Ctrl+Shift+ F13"));

    // Right-hand modifiers are shown without their side and stored with it.
    click(Probe::knobKeyLabel(view(), 3));
    bindCombinations({QStringLiteral("RightCtrl+"), QStringLiteral("RightShift+")});
    QCOMPARE(Probe::calloutBox(view())->text(), QStringLiteral("Ctrl+ Shift+"));
    // Display drops the "Right" side, but the stored binding keeps the exact cap names.
    QCOMPARE(view().knobKeyBindings(3).names(), (QList<QString>{"RightCtrl+", "RightShift+"}));
}

void KnobInteractionTest::longLabelTextIsElided()
{
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), 1));
    bindCombinations({QStringLiteral("Ctrl+Alt+Shift+Win+"), QStringLiteral("F13"), QStringLiteral("F14")});
    QLabel *label = Probe::knobKeyLabel(view(), 1);
    const QString full = QStringLiteral("Ctrl+Alt+Shift+Win+F13F14");
    QVERIFY(label->text() != full);
    QVERIFY(label->text().endsWith(QChar(0x2026)));
    QVERIFY(full.startsWith(label->text().chopped(1)));
    // The elided text must fit within the label width minus 8 pixels.
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width() - 8);
    // The callout has room for all of it; the name too wide for its box
    // may break after a '+'.
    QCOMPARE(Probe::calloutBox(view())->text().remove(QChar(0x200B)), QStringLiteral("Ctrl+Alt+Shift+Win+ F13 F14"));
}

void KnobInteractionTest::emptyKnobKeyShowsMinimumCallout()
{
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), 3));
    QCOMPARE(Probe::knobKeyLabel(view(), 3)->text(), QString());
    QVERIFY(Probe::calloutBox(view())->isVisible());
    QCOMPARE(Probe::calloutBox(view())->text(), QString());
    // Even with no text, the callout keeps its 90-pixel minimum height.
    QCOMPARE(Probe::calloutBox(view())->height(), 90);
    QCOMPARE(delayPage()->store().virtualKeyCount(3), 0);
}

void KnobInteractionTest::cleanIconClearsBindingsKeepsSelectionAndDelays()
{
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), 2));
    bindCombinations({QStringLiteral("Ctrl+Shift+"), QStringLiteral("F13")});
    // A delay is set before clearing, to show that clearing bindings leaves delays in place.
    delayPage()->setDelayForVirtualKey(2, 1, 700);
    QLabel *icon = Probe::cleanIcon(view(), 2);
    click(icon);
    QVERIFY(pressIsSwallowed(icon));

    QVERIFY(view().knobKeyBindings(2).isEmpty());
    QCOMPARE(Probe::knobKeyLabel(view(), 2)->text(), QString());
    QCOMPARE(Probe::calloutBox(view())->text(), QString());
    QCOMPARE(Probe::currentKnobKey(view()), 2);
    QVERIFY(icon->isVisible());
    // The store's virtual-key count drops to 0 while the delay for (2, 1) keeps its 700.
    QCOMPARE(delayPage()->store().virtualKeyCount(2), 0);
    QCOMPARE(delayPage()->delayForVirtualKey(2, 1), 700);
    QVERIFY(!f->cap<CombinationWidget>(QStringLiteral("F13"))->isSelected());
    // Clearing shows two toasts, compared literally in order.
    QCOMPARE(f->toastTexts(), (QStringList{"清除选项", "已成功清除当前选项"}));
}

void KnobInteractionTest::outOfRangeIndicesAreSwallowed_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("value");
    QTest::newRow("clean icon 0") << QByteArray("cleanIconIndex") << 0;
    QTest::newRow("clean icon 6") << QByteArray("cleanIconIndex") << 6;
    QTest::newRow("knob key 0") << QByteArray("knobKeyIndex") << 0;
    QTest::newRow("knob key 6") << QByteArray("knobKeyIndex") << 6;
}

void KnobInteractionTest::outOfRangeIndicesAreSwallowed()
{
    QFETCH(QByteArray, property);
    QFETCH(int, value);
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), 1));
    bindCombinations({QStringLiteral("F13")});
    // One of the real items, renumbered out of range.
    QLabel *item = property == "cleanIconIndex" ? Probe::cleanIcon(view(), 1) : Probe::knobKeyLabel(view(), 2);
    item->setProperty(property.constData(), value);
    click(item);
    QVERIFY(pressIsSwallowed(item));
    QCOMPARE(Probe::currentKnobKey(view()), 1);
    QCOMPARE(view().knobKeyBindings(1).names(), QList<QString>{"F13"});
    QCOMPARE(Probe::calloutBox(view())->text(), QStringLiteral("F13"));
}

void KnobInteractionTest::dialCycleLastsPerKnobKey_data()
{
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<int>("cycleMs");
    // Each cycle is the motion's length plus 3000 ms, so a turn lasts 4400 ms, a press-and-turn
    // 5120 ms and a press 3720 ms.
    QTest::newRow("1 turn left") << 1 << 1400 + 3000;
    QTest::newRow("2 turn right") << 2 << 1400 + 3000;
    QTest::newRow("3 press and turn left") << 3 << 2120 + 3000;
    QTest::newRow("4 press and turn right") << 4 << 2120 + 3000;
    QTest::newRow("5 press") << 5 << 720 + 3000;
}

void KnobInteractionTest::dialCycleLastsPerKnobKey()
{
    QFETCH(int, knobKey);
    QFETCH(int, cycleMs);
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), knobKey));
    QSequentialAnimationGroup *dial = Probe::dialAnimation(view());
    QVERIFY(dial);
    QCOMPARE(dial->duration(), cycleMs);
    QCOMPARE(dial->loopCount(), -1);
    // With endless looping, Qt reports the total duration as -1, while duration() gives one cycle.
    QCOMPARE(dial->totalDuration(), -1);
}

void KnobInteractionTest::dialMovesThroughItsCycle_data()
{
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<int>("atMs");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("scale");
    QTest::newRow("1 turned") << 1 << 650 << -90.0 << 1.0;
    QTest::newRow("1 back") << 1 << 1400 << 0.0 << 1.0;
    QTest::newRow("2 turned") << 2 << 650 << 90.0 << 1.0;
    QTest::newRow("4 pressed") << 4 << 280 << 0.0 << 0.86;
    QTest::newRow("4 pressed and turned") << 4 << 1030 << 90.0 << 0.86;
    QTest::newRow("4 released") << 4 << 2120 << 0.0 << 1.0;
    QTest::newRow("3 pressed and turned") << 3 << 1030 << -90.0 << 0.86;
    QTest::newRow("5 pressed") << 5 << 380 << 0.0 << 0.86;
    QTest::newRow("5 resting") << 5 << 2000 << 0.0 << 1.0;
    // One cycle of key 4 lasts 5120 ms, so 5400 ms lands 280 ms into the second cycle, the same
    // pressed pose as the "4 pressed" row.
    QTest::newRow("4 second cycle pressed") << 4 << 5120 + 280 << 0.0 << 0.86;
}

void KnobInteractionTest::dialMovesThroughItsCycle()
{
    QFETCH(int, knobKey);
    QFETCH(int, atMs);
    QFETCH(double, rotation);
    QFETCH(double, scale);
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), knobKey));
    QSequentialAnimationGroup *dial = Probe::dialAnimation(view());
    QVERIFY(dial);
    // Pausing stops the timer so the seek alone sets the pose; the tolerance of 1e-6 absorbs
    // floating-point interpolation.
    dial->pause();
    dial->setCurrentTime(atMs);
    QVERIFY(qAbs(Probe::dial(view())->dialRotation() - rotation) < 1e-6);
    QVERIFY(qAbs(Probe::dial(view())->dialScale() - scale) < 1e-6);
}

void KnobInteractionTest::newPressRestartsTheDemonstration()
{
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), 4));
    QPointer<QSequentialAnimationGroup> first = Probe::dialAnimation(view());
    first->pause();
    first->setCurrentTime(1030);
    click(Probe::knobKeyLabel(view(), 1));
    QSequentialAnimationGroup *second = Probe::dialAnimation(view());
    // A new press builds a new group and resets the dial at once to scale 1 and rotation 0, at
    // time 0.
    QVERIFY(second && second != first.data());
    QCOMPARE(second->currentTime(), 0);
    QCOMPARE(Probe::dial(view())->dialScale(), 1.0);
    QCOMPARE(Probe::dial(view())->dialRotation(), 0.0);
    // The old group is destroyed later, not immediately, so the QPointer is polled until it
    // becomes null.
    QTRY_VERIFY(first.isNull());

    // Pressing the selected label again starts the demonstration over.
    QPointer<QSequentialAnimationGroup> again = second;
    click(Probe::knobKeyLabel(view(), 1));
    QVERIFY(Probe::dialAnimation(view()) && Probe::dialAnimation(view()) != again.data());
    QCOMPARE(Probe::currentKnobKey(view()), 1);
    QTRY_VERIFY(again.isNull());
}

void KnobInteractionTest::demonstrationPausesWhileHiddenAndGoesOn()
{
    QVERIFY(f->showConnected());
    click(Probe::knobKeyLabel(view(), 4));
    QSequentialAnimationGroup *dial = Probe::dialAnimation(view());
    QVERIFY(dial);
    // Seeking a running group without letting the event loop run leaves the time at 1030 for the
    // reads below.
    dial->setCurrentTime(1030);
    const double rotation = Probe::dial(view())->dialRotation();
    const double scale = Probe::dial(view())->dialScale();

    view().window()->hide();
    QCOMPARE(Probe::dialAnimation(view()), dial);
    // Hiding the window pauses the same group instead of replacing it, and the 100 ms wait shows
    // its time does not advance.
    QCOMPARE(dial->state(), QAbstractAnimation::Paused);
    QCOMPARE(dial->currentTime(), 1030);
    QTest::qWait(100);
    QCOMPARE(dial->currentTime(), 1030);

    view().window()->show();
    QCOMPARE(dial->state(), QAbstractAnimation::Running);
    QCOMPARE(dial->currentTime(), 1030);
    // After showing the window again, the group resumes from 1030 with the same rotation and scale
    // captured before hiding.
    QCOMPARE(Probe::dial(view())->dialRotation(), rotation);
    QCOMPARE(Probe::dial(view())->dialScale(), scale);
}

QTEST_MAIN(KnobInteractionTest)
#include "tst_knob_interaction.moc"
