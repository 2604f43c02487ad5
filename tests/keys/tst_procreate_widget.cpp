/*
 * Checks the shortcut page for Procreate against kProcreateNames on a seven-column grid with a 75
 * px row step, including how the grid halves on a half-size page. A Qt message handler is
 * installed only while the shared page is shown again, so the slot can read the layout log that
 * showing produces and confirm the selection survives. Other slots check that clearing the
 * selection is silent and that the caps are children of the background label.
 */
#include "picker_test_support.h"

#include "ui/pages/procreate_widget.h"

#include <QLabel>

#include <memory>

namespace {

using page_vocabulary::kProcreateNames;

// Filled only while collectMessages is the installed Qt message handler, and cleared before each
// capture.
QStringList g_messages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

} // namespace

class ProcreateWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shown = std::make_unique<ShownPage<ProcreateWidget>>(); }
    void cleanupTestCase() { m_shown.reset(); }

    void everyCapEmitsItsNameAndSitsInTheGrid_data() { addFixtureRows(kProcreateNames); }

    void everyCapEmitsItsNameAndSitsInTheGrid()
    {
        QFETCH(int, index);
        const QString name = QString::fromUtf8(kProcreateNames[index].name);
        SimKeyButton *cap = m_shown->cap(name);
        QVERIFY(cap);
        // Column pitch 218 and row step 75, which differ from the pitches on the other pages.
        QCOMPARE(cap->geometry(), QRect(16 + 218 * (index % 7), 84 + 75 * (index / 7), 210, 59));
        QCOMPARE(cap->text(), name);
        const QStringList emitted = m_shown->click(name, &ProcreateWidget::procreateKeyClicked);
        QCOMPARE(emitted.size(), 1);
        verifyCodecReading(emitted.first(), kProcreateNames[index]);
        QCOMPARE(selectedCaps(*m_shown), QStringList{name});
    }

    void capsFollowTheFixtureOrder()
    {
        QCOMPARE(m_shown->capNames(), fixtureNames(kProcreateNames));
    }

    void halfSizeKeepsTheMinimums()
    {
        // Halving both dimensions halves the grid: each cap is 105 x 29, the column pitch is 109
        // and the row step is 37 (75 / 2 rounded down), with the first cap at (8, 42).
        ShownPage<ProcreateWidget> half(QSize(776, 248));
        QCOMPARE(half.cap(QStringLiteral("速选菜单"))->geometry(), QRect(8, 42, 105, 29));
        // Index 21 starts row 3; the last shortcut is in row 4, column 1.
        QCOMPARE(half.cap(QStringLiteral("拷贝"))->geometry(), QRect(8, 42 + 3 * 37, 105, 29));
        QCOMPARE(half.cap(QStringLiteral("重做"))->geometry(), QRect(8 + 109, 42 + 4 * 37, 105, 29));
        QCOMPARE(half.cap(QStringLiteral("撤销"))->resolvedFontPixelSize(), 8);
    }

    void showingAgainLaysOutAgainAndKeepsTheSelection()
    {
        m_shown->click(QStringLiteral("撤销"), &ProcreateWidget::procreateKeyClicked);
        m_shown->page.hide();
        g_messages.clear();
        // The handler is swapped in only around show, so the capture holds just the layout pass
        // that showing triggers, and the previous handler is restored before any QVERIFY can leave
        // the slot.
        const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        m_shown->page.show();
        qInstallMessageHandler(previous);
        // The logged sizes must be the full-page values again.
        QVERIFY(g_messages.contains(
            QStringLiteral("ProcreateWidget layout updated: bgSize= 1552 x 496 buttonSize= 210 x 59 gap= 8 x 16")));
        QCOMPARE(selectedCaps(*m_shown), QStringList{QStringLiteral("撤销")});
    }

    void clearSelectionLeavesNoneAndEmitsNothing()
    {
        m_shown->click(QStringLiteral("重做"), &ProcreateWidget::procreateKeyClicked);
        QSignalSpy spy(&m_shown->page, &ProcreateWidget::procreateKeyClicked);
        m_shown->page.clearSelection();
        // A second call checks that clearing an already empty selection also emits nothing.
        m_shown->page.clearSelection();
        QCOMPARE(spy.count(), 0);
        QVERIFY(selectedCaps(*m_shown).isEmpty());
    }

    void theCapsLiveOnTheBackground()
    {
        auto *background = m_shown->page.findChild<QLabel *>();
        QVERIFY(background);
        QCOMPARE(background->pixmap().size(), QSize(1552, 496));
        QCOMPARE(background->geometry(), QRect(0, 0, 1552, 496));
        // The caps hang under the background label, not directly under the page.
        QCOMPARE(m_shown->cap(QStringLiteral("粘贴"))->parentWidget(), background);
    }

private:
    std::unique_ptr<ShownPage<ProcreateWidget>> m_shown;
};

QTEST_MAIN(ProcreateWidgetTest)
#include "tst_procreate_widget.moc"
