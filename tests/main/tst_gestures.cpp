/*
 * Each test gets a fresh KnobViewFixture in init, and cleanup fails the test if the fake hidapi
 * saw misuse or a handle stayed open. The unlock is driven through pickCap on the keyboard page's
 * F13 cap, so every click goes through the tab and cap a user would press. The logo gesture is
 * plain clicks on the logo label with no wait between them. State is read through the Knob probe,
 * the toast labels and the log capture. An extra bus interface carrying the second identity shows
 * that the switched identity is the one scanned for.
 */
#include "tests/main/page_pick_support.h"

#include "ui/pages/debug_widget.h"
#include "tests/wait_limits.h"

#include <QSignalSpy>
#include <QStackedWidget>

namespace {

// This cap's clicks count toward the unlock; unlockKeyIsOnBothLayouts checks that both layouts
// offer it.
const QString kUnlock = QStringLiteral("key:f13");

// A knob interface at another device path that carries the identity the logo switch moves to. It
// matches the log line logoPressesSwitchTheUsbIdentity expects, VID=0x514c PID=0x8850.
fakehid::Interface alternateIdentityInterface()
{
    fakehid::Interface interface = fakehid::knobInterface("/dev/hidraw7");
    interface.vendorId = 0x514C;
    interface.productId = 0x8850;
    return interface;
}

} // namespace

// The two gestures without a visible control: F13 clicked in a row reveals
// the debug tab, and presses on the logo switch the USB identity searched
// for. Also the presses on the bare tab bar.
class GesturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unlockKeyIsOnBothLayouts_data();
    void unlockKeyIsOnBothLayouts();
    void unlockRevealsTheDebugTab_data();
    void unlockRevealsTheDebugTab();
    void exitOnTheDebugPageReturnsToTheKeyboard();
    void exitFromAnotherTabKeepsThePage();
    void exitDuringTheSlideLeavesNoDebugPage();
    void logoPressesSwitchTheUsbIdentity();
    void switchedIdentityIsScannedFor();
    void logoPressesWhileConnectedDoNotCount();
    void barPressesReachTheFirstSixTabs_data();
    void barPressesReachTheFirstSixTabs();

private:
    MainLayoutWidget &view() { return *f->view; }
    DebugWidget *debugPage() { return view().findChild<DebugWidget *>(); }
    // Reaches the stack through the debug page's parent, so it is null when the page is absent or
    // its parent is not a QStackedWidget.
    QStackedWidget *stack() { return debugPage() ? qobject_cast<QStackedWidget *>(debugPage()->parentWidget()) : nullptr; }
    // QVERIFY in this void helper returns only from the helper, so a failed pick here does not
    // stop the calling test.
    void reveal()
    {
        for (const QString &pick : repeated(kUnlock, Probe::kUnlockClicks))
            QVERIFY(pickCap(*f, pick));
        QVERIFY(Probe::debugTabVisible(view()));
    }
    void pressLogo(int times)
    {
        for (int i = 0; i < times; ++i)
            click(Probe::logo(view()));
    }
    std::unique_ptr<KnobViewFixture> f;
};

void GesturesTest::initTestCase()
{
    applyApplicationFont();
}

void GesturesTest::init()
{
    f = std::make_unique<KnobViewFixture>();
}

