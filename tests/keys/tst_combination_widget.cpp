/*
 * Checks the combination picker page against the shared name fixture. At the 1552×496 design size
 * it verifies each cap's geometry, the single name the cap emits when clicked, and how the codec
 * reads that name. It also covers selection, ampersand display, half-size scaling and the
 * background picture. initTestCase builds one shown page that every test except
 * halfSizeHalvesEveryCap reuses, so a cap selected in one test stays selected into the next.
 */
#include "picker_test_support.h"

#include "ui/pages/combination_widget.h"

#include <QLabel>

#include <algorithm>
#include <memory>

namespace {

using page_vocabulary::kCombinationNames;

// Rows of four modifier caps and seven keys; the last row has five wide keys.
QRect designRect(int index)
{
    // Each full row holds 11 caps, and any index past 54 stays in the fifth row. For example,
    // index 50 gives row 4 and column 6, so y = 84 + 268 = 352, width = 132 and x = 844 + 140 × 2
    // = 1124.
    const int row = std::min(index / 11, 4);
    const int column = index - row * 11;
    const int y = 84 + 67 * row;
    // The four modifier columns are 185 wide on a 193 step starting at x = 16.
    if (column < 4)
        return QRect(16 + 193 * column, y, 185, 59);
    // Key columns start at x = 844 with an 8 px gap. The last of the seven narrow keys ends at 844
    // + 100 × 6 + 92 = 1536, and the fifth wide key ends at 1404 + 132 = 1536.
    const int width = row == 4 ? 132 : 92;
    return QRect(844 + (width + 8) * (column - 4), y, width, 59);
}

} // namespace

class CombinationWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shown = std::make_unique<ShownPage<CombinationWidget>>(); }
    void cleanupTestCase() { m_shown.reset(); }

    void everyCapEmitsItsNameAndSitsAtItsDesignPlace_data() { addFixtureRows(kCombinationNames); }

    void everyCapEmitsItsNameAndSitsAtItsDesignPlace()
    {
        QFETCH(int, index);
        const QString name = QString::fromUtf8(kCombinationNames[index].name);
        QVERIFY(m_shown->cap(name));
        QCOMPARE(m_shown->cap(name)->geometry(), designRect(index));
        const QStringList emitted = m_shown->click(name, &CombinationWidget::combinationClicked);
        QCOMPARE(emitted.size(), 1);
        verifyCodecReading(emitted.first(), kCombinationNames[index]);
        // A click leaves only the clicked cap selected, whatever an earlier row or test selected.
        QCOMPARE(selectedCaps(*m_shown), QStringList{name});
    }

    void thePageHoldsExactlyTheFixture()
    {
        QCOMPARE(m_shown->capNames(), fixtureNames(kCombinationNames));
        // 53 caps are four full rows of 11 plus 9 in the last row (4 modifiers and 5 wide keys).
        QCOMPARE(m_shown->capNames().size(), 53);
    }

    void rowsEndSixteenPixelsFromTheRight_data()
    {
        QTest::addColumn<QString>("last");
        for (const char *name : {"^", "{", "?", "F19", "F24"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void rowsEndSixteenPixelsFromTheRight()
    {
        QFETCH(QString, last);
        // right() is inclusive, so adding 1 gives the exclusive edge; 1536 leaves 16 px of the
        // 1552 width.
        QCOMPARE(m_shown->cap(last)->geometry().right() + 1, 1536);
    }

    void anAmpersandIsShownOnceAndEmittedOnce()
    {
        // The cap's text doubles the ampersand so that one is displayed, while the emitted name
        // keeps a single one. A quote and a plain combination show their names unchanged.
        QCOMPARE(m_shown->cap(QStringLiteral("&"))->text(), QStringLiteral("&&"));
        QCOMPARE(m_shown->click(QStringLiteral("&"), &CombinationWidget::combinationClicked),
                 QStringList{QStringLiteral("&")});
        QCOMPARE(m_shown->cap(QStringLiteral("\""))->text(), QStringLiteral("\""));
        QCOMPARE(m_shown->cap(QStringLiteral("Ctrl+Alt+Win"))->text(), QStringLiteral("Ctrl+Alt+Win"));
    }

    void clickingTheSelectedCapAgainEmitsAgain()
    {
        const QString name = QStringLiteral("Ctrl+Alt+");
        QCOMPARE(m_shown->click(name, &CombinationWidget::combinationClicked), QStringList{name});
        QCOMPARE(m_shown->click(name, &CombinationWidget::combinationClicked), QStringList{name});
        QCOMPARE(selectedCaps(*m_shown), QStringList{name});
    }

    void clearSelectionLeavesNoneAndEmitsNothing()
    {
        // F24 is selected first so that clearSelection has something to clear. The second call
        // checks that clearing an empty selection also emits nothing.
        m_shown->click(QStringLiteral("F24"), &CombinationWidget::combinationClicked);
        QSignalSpy spy(&m_shown->page, &CombinationWidget::combinationClicked);
        m_shown->page.clearSelection();
        m_shown->page.clearSelection();
        QCOMPARE(spy.count(), 0);
        QVERIFY(selectedCaps(*m_shown).isEmpty());
        // After clearing, clicking still selects and emits as usual.
        QCOMPARE(m_shown->click(QStringLiteral("Win+"), &CombinationWidget::combinationClicked),
                 QStringList{QStringLiteral("Win+")});
    }

    void halfSizeHalvesEveryCap()
    {
        // Every design length is halved and truncated: Win+ goes from (16, 84, 185, 59) to (8, 42,
        // 92, 29), and F24 goes from (1404, 352, 132, 59) to (702, 176, 66, 29).
        ShownPage<CombinationWidget> half(QSize(776, 248));
        QCOMPARE(half.cap(QStringLiteral("Win+"))->geometry(), QRect(8, 42, 92, 29));
        QCOMPARE(half.cap(QStringLiteral("F24"))->geometry(), QRect(702, 176, 66, 29));
        QCOMPARE(half.cap(QStringLiteral("~"))->resolvedFontPixelSize(), 10);
        SimKeyButton *wide = half.cap(QStringLiteral("Ctrl+Alt+Shift+Win+"));
        // A label four times as long forces the resolved font down from 10 px to 8 px on the
        // half-size cap.
        wide->setText(wide->text().repeated(4));
        QCOMPARE(wide->resolvedFontPixelSize(), 8);
    }

    void theBackgroundCoversThePage()
    {
        // The first QLabel child is the background. Its pixmap must be rendered at the page's full
        // size and cover the page from the origin.
        auto *background = m_shown->page.findChild<QLabel *>();
        QVERIFY(background);
        QVERIFY(!background->pixmap().isNull());
        QCOMPARE(background->pixmap().size(), QSize(1552, 496));
        QCOMPARE(background->geometry(), QRect(0, 0, 1552, 496));
    }

private:
    std::unique_ptr<ShownPage<CombinationWidget>> m_shown;
};

QTEST_MAIN(CombinationWidgetTest)
#include "tst_combination_widget.moc"
