/*
 * Checks the multimedia page against kMultimediaNames: placement on a seven-column grid, label
 * text, a single emitted name per click that passes verifyCodecReading, and a single selected cap
 * afterwards. One page built in initTestCase serves every slot. Other slots check that ASCII
 * punctuation in names reaches the signal as it is, that clearSelection is silent, that the font
 * range depends only on width, and the background label's size.
 */
#include "picker_test_support.h"

#include "ui/pages/multimedia_widget.h"

#include <QLabel>

#include <memory>

namespace {

using page_vocabulary::kMultimediaNames;

QRect designRect(int index)
{
    // Seven caps per row at a 219 px pitch and a 67 px row step. Index 9 gives column 2, row 1,
    // which is (454, 151).
    return QRect(16 + 219 * (index % 7), 84 + 67 * (index / 7), 211, 59);
}

} // namespace

class MultimediaWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_shown = std::make_unique<ShownPage<MultimediaWidget>>(); }
    void cleanupTestCase() { m_shown.reset(); }

    void everyCapEmitsItsNameAndSitsAtItsDesignPlace_data() { addFixtureRows(kMultimediaNames); }

    void everyCapEmitsItsNameAndSitsAtItsDesignPlace()
    {
        QFETCH(int, index);
        const QString name = QString::fromUtf8(kMultimediaNames[index].name);
        QVERIFY(m_shown->cap(name));
        QCOMPARE(m_shown->cap(name)->geometry(), designRect(index));
        QCOMPARE(m_shown->cap(name)->text(), name);
        const QStringList emitted = m_shown->click(name, &MultimediaWidget::multimediaClicked);
        QCOMPARE(emitted.size(), 1);
        verifyCodecReading(emitted.first(), kMultimediaNames[index]);
        QCOMPARE(selectedCaps(*m_shown), QStringList{name});
    }

    void thePageHoldsExactlyTheFixture()
    {
        QCOMPARE(m_shown->capNames(), fixtureNames(kMultimediaNames));
        // 我的电脑 is at column 6 of the first row: 16 + 6 * 219 = 1330.
        QCOMPARE(m_shown->cap(QStringLiteral("我的电脑"))->geometry(), QRect(1330, 84, 211, 59));
    }

    void namesKeepTheirAsciiPunctuation()
    {
        const QStringList emitted = m_shown->click(QStringLiteral("播放/暂停"), &MultimediaWidget::multimediaClicked);
        // Comparing the raw UTF-8 bytes makes the test fail if the emitted slash is anything but
        // the single ASCII byte.
        QCOMPARE(emitted.value(0).toUtf8(), QByteArray("\xE6\x92\xAD\xE6\x94\xBE/\xE6\x9A\x82\xE5\x81\x9C"));
        QVERIFY(m_shown->click(QStringLiteral("屏幕亮度-"), &MultimediaWidget::multimediaClicked)
                    .value(0)
                    .endsWith(QLatin1Char('-')));
    }

    void clearSelectionLeavesNoneAndEmitsNothing()
    {
        m_shown->click(QStringLiteral("静音"), &MultimediaWidget::multimediaClicked);
        QSignalSpy spy(&m_shown->page, &MultimediaWidget::multimediaClicked);
        m_shown->page.clearSelection();
        QCOMPARE(spy.count(), 0);
        QVERIFY(selectedCaps(*m_shown).isEmpty());
    }

    void theFontRangeFollowsTheWidthOnly()
    {
        // On a half-height page only the vertical placement shrinks (y 75, height 29) and the
        // width stays 211. Because the font range is tied to width alone, 静音 still resolves to 16
        // px, and to 11 px once thirty copies overflow.
        ShownPage<MultimediaWidget> flat(QSize(1552, 248));
        SimKeyButton *cap = flat.cap(QStringLiteral("静音"));
        QCOMPARE(cap->geometry(), QRect(454, 75, 211, 29));
        QCOMPARE(cap->resolvedFontPixelSize(), 16);
        cap->setText(cap->text().repeated(30));
        QCOMPARE(cap->resolvedFontPixelSize(), 11);
    }

    void theBackgroundCoversThePage()
    {
        auto *background = m_shown->page.findChild<QLabel *>();
        QVERIFY(background);
        QCOMPARE(background->pixmap().size(), QSize(1552, 496));
        QCOMPARE(background->geometry(), QRect(0, 0, 1552, 496));
    }

private:
    std::unique_ptr<ShownPage<MultimediaWidget>> m_shown;
};

QTEST_MAIN(MultimediaWidgetTest)
#include "tst_multimedia_widget.moc"
