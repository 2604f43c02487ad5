/*
 * Tests the main view's tab bar, page stack and Mac/Windows switch through the
 * `MainViewProbe::Tabs` accessors, with no real device unless a test adds one. Each test gets a
 * fresh `UsbLinkFixture` whose view starts disconnected on tab 0 in the Mac layout, and cleanup
 * requires a clean teardown before the fixture is dropped. Animations are driven by hand: a test
 * pauses a group, sets its current time to sample a midpoint, and `finish()` jumps to the end.
 * Once an animation is done the probe returns null for it, which is how the tests detect
 * completion. Most geometry checks assume the 1920 x 1080 size that `showView()` uses by default.
 */
#include "tests/links/usb_link_fixture.h"
#include "tests/main/main_view_probe.h"
#include "ui/main/draggable_label.h"
#include "ui/main/draggable_stacked_widget.h"
#include "ui/pages/combination_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"
#include "ui/pages/sim_key_button.h"

#include <QLabel>
#include <QLayout>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTest>

#include <memory>

using Tabs = MainViewProbe::Tabs;

namespace {

// Compared as a whole string, so spacing and rule order must match exactly; the current tab keeps
// a transparent background even on hover.
const QString kCurrentTabStyle = QStringLiteral(
    "QLabel {  background: transparent;  border-radius: 8px;}QLabel:hover {  background: transparent;}");
// Style of a non-current tab, and of both system options, while a device is connected: only the
// hover rule differs from the current tab's style.
const QString kOtherConnectedStyle = QStringLiteral(
    "QLabel {  background: transparent;  border-radius: 8px;}QLabel:hover {  background-color: #272A2B;}");
// While disconnected there is no hover rule at all; the same string is used for the non-current
// tabs and for both system options.
const QString kOtherDisconnectedStyle = QStringLiteral("QLabel {  background: transparent;  border-radius: 8px;}");

// Finds the text label by object name, giving null if the tab has none; the tests verify the
// result before they use it.
QLabel *tabText(QLabel *tab)
{
    return tab->findChild<QLabel *>(QStringLiteral("tabIconText"));
}

QLabel *tabIcon(QLabel *tab)
{
    return tab->findChild<QLabel *>(QStringLiteral("tabIconImage"));
}

// Which layout the keyboard page shows, read from the labels of its caps.
bool keyboardShowsMacLabels(KeyboardWidget *keyboard)
{
    // Looks for the Mac cap label "control" and the Windows cap label "Ctrl L" among all caps; it
    // returns true only if the Mac label is present and the Windows label is absent.
    bool mac = false;
    bool windows = false;
    for (const SimKeyButton *cap : keyboard->findChildren<SimKeyButton *>()) {
        mac = mac || cap->text() == QLatin1String("control");
        windows = windows || cap->text() == QLatin1String("Ctrl L");
    }
    // Both or neither found means the page is between layouts; it warns and the function returns
    // false.
    if (mac == windows)
        qWarning("keyboard shows %s layout labels", mac ? "both" : "neither");
    return mac && !windows;
}

bool anyCapSelected(const QWidget *page)
{
    // `findChildren` searches recursively, so caps nested in sub-widgets of the page count too.
    for (const SimKeyButton *cap : page->findChildren<SimKeyButton *>()) {
        if (cap->isSelected())
            return true;
    }
    return false;
}

// Positions that an animation reaches are truncated from a real value, so a
// one-pixel difference may come from the last bit of the easing value.
bool withinOnePixel(const QPoint &actual, const QPoint &expected)
{
    // Manhattan length allows one pixel off on a single axis: (1, 0) passes, but (1, 1) has length
    // 2 and fails.
    return (actual - expected).manhattanLength() <= 1;
}

} // namespace

// The tab bar, the page stack and the Mac/Windows switch of the main view:
// their widgets, the placement of the tabs, the page slide, the keyboard
// layout swap, the rounded stack and the look in both connection states.
class MainViewTabsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stackHoldsThePageOfEachTab_data();
    void stackHoldsThePageOfEachTab();
    void tabsCarryTheirProperties_data();
    void tabsCarryTheirProperties();
    void switchOptionsCarryTheirProperties_data();
    void switchOptionsCarryTheirProperties();

    void tabRectangles_data();
    void tabRectangles();
    void tabIndexIsClamped();
    void debugTabAddsAnEighthTab();
    void fullSizeViewIsLaidOut();
    void halfSizeTabsKeepTheirFloors();
    void tabIconAndTextAreCentredAsOneRow();

    void pageSlide_data();
    void pageSlide();
    void pressOnTheCurrentTabOnlyReplacesTheHighlight();
    void indexOutOfRangeIsIgnored();
    void switchIsShownOnTheKeyboardTabOnly();

    void keyboardSwap_data();
    void keyboardSwap();
    void sameLayoutAgainDoesNothing();
    void swapDuringASwapFinishesTheFirst_data();
    void swapDuringASwapFinishesTheFirst();

    void stackMask_data();
    void stackMask();
    void stackMaskFollowsResizeAndRadiusZeroRemovesIt();

    void disconnectedLook();
    void connectedLookAndClicks();
    void clicksWhileDisconnectedChangeNothing();
    void clearAllTabSelectionsClearsThePickersAndRestore();