void GesturesTest::cleanup()
{
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

void GesturesTest::unlockKeyIsOnBothLayouts_data()
{
    QTest::addColumn<bool>("mac");
    QTest::newRow("Mac") << true;
    QTest::newRow("Windows") << false;
}

void GesturesTest::unlockKeyIsOnBothLayouts()
{
    QFETCH(bool, mac);
    QVERIFY(f->showConnected());
    // Only the Windows row presses the switch, so the Mac row runs on the layout the view shows
    // first. The 300 ms wait handles events while the layout changes.
    if (!mac) {
        click(Probe::systemOption(view(), false));
        QTest::qWait(300);
    }
    // The spy is made just before the pick, so exactly one keyClicked carrying the unlock key code
    // is expected.
    QSignalSpy keyClicks(&view(), &MainLayoutWidget::keyClicked);
    QVERIFY(pickCap(*f, kUnlock));
    QCOMPARE(keyClicks.size(), 1);
    QCOMPARE(keyClicks[0][0].value<uint16_t>(), Probe::kUnlockKey);
}

void GesturesTest::unlockRevealsTheDebugTab_data()
{
    const int n = Probe::kUnlockClicks;
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("shownAfter");  // index of the click that reveals it; -1 never
    // With n clicks needed, this row is n−1 F13 clicks, one "a" and n F13 clicks, 2n in all. The
    // "a" restarts the count, so the reveal lands on the last click, at index 2n−1.
    QTest::newRow("one short, another key, then all") << repeated(kUnlock, n - 1) + QStringList{"key:a"}
            + repeated(kUnlock, n)
                                                      << 2 * n - 1;
    QTest::newRow("exactly the number") << repeated(kUnlock, n) << n - 1;
    QTest::newRow("one short") << repeated(kUnlock, n - 1) << -1;
    // Index n−1 is the nth click; the clicks after it leave the tab shown.
    QTest::newRow("more than the number") << repeated(kUnlock, n + 3) << n - 1;
    // The modifier breaks the run as another key does, and the n−1 clicks after it stay one short.
    QTest::newRow("broken by a modifier") << repeated(kUnlock, 3) + QStringList{"key:shift_left"}
            + repeated(kUnlock, n - 1)
                                          << -1;
}

void GesturesTest::unlockRevealsTheDebugTab()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, shownAfter);
    QVERIFY(f->showConnected());
    // Tab 7 is the debug tab, hidden until the unlock.
    QVERIFY(Probe::tab(view(), 7)->isHidden());
    const int narrowBar = Probe::tabBar(view())->width();
    for (int i = 0; i < clicks.size(); ++i) {
        QVERIFY(pickCap(*f, clicks[i]));
        // For example, with shownAfter 3 the tab must be hidden after clicks 0 to 2 and shown from
        // click 3 on; −1 means never.
        const bool shown = shownAfter >= 0 && i >= shownAfter;
        QCOMPARE(Probe::debugTabVisible(view()), shown);
        QCOMPARE(!Probe::tab(view(), 7)->isHidden(), shown);
        if (i == shownAfter)
            QCOMPARE(f->toastTexts(), (QStringList{"调试模式", "调试tab已启用"}));
    }
    // Every pick is on the keyboard page, so the reveal leaves the view on tab 0.
    QCOMPARE(Probe::currentTab(view()), 0);
    // The log line comes once even when clicks go past the number.
    QCOMPARE(f->log.count("Showing debug tab..."), shownAfter >= 0 ? 1 : 0);
    // The bar widens to make room for the eighth tab and keeps its width when the tab stays
    // hidden.
    if (shownAfter >= 0)
        QVERIFY(Probe::tabBar(view())->width() > narrowBar);
    else
        QCOMPARE(Probe::tabBar(view())->width(), narrowBar);
}

void GesturesTest::exitOnTheDebugPageReturnsToTheKeyboard()
{
    QVERIFY(f->showConnected());
    const int narrowBar = Probe::tabBar(view())->width();
    reveal();
    QVERIFY(openTab(view(), 7));
    QVERIFY(debugPage()->isVisible());

    // Looks the exit button up by its object name on the debug page.
    click(debugPage()->findChild<QPushButton *>(QStringLiteral("debugExitButton")));
    QVERIFY(QTest::qWaitFor([this] { return !Probe::pageSlide(view()); }, kGenerousWaitMs));
    QCOMPARE(Probe::currentTab(view()), 0);
    QCOMPARE(stack()->currentIndex(), 0);
    QVERIFY(!debugPage()->isVisible());
    QVERIFY(Probe::tab(view(), 7)->isHidden());
    QCOMPARE(Probe::tabBar(view())->width(), narrowBar);
    QCOMPARE(f->toastTexts(), (QStringList{"调试模式", "已退出调试模式"}));

    // The count starts again from nothing.
    for (int i = 0; i < Probe::kUnlockClicks - 1; ++i)
        QVERIFY(pickCap(*f, kUnlock));
    // After the exit, n−1 clicks leave the tab hidden and the nth reveals it again.
    QVERIFY(!Probe::debugTabVisible(view()));
    QVERIFY(pickCap(*f, kUnlock));
    QVERIFY(Probe::debugTabVisible(view()));
}

void GesturesTest::exitFromAnotherTabKeepsThePage()
{
    QVERIFY(f->showConnected());
    const int narrowBar = Probe::tabBar(view())->width();
    reveal();
    QVERIFY(openTab(view(), 2));
    // Emits the page's exit signal directly, since the debug page is not the page shown and its
    // button cannot be clicked.
    emit debugPage()->exitDebugMode();
    QCOMPARE(Probe::currentTab(view()), 2);
    // No slide starts, and the multimedia page stays current.
    QVERIFY(!Probe::pageSlide(view()));
    QVERIFY(Probe::tab(view(), 7)->isHidden());
    QCOMPARE(Probe::tabBar(view())->width(), narrowBar);
}

