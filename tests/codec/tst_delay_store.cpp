/*
 * Checks DelayStore, which holds a virtual-key count and 18 slots of delay and text for each knob
 * key from 1 to kKnobKeyCount, plus one selected knob key. The tests write through the setters and
 * read back through the getters and snapshot(). They cover defaults, clamping, out-of-range
 * arguments and reset.
 */
#include "device/codec/delay_store.h"

#include <QtTest>

class DelayStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void newStoreHoldsTheDefaults();
    void delaysAreClampedPerSlot_data();
    void delaysAreClampedPerSlot();
    void outOfRangeArgumentsChangeNothing();
    void outOfRangeReadsGiveFifty();
    void countsAreClamped();
    void textsFillEighteenSlots();
    void selectionAcceptsOnlyKnobKeys();
    void resetKeepsCountsAndTexts();
};

void DelayStoreTest::newStoreHoldsTheDefaults()
{
    // A fresh store has no selection and count 0. For each knob key, slot 0 has delay 0, every
    // later slot has 50, and all slots hold the default placeholder text.
    const DelayStore store;
    QCOMPARE(store.selectedKnobKey(), 0);
    for (int k = 1; k <= kKnobKeyCount; ++k) {
        QCOMPARE(store.virtualKeyCount(k), 0);
        QCOMPARE(store.delayForVirtualKey(k, 0), 0);
        for (int slot = 1; slot < kMaxVirtualKeys; ++slot)
            QCOMPARE(store.delayForVirtualKey(k, slot), 50);
        for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
            QCOMPARE(store.virtualKeyText(k, slot), QStringLiteral("键位"));
    }
}

void DelayStoreTest::delaysAreClampedPerSlot_data()
{
    // Slot 0 may go down to 0, while later slots are raised to at least 50. Every slot is capped
    // at 60000, so 70000 in slot 3 is stored as 60000.
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("stored");
    QTest::newRow("first slot below zero") << 0 << -5 << 0;
    QTest::newRow("first slot keeps 10") << 0 << 10 << 10;
    QTest::newRow("later slot raised to 50") << 1 << 10 << 50;
    QTest::newRow("cut to 60000") << 3 << 70000 << 60000;
    QTest::newRow("last slot") << 17 << 60000 << 60000;
}

void DelayStoreTest::delaysAreClampedPerSlot()
{
    QFETCH(int, slot);
    QFETCH(int, delay);
    QFETCH(int, stored);
    DelayStore store;
    store.setDelayForVirtualKey(2, slot, delay);
    QCOMPARE(store.delayForVirtualKey(2, slot), stored);
    // snapshot() is indexed by knob key minus one, so knob key 2 is row 1.
    QCOMPARE(store.snapshot()[1][static_cast<std::size_t>(slot)], stored);
}

void DelayStoreTest::outOfRangeArgumentsChangeNothing()
{
    DelayStore store;
    const DelaySnapshot before = store.snapshot();
    // Slots 18 and -1 and knob keys 0 and 6 lie outside the store. Setters given them leave the
    // snapshot unchanged.
    store.setDelayForVirtualKey(1, 18, 500);
    store.setDelayForVirtualKey(1, -1, 500);
    store.setDelayForVirtualKey(0, 0, 500);
    store.setDelayForVirtualKey(6, 0, 500);
    store.resetKnobDelays(0);
    store.setVirtualKeyCount(6, 3);
    store.setVirtualKeyTexts(0, {QStringLiteral("A")});
    QCOMPARE(store.snapshot(), before);
    QCOMPARE(store.virtualKeyCount(6), 0);
}

void DelayStoreTest::outOfRangeReadsGiveFifty()
{
    const DelayStore store;
    // Reads outside the store return 50, not the slot-0 default of 0.
    QCOMPARE(store.delayForVirtualKey(0, 0), 50);
    QCOMPARE(store.delayForVirtualKey(1, 18), 50);
    QCOMPARE(store.delayForVirtualKey(1, -1), 50);
    QCOMPARE(store.delayForVirtualKey(6, 0), 50);
}

void DelayStoreTest::countsAreClamped()
{
    DelayStore store;
    store.setDelayForVirtualKey(4, 2, 300);
    store.setVirtualKeyTexts(4, {QStringLiteral("A")});
    // The count is clamped to the range 0 to 18. Changing it leaves stored delays and texts
    // untouched.
    store.setVirtualKeyCount(4, 25);
    QCOMPARE(store.virtualKeyCount(4), 18);
    store.setVirtualKeyCount(4, -3);
    QCOMPARE(store.virtualKeyCount(4), 0);
    QCOMPARE(store.delayForVirtualKey(4, 2), 300);
    QCOMPARE(store.virtualKeyText(4, 0), QStringLiteral("A"));
}

void DelayStoreTest::textsFillEighteenSlots()
{
    DelayStore store;
    // Texts fill slots from 0 in order. Slots past the list keep the default text, and list
    // entries past the eighteenth are dropped.
    store.setVirtualKeyTexts(3, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QCOMPARE(store.virtualKeyText(3, 2), QStringLiteral("C"));
    QCOMPARE(store.virtualKeyText(3, 3), QStringLiteral("键位"));
    QList<QString> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.append(QString::number(i));
    store.setVirtualKeyTexts(3, twenty);
    QCOMPARE(store.virtualKeyText(3, 17), QStringLiteral("17"));
    QCOMPARE(store.virtualKeyText(3, 18), QStringLiteral("键位"));
}

void DelayStoreTest::selectionAcceptsOnlyKnobKeys()
{
    DelayStore store;
    store.setSelectedKnobKey(3);
    QCOMPARE(store.selectedKnobKey(), 3);
    // An invalid knob key clears the selection to 0 instead of keeping the previous 3.
    store.setSelectedKnobKey(7);
    QCOMPARE(store.selectedKnobKey(), 0);
}

void DelayStoreTest::resetKeepsCountsAndTexts()
{
    DelayStore store;
    store.setVirtualKeyCount(5, 2);
    store.setVirtualKeyTexts(5, {QStringLiteral("A"), QStringLiteral("B")});
    store.setDelayForVirtualKey(5, 0, 80);
    store.setDelayForVirtualKey(5, 1, 800);
    // Reset restores the default delays of one knob key (0 in slot 0, then 50) but keeps its count
    // and texts.
    store.resetKnobDelays(5);
    QCOMPARE(store.delayForVirtualKey(5, 0), 0);
    QCOMPARE(store.delayForVirtualKey(5, 1), 50);
    QCOMPARE(store.virtualKeyCount(5), 2);
    QCOMPARE(store.virtualKeyText(5, 1), QStringLiteral("B"));
}

QTEST_APPLESS_MAIN(DelayStoreTest)
#include "tst_delay_store.moc"
