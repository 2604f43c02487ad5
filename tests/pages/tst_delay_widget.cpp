/*
 * Tests DelayWidget, which shows 18 delay cards for the selected knob key, each made of an edit
 * field, minus and plus buttons and a name label found by object names ending in the slot index.
 * Delays are stored per knob key and slot through setDelayForVirtualKey and read back through
 * delayForVirtualKey, independently of which key is displayed. setSelectedKnobKey,
 * setVirtualKeyCount and setVirtualKeyTexts decide which cards are active and what they show. The
 * tests check the defaults, the per-slot bounds (0 for slot 0, 50 for later slots, up to 60000),
 * committing typed values on Return or on focus loss, elision of long names and the layout at two
 * sizes.
 */
#include "ui/pages/delay_widget.h"

#include "tests/pages/page_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int kSlotCount = 18;

// Groups the five child widgets of one slot's card so a test can look them all up in one call.
struct SlotCard
{
    QLabel *card = nullptr;
    QLineEdit *edit = nullptr;
    QPushButton *minus = nullptr;
    QPushButton *plus = nullptr;
    QLabel *name = nullptr;
};

// Lookups give null for a missing child; init checks every slot from 0 to 17 before the tests rely
// on them.
SlotCard slotCard(const DelayWidget &page, int slot)
{
    const QString index = QString::number(slot);
    SlotCard card;
    card.card = page.findChild<QLabel *>(QStringLiteral("delayCard_") + index);
    card.edit = page.findChild<QLineEdit *>(QStringLiteral("delayEdit_") + index);
    card.minus = page.findChild<QPushButton *>(QStringLiteral("delayMinus_") + index);
    card.plus = page.findChild<QPushButton *>(QStringLiteral("delayPlus_") + index);
    card.name = page.findChild<QLabel *>(QStringLiteral("delayName_") + index);
    return card;
}

bool isIdleStyle(const QLabel *name)
{
    // Inactive card names are recognised by this text colour in their style sheet, not by a widget
    // property.
    return name->styleSheet().contains(QStringLiteral("color: #67696A"));
}

