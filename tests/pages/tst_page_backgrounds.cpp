#include "ui/pages/combination_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/shared_picture.h"

#include <QLabel>
#include <QTest>
namespace {

// The page background is the page's lowest direct child label.
QPixmap backgroundOf(const QWidget &page)
{
    const QList<QLabel *> labels = page.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    return labels.isEmpty() ? QPixmap() : labels.first()->pixmap();
}

} // namespace

class PageBackgroundsTest : public QObject
{
    Q_OBJECT

private slots:
    void pagesWithTheSamePictureShareOneDecodedCopy()
    {
        CombinationWidget combination;
        MultimediaWidget multimedia;
        MouseWidget mouse;
        const QPixmap combinationPicture = backgroundOf(combination);
        QVERIFY(!combinationPicture.isNull());
        QCOMPARE(backgroundOf(mouse).cacheKey(), combinationPicture.cacheKey());
        QVERIFY(backgroundOf(multimedia).cacheKey() != combinationPicture.cacheKey());
    }

    void aMissingFileGivesANullPicture()
    {
        QVERIFY(sharedPicture(QStringLiteral(":/asset/no-such-picture.png")).isNull());
    }
};

QTEST_MAIN(PageBackgroundsTest)
#include "tst_page_backgrounds.moc"
