/*
 * Tests the background labels of the six picker pages. A page's PageBackgroundLabel must hold a
 * decoded pixmap only while that page is shown. The pixmap must match the page's size in device
 * pixels and be dropped when the page is hidden. createPageBackground must draw the same pixels as
 * a QLabel stretching the file. A missing file must log the given message and leave the label
 * empty.
 */
#include "ui/pages/combination_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/page_background_label.h"
#include "ui/pages/procreate_widget.h"

#include <QStackedWidget>
#include <QTest>

namespace {

PageBackgroundLabel *backgroundOf(QWidget *page)
{
    // Looks only at direct children, so a background label inside some nested widget is not
    // mistaken for the page's own; null if there is none.
    return page->findChild<PageBackgroundLabel *>(QString(), Qt::FindDirectChildrenOnly);
}

QImage shownPicture(QWidget *label)
{
    // Grabs what the widget paints and brings both grabs to one format before they are compared.
    return label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The six picker pages in one stack, as the main view holds them.
struct PageStack {
    QStackedWidget stack;
    // addWidget reparents each page to the stack, which deletes them when it is destroyed.
    QList<QWidget *> pages{new CombinationWidget, new MouseWidget, new MultimediaWidget,
                           new ProcreateWidget,   new DelayWidget, new LightWidget};

    PageStack()
    {
        for (QWidget *page : pages)
            stack.addWidget(page);
        stack.resize(1200, 500);
    }

    // How many backgrounds hold a decoded picture.
    int picturesHeld() const
    {
        int held = 0;
        for (QWidget *page : pages)
            held += backgroundOf(page)->pixmap().isNull() ? 0 : 1;
        return held;
    }
};

} // namespace

class PageBackgroundsTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheShownPageHoldsItsPictureAtTheShownSize()
    {
        PageStack pages;
        // Nothing is decoded before the stack is shown.
        QCOMPARE(pages.picturesHeld(), 0);
        pages.stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pages.stack));
        for (QWidget *page : pages.pages) {
            pages.stack.setCurrentWidget(page);
            QLabel *background = backgroundOf(page);
            QCOMPARE(background->size(), page->size());
            // The pixmap is in device pixels, so on a 2x screen a 1200 x 500 page holds a 2400 x
            // 1000 pixmap.
            QCOMPARE(background->pixmap().size(), background->size() * background->devicePixelRatio());
            // Switching pages must release the picture of the page left behind, so exactly one
            // stays held.
            QCOMPARE(pages.picturesHeld(), 1);
        }
        pages.stack.resize(900, 400);
        QLabel *background = backgroundOf(pages.stack.currentWidget());
        // The label may follow the resize later, so its size is polled.
        QTRY_COMPARE(background->size(), QSize(900, 400));
        QCOMPARE(background->pixmap().size(), QSize(900, 400) * background->devicePixelRatio());
        pages.stack.hide();
        // Hiding the stack releases the last picture too.
        QCOMPARE(pages.picturesHeld(), 0);
    }

    // What a person sees is the file stretched over the page, as a stretching
    // QLabel shows it, to the pixel.
    void thePictureLooksLikeTheFileStretched_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("delay, design size") << QStringLiteral(":/asset/delay/background.png") << QSize(1552, 496);
        // The sizes are smaller and larger than the design size and not in its proportions, so
        // each axis is stretched differently.
        QTest::newRow("multimedia, smaller") << QStringLiteral(":/asset/multimedia/background.png") << QSize(777, 301);
        QTest::newRow("light, larger") << QStringLiteral(":/asset/light/background.png") << QSize(2011, 613);
    }

    void thePictureLooksLikeTheFileStretched()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QWidget window;
        window.resize(size);
        QLabel *background = createPageBackground(&window, path, "no picture");
        QLabel stretched;
        stretched.setPixmap(QPixmap(path));
        stretched.setScaledContents(true);
        stretched.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!background->pixmap().isNull());
        QCOMPARE(shownPicture(background), shownPicture(&stretched));
    }

    void aMissingPictureIsSaidAndLeavesTheBackgroundEmpty()
    {
        QWidget window;
        window.resize(400, 200);
        // QTest fails the test if this debug message is not logged, and keeps it out of the output
        // when it is.
        QTest::ignoreMessage(QtDebugMsg, "no picture");
        QLabel *background = createPageBackground(&window, QStringLiteral(":/asset/no-such-picture.png"), "no picture");
        background->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(background->pixmap().isNull());
    }
};

QTEST_MAIN(PageBackgroundsTest)
#include "tst_page_backgrounds.moc"