private:
    // A view without a device to find, shown at `size`.
    MainLayoutWidget &showView(const QSize &size = QSize(1920, 1080));
    // Runs a paused animation to its end the way its timer would.
    static void finish(QAbstractAnimation *animation);

    // Owns the view made by `createView()`; it is recreated in `init()` so that no state carries
    // over between tests.
    std::unique_ptr<UsbLinkFixture> f;
};

void MainViewTabsTest::init()
{
    f = std::make_unique<UsbLinkFixture>();
    // No HID interfaces, so the view finds no device; `connectedLookAndClicks` replaces this list
    // before it creates its view.
    fakehid::setInterfaces({});
}

void MainViewTabsTest::cleanup()
{
    // Checked before the reset, so a teardown failure is reported against the test that just ran.
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

MainLayoutWidget &MainViewTabsTest::showView(const QSize &size)
{
    MainLayoutWidget &view = f->createView();
    view.resize(size);
    view.show();
    // Only a warning: a view that is not exposed then fails the test's own geometry checks
    // instead.
    if (!QTest::qWaitForWindowExposed(&view))
        qWarning("main view not exposed");
    return view;
}

void MainViewTabsTest::finish(QAbstractAnimation *animation)
{
    // Setting the time to the total duration of a running or paused animation makes Qt apply the
    // final values, stop it and emit `finished`, so the view's end-of-animation handling runs at
    // once.
    animation->setCurrentTime(animation->totalDuration());
}

void MainViewTabsTest::stackHoldsThePageOfEachTab_data()
{
    // One row per stack page, with the hidden debug page at index 7.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("pageClass");
    QTest::newRow("keyboard") << 0 << "KeyboardWidget";
    QTest::newRow("combination") << 1 << "CombinationWidget";
    QTest::newRow("multimedia") << 2 << "MultimediaWidget";
    QTest::newRow("light") << 3 << "LightWidget";
    QTest::newRow("mouse") << 4 << "MouseWidget";
    QTest::newRow("delay") << 5 << "DelayWidget";
    QTest::newRow("procreate") << 6 << "ProcreateWidget";
    QTest::newRow("debug") << 7 << "DebugWidget";
}

void MainViewTabsTest::stackHoldsThePageOfEachTab()
{
    QFETCH(int, index);
    QFETCH(QString, pageClass);
    // Not shown: the stack's pages and its starting index do not depend on the view being exposed.
    MainLayoutWidget &view = f->createView();
    DraggableStackedWidget *stack = Tabs::stack(view);
    QVERIFY(stack);
    QCOMPARE(stack->count(), 8);
    QCOMPARE(QString::fromLatin1(stack->widget(index)->metaObject()->className()), pageClass);
    QCOMPARE(stack->currentIndex(), 0);
    QCOMPARE(Tabs::currentTab(view), 0);
}

void MainViewTabsTest::tabsCarryTheirProperties_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("activeIcon");
    QTest::addColumn<QString>("inactiveIcon");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("0") << 0 << "键盘" << ":/asset/keyboard_active.svg" << ":/asset/keyboard_inactive.svg" << false;
    QTest::newRow("1") << 1 << "组合键" << ":/asset/combo_active.svg" << ":/asset/combo_inactive.svg" << false;
    QTest::newRow("2") << 2 << "多媒体" << ":/asset/multimedia_active.svg" << ":/asset/multimedia_inactive.svg"
                       << false;
    QTest::newRow("3") << 3 << "灯光" << ":/asset/light_active.svg" << ":/asset/light_inactive.svg" << false;
    QTest::newRow("4") << 4 << "鼠标" << ":/asset/mouse_active.svg" << ":/asset/mouse_inactive.svg" << false;
    QTest::newRow("5") << 5 << "延时" << ":/asset/delay_active.svg" << ":/asset/delay_inactive.svg" << false;
    QTest::newRow("6") << 6 << "Procreate" << ":/asset/procreate_active.svg" << ":/asset/procreate_inactive.svg"
                       << false;
    // The debug tab reuses the keyboard icons and is the only tab hidden by default.
    QTest::newRow("7") << 7 << "调试" << ":/asset/keyboard_active.svg" << ":/asset/keyboard_inactive.svg" << true;
}

