/*
 * Tests the keyboard page in both its Windows and Mac layouts. It checks that each cap emits its
 * expected code and that labels, icons and cap positions follow the layout. It also checks how the
 * key layer and caps scale, and how clicks on the background picture are mapped back to design
 * coordinates to choose a key. initTestCase builds three shared pages: Windows and Mac at the
 * design size, and a Windows page at double size. Other tests build their own page so that layout
 * switches and selections do not leak between tests. Log output is captured through a temporarily
 * installed handler into g_messages.
 */
#include "ui/pages/keyboard_label.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/sim_key_button.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// One row per cap object name, giving the code its click must emit on each layout. No macCode is
// -1, so every cap is visible on the Mac layout, and only fn is hidden on Windows.
struct ExpectedKey
{
    const char *id;
    int windowsCode; // -1: the cap is hidden on this layout
    int macCode;
};

// Every cap with the usage its click sends on each layout.
const ExpectedKey kExpectedKeys[] = {
    {"esc", 0x29, 0x29}, {"f1", 0x3A, 0x3A}, {"f2", 0x3B, 0x3B}, {"f3", 0x3C, 0x3C},
    {"f4", 0x3D, 0x3D}, {"f5", 0x3E, 0x3E}, {"f6", 0x3F, 0x3F}, {"f7", 0x40, 0x40},
    {"f8", 0x41, 0x41}, {"f9", 0x42, 0x42}, {"f10", 0x43, 0x43}, {"f11", 0x44, 0x44},
    {"f12", 0x45, 0x45}, {"f13", 0x68, 0x68},
    {"print", 0x46, 0x69}, {"scroll", 0x47, 0x6A}, {"pause", 0x48, 0x6B},
    {"tilde", 0x35, 0x35}, {"1", 0x1E, 0x1E}, {"2", 0x1F, 0x1F}, {"3", 0x20, 0x20},
    {"4", 0x21, 0x21}, {"5", 0x22, 0x22}, {"6", 0x23, 0x23}, {"7", 0x24, 0x24},
    {"8", 0x25, 0x25}, {"9", 0x26, 0x26}, {"0", 0x27, 0x27}, {"minus", 0x2D, 0x2D},
    {"equal", 0x2E, 0x2E}, {"backspace", 0x2A, 0x2A}, {"insert", 0x49, 0x49},
    {"home", 0x4A, 0x4A}, {"page_up", 0x4B, 0x4B},
    {"tab", 0x2B, 0x2B}, {"q", 0x14, 0x14}, {"w", 0x1A, 0x1A}, {"e", 0x08, 0x08},
    {"r", 0x15, 0x15}, {"t", 0x17, 0x17}, {"y", 0x1C, 0x1C}, {"u", 0x18, 0x18},
    {"i", 0x0C, 0x0C}, {"o", 0x12, 0x12}, {"p", 0x13, 0x13}, {"bracket_left", 0x2F, 0x2F},
    {"bracket_right", 0x30, 0x30}, {"backslash", 0x31, 0x31}, {"del", 0x4C, 0x4C},
    {"end", 0x4D, 0x4D}, {"page_down", 0x4E, 0x4E},
    {"caps_lock", 0x39, 0x39}, {"a", 0x04, 0x04}, {"s", 0x16, 0x16}, {"d", 0x07, 0x07},
    {"f", 0x09, 0x09}, {"g", 0x0A, 0x0A}, {"h", 0x0B, 0x0B}, {"j", 0x0D, 0x0D},
    {"k", 0x0E, 0x0E}, {"l", 0x0F, 0x0F}, {"semicolon", 0x33, 0x33}, {"quote", 0x34, 0x34},
    {"enter", 0x28, 0x28},
    {"shift_left", 0xE1, 0xE1}, {"z", 0x1D, 0x1D}, {"x", 0x1B, 0x1B}, {"c", 0x06, 0x06},
    {"v", 0x19, 0x19}, {"b", 0x05, 0x05}, {"n", 0x11, 0x11}, {"m", 0x10, 0x10},
    {"angle_left", 0x36, 0x36}, {"angle_right", 0x37, 0x37}, {"question", 0x38, 0x38},
    {"shift_right", 0xE5, 0xE5}, {"up", 0x52, 0x52},
    {"fn", -1, 0xF9}, {"ctrl_left", 0xE0, 0xE0}, {"win_left", 0xE3, 0xE3},
    {"alt_left", 0xE2, 0xE2}, {"space", 0x2C, 0x2C}, {"alt_right", 0xE6, 0xE6},
    {"win_right", 0xE7, 0xE7}, {"ctrl_right", 0xE4, 0xE4},
    {"left", 0x50, 0x50}, {"down", 0x51, 0x51}, {"right", 0x4F, 0x4F},
    {"num_lock", 0x53, 0x53}, {"slash", 0x54, 0x54}, {"asterisk", 0x55, 0x55}, {"-", 0x56, 0x56},
    {"numpad7", 0x5F, 0x5F}, {"numpad8", 0x60, 0x60}, {"numpad9", 0x61, 0x61},
    {"plus_big", 0x57, 0x57}, {"numpad4", 0x5C, 0x5C}, {"numpad5", 0x5D, 0x5D},
    {"numpad6", 0x5E, 0x5E}, {"numpad1", 0x59, 0x59}, {"numpad2", 0x5A, 0x5A},
    {"numpad3", 0x5B, 0x5B}, {"enter_numpad", 0x58, 0x58}, {"num0_big", 0x62, 0x62},
    {"dot", 0x63, 0x63},
};

