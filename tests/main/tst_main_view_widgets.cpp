/*
 * Paints ToastIconLabel and KnobDialWidget on their own into transparent images and checks chosen
 * pixels, so each widget's drawing is tested apart from the main view. Table rows give a point and
 * the colour or alpha expected there; near allows a small per-channel difference for antialiasing
 * and describe prints the pixel found when a check fails. The dial tests feed a synthetic picture
 * with one red mark, so turning and scaling show up as where that mark lands; further tests cover
 * the dial's shadow, its empty state and its animatable properties.
 */
#include "ui/main/knob_dial_widget.h"
#include "ui/main/toast_icon_label.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>

namespace {

// The widget painted alone on a transparent image, without any background.
QImage paintAlone(QWidget &widget)
{
    // Filled with transparency and rendered with DrawChildren only, so the window background is
    // left out and every pixel the widget does not paint keeps alpha 0.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Alpha is compared as well, so a faint pixel cannot pass for a solid one of the same colour.
bool near(QRgb actual, const QColor &expected, int tolerance)
{
    const QColor got = QColor::fromRgba(actual);
    return qAbs(got.red() - expected.red()) <= tolerance && qAbs(got.green() - expected.green()) <= tolerance
        && qAbs(got.blue() - expected.blue()) <= tolerance && qAbs(got.alpha() - expected.alpha()) <= tolerance;
}

// HexArgb puts alpha first, as #AARRGGBB, which shows faint or empty pixels in failure messages.
QString describe(QRgb pixel)
{
    return QColor::fromRgba(pixel).name(QColor::HexArgb);
}

// A 100 x 100 dial picture, transparent but for a red mark at 12 o'clock.
QPixmap markedDial()
{
    QPixmap pixmap(100, 100);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The mark spans x 44..55 and y 0..19, centred on column 50 and lying 30 to 50 px above the
    // picture's centre at (50, 50).
    painter.fillRect(QRect(44, 0, 12, 20), Qt::red);
    return pixmap;
}

} // namespace

class MainViewWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void toastIconDrawsItsLook_data();
    void toastIconDrawsItsLook();
    void toastIconRepaintsOnlyOnChange();
    void dialTurnsAndScalesAboutItsCentre_data();
    void dialTurnsAndScalesAboutItsCentre();
    void dialShadowFadesOutBeyondTheCap();
    void dialTakesNoPressesAndPaintsNothingWithoutPicture();
    void dialPropertiesAreAnimatable();
};

void MainViewWidgetsTest::toastIconDrawsItsLook_data()
{
    QTest::addColumn<bool>("success");
    QTest::addColumn<int>("side");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");

    const QColor green(0xBE, 0xF4, 0x49);
    const QColor red(0xC8, 0x59, 0x3B);
    const QColor mark(0x2E, 0x2E, 0x2E);
    QColor faintGreen = green;
    faintGreen.setAlphaF(0.1);
    QColor faintRed = red;
    faintRed.setAlphaF(0.1);
    // The faint outer disc, as premultiplied pixels come back.
    const auto premultiplied = [](const QColor &c) {
        return QColor::fromRgba(qPremultiply(c.rgba()));
    };

    // On a 32 px icon, (16, 8) is inside the solid disc, (16, 2) in the faint ring near the edge
    // and (1, 1) outside the circle in the corner.
    QTest::newRow("success: solid disc") << true << 32 << QPoint(16, 8) << green;
    QTest::newRow("success: faint ring") << true << 32 << QPoint(16, 2) << premultiplied(faintGreen);
    QTest::newRow("success: check mark's corner") << true << 32 << QPoint(14, 19) << mark;
    QTest::newRow("success: outside the circle") << true << 32 << QPoint(1, 1) << QColor(0, 0, 0, 0);
    QTest::newRow("failure: solid disc") << false << 32 << QPoint(16, 8) << red;
    QTest::newRow("failure: faint ring") << false << 32 << QPoint(16, 2) << premultiplied(faintRed);
    QTest::newRow("failure: cross centre") << false << 32 << QPoint(16, 16) << mark;
    QTest::newRow("failure: cross arm") << false << 32 << QPoint(19, 19) << mark;
    // The 64 px rows double the 32 px points, (16, 16) to (32, 32) and (16, 8) to (32, 16), so the
    // drawing must scale with the widget.
    QTest::newRow("scaled: cross centre") << false << 64 << QPoint(32, 32) << mark;
    QTest::newRow("scaled: solid disc") << false << 64 << QPoint(32, 16) << red;
}

void MainViewWidgetsTest::toastIconDrawsItsLook()
{
    QFETCH(bool, success);
    QFETCH(int, side);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    ToastIconLabel icon;
    icon.setSuccess(success);
    icon.setFixedSize(side, side);
    const QImage image = paintAlone(icon);
    // A tolerance of 6 per channel absorbs antialiasing at these sample points.
    QVERIFY2(near(image.pixel(at), colour, 6), qPrintable(describe(image.pixel(at))));
}

void MainViewWidgetsTest::toastIconRepaintsOnlyOnChange()
{
    ToastIconLabel icon;
    QVERIFY(icon.isSuccess());
    icon.setFixedSize(32, 32);
    const QImage check = paintAlone(icon);
    icon.setSuccess(false);
    QVERIFY(!icon.isSuccess());
    // Only the success flag changes between these paints, so the differing image comes from the
    // flag alone.
    QVERIFY(paintAlone(icon) != check);
    icon.setSuccess(true);
    // Switching back must give the very same pixels, so the drawing holds no state beyond the
    // flag.
    QCOMPARE(paintAlone(icon), check);
}