void typeDelay(QLineEdit *edit, const QString &text)
{
    // Focus is set first so that the key events reach the field and a later focus change can end
    // the edit; select-all plus Backspace clears the old value, which leaves the field empty when
    // text is empty.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

class DelayWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationFont(); }

    void init()
    {
        m_page = new DelayWidget;
        m_page->show();
        // The focus tests need an active window, since focus changes in an inactive window do not
        // deliver focus events; the wait fails init if activation never happens.
        m_page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_page));
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotCard card = slotCard(*m_page, slot);
            QVERIFY(card.card && card.edit && card.minus && card.plus && card.name);
        }
    }

    void cleanup() { delete m_page; }

    void withNoKnobKeyEveryCardIsIdleWithItsDefault()
    {
        // No knob key is selected yet, so this stored value must not show: slot 0 displays 0,
        // every other slot 50, and all controls stay disabled.
        m_page->setDelayForVirtualKey(1, 3, 700);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotCard card = slotCard(*m_page, slot);
            QCOMPARE(card.edit->text(), slot == 0 ? QStringLiteral("0") : QStringLiteral("50"));
            QVERIFY(!card.edit->isEnabled());
            QVERIFY(!card.minus->isEnabled());
            QVERIFY(!card.plus->isEnabled());
            QCOMPARE(card.name->text(), QStringLiteral("键位"));
            QVERIFY(isIdleStyle(card.name));
        }
        // The value is still stored and returned, so storage does not depend on what the cards
        // display.
        QCOMPARE(m_page->delayForVirtualKey(1, 3), 700);
    }

    void selectedKnobKeyShowsItsTextsAndCount()
    {
        // Delays set before the key is selected must appear once it is.
        m_page->setDelayForVirtualKey(2, 1, 120);
        m_page->setDelayForVirtualKey(2, 5, 900);
        m_page->setSelectedKnobKey(2);
        m_page->setVirtualKeyCount(2, 3);
        const QStringList texts{QStringLiteral("A"), QStringLiteral("F13"), QStringLiteral("音量+")};
        m_page->setVirtualKeyTexts(2, texts);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotCard card = slotCard(*m_page, slot);
            // With a count of 3, slots 0 to 2 are active and show the given texts; slots 3 to 17
            // stay idle with the placeholder name.
            const bool active = slot < 3;
            QCOMPARE(card.edit->isEnabled(), active);
            QCOMPARE(card.edit->text(), QString::number(m_page->delayForVirtualKey(2, slot)));
            QCOMPARE(card.name->text(), active ? texts[slot] : QStringLiteral("键位"));
            QCOMPARE(isIdleStyle(card.name), !active);
        }
        QCOMPARE(slotCard(*m_page, 1).edit->text(), QStringLiteral("120"));
        QCOMPARE(slotCard(*m_page, 5).edit->text(), QStringLiteral("900"));
        // Slot 5 lies beyond the count of 3, so it shows its stored 900 while its plus button
        // stays disabled.
        QVERIFY(!slotCard(*m_page, 5).plus->isEnabled());

        // Key 7 has no stored values, so switching to it brings back the placeholder name and the
        // default 50.
        m_page->setSelectedKnobKey(7);
        QCOMPARE(slotCard(*m_page, 0).name->text(), QStringLiteral("键位"));
        QCOMPARE(slotCard(*m_page, 1).edit->text(), QStringLiteral("50"));
        QVERIFY(!slotCard(*m_page, 0).edit->isEnabled());
    }

    void writesToOtherKnobKeysLeaveTheCardsAlone()
    {
        m_page->setSelectedKnobKey(1);
        m_page->setVirtualKeyCount(1, 2);
        // The count, texts and a delay for key 3 are written while key 1 is displayed, and none of
        // them may change the cards.
        m_page->setVirtualKeyCount(3, 5);
        m_page->setVirtualKeyTexts(3, {QStringLiteral("B")});
        m_page->setDelayForVirtualKey(3, 1, 400);
        QCOMPARE(slotCard(*m_page, 1).edit->text(), QStringLiteral("50"));
        QVERIFY(!slotCard(*m_page, 2).edit->isEnabled());
        QCOMPARE(slotCard(*m_page, 0).name->text(), QStringLiteral("键位"));

        m_page->setDelayForVirtualKey(1, 1, 400);
        QCOMPARE(slotCard(*m_page, 1).edit->text(), QStringLiteral("400"));
        // Resetting returns the stored 400 to the default 50 but keeps the slot active, since key
        // 1's count is still 2.
        m_page->resetKnobDelays(1);
        QCOMPARE(slotCard(*m_page, 1).edit->text(), QStringLiteral("50"));
        QVERIFY(slotCard(*m_page, 1).edit->isEnabled());
    }

    void stepsStayWithinEachSlotsBounds_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("minusEnabled");
        QTest::addColumn<bool>("plusEnabled");
        QTest::addColumn<int>("afterMinus");
        QTest::addColumn<int>("afterPlus");
        // Each row gives the button states at a stored value and the result of one minus and one
        // plus click. A click on a disabled button changes nothing, so at a slot's minimum
        // afterMinus equals stored, and at 60000 afterPlus does; e.g. slot 4 at 51 steps down to
        // 50 and up to 52.
        QTest::newRow("first slot at 0") << 0 << 0 << false << true << 0 << 1;
        QTest::newRow("first slot at 1") << 0 << 1 << true << true << 0 << 2;
        QTest::newRow("later slot at 50") << 1 << 50 << false << true << 50 << 51;
        QTest::newRow("later slot at 51") << 4 << 51 << true << true << 50 << 52;
        QTest::newRow("at 60000") << 2 << 60000 << true << false << 59999 << 60000;
        QTest::newRow("at 59999") << 0 << 59999 << true << true << 59998 << 60000;
    }

    void stepsStayWithinEachSlotsBounds()
    {
        QFETCH(int, slot);
        QFETCH(int, stored);
        QFETCH(bool, minusEnabled);
        QFETCH(bool, plusEnabled);
        QFETCH(int, afterMinus);
        QFETCH(int, afterPlus);
        m_page->setSelectedKnobKey(4);
        // A count of 18 makes every slot active, so the bounds, not the count, decide the button
        // states.
        m_page->setVirtualKeyCount(4, 18);
        const SlotCard card = slotCard(*m_page, slot);

        m_page->setDelayForVirtualKey(4, slot, stored);
        QCOMPARE(card.minus->isEnabled(), minusEnabled);
        QCOMPARE(card.plus->isEnabled(), plusEnabled);
        QTest::mouseClick(card.minus, Qt::LeftButton);
        QCOMPARE(m_page->delayForVirtualKey(4, slot), afterMinus);
        QCOMPARE(card.edit->text(), QString::number(afterMinus));

        // The stored value is set again before the plus click so both steps start from the same
        // number.
        m_page->setDelayForVirtualKey(4, slot, stored);
        QTest::mouseClick(card.plus, Qt::LeftButton);
        QCOMPARE(m_page->delayForVirtualKey(4, slot), afterPlus);
        QCOMPARE(card.edit->text(), QString::number(afterPlus));
    }

    void typedValuesAreClampedToTheSlot_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        // Values confirmed with Return are clamped into the slot's range: 70000 and 999999 become
        // 60000, and 10 in slot 3 rises to 50, while slot 0 keeps 10 and 0.
        QTest::newRow("above the maximum") << 3 << QStringLiteral("70000") << 60000;
        QTest::newRow("below a later slot's minimum") << 3 << QStringLiteral("10") << 50;
        QTest::newRow("first slot takes 10") << 0 << QStringLiteral("10") << 10;
        QTest::newRow("first slot takes 0") << 0 << QStringLiteral("0") << 0;
        QTest::newRow("in range") << 1 << QStringLiteral("1234") << 1234;
        QTest::newRow("largest the field takes") << 2 << QStringLiteral("999999") << 60000;
    }

    void typedValuesAreClampedToTheSlot()
    {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        m_page->setSelectedKnobKey(5);
        // A count of 4 makes slots 0 to 3 active, which covers every slot used by the rows.
        m_page->setVirtualKeyCount(5, 4);
        const SlotCard card = slotCard(*m_page, slot);
        typeDelay(card.edit, typed);
        QTest::keyClick(card.edit, Qt::Key_Return);
        QCOMPARE(m_page->delayForVirtualKey(5, slot), stored);
        QCOMPARE(card.edit->text(), QString::number(stored));
    }

    void anEmptyFieldShowsTheStoredValueAgainOnLeavingIt()
    {
        m_page->setSelectedKnobKey(1);
        m_page->setVirtualKeyCount(1, 3);
        m_page->setDelayForVirtualKey(1, 1, 321);
        const SlotCard card = slotCard(*m_page, 1);
        typeDelay(card.edit, QString());
        QCOMPARE(card.edit->text(), QString());
        // Return on an empty field must not store anything, so the stored 321 stays.
        QTest::keyClick(card.edit, Qt::Key_Return);

        // Moving focus away ends the edit, and the field then shows the stored value again instead
        // of staying empty.
        slotCard(*m_page, 2).edit->setFocus();
        QVERIFY(!card.edit->hasFocus());
        QCOMPARE(card.edit->text(), QStringLiteral("321"));
        QCOMPARE(m_page->delayForVirtualKey(1, 1), 321);
    }

    void aTypedValueIsAppliedOnLeavingTheField()
    {
        m_page->setSelectedKnobKey(1);
        m_page->setVirtualKeyCount(1, 3);
        const SlotCard card = slotCard(*m_page, 2);
        typeDelay(card.edit, QStringLiteral("75"));
        // Only the focus moves here and no Return is pressed, so losing focus alone must commit
        // 75.
        slotCard(*m_page, 0).edit->setFocus();
        QCOMPARE(m_page->delayForVirtualKey(1, 2), 75);
    }

    // Closing the page finishes the focused field's edit; that must not reach
    // the half-destroyed page (the sanitizer build catches it).
    void closingThePageWithAnEditInProgressIsSafe()
    {
        m_page->setSelectedKnobKey(1);
        m_page->setVirtualKeyCount(1, 2);
        typeDelay(slotCard(*m_page, 1).edit, QStringLiteral("77"));
        delete m_page;
        // The pointer is cleared so that cleanup deletes a null pointer, which does nothing,
        // instead of deleting the page twice.
        m_page = nullptr;
    }

    void aLongTextIsElidedAtTheRight()
    {
        m_page->setSelectedKnobKey(3);
        m_page->setVirtualKeyCount(3, 1);
        const QString longText = QStringLiteral("Ctrl+Shift+Alt+Cmd+F13");
        m_page->setVirtualKeyTexts(3, {longText});
        const QString shown = slotCard(*m_page, 0).name->text();
        // The shown text must end with the ellipsis character U+2026 and, without it, be a leading
        // part of the full text.
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(longText.startsWith(shown.chopped(1)));
    }

    void halfSizeScalesCardsWithTheirMinimums()
    {
        // This is half of the 1552 by 496 size checked below. The cards form six columns and three
        // rows, so slot 17 is in the last column of the third row.
        m_page->resize(776, 248);
        const SlotCard first = slotCard(*m_page, 0);
        const SlotCard last = slotCard(*m_page, 17);
        QCOMPARE(first.card->geometry(), QRect(8, 42, 121, 28));
        QCOMPARE(last.card->geometry(), QRect(8 + 637, 42 + 72, 121, 28));
        // The radius halves from 16 to 8, but the edit font is 10px rather than half of 13px, and
        // the minus icon is 16 by 16 at this size.
        QVERIFY(first.card->styleSheet().contains(QStringLiteral("border-radius: 8px;")));
        QVERIFY(first.edit->styleSheet().contains(QStringLiteral("font-size: 10px;")));
        QVERIFY(first.name->styleSheet().contains(QStringLiteral("border-radius: 6px;")));
        QCOMPARE(first.minus->iconSize(), QSize(16, 16));

        m_page->resize(1552, 496);
        // At full size the column pitch is 255, a 243-wide card plus a 12-pixel gap, and the row
        // pitch is 72, so slot 17 sits at 16 + 5 × 255 and 84 + 2 × 72.
        QCOMPARE(last.card->geometry(), QRect(16 + 5 * 255, 84 + 2 * 72, 243, 56));
        QVERIFY(first.card->styleSheet().contains(QStringLiteral("border-radius: 16px;")));
        QVERIFY(first.edit->styleSheet().contains(QStringLiteral("font-size: 13px;")));
    }

private:
    DelayWidget *m_page = nullptr;
};

QTEST_MAIN(DelayWidgetTest)
#include "tst_delay_widget.moc"