// Global, so it persists between tests; each test that reads it clears it before installing the
// handler.
QStringList g_messages;

// The type and context are dropped and only the text is kept, so tests match on the exact message
// text.
void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// A keyboard page shown at a given size, as the main view shows it.
struct ShownKeyboard
{
    // The layout is applied before the page is shown, so geometry read after exposure already
    // reflects it.
    explicit ShownKeyboard(bool mac, QSize size = QSize(1552, 496))
    {
        page.resize(size);
        page.setMacLayout(mac);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }

    // Caps are found by object name, and the result is null when no cap has that id.
    SimKeyButton *cap(const char *id) const { return page.findChild<SimKeyButton *>(QLatin1String(id)); }

    KeyboardWidget page;
};

// A missing cap yields an empty QRect, so the geometry comparison fails instead of dereferencing
// null.
QRect capRect(const ShownKeyboard &keyboard, const char *id)
{
    SimKeyButton *button = keyboard.cap(id);
    return button ? button->geometry() : QRect();
}

} // namespace

class KeyboardWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One page per layout serves the table of every cap.
        m_windows = std::make_unique<ShownKeyboard>(false);
        // The Mac page is built once here and shared; tests that switch layouts use their own page
        // instead.
        m_mac = std::make_unique<ShownKeyboard>(true);
        // At twice the design size every picture unit is two pixels.
        m_doubled = std::make_unique<ShownKeyboard>(false, QSize(3104, 992));
    }

    void cleanupTestCase()
    {
        m_windows.reset();
        m_mac.reset();
        m_doubled.reset();
    }

    // Tags are "windows <id>" and "mac <id>", which keeps all 210 rows unique.
    void everyCapEmitsItsCode_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("code");
        for (const bool mac : {false, true}) {
            for (const ExpectedKey &key : kExpectedKeys) {
                const QByteArray row = QByteArray(mac ? "mac " : "windows ") + key.id;
                QTest::newRow(row.constData()) << mac << QString::fromLatin1(key.id)
                                               << (mac ? key.macCode : key.windowsCode);
            }
        }
    }

    void everyCapEmitsItsCode()
    {
        QFETCH(bool, mac);
        QFETCH(QString, id);
        QFETCH(int, code);
        // The shared pages are used, so the previous row's selection is still present; only the
        // clicked cap's selection is checked.
        ShownKeyboard &keyboard = mac ? *m_mac : *m_windows;
        SimKeyButton *button = keyboard.cap(id.toLatin1().constData());
        QVERIFY(button);
        // A negative code marks a cap hidden on this layout. For such a cap only its visibility is
        // checked, and no click is made.
        if (code < 0) {
            QVERIFY(!button->isVisible());
            return;
        }
        QVERIFY(button->isVisible());
        QSignalSpy spy(&keyboard.page, &KeyboardWidget::keyClicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // The signal argument is read as uint16_t, and the table's int code is narrowed the same
        // way before comparing.
        QCOMPARE(spy.at(0).at(0).value<uint16_t>(), uint16_t(code));
        QVERIFY(button->isSelected());
    }

    void theTableCoversEveryCap()
    {
        // Hidden caps still exist as children, as the Windows rows find fn, so the count matches
        // the table on either layout.
        ShownKeyboard keyboard(true);
        QCOMPARE(keyboard.page.findChildren<SimKeyButton *>().size(), int(std::size(kExpectedKeys)));
        // Pins the table at 105 entries, so the page and the table cannot change size together
        // unnoticed.
        QCOMPARE(int(std::size(kExpectedKeys)), 105);
    }

    void labelsFollowTheLayout_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("mac");
        QTest::newRow("ctrl_left") << "ctrl_left" << "Ctrl L" << "control";
        QTest::newRow("ctrl_right") << "ctrl_right" << "Ctrl R" << "control";
        QTest::newRow("win_left") << "win_left" << "Win L" << "option";
        QTest::newRow("win_right") << "win_right" << "Win R" << "option";
        QTest::newRow("alt_left") << "alt_left" << "Alt L" << "command";
        QTest::newRow("alt_right") << "alt_right" << "Alt R" << "command";
        QTest::newRow("print") << "print" << "Print" << "F14";
        QTest::newRow("scroll") << "scroll" << "Scroll" << "F15";
        QTest::newRow("pause") << "pause" << "Pause" << "F16";
        // The text keeps the doubled ampersand, and the line feed stacks the shifted symbol above
        // the base symbol; both layouts share this label.
        QTest::newRow("seven") << "7" << "&&\n7" << "&&\n7";
        QTest::newRow("backslash") << "backslash" << "|\n\\" << "|\n\\";
        QTest::newRow("quote") << "quote" << "\"\n'" << "\"\n'";
        QTest::newRow("keypad minus") << "-" << "-" << "-";
        QTest::newRow("letter") << "q" << "Q" << "Q";
        QTest::newRow("f13") << "f13" << "F13" << "F13";
        QTest::newRow("arrow") << "left" << "←" << "←";
        QTest::newRow("keypad zero") << "num0_big" << "0" << "0";
    }

    void labelsFollowTheLayout()
    {
        QFETCH(QString, id);
        QFETCH(QString, windows);
        QFETCH(QString, mac);
        // A fresh, unshown page is used; switching to Mac and back must restore the Windows text
        // exactly.
        KeyboardWidget page;
        SimKeyButton *button = page.findChild<SimKeyButton *>(id);
        QVERIFY(button);
        QCOMPARE(button->text(), windows);
        page.setMacLayout(true);
        QCOMPARE(button->text(), mac);
        page.setMacLayout(false);
        QCOMPARE(button->text(), windows);
    }

    void functionKeysCarryIconsOnlyOnTheMac()
    {
        ShownKeyboard keyboard(false);
        // Without an icon, the only padding is 2 px on each side.
        const QString plain = QStringLiteral("padding: 0px 2px 0px 2px;");
        // With an icon the label starts at 14 px and sits below the 30 px icon band.
        const QString withIcon = QStringLiteral("padding: 15px 2px 0px 2px;");
        // Only f1 is checked before the switch, since the page starts on the Windows layout.
        QVERIFY(keyboard.cap("f1")->styleSheet().contains(plain));
        keyboard.page.setMacLayout(true);
        for (const char *id : {"f1", "f6", "f12"})
            QVERIFY2(keyboard.cap(id)->styleSheet().contains(withIcon), id);
        // F13 gets no icon on the Mac layout and keeps the plain padding.
        QVERIFY(keyboard.cap("f13")->styleSheet().contains(plain));
        keyboard.page.setMacLayout(false);
        // Switching back to Windows removes the icon padding again.
        QVERIFY(keyboard.cap("f12")->styleSheet().contains(plain));
    }

    void designSizePlacesTheCaps_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QRect>("rect");
        for (const bool mac : {false, true}) {
            const char *layout = mac ? "mac " : "windows ";
            const auto row = [&](const char *id, QRect rect) {
                QTest::newRow((QByteArray(layout) + id).constData()) << mac << QString::fromLatin1(id) << rect;
            };
            // The rectangles are relative to the key layer, not the page, which is why esc sits at
            // (0, 0).
            row("esc", QRect(0, 0, 59, 59));
            row("f1", QRect(93, 0, 59, 59));
            row("f13", QRect(975, 0, 59, 59));
            row("print", QRect(1050, 0, 59, 59));
            row("insert", QRect(1051, 75, 59, 59));
            row("del", QRect(1051, 142, 59, 59));
            row("up", QRect(1118, 276, 59, 59));
            row("left", QRect(1051, 343, 59, 59));
            row("down", QRect(1118, 343, 59, 59));
            row("right", QRect(1185, 343, 59, 59));
            row("backspace", QRect(871, 75, 164, 59));
            row("enter", QRect(875, 209, 160, 59));
            row("shift_right", QRect(838, 276, 197, 59));
            row("ctrl_right", QRect(947, 343, 88, 59));
            row("num_lock", QRect(1260, 75, 59, 59));
            row("-", QRect(1461, 75, 59, 59));
            row("plus_big", QRect(1461, 142, 59, 126));
            row("enter_numpad", QRect(1461, 276, 59, 126));
            row("num0_big", QRect(1260, 343, 126, 59));
            row("dot", QRect(1394, 343, 59, 59));
            // Only the left of the bottom row differs by layout. On the Mac, fn takes x = 0 and
            // Ctrl moves to 96 (88 + 8), and Space shrinks from 459 to 315 wide.
            row("ctrl_left", mac ? QRect(96, 343, 88, 59) : QRect(0, 343, 88, 59));
            row("alt_left", mac ? QRect(288, 343, 112, 59) : QRect(192, 343, 88, 59));
            row("space", mac ? QRect(408, 343, 315, 59) : QRect(288, 343, 459, 59));
        }
    }

    void designSizePlacesTheCaps()
    {
        QFETCH(bool, mac);
        QFETCH(QString, id);
        QFETCH(QRect, rect);
        // A new page is built for each row rather than using the shared pages.
        ShownKeyboard keyboard(mac);
        QCOMPARE(capRect(keyboard, id.toLatin1().constData()), rect);
    }

    void fnStartsTheMacBottomRow()
    {
        ShownKeyboard keyboard(true);
        // fn takes the Windows position of ctrl_left. After switching back, fn is hidden and
        // ctrl_left returns to x = 0.
        QCOMPARE(capRect(keyboard, "fn"), QRect(0, 343, 88, 59));
        QVERIFY(keyboard.cap("fn")->isVisible());
        keyboard.page.setMacLayout(false);
        QVERIFY(!keyboard.cap("fn")->isVisible());
        QCOMPARE(capRect(keyboard, "ctrl_left").x(), 0);
    }

    void keyLayerFloatsOverThePlate()
    {
        ShownKeyboard keyboard(false);
        QWidget *layer = keyboard.cap("esc")->parentWidget();
        // The layer is inset 16 px on each side (16 + 1520 + 16 = 1552) and 78 px from the top,
        // while the picture label spans the whole page.
        QCOMPARE(layer->geometry(), QRect(16, 78, 1520, 406));
        QCOMPARE(keyboard.page.findChild<KeyboardLabel *>()->geometry(), QRect(0, 0, 1552, 496));
    }

    void halfSizeTruncatesEveryLength()
    {
        ShownKeyboard keyboard(true, QSize(776, 248));
        // At half size every length is halved and truncated: 16 to 8, 78 to 39, 1520 to 760 and
        // 406 to 203.
        QCOMPARE(keyboard.cap("esc")->parentWidget()->geometry(), QRect(8, 39, 760, 203));
        QCOMPARE(capRect(keyboard, "esc"), QRect(0, 0, 29, 29));
        // 29 + section gap 17
        QCOMPARE(capRect(keyboard, "f1"), QRect(46, 0, 29, 29));
        // The Mac Space width of 315 halves to 157.5 and truncates to 157. The tall plus key is
        // 126 / 2 = 63 high and 59 / 2 → 29 wide.
        QCOMPARE(capRect(keyboard, "space").size(), QSize(157, 29));
        QCOMPARE(capRect(keyboard, "plus_big").size(), QSize(29, 63));
        // A one-letter label resolves to 10 px at half size, and a label far too wide drops it to
        // 8 px.
        QCOMPARE(keyboard.cap("q")->resolvedFontPixelSize(), 10);
        keyboard.cap("q")->setText(QStringLiteral("a label far too wide for a half size cap"));
        QCOMPARE(keyboard.cap("q")->resolvedFontPixelSize(), 8);
    }

    void aClickMovesTheSelection()
    {
        ShownKeyboard keyboard(false);
        // Clicking a second cap moves the selection rather than adding to it.
        QTest::mouseClick(keyboard.cap("a"), Qt::LeftButton);
        QTest::mouseClick(keyboard.cap("b"), Qt::LeftButton);
        QVERIFY(!keyboard.cap("a")->isSelected());
        QVERIFY(keyboard.cap("b")->isSelected());

        QSignalSpy spy(&keyboard.page, &KeyboardWidget::keyClicked);
        // Clearing deselects the cap without emitting keyClicked.
        keyboard.page.clearSelection();
        QVERIFY(!keyboard.cap("b")->isSelected());
        QCOMPARE(spy.count(), 0);
    }

    void anUnchangedLayoutIsNotSwitchedAgain()
    {
        KeyboardWidget page;
        g_messages.clear();
        // The handler is installed only around the layout calls and the previous handler is
        // restored before comparing.
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        page.setMacLayout(true);
        page.setMacLayout(true);
        page.setMacLayout(false);
        qInstallMessageHandler(previous);
        // Only two switch messages are expected, so the repeated setMacLayout(true) must log
        // nothing.
        QCOMPARE(g_messages.filter(QStringLiteral("Layout switched to")),
                 QStringList({QStringLiteral("Layout switched to Mac"), QStringLiteral("Layout switched to Windows")}));
    }

    void hitMapAnswersPictureClicks_data()
    {
        // Points are in picture design units; on the doubled page each unit is two pixels, so the
        // clicked pixel is twice the point.
        QTest::addColumn<QPointF>("svgPoint");
        QTest::addColumn<int>("code");
        QTest::newRow("esc") << QPointF(32, 77) << 0x29;
        QTest::newRow("esc far corner") << QPointF(68, 128) << 0x29;
        // A point in the gap between two caps maps to no key, marked by -1 and expected to emit
        // nothing.
        QTest::newRow("between esc and f1") << QPointF(72, 100) << -1;
        QTest::newRow("f5 after its step") << QPointF(310, 90) << 0x3E;
        QTest::newRow("f12") << QPointF(740, 90) << 0x45;
        // Points close together on one row resolve to different keys: x 810 hits Backspace, while
        // x 840 hits Insert.
        QTest::newRow("backspace over insert") << QPointF(810, 150) << 0x2A;
        QTest::newRow("insert") << QPointF(840, 150) << 0x49;
        QTest::newRow("backslash over delete") << QPointF(805, 220) << 0x31;
        QTest::newRow("delete") << QPointF(830, 200) << 0x4C;
        QTest::newRow("q") << QPointF(100, 220) << 0x14;
        QTest::newRow("apostrophe") << QPointF(670, 280) << 0x34;
        // This row expects 0x38, the code that the table gives the question cap.
        QTest::newRow("slash") << QPointF(640, 350) << 0x38;
        QTest::newRow("win") << QPointF(100, 410) << 0xE3;
        QTest::newRow("space") << QPointF(400, 420) << 0x2C;
        QTest::newRow("up") << QPointF(870, 340) << 0x52;
        QTest::newRow("right") << QPointF(950, 440) << 0x4F;
        // Both points lie outside the keys the hit map answers, so no key is emitted.
        QTest::newRow("keypad area") << QPointF(1300, 200) << -1;
        QTest::newRow("top strip") << QPointF(400, 20) << -1;
    }

    void hitMapAnswersPictureClicks()
    {
        QFETCH(QPointF, svgPoint);
        QFETCH(int, code);
        // The shared double-size Windows page is used, so the pixel-to-point scale is exactly two.
        ShownKeyboard &keyboard = *m_doubled;
        auto *picture = keyboard.page.findChild<KeyboardLabel *>();
        QCOMPARE(picture->size(), QSize(3104, 992));
        const QPoint pixel = (svgPoint * 2).toPoint();
        // For these points the mapping must invert the doubling exactly before any click is
        // tested.
        QCOMPARE(picture->mapToSvgCoordinates(pixel), svgPoint);

        QSignalSpy spy(&keyboard.page, &KeyboardWidget::keyClicked);
        // The click lands on the picture label itself, not on a cap widget.
        QTest::mouseClick(picture, Qt::LeftButton, Qt::NoModifier, pixel);
        if (code < 0) {
            QCOMPARE(spy.count(), 0);
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).value<uint16_t>(), uint16_t(code));
        }
    }

    void aDragIsNoClick_data()
    {
        QTest::addColumn<QPoint>("moved");
        QTest::addColumn<int>("emissions");
        // These rows fit a rule in which a summed x and y movement of 10 or more cancels the
        // click: 9 and 5 + 4 count, while 10 and 5 + 5 do not.
        QTest::newRow("still") << QPoint(0, 0) << 1;
        QTest::newRow("9 across") << QPoint(9, 0) << 1;
        QTest::newRow("5 and 4") << QPoint(5, -4) << 1;
        QTest::newRow("10 across") << QPoint(-10, 0) << 0;
        QTest::newRow("5 and 5") << QPoint(5, 5) << 0;
    }

    void aDragIsNoClick()
    {
        QFETCH(QPoint, moved);
        QFETCH(int, emissions);
        ShownKeyboard keyboard(false);
        auto *picture = keyboard.page.findChild<KeyboardLabel *>();
        // The middle of "Space" at the design size.
        const QPoint press(345, 422);
        // Press and release are sent separately so that the release can land away from the press
        // point.
        QSignalSpy spy(&keyboard.page, &KeyboardWidget::keyClicked);
        QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, press + moved);
        QCOMPARE(spy.count(), emissions);
    }

    void theRightButtonNeitherClicksNorMovesThePress()
    {
        ShownKeyboard keyboard(false);
        auto *picture = keyboard.page.findChild<KeyboardLabel *>();
        const QPoint space(345, 422);
        QSignalSpy spy(&keyboard.page, &KeyboardWidget::keyClicked);
        // A right click on a key area emits nothing.
        QTest::mouseClick(picture, Qt::RightButton, Qt::NoModifier, space);
        QCOMPARE(spy.count(), 0);

        // A right press and release in between must not replace the stored left press, so the left
        // release at the original point still yields one click.
        QTest::mousePress(picture, Qt::LeftButton, Qt::NoModifier, space);
        QTest::mousePress(picture, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseRelease(picture, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseRelease(picture, Qt::LeftButton, Qt::NoModifier, space);
        QCOMPARE(spy.count(), 1);
    }

    void hitMapClicksLeaveTheCapSelection()
    {
        ShownKeyboard keyboard(false);
        QTest::mouseClick(keyboard.cap("a"), Qt::LeftButton);
        // A picture click emits a key but leaves the cap that was clicked earlier selected.
        QTest::mouseClick(keyboard.page.findChild<KeyboardLabel *>(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(345, 422));
        QVERIFY(keyboard.cap("a")->isSelected());
    }

    void thePictureAsksForItsOwnSizeAndIsDrawnOnlyAtTheShownSize()
    {
        KeyboardLabel picture;
        picture.loadSvgImage(QStringLiteral(":/asset/key/background.svg"));
        // Loading alone renders nothing; the pixmap stays null until the label is shown.
        QVERIFY(picture.pixmap().isNull());
        QCOMPARE(picture.sizeHint(), QSize(1552, 496));
        picture.resize(1000, 320);
        // Resizing while hidden still renders nothing.
        QVERIFY(picture.pixmap().isNull());
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        // Once shown, the picture is rendered at the shown size in device-independent units, not
        // at its design size.
        QCOMPARE(picture.pixmap().deviceIndependentSize(), QSizeF(1000, 320));
        // The minimum size is half the design size, the size used by the half-size tests.
        QCOMPARE(picture.minimumSize(), QSize(776, 248));
        QCOMPARE(picture.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    }

    void aPictureThatDoesNotLoadLeavesTheLabelEmpty()
    {
        KeyboardLabel picture;
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        picture.loadSvgImage(QStringLiteral(":/asset/key/missing.svg"));
        picture.resize(776, 248);
        qInstallMessageHandler(previous);
        // The failure is logged with the path in quotes, as QDebug prints a QString.
        QVERIFY(g_messages.contains(QStringLiteral("Failed to load SVG: \":/asset/key/missing.svg\"")));
        // A failed load leaves the pixmap null even after a resize.
        QVERIFY(picture.pixmap().isNull());
        // The click mapping keeps the design size of the picture.
        QCOMPARE(picture.mapToSvgCoordinates(QPoint(388, 124)), QPointF(776, 248));
    }

private:
    std::unique_ptr<ShownKeyboard> m_windows;
    std::unique_ptr<ShownKeyboard> m_mac;
    std::unique_ptr<ShownKeyboard> m_doubled;
};

QTEST_MAIN(KeyboardWidgetTest)
#include "tst_keyboard_widget.moc"