void MainViewWidgetsTest::dialTurnsAndScalesAboutItsCentre_data()
{
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("marked");
    QTest::addColumn<QPoint>("clear");
    // The mark's point (50, 8) lies 42 above the centre; turned 90 clockwise it lands 42 to the
    // right at (92, 50), and the clear point checks that nothing is left at the old place.
    QTest::newRow("at rest: 12 o'clock") << 0.0 << 1.0 << QPoint(50, 8) << QPoint(92, 50);
    QTest::newRow("clockwise 90: 3 o'clock") << 90.0 << 1.0 << QPoint(92, 50) << QPoint(50, 8);
    QTest::newRow("counter-clockwise 90: 9 o'clock") << -90.0 << 1.0 << QPoint(8, 50) << QPoint(50, 8);
    // At scale 0.5 the mark's span of 30..50 above the centre shrinks to 15..25, that is y 25..35,
    // which contains (50, 30) and leaves (50, 8) empty.
    QTest::newRow("pressed: nearer the centre") << 0.0 << 0.5 << QPoint(50, 30) << QPoint(50, 8);
}

void MainViewWidgetsTest::dialTurnsAndScalesAboutItsCentre()
{
    QFETCH(double, rotation);
    QFETCH(double, scale);
    QFETCH(QPoint, marked);
    QFETCH(QPoint, clear);
    KnobDialWidget dial;
    dial.setFixedSize(100, 100);
    dial.setDialPixmap(markedDial());
    dial.setDialRotation(rotation);
    dial.setDialScale(scale);
    const QImage image = paintAlone(dial);
    QVERIFY2(near(image.pixel(marked), Qt::red, 8), qPrintable(describe(image.pixel(marked))));
    // The clear point must be fully transparent, not merely lighter, so the picture was moved and
    // not drawn twice.
    QCOMPARE(qAlpha(image.pixel(clear)), 0);
}

void MainViewWidgetsTest::dialShadowFadesOutBeyondTheCap()
{
    KnobDialWidget dial;
    // An 80 x 80 cap centred in 120 x 120 has radius 40, which fixes where the shadow is solid and
    // where it fades.
    dial.setFixedSize(120, 120);
    QPixmap cap(80, 80);
    cap.fill(Qt::transparent);
    dial.setDialPixmap(cap);
    dial.setShadow(10.0, 5.0, QColor(0, 0, 0, 40));
    const QImage image = paintAlone(dial);
    // Solid under the cap, fading between its radius 40 and 50, none beyond.
    QVERIFY(qAbs(qAlpha(image.pixel(60, 65)) - 40) <= 2);
    // The checks sample a column centred at (60, 65), 5 below the widget centre; 65 + 44 lies 44
    // from that point, inside the fading band, and 65 + 52 lies 52 from it, beyond the band.
    const int fading = qAlpha(image.pixel(60, 65 + 44));
    QVERIFY2(fading > 0 && fading < 40, qPrintable(QString::number(fading)));
    QCOMPARE(qAlpha(image.pixel(60, 65 + 52)), 0);
    // A corner far from the cap must stay untouched by the shadow.
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    // The shadow sits lower than it reaches upward.
    QVERIFY(qAlpha(image.pixel(60, 65 + 44)) > qAlpha(image.pixel(60, 65 - 54)));

    // With 0 as the first argument, no shadow is left even under the cap.
    dial.setShadow(0.0, 5.0, QColor(0, 0, 0, 40));
    QCOMPARE(qAlpha(paintAlone(dial).pixel(60, 65)), 0);
}

void MainViewWidgetsTest::dialTakesNoPressesAndPaintsNothingWithoutPicture()
{
    KnobDialWidget dial;
    // The dial lets presses through and skips the system background, so only what it paints covers
    // the knob.
    QVERIFY(dial.testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(dial.testAttribute(Qt::WA_NoSystemBackground));
    dial.setFixedSize(40, 40);
    dial.setShadow(10.0, 5.0, QColor(0, 0, 0, 40));
    const QImage image = paintAlone(dial);
    // With a shadow set but no picture, the centre and both corners all stay transparent.
    for (const QPoint &at : {QPoint(20, 20), QPoint(0, 0), QPoint(39, 39)})
        QCOMPARE(qAlpha(image.pixel(at)), 0);
}

void MainViewWidgetsTest::dialPropertiesAreAnimatable()
{
    KnobDialWidget dial;
    // Reading and writing through the property system shows dialRotation and dialScale are
    // declared properties, which property animations require; they start at 0 and 1.
    QCOMPARE(dial.property("dialRotation"), QVariant(0.0));
    QCOMPARE(dial.property("dialScale"), QVariant(1.0));
    QVERIFY(dial.setProperty("dialRotation", 90.0));
    QVERIFY(dial.setProperty("dialScale", 0.86));
    QCOMPARE(dial.dialRotation(), 90.0);
    QCOMPARE(dial.dialScale(), 0.86);
}

QTEST_MAIN(MainViewWidgetsTest)
#include "tst_main_view_widgets.moc"
