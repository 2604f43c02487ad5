// The main view's pictures: every one it names is embedded, loads, has the
// size its layout code scales from, and actually draws something with Qt's
// own SVG renderer (which silently skips features it does not support).

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

namespace {

// Pixels that are not fully transparent: zero means the picture draws nothing.
int paintedPixelCount(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                ++count;
        }
    }
    return count;
}

QImage renderSvg(QSvgRenderer &renderer)
{
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image;
}

} // namespace

class MainViewAssetsTest : public QObject
{
    Q_OBJECT

private slots:
    void assetLoadsAtItsSize_data();
    void assetLoadsAtItsSize();
    void dialCapIsRoundAndTransparentOutside();
};

void MainViewAssetsTest::assetLoadsAtItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    const QSize tabIcon(16, 16);
    const QSize switchIcon(83, 20);
    const struct {
        const char *path;
        QSize size;
    } assets[] = {
        // The background's size is the main view's design canvas.
        {":/asset/Background.svg", QSize(1920, 1080)},
        {":/asset/disconnected_bg.svg", QSize(1920, 1080)},
        {":/asset/Logo.svg", QSize(120, 120)},
        {":/asset/Status1.svg", QSize(370, 116)},
        {":/asset/bluetooth.svg", QSize(18, 18)},
        {":/asset/clean.svg", QSize(22, 22)},
        // Bitmaps at twice the knob picture's 300 and the dial's 202 design sides.
        {":/asset/knob2.png", QSize(600, 600)},
        {":/asset/knob1.png", QSize(404, 404)},
        {":/asset/keyboard_active.svg", tabIcon},
        {":/asset/keyboard_inactive.svg", tabIcon},
        {":/asset/combo_active.svg", tabIcon},
        {":/asset/combo_inactive.svg", tabIcon},
        {":/asset/multimedia_active.svg", tabIcon},
        {":/asset/multimedia_inactive.svg", tabIcon},
        {":/asset/light_active.svg", tabIcon},
        {":/asset/light_inactive.svg", tabIcon},
        {":/asset/mouse_active.svg", tabIcon},
        {":/asset/mouse_inactive.svg", tabIcon},
        {":/asset/delay_active.svg", tabIcon},
        {":/asset/delay_inactive.svg", tabIcon},
        {":/asset/procreate_active.svg", tabIcon},
        {":/asset/procreate_inactive.svg", tabIcon},
        {":/asset/mac_active.svg", switchIcon},
        {":/asset/mac_inactive.svg", switchIcon},
        {":/asset/win_active.svg", switchIcon},
        {":/asset/win_inactive.svg", switchIcon},
        {":/asset/qz_logo.svg", QSize(26, 26)},
        // The radar draws it into an 11.5 x 9.5 box: the same proportions.
        {":/asset/logo2.svg", QSize(23, 19)},
    };
    for (const auto &asset : assets)
        QTest::newRow(asset.path) << QString::fromLatin1(asset.path) << asset.size;
}

void MainViewAssetsTest::assetLoadsAtItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QVERIFY2(QFile::exists(path), "not embedded");
    if (path.endsWith(QLatin1String(".png"))) {
        const QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), size);
        QVERIFY(paintedPixelCount(image) > 0);
        return;
    }

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), size);
    // A view box of another size would make the layout's aspect-ratio fit
    // scale the drawing differently from the size the code relies on.
    QCOMPARE(renderer.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(size)));
    QVERIFY(paintedPixelCount(renderSvg(renderer)) > 0);
}

void MainViewAssetsTest::dialCapIsRoundAndTransparentOutside()
{
    // The dial turns the cap picture: anything outside its circle would show
    // as a turning square corner.
    const QImage cap = QImage(":/asset/knob1.png").convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!cap.isNull());
    const int last = cap.width() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        QCOMPARE(qAlpha(cap.pixel(corner)), 0);
    QCOMPARE(qAlpha(cap.pixel(cap.width() / 2, cap.height() / 2)), 255);
    // The pointer at 12 o'clock is lime: its green clearly outweighs its blue.
    const QRgb pointer = cap.pixel(cap.width() / 2, cap.height() / 7);
    QVERIFY2(qGreen(pointer) - qBlue(pointer) > 100, "no pointer mark at 12 o'clock");
}

QTEST_MAIN(MainViewAssetsTest)
#include "tst_main_view_assets.moc"
