/*
 * Checks the mouse page against its fixture: each cap in kMouseNames must appear under its own
 * name, sit at the rectangle designRect computes, emit exactly one name when clicked and end up as
 * the only selected cap. initTestCase builds one shown page and every slot shares it, so a slot
 * that checks selection first clicks a cap of its own. Other slots check that modifier prefixes
 * keep their case, the font range on a half-height page and the size of the background label.
 */
#include "picker_test_support.h"

#include "ui/pages/mouse_widget.h"

#include <QLabel>

#include <memory>

namespace {

using page_vocabulary::kMouseNames;

// Four wide caps on top, then rows of three wider ones.
QRect designRect(int index)
{
    // The first four indices share the top row at a 382 px pitch, so index 3 lands at x = 16 + 3 *
    // 382 = 1162, the place later expected for 点赞.
    if (index < 4)
        return QRect(16 + 382 * index, 84, 374, 59);
    // Later caps count from index 4 in rows of three, 510 px across and 67 px down. Index 15 gives
    // row 3, column 2, which is (1036, 352), the rectangle expected for 向下划屏.
    const int row = (index - 4) / 3;
    const int column = (index - 4) % 3;
    return QRect(16 + 510 * column, 151 + 67 * row, 502, 59);
}

} // namespace

class MouseWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shown = std::make_unique<ShownPage<MouseWidget>>(); }
    void cleanupTestCase() { m_shown.reset(); }

    void everyCapEmitsItsNameAndSitsAtItsDesignPlace_data() { addFixtureRows(kMouseNames); }

    void everyCapEmitsItsNameAndSitsAtItsDesignPlace()
    {
        QFETCH(int, index);
        const QString name = QString::fromUtf8(kMouseNames[index].name);
        QVERIFY(m_shown->cap(name));
        QCOMPARE(m_shown->cap(name)->geometry(), designRect(index));
        QCOMPARE(m_shown->cap(name)->text(), name);
        const QStringList emitted = m_shown->click(name, &MouseWidget::mouseClicked);
        QCOMPARE(emitted.size(), 1);
        verifyCodecReading(emitted.first(), kMouseNames[index]);
        QCOMPARE(selectedCaps(*m_shown), QStringList{name});
    }

    void thePageHoldsExactlyTheFixture()
    {
        QCOMPARE(m_shown->capNames(), fixtureNames(kMouseNames));
        QCOMPARE(m_shown->cap(QStringLiteral("点赞"))->geometry(), QRect(1162, 84, 374, 59));
        QCOMPARE(m_shown->cap(QStringLiteral("向下划屏"))->geometry(), QRect(1036, 352, 502, 59));
    }

    void modifierPrefixesKeepTheirCase()
    {
        QVERIFY(m_shown->click(QStringLiteral("shift+鼠标向上"), &MouseWidget::mouseClicked)
                    .value(0)
                    .startsWith(QLatin1String("shift+")));
        QVERIFY(m_shown->click(QStringLiteral("Ctrl+鼠标向上"), &MouseWidget::mouseClicked)
                    .value(0)
                    .startsWith(QLatin1String("Ctrl+")));
    }

    void clearSelectionLeavesNoneAndEmitsNothing()
    {
        m_shown->click(QStringLiteral("点赞"), &MouseWidget::mouseClicked);
        QSignalSpy spy(&m_shown->page, &MouseWidget::mouseClicked);
        m_shown->page.clearSelection();
        QCOMPARE(spy.count(), 0);
        QVERIFY(selectedCaps(*m_shown).isEmpty());
    }

    void theSmallerFactorSetsTheFontRange()
    {
        // A 248 px tall page halves the vertical scale while the width stays whole, so 点赞 moves to
        // y 42 with height 29. The font follows the smaller factor: 10 px for its own text and 8
        // px once forty copies no longer fit.
        ShownPage<MouseWidget> flat(QSize(1552, 248));
        SimKeyButton *cap = flat.cap(QStringLiteral("点赞"));
        QCOMPARE(cap->geometry(), QRect(1162, 42, 374, 29));
        QCOMPARE(cap->resolvedFontPixelSize(), 10);
        cap->setText(cap->text().repeated(40));
        QCOMPARE(cap->resolvedFontPixelSize(), 8);
    }

    void theBackgroundCoversThePage()
    {
        auto *background = m_shown->page.findChild<QLabel *>();
        QVERIFY(background);
        QCOMPARE(background->pixmap().size(), QSize(1552, 496));
        QCOMPARE(background->geometry(), QRect(0, 0, 1552, 496));
    }

private:
    std::unique_ptr<ShownPage<MouseWidget>> m_shown;
};

QTEST_MAIN(MouseWidgetTest)
#include "tst_mouse_widget.moc"