void GesturesTest::exitDuringTheSlideLeavesNoDebugPage()
{
    QVERIFY(f->showConnected());
    reveal();
    click(Probe::tab(view(), 7));
    // Checks that the slide is still running, so the exit click that follows lands in the middle
    // of it.
    QVERIFY(Probe::pageSlide(view()));
    // The user is quicker than the slide.
    click(debugPage()->findChild<QPushButton *>(QStringLiteral("debugExitButton")));
    QVERIFY(QTest::qWaitFor([this] { return !Probe::pageSlide(view()); }, kGenerousWaitMs));
    // The extra 50 ms lets events posted as the slide ends be handled before the checks.
    QTest::qWait(50);
    QCOMPARE(Probe::currentTab(view()), 0);
    QCOMPARE(stack()->currentIndex(), 0);
    QVERIFY(!debugPage()->isVisible());
    QVERIFY(Probe::tab(view(), 7)->isHidden());
}

void GesturesTest::logoPressesSwitchTheUsbIdentity()
{
    // The bus is empty, so the view stays disconnected, which the presses need in order to count.
    f->showView(false);
    const int n = Probe::kLogoPresses;
    pressLogo(n - 1);
    QVERIFY(Probe::usesPrimaryUsbIdentity(view()));
    QVERIFY(!f->log.contains("VID/PID 已切换为"));

    pressLogo(1);
    QVERIFY(!Probe::usesPrimaryUsbIdentity(view()));
    QVERIFY(f->log.lines().contains("\"VID/PID 已切换为: VID=0x514c PID=0x8850\""));
    QCOMPARE(f->toastTexts(), (QStringList{"设备切换", "已切换至 VID=0x514c PID=0x8850"}));

    // Presses elsewhere do not break the count.
    click(&view(), QPoint(5, 1000));
    // Another n presses switch back to the primary identity, VID=0x05ac PID=0x022c.
    pressLogo(n);
    QVERIFY(Probe::usesPrimaryUsbIdentity(view()));
    QVERIFY(f->log.lines().contains("\"VID/PID 已切换为: VID=0x05ac PID=0x022c\""));
    QCOMPARE(f->toastTexts(), (QStringList{"设备切换", "已切换至 VID=0x05ac PID=0x022c"}));
}

void GesturesTest::switchedIdentityIsScannedFor()
{
    // Only the alternate identity is on the bus, so the search for the primary identity finds
    // nothing.
    fakehid::setInterfaces({alternateIdentityInterface()});
    f->createView();
    f->view->resize(1920, 1080);
    f->view->show();
    QTest::qWait(1500);  // the first automatic connect finds no primary device
    QVERIFY(!Probe::isConnected(view()));
    pressLogo(Probe::kLogoPresses);
    // waitForInstall accepts either a connect message or a scan message, so the install may come
    // from a later scan after the switch.
    QVERIFY(f->waitForInstall());
    QVERIFY(Probe::isConnected(view()));
}

void GesturesTest::logoPressesWhileConnectedDoNotCount()
{
    QVERIFY(f->showConnected());
    // Twice the number of presses while connected leaves the identity unchanged and logs no
    // switch.
    pressLogo(Probe::kLogoPresses * 2);
    QVERIFY(Probe::usesPrimaryUsbIdentity(view()));
    QVERIFY(!f->log.contains("VID/PID 已切换为"));

    // Unplugged, it takes the whole number again.
    fakehid::setInterfaces({});
    // The bus is emptied before the unplug, so a scan after the loss finds no interface to
    // reconnect to.
    f->knob->unplug();
    QVERIFY(QTest::qWaitFor([this] { return !Probe::isConnected(view()); }, kGenerousWaitMs));
    // The presses made while connected left no count behind: n−1 presses keep the primary identity
    // and one more switches it.
    pressLogo(Probe::kLogoPresses - 1);
    QVERIFY(Probe::usesPrimaryUsbIdentity(view()));
    pressLogo(1);
    QVERIFY(!Probe::usesPrimaryUsbIdentity(view()));
}

void GesturesTest::barPressesReachTheFirstSixTabs_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("shown");
    QTest::newRow("multimedia") << 2 << true << 2;
    QTest::newRow("delay") << 5 << true << 5;
    // A bar press over tab 6 leaves the view on tab 0; that tab opens only through its label.
    QTest::newRow("Procreate only by its label") << 6 << true << 0;
    // While disconnected, a bar press over a tab leaves the view on tab 0.
    QTest::newRow("disconnected") << 2 << false << 0;
}

void GesturesTest::barPressesReachTheFirstSixTabs()
{
    QFETCH(int, tab);
    QFETCH(bool, connected);
    QFETCH(int, shown);
    if (connected)
        QVERIFY(f->showConnected());
    else
        f->showView(false);
    // A press on the bar itself, where the tab lies, as when it misses the label.
    click(Probe::tabBar(view()), Probe::tabRect(view(), tab).center());
    // Waits for any slide to end before reading the current tab.
    QVERIFY(QTest::qWaitFor([this] { return !Probe::pageSlide(view()); }, kGenerousWaitMs));
    QCOMPARE(Probe::currentTab(view()), shown);
}

QTEST_MAIN(GesturesTest)
#include "tst_gestures.moc"