void MainViewTabsTest::tabsCarryTheirProperties()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, activeIcon);
    QFETCH(QString, inactiveIcon);
    QFETCH(bool, hidden);
    MainLayoutWidget &view = showView();
    QLabel *tab = Tabs::tab(view, index);
    QVERIFY(tab);
    QCOMPARE(tab->parentWidget(), Tabs::tabBar(view));
    QCOMPARE(tab->property("tabIndex"), QVariant(index));
    QCOMPARE(tab->property("activeIcon").toString(), activeIcon);
    QCOMPARE(tab->property("inactiveIcon").toString(), inactiveIcon);
    QCOMPARE(tab->isHidden(), hidden);
    QCOMPARE(tab->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(tab->testAttribute(Qt::WA_StyledBackground));
    QVERIFY(tabText(tab));
    QCOMPARE(tabText(tab)->text(), text);
    // Text, icon and highlight let mouse events through to the tab label beneath, which is why a
    // click on a tab's text selects that tab.
    QVERIFY(tabText(tab)->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(tabIcon(tab));
    QVERIFY(tabIcon(tab)->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(Tabs::highlight(view)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void MainViewTabsTest::switchOptionsCarryTheirProperties_data()
{
    QTest::addColumn<bool>("mac");
    QTest::addColumn<int>("systemIndex");
    QTest::addColumn<QString>("activeIcon");
    QTest::addColumn<QString>("inactiveIcon");
    QTest::newRow("mac") << true << 0 << ":/asset/mac_active.svg" << ":/asset/mac_inactive.svg";
    QTest::newRow("windows") << false << 1 << ":/asset/win_active.svg" << ":/asset/win_inactive.svg";
}

void MainViewTabsTest::switchOptionsCarryTheirProperties()
{
    QFETCH(bool, mac);
    QFETCH(int, systemIndex);
    QFETCH(QString, activeIcon);
    QFETCH(QString, inactiveIcon);
    MainLayoutWidget &view = showView();
    QLabel *option = Tabs::systemOption(view, mac);
    QVERIFY(option);
    QCOMPARE(option->parentWidget(), Tabs::systemSwitch(view));
    QCOMPARE(option->property("systemIndex"), QVariant(systemIndex));
    QCOMPARE(option->property("macLayout"), QVariant(mac));
    QCOMPARE(option->property("activeIcon").toString(), activeIcon);
    QCOMPARE(option->property("inactiveIcon").toString(), inactiveIcon);
    QVERIFY(option->findChild<QLabel *>(QStringLiteral("systemIconImage")));
    // At 1920 wide the two options sit centred in the 220 x 52 switch.
    QCOMPARE(Tabs::systemSwitch(view)->size(), QSize(220, 52));
    // Worked layout: 8 + 81 for the Mac option, an 8 gap, 115 for Windows ending at 212, and 8 of
    // margin make 220; 8 + 36 + 8 make the height of 52.
    QCOMPARE(option->geometry(), mac ? QRect(8, 8, 81, 36) : QRect(97, 8, 115, 36));
    QCOMPARE(option->layout()->contentsMargins().left(), mac ? 16 : 0);
    // The highlight starts under the Mac option: the view starts in the Mac layout.
    QVERIFY(Tabs::isMacLayout(view));
    QCOMPARE(Tabs::systemHighlight(view)->geometry(), QRect(8, 8, 81, 36));
}

void MainViewTabsTest::tabRectangles_data()
{
    // Widths sum to 110 + 120 + 112 + 100 + 100 + 100 + 127 = 769. The 817 rows give 48 spare
    // pixels, split as 6 before, between and after the tabs: tab 1 starts at 6 + 110 + 6 = 122,
    // and the last tab ends at 684 + 127 + 6 = 817.
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("rect");
    // 769 pixels of tabs and eight gaps of 6.
    QTest::newRow("817 first") << 817 << 0 << QRect(6, 8, 110, 36);
    QTest::newRow("817 second") << 817 << 1 << QRect(122, 8, 120, 36);
    QTest::newRow("817 fourth") << 817 << 3 << QRect(366, 8, 100, 36);
    QTest::newRow("817 last") << 817 << 6 << QRect(684, 8, 127, 36);
    // Three spare pixels widen the first three gaps by one each.
    QTest::newRow("820 first") << 820 << 0 << QRect(7, 8, 110, 36);
    QTest::newRow("820 second") << 820 << 1 << QRect(124, 8, 120, 36);
    QTest::newRow("820 third") << 820 << 2 << QRect(251, 8, 112, 36);
    QTest::newRow("820 fourth") << 820 << 3 << QRect(369, 8, 100, 36);
    QTest::newRow("820 last") << 820 << 6 << QRect(687, 8, 127, 36);
    // A bar narrower than its tabs leaves no gaps.
    QTest::newRow("700 first") << 700 << 0 << QRect(0, 8, 110, 36);
    QTest::newRow("700 last") << 700 << 6 << QRect(642, 8, 127, 36);
}

void MainViewTabsTest::tabRectangles()
{
    QFETCH(int, barWidth);
    QFETCH(int, index);
    QFETCH(QRect, rect);
    MainLayoutWidget &view = showView();
    int widths[8] = {};
    // Returns the number of visible tabs, 7 with the debug tab hidden; the array has room for 8
    // for when it is shown.
    QCOMPARE(Tabs::computeTabWidths(view, widths), 7);
    const QList<int> expectedWidths{110, 120, 112, 100, 100, 100, 127};
    QCOMPARE(QList<int>(widths, widths + 7), expectedWidths);

    // The rectangle is computed from the bar's current width, so resizing the bar alone is enough;
    // y 8 and height 36 do not depend on that width.
    Tabs::tabBar(view)->resize(barWidth, 52);
    QCOMPARE(Tabs::tabRect(view, index), rect);
}

void MainViewTabsTest::tabIndexIsClamped()
{
    MainLayoutWidget &view = showView();
    // Indices are clamped to the visible tabs, 0 to 6; 7 maps to 6 because the debug tab is
    // hidden.
    QCOMPARE(Tabs::tabRect(view, -3), Tabs::tabRect(view, 0));
    QCOMPARE(Tabs::tabRect(view, 7), Tabs::tabRect(view, 6));
    QCOMPARE(Tabs::tabRect(view, 99), Tabs::tabRect(view, 6));
}

void MainViewTabsTest::debugTabAddsAnEighthTab()
{
    MainLayoutWidget &view = showView();
    Tabs::setDebugTabVisible(view, true);
    int widths[8] = {};
    // With the debug tab shown, 769 + 86 = 855 pixels of tabs; a 909-wide bar leaves 54, which is
    // nine gaps of 6.
    QCOMPARE(Tabs::computeTabWidths(view, widths), 8);
    QCOMPARE(widths[7], 86);
    // 855 pixels of tabs and nine gaps of 6.
    Tabs::tabBar(view)->resize(909, 52);
    // Tab 7 starts after the first gap, the seven other tabs and their seven following gaps: 6 +
    // 769 + 42 = 817.
    QCOMPARE(Tabs::tabRect(view, 7), QRect(6 + 769 + 7 * 6, 8, 86, 36));
    // `tabRect` only computes; `layoutTabs` applies the rectangles to the tab widgets.
    Tabs::layoutTabs(view);
    QCOMPARE(Tabs::tab(view, 7)->geometry(), Tabs::tabRect(view, 7));
}

void MainViewTabsTest::fullSizeViewIsLaidOut()
{
    MainLayoutWidget &view = showView();
    // At 1920 x 1080 the bar is 817 wide, exactly the case above with six-pixel gaps.
    QCOMPARE(Tabs::tabBar(view)->geometry(), QRect(200, 520, 817, 52));
    for (int i = 0; i < 7; ++i)
        QCOMPARE(Tabs::tab(view, i)->geometry(), Tabs::tabRect(view, i));
    for (int i = 1; i < 7; ++i)
        QCOMPARE(Tabs::tab(view, i)->x() - (Tabs::tab(view, i - 1)->geometry().right() + 1), 6);
    QCOMPARE(Tabs::highlight(view)->geometry(), Tabs::tabRect(view, 0));
    QCOMPARE(Tabs::stack(view)->geometry(), QRect(184, 504, 1552, 496));
    // The current page fills the stack from its own origin.
    QCOMPARE(Tabs::stack(view)->currentWidget()->geometry(), QRect(0, 0, 1552, 496));
    // The view rounds the stack's corners with a radius of 12.
    QCOMPARE(Tabs::stack(view)->cornerRadius(), 12);
    QCOMPARE(Tabs::stack(view)->mask().boundingRect(), QRect(0, 0, 1552, 496));
    // (2, 2) lies inside the bounding box but outside the rounded corner of radius 12.
    QVERIFY(!Tabs::stack(view)->mask().contains(QPoint(2, 2)));
    QVERIFY(Tabs::systemSwitch(view)->isVisible());
}

void MainViewTabsTest::halfSizeTabsKeepTheirFloors()
{
    // At half size the tabs shrink but keep at least 40 x 18; the loop also checks that they do
    // not overlap and stay inside the bar.
    MainLayoutWidget &view = showView(QSize(960, 540));
    int widths[8] = {};
    const int n = Tabs::computeTabWidths(view, widths);
    QCOMPARE(n, 7);
    int previousRight = -1;
    for (int i = 0; i < n; ++i) {
        const QRect rect = Tabs::tab(view, i)->geometry();
        QVERIFY2(rect.width() >= 40, qPrintable(QString::number(rect.width())));
        QVERIFY2(rect.height() >= 18, qPrintable(QString::number(rect.height())));
        QVERIFY(rect.left() > previousRight);
        QVERIFY(rect.right() < Tabs::tabBar(view)->width());
        QVERIFY(rect.bottom() < Tabs::tabBar(view)->height());
        previousRight = rect.right();
    }
    // A text wider than its tab's design width widens the tab.
    QLabel *procreate = Tabs::tab(view, 6);
    // The Procreate tab is widened to its text width plus at least 24.
    QVERIFY(procreate->width() >= tabText(procreate)->width() + 24);
}

void MainViewTabsTest::tabIconAndTextAreCentredAsOneRow()
{
    MainLayoutWidget &view = showView();
    for (int i = 0; i < 7; ++i) {
        QLabel *tab = Tabs::tab(view, i);
        const QLabel *icon = tabIcon(tab);
        const QLabel *text = tabText(tab);
        QCOMPARE(icon->size(), QSize(16, 16));
        // Icon 16 high, centred in the 36-high tab: y = (36 - 16) / 2 = 10.
        QCOMPARE(icon->y(), (36 - 16) / 2);
        QCOMPARE(text->height(), 36);
        QCOMPARE(text->x() - (icon->geometry().right() + 1), 6);
        const int leftRoom = icon->x();
        const int rightRoom = tab->width() - (text->geometry().right() + 1);
        // The icon, its 6-pixel gap and the text form one block; equal room on both sides (within
        // one pixel) means the block is centred.
        QVERIFY2(qAbs(leftRoom - rightRoom) <= 1, qPrintable(QStringLiteral("%1 %2").arg(leftRoom).arg(rightRoom)));
        // Only the current tab, 0, uses the first colour; every other tab uses the second.
        const QString colour = i == 0 ? QStringLiteral("#BEF449") : QStringLiteral("#67696A");
        QVERIFY(text->styleSheet().contains(QStringLiteral("color: %1;").arg(colour)));
        QVERIFY(text->styleSheet().contains(QStringLiteral("font-size: 16px;")));
    }
}

void MainViewTabsTest::pageSlide_data()
{
    // The old page's x at 110 of 220 ms, half the 1552-pixel page width; it is negative when
    // moving to a higher index, where the old page leaves to the left.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("oldPageHalfway");
    QTest::newRow("keyboard to multimedia") << 0 << 2 << -776;
    QTest::newRow("multimedia to keyboard") << 2 << 0 << 776;
    QTest::newRow("light to procreate") << 3 << 6 << -776;
}

void MainViewTabsTest::pageSlide()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, oldPageHalfway);
    MainLayoutWidget &view = showView();
    DraggableStackedWidget *stack = Tabs::stack(view);
    // To start from another tab, a first slide is run to its end; `pageSlide` is null afterwards.
    if (from != 0) {
        Tabs::switchToTab(view, from);
        finish(Tabs::pageSlide(view));
        QVERIFY(!Tabs::pageSlide(view));
        QCOMPARE(stack->currentIndex(), from);
    }
    QWidget *oldPage = stack->widget(from);
    QWidget *newPage = stack->widget(to);

    Tabs::switchToTab(view, to);
    QVERIFY(f->log.contains(QStringLiteral("Switched to tab: %1").arg(to)));
    // The index moves at once; the stack follows at the end of the slide.
    QCOMPARE(Tabs::currentTab(view), to);
    // Only the tab index has changed; the stack's current index stays `from` until the slide ends.
    QCOMPARE(stack->currentIndex(), from);
    QParallelAnimationGroup *slide = Tabs::pageSlide(view);
    QVERIFY(slide);
    QCOMPARE(slide->totalDuration(), 220);
    QPropertyAnimation *highlight = Tabs::highlightAnimation(view);
    QVERIFY(highlight);
    QCOMPARE(highlight->duration(), 220);
    QCOMPARE(highlight->startValue().toRect(), Tabs::tabRect(view, from));
    QCOMPARE(highlight->endValue().toRect(), Tabs::tabRect(view, to));

    slide->pause();
    slide->setCurrentTime(110);
    QCOMPARE(oldPage->pos(), QPoint(oldPageHalfway, 0));
    // The new page is one page width behind the old one on the far side: -776 + 1552 = 776.
    QCOMPARE(newPage->pos(), QPoint(oldPageHalfway + (oldPageHalfway < 0 ? 1552 : -1552), 0));
    QVERIFY(oldPage->isVisible());
    QVERIFY(newPage->isVisible());

    // A second press during the slide is refused.
    Tabs::switchToTab(view, 5);
    QCOMPARE(Tabs::currentTab(view), to);
    QCOMPARE(Tabs::pageSlide(view), slide);

    finish(slide);
    QVERIFY(!Tabs::pageSlide(view));
    QCOMPARE(stack->currentIndex(), to);
    // At the end both pages are back at the origin and only the new page stays visible.
    QCOMPARE(oldPage->pos(), QPoint(0, 0));
    QCOMPARE(newPage->pos(), QPoint(0, 0));
    QVERIFY(!oldPage->isVisible());
    QVERIFY(newPage->isVisible());
    // The highlight animation is separate from the slide group and is not ended by
    // `finish(slide)`, so its own timer is awaited.
    QTRY_VERIFY(!Tabs::highlightAnimation(view));
    QCOMPARE(Tabs::highlight(view)->geometry(), Tabs::tabRect(view, to));
}

void MainViewTabsTest::pressOnTheCurrentTabOnlyReplacesTheHighlight()
{
    MainLayoutWidget &view = showView();
    // Moves the highlight off its place so that the press on the current tab can be seen to snap
    // it back without any animation.
    Tabs::highlight(view)->setGeometry(0, 0, 1, 1);
    Tabs::switchToTab(view, 0);
    QVERIFY(!Tabs::pageSlide(view));
    QVERIFY(!Tabs::highlightAnimation(view));
    QCOMPARE(Tabs::highlight(view)->geometry(), Tabs::tabRect(view, 0));
    QCOMPARE(Tabs::stack(view)->currentIndex(), 0);
}

void MainViewTabsTest::indexOutOfRangeIsIgnored()
{
    MainLayoutWidget &view = showView();
    // -1 is below the range, and 8 and 42 are past the eight tabs, 0 to 7.
    for (int index : {-1, 8, 42}) {
        Tabs::switchToTab(view, index);
        QCOMPARE(Tabs::currentTab(view), 0);
        QVERIFY(!Tabs::pageSlide(view));
        QVERIFY(!Tabs::highlightAnimation(view));
    }
}

void MainViewTabsTest::switchIsShownOnTheKeyboardTabOnly()
{
    MainLayoutWidget &view = showView();
    DraggableLabel *systemSwitch = Tabs::systemSwitch(view);
    QVERIFY(systemSwitch->isVisible());
    Tabs::switchToTab(view, 1);
    // The switch is hidden as soon as another tab is chosen, before the slide ends.
    QVERIFY(!systemSwitch->isVisible());
    // The slide must end first, or the press back to tab 0 would be refused.
    finish(Tabs::pageSlide(view));
    Tabs::switchToTab(view, 0);
    QVERIFY(systemSwitch->isVisible());
    // Shown again above the page stack that it overlaps.
    QVERIFY(view.children().indexOf(systemSwitch) > view.children().indexOf(Tabs::stack(view)));
}

void MainViewTabsTest::keyboardSwap_data()
{
    // The swap distance is a tenth of the layer width, at least 56: 1520 gives 152, and 500 gives
    // 50, which is raised to 56.
    QTest::addColumn<int>("layerWidth");
    QTest::addColumn<int>("distance");
    // At 1920 x 1080 the key layer is 1520 wide.
    QTest::newRow("a tenth of the layer") << 1520 << 152;
    // The keyboard page does not shrink that far with the view; the layer is
    // narrowed by hand to reach the floor.
    QTest::newRow("at least 56") << 500 << 56;
}

void MainViewTabsTest::keyboardSwap()
{
    QFETCH(int, layerWidth);
    QFETCH(int, distance);
    MainLayoutWidget &view = showView();
    KeyboardWidget *keyboard = Tabs::keyboardPage(view);
    QWidget *layer = keyboard->keyLayer();
    QCOMPARE(layer->width(), 1520);
    const QPoint home = layer->pos();
    QVERIFY(keyboardShowsMacLabels(keyboard));

    struct Step
    {
        bool mac;
        int dir; // +1: out to the left, back from the right
    };
    // Mac to Windows moves out to the left and back from the right; the step back to Mac moves the
    // other way.
    for (const Step step : {Step{false, 1}, Step{true, -1}}) {
        // The relabelling lays the layer out again at its full width.
        layer->resize(layerWidth, layer->height());
        Tabs::switchKeyboardSystem(view, step.mac);
        QCOMPARE(Tabs::isMacLayout(view), step.mac);
        QSequentialAnimationGroup *swap = Tabs::keyboardSwap(view);
        QVERIFY(swap);
        // 240 ms in total: 60 and 180 are the middles of the outgoing and the returning half.
        QCOMPARE(swap->totalDuration(), 240);
        QPropertyAnimation *highlight = Tabs::systemHighlightAnimation(view);
        QVERIFY(highlight);
        QCOMPARE(highlight->duration(), 220);
        // The highlight moves from the option being left to the option chosen: index 0 is Mac, 1
        // is Windows.
        QCOMPARE(highlight->startValue().toRect(), Tabs::systemRect(view, step.mac ? 1 : 0));
        QCOMPARE(highlight->endValue().toRect(), Tabs::systemRect(view, step.mac ? 0 : 1));

        swap->pause();
        // Halfway out (in-cubic: an eighth of the way) the old labels show.
        swap->setCurrentTime(60);
        // With 152: 152 / 8 = 19 pixels short of home on the exit side; with 56 it is 7.
        QVERIFY2(withinOnePixel(layer->pos(), home - QPoint(step.dir * distance / 8, 0)),
                 qPrintable(QStringLiteral("%1").arg(layer->x())));
        QCOMPARE(keyboardShowsMacLabels(keyboard), !step.mac);
        // Halfway back (out-cubic: seven eighths) the new labels show.
        swap->setCurrentTime(180);
        // Seven eighths of the way back leaves the same distance / 8 still to go, now on the entry
        // side, which is opposite to the exit side.
        QVERIFY2(withinOnePixel(layer->pos(), home + QPoint(step.dir * distance / 8, 0)),
                 qPrintable(QStringLiteral("%1").arg(layer->x())));
        QCOMPARE(keyboardShowsMacLabels(keyboard), step.mac);

        finish(swap);
        QVERIFY(!Tabs::keyboardSwap(view));
        QCOMPARE(layer->pos(), home);
        QTRY_VERIFY(!Tabs::systemHighlightAnimation(view));
        QCOMPARE(Tabs::systemHighlight(view)->geometry(), Tabs::systemRect(view, step.mac ? 0 : 1));
    }
}

void MainViewTabsTest::sameLayoutAgainDoesNothing()
{
    MainLayoutWidget &view = showView();
    // The view starts in the Mac layout, so choosing Mac again starts neither the swap nor the
    // highlight animation.
    Tabs::switchKeyboardSystem(view, true);
    QVERIFY(!Tabs::keyboardSwap(view));
    QVERIFY(!Tabs::systemHighlightAnimation(view));

    Tabs::switchKeyboardSystem(view, false);
    // The highlight animation is not part of the swap group, so it is awaited on its own timer.
    finish(Tabs::keyboardSwap(view));
    QTRY_VERIFY(!Tabs::systemHighlightAnimation(view));
    Tabs::switchKeyboardSystem(view, false);
    QVERIFY(!Tabs::keyboardSwap(view));
    QVERIFY(!Tabs::systemHighlightAnimation(view));
    QVERIFY(!Tabs::isMacLayout(view));
    QVERIFY(!keyboardShowsMacLabels(Tabs::keyboardPage(view)));
}

void MainViewTabsTest::swapDuringASwapFinishesTheFirst_data()
{
    QTest::addColumn<int>("interruptAt");
    // Interrupts once in the outgoing half and once in the returning half of the 240 ms swap.
    QTest::newRow("while the keys leave") << 60;
    QTest::newRow("while the keys come back") << 180;
}

void MainViewTabsTest::swapDuringASwapFinishesTheFirst()
{
    QFETCH(int, interruptAt);
    MainLayoutWidget &view = showView();
    KeyboardWidget *keyboard = Tabs::keyboardPage(view);
    QWidget *layer = keyboard->keyLayer();
    const QPoint home = layer->pos();

    Tabs::switchKeyboardSystem(view, false);
    QSequentialAnimationGroup *first = Tabs::keyboardSwap(view);
    first->pause();
    first->setCurrentTime(interruptAt);
    QVERIFY(layer->pos() != home);

    // A second choice while a swap runs first completes the running swap and then starts a new
    // one.
    Tabs::switchKeyboardSystem(view, true);
    // The first swap was completed: its layout is on the keys and they are
    // home, where the second swap starts.
    QVERIFY(!keyboardShowsMacLabels(keyboard));
    QCOMPARE(layer->pos(), home);
    QSequentialAnimationGroup *second = Tabs::keyboardSwap(view);
    QVERIFY(second);
    QVERIFY(second != first);
    // The group's first animation is the outgoing move, so it must start from home.
    QCOMPARE(qobject_cast<QPropertyAnimation *>(second->animationAt(0))->startValue().toPoint(), home);

    second->pause();
    finish(second);
    QVERIFY(!Tabs::keyboardSwap(view));
    QCOMPARE(layer->pos(), home);
    QVERIFY(Tabs::isMacLayout(view));
    QVERIFY(keyboardShowsMacLabels(keyboard));
}

void MainViewTabsTest::stackMask_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("inside");
    // With radius 12 the corners and (2, 2) fall outside; edge middles, (12, 12) at the arc's
    // centre and the middle of the 1552 x 496 rectangle fall inside.
    QTest::newRow("top-left corner") << QPoint(0, 0) << false;
    QTest::newRow("near top-left corner") << QPoint(2, 2) << false;
    QTest::newRow("top-right corner") << QPoint(1551, 0) << false;
    QTest::newRow("bottom-left corner") << QPoint(0, 495) << false;
    QTest::newRow("bottom-right corner") << QPoint(1551, 495) << false;
    QTest::newRow("left edge middle") << QPoint(0, 248) << true;
    QTest::newRow("top edge middle") << QPoint(776, 0) << true;
    QTest::newRow("inside the top-left arc") << QPoint(12, 12) << true;
    QTest::newRow("centre") << QPoint(776, 248) << true;
}

void MainViewTabsTest::stackMask()
{
    QFETCH(QPoint, point);
    QFETCH(bool, inside);
    // A standalone stack with no parent; it is never shown here, so `updateMask` is called by
    // hand.
    DraggableStackedWidget stack(QStringLiteral("ContentStack"), nullptr);
    stack.resize(1552, 496);
    stack.setCornerRadius(12);
    stack.updateMask();
    QCOMPARE(stack.mask().boundingRect(), QRect(0, 0, 1552, 496));
    QCOMPARE(stack.mask().contains(point), inside);
}

void MainViewTabsTest::stackMaskFollowsResizeAndRadiusZeroRemovesIt()
{
    DraggableStackedWidget stack(QStringLiteral("ContentStack"), nullptr);
    stack.resize(1552, 496);
    stack.updateMask();
    // The default radius gives no mask at all, not a full rectangle.
    QVERIFY(stack.mask().isEmpty());

    stack.setCornerRadius(12);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    stack.resize(800, 300);
    // Once the stack is shown and the radius set, a resize updates the mask without an explicit
    // call, possibly later, hence the wait.
    QTRY_COMPARE(stack.mask().boundingRect(), QRect(0, 0, 800, 300));
    QVERIFY(!stack.mask().contains(QPoint(0, 0)));

    // Radius 0 removes the mask again.
    stack.setCornerRadius(0);
    stack.updateMask();
    QVERIFY(stack.mask().isEmpty());
}

void MainViewTabsTest::disconnectedLook()
{
    MainLayoutWidget &view = showView();
    QCOMPARE(Tabs::tab(view, 0)->styleSheet(), kCurrentTabStyle);
    for (int i = 1; i < 7; ++i) {
        QCOMPARE(Tabs::tab(view, i)->styleSheet(), kOtherDisconnectedStyle);
        // Disconnected tabs keep the pointing-hand cursor even though clicks on them do nothing.
        QCOMPARE(Tabs::tab(view, i)->cursor().shape(), Qt::PointingHandCursor);
    }
    for (bool mac : {true, false}) {
        QLabel *option = Tabs::systemOption(view, mac);
        QCOMPARE(option->styleSheet(), kOtherDisconnectedStyle);
        // The system options show the arrow cursor while disconnected.
        QCOMPARE(option->cursor().shape(), Qt::ArrowCursor);
    }
}

void MainViewTabsTest::connectedLookAndClicks()
{
    // The knob interface must exist before the view is created so that `connect()` can find it.
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0")});
    MainLayoutWidget &view = showView();
    QVERIFY(f->connect());
    // The connected styles are applied after the connection, so this waits for them.
    QTRY_COMPARE(Tabs::tab(view, 1)->styleSheet(), kOtherConnectedStyle);
    QCOMPARE(Tabs::tab(view, 0)->styleSheet(), kCurrentTabStyle);
    for (bool mac : {true, false}) {
        QCOMPARE(Tabs::systemOption(view, mac)->styleSheet(), kOtherConnectedStyle);
        QCOMPARE(Tabs::systemOption(view, mac)->cursor().shape(), Qt::PointingHandCursor);
    }

    // A click on the light tab's text slides to the light page.
    QTest::mouseClick(tabText(Tabs::tab(view, 3)), Qt::LeftButton);
    QCOMPARE(Tabs::currentTab(view), 3);
    // The slide runs on its own timer here; the wait lasts until the view drops it.
    QTRY_VERIFY(!Tabs::pageSlide(view));
    QCOMPARE(Tabs::stack(view)->currentIndex(), 3);
    QCOMPARE(Tabs::tab(view, 3)->styleSheet(), kCurrentTabStyle);
    QCOMPARE(Tabs::tab(view, 0)->styleSheet(), kOtherConnectedStyle);
    // The light page is not the keyboard tab, so the switch is hidden.
    QVERIFY(!Tabs::systemSwitch(view)->isVisible());

    // Back on the keyboard, a click on the Windows option swaps the layout.
    QTest::mouseClick(Tabs::tab(view, 0), Qt::LeftButton);
    QTRY_VERIFY(!Tabs::pageSlide(view));
    QVERIFY(Tabs::systemSwitch(view)->isVisible());
    // The switch can be clicked only once the keyboard slide has ended and the switch is visible
    // again.
    QTest::mouseClick(Tabs::systemOption(view, false), Qt::LeftButton);
    QVERIFY(!Tabs::isMacLayout(view));
    QTRY_VERIFY(!Tabs::keyboardSwap(view));
    QVERIFY(!keyboardShowsMacLabels(Tabs::keyboardPage(view)));
}

void MainViewTabsTest::clicksWhileDisconnectedChangeNothing()
{
    MainLayoutWidget &view = showView();
    // While disconnected, neither a tab click nor a switch click changes the index or the layout,
    // and neither starts an animation.
    QTest::mouseClick(Tabs::tab(view, 2), Qt::LeftButton);
    QTest::mouseClick(Tabs::systemOption(view, false), Qt::LeftButton);
    QCOMPARE(Tabs::currentTab(view), 0);
    QVERIFY(!Tabs::pageSlide(view));
    QVERIFY(Tabs::isMacLayout(view));
    QVERIFY(!Tabs::keyboardSwap(view));
}

void MainViewTabsTest::clearAllTabSelectionsClearsThePickersAndRestore()
{
    MainLayoutWidget &view = showView();
    // The five pages that hold `SimKeyButton` caps; the light, delay and debug pages are not
    // included.
    const QList<QWidget *> pickers{Tabs::keyboardPage(view), Tabs::combinationPage(view), Tabs::multimediaPage(view),
                                   Tabs::mousePage(view), Tabs::procreatePage(view)};
    for (QWidget *page : pickers) {
        const QList<SimKeyButton *> caps = page->findChildren<SimKeyButton *>();
        QVERIFY(!caps.isEmpty());
        // A click on each page's first cap must leave something selected there, or the clearing
        // below would prove nothing.
        caps.first()->click();
        QVERIFY2(anyCapSelected(page), page->metaObject()->className());
    }
    // The restore button is selected by hand; `clearAllTabSelections` must deselect it along with
    // the caps.
    Tabs::restoreButton(view)->setSelected(true);

    Tabs::clearAllTabSelections(view);
    for (QWidget *page : pickers)
        QVERIFY2(!anyCapSelected(page), page->metaObject()->className());
    QVERIFY(!Tabs::restoreButton(view)->isSelected());
}

QTEST_MAIN(MainViewTabsTest)
#include "tst_main_view_tabs.moc"
