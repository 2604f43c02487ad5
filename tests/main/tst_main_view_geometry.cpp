/*
 * Checks where and how large the main view lays out its parts at the 1920 x 1080 design size, at
 * 1280 x 720 and at sizes small enough for minimum sizes to take over. The view is shown at each
 * size through the fixture and its widgets are found through Tree; a few tests call the Geometry
 * probe to lay out the status box or switch tabs directly. Rows cover the named elements'
 * rectangles, the tab bar and toast, the toast's inside, the knob key labels and the dial inside
 * the knob, the status rows and bluetooth button, the switch's visibility, the save button's style
 * and the logo pixmap.
 */
#include "tests/main/surface_view_fixture.h"
#include "ui/main/draggable_label.h"
#include "ui/main/draggable_stacked_widget.h"
#include "ui/main/knob_dial_widget.h"
#include "ui/main/toast_icon_label.h"
#include "ui/pages/sim_key_button.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

using Geometry = MainViewProbe::Geometry;

namespace {

// Maps a row's name to its widget; an unknown name gives null, which the test reports by name
// instead of dereferencing it.
QWidget *element(MainLayoutWidget &view, const QString &name)
{
    if (name == QLatin1String("logo"))
        return Tree::logo(view);
    if (name == QLatin1String("status"))
        return Tree::status(view);
    if (name == QLatin1String("restore"))
        return Tree::restoreButton(view);
    if (name == QLatin1String("save"))
        return Tree::saveButton(view);
    if (name == QLatin1String("knob"))
        return Tree::knob(view);
    if (name == QLatin1String("stack"))
        return Tree::stack(view);
    if (name == QLatin1String("switch"))
        return Tree::systemSwitch(view);
    if (name == QLatin1String("background"))
        return Tree::background(view);
    if (name == QLatin1String("callout"))
        return Tree::calloutLayer(view);
    return nullptr;
}

} // namespace

// Each slot starts from a new fixture, which must end cleanly in cleanup.
class MainViewGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<SurfaceViewFixture>(); }
    void cleanup() { QVERIFY(endSurfaceFixture(f)); }

    void elementsLandOnTheirRectangles_data();
    void elementsLandOnTheirRectangles();
    void tabBarRowAndToastSize_data();
    void tabBarRowAndToastSize();
    void stackCornerRadiusHasAFloor_data();
    void stackCornerRadiusHasAFloor();
    void toastInsideFollowsTheWidth();
    void knobKeyLabelsScaleWithTheKnob_data();
    void knobKeyLabelsScaleWithTheKnob();
    void dialCentresInTheKnob();
    void statusRowsAreCentredInTheBox();
    void connectingTextWidensTheBluetoothButton_data();
    void connectingTextWidensTheBluetoothButton();
    void statusHintAndButtonStayHiddenAcrossResizes();
    void switchShowsOnlyOnTheKeyboardTab();
    void saveButtonStyleFollowsTheWidth_data();
    void saveButtonStyleFollowsTheWidth();
    void logoPictureFillsItsSide();

private:
    std::unique_ptr<SurfaceViewFixture> f;
};

// At 1280 the rectangles come out near two-thirds of the design ones, such as the knob's 300 side
// giving 200 at 540 = 810 x 2/3. At 960 the floors show: the restore button would halve from 110 x
// 50 to 55 x 25 but lands at 60 x 30, the save button at 90 x 30 and the status box at 185 x 60
// instead of 185 x 58.
void MainViewGeometryTest::elementsLandOnTheirRectangles_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");

    const QSize design(1920, 1080);
    QTest::newRow("1920 logo") << design << "logo" << QRect(184, 22, 120, 120);
    QTest::newRow("1920 status") << design << "status" << QRect(775, 24, 370, 116);
    QTest::newRow("1920 restore") << design << "restore" << QRect(1441, 57, 110, 50);
    QTest::newRow("1920 save") << design << "save" << QRect(1559, 57, 177, 50);
    QTest::newRow("1920 knob") << design << "knob" << QRect(810, 172, 300, 300);
    QTest::newRow("1920 stack") << design << "stack" << QRect(184, 504, 1552, 496);
    QTest::newRow("1920 switch") << design << "switch" << QRect(1500, 520, 220, 52);
    QTest::newRow("1920 background") << design << "background" << QRect(0, 0, 1920, 1080);
    QTest::newRow("1920 callout layer") << design << "callout" << QRect(0, 0, 1920, 1080);

    const QSize medium(1280, 720);
    QTest::newRow("1280 logo") << medium << "logo" << QRect(122, 14, 80, 80);
    QTest::newRow("1280 status") << medium << "status" << QRect(517, 16, 246, 77);
    QTest::newRow("1280 restore") << medium << "restore" << QRect(960, 38, 73, 33);
    QTest::newRow("1280 save") << medium << "save" << QRect(1038, 38, 118, 33);
    QTest::newRow("1280 knob") << medium << "knob" << QRect(540, 114, 200, 200);
    QTest::newRow("1280 stack") << medium << "stack" << QRect(122, 336, 1034, 330);
    QTest::newRow("1280 switch") << medium << "switch" << QRect(994, 346, 146, 34);

    // Small enough for every floor to apply.
    const QSize small(960, 540);
    QTest::newRow("960 logo") << small << "logo" << QRect(92, 13, 60, 60);
    QTest::newRow("960 status") << small << "status" << QRect(387, 12, 185, 60);
    QTest::newRow("960 restore") << small << "restore" << QRect(720, 28, 60, 30);
    QTest::newRow("960 save") << small << "save" << QRect(784, 28, 90, 30);
    QTest::newRow("960 knob") << small << "knob" << QRect(405, 86, 150, 150);
    QTest::newRow("960 stack") << small << "stack" << QRect(92, 252, 776, 248);
    QTest::newRow("960 switch") << small << "switch" << QRect(742, 260, 110, 26);
}

void MainViewGeometryTest::elementsLandOnTheirRectangles()
{
    QFETCH(QSize, viewSize);
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    MainLayoutWidget &view = f->showAt(viewSize);
    QWidget *widget = element(view, name);
    QVERIFY2(widget, qPrintable(QStringLiteral("no %1 in the view").arg(name)));
    // The rectangle must match exactly, to the pixel.
    QCOMPARE(widget->geometry(), rect);
}

// The toast's 343 x 64 gives 228 x 42 at 1280; at 960 halving would give 171 x 32, so the 200 x 40
// floor applies. The tab row's height goes 52, 34, then 26.
void MainViewGeometryTest::tabBarRowAndToastSize_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPoint>("tabBarPos");
    QTest::addColumn<int>("tabHeight");
    QTest::addColumn<QSize>("toastSize");
    QTest::newRow("1920") << QSize(1920, 1080) << QPoint(200, 520) << 52 << QSize(343, 64);
    QTest::newRow("1280") << QSize(1280, 720) << QPoint(133, 346) << 34 << QSize(228, 42);
    QTest::newRow("960 floors") << QSize(960, 540) << QPoint(100, 260) << 26 << QSize(200, 40);
}

void MainViewGeometryTest::tabBarRowAndToastSize()
{
    QFETCH(QSize, viewSize);
    QFETCH(QPoint, tabBarPos);
    QFETCH(int, tabHeight);
    QFETCH(QSize, toastSize);
    MainLayoutWidget &view = f->showAt(viewSize);
    QCOMPARE(Tree::toast(view)->size(), toastSize);
    QVERIFY(Tree::tabBar(view));
    QCOMPARE(Tree::tabBar(view)->pos(), tabBarPos);
    QCOMPARE(Tree::tabBar(view)->height(), tabHeight);
}

// At 800 the scale 800 / 1920 would give a radius of 5, so the floor of 6 holds; 1920 and 1280
// give 12 and 8.
void MainViewGeometryTest::stackCornerRadiusHasAFloor_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("radius");
    QTest::newRow("1920") << QSize(1920, 1080) << 12;
    QTest::newRow("1280") << QSize(1280, 720) << 8;
    QTest::newRow("800: the floor") << QSize(800, 450) << 6;
}

void MainViewGeometryTest::stackCornerRadiusHasAFloor()
{
    QFETCH(QSize, viewSize);
    QFETCH(int, radius);
    MainLayoutWidget &view = f->showAt(viewSize);
    QVERIFY(Tree::stack(view));
    QCOMPARE(Tree::stack(view)->cornerRadius(), radius);
}

void MainViewGeometryTest::toastInsideFollowsTheWidth()
{
    // At the design size the icon sits 16 in, the texts start at 16 + 32 + 16 = 64 and run to 16
    // short of the 343 edge, giving 263.
    MainLayoutWidget &design = f->showAt(QSize(1920, 1080));
    QCOMPARE(Tree::toastIcon(design)->geometry(), QRect(16, 16, 32, 32));
    QCOMPARE(Tree::toastTitle(design)->geometry(), QRect(64, 12, 263, 22));
    QCOMPARE(Tree::toastMessage(design)->geometry(), QRect(64, 36, 263, 18));
    QVERIFY(Tree::toastTitle(design)->styleSheet().contains(QLatin1String("font-size: 17px;")));
    QVERIFY(Tree::toastMessage(design)->styleSheet().contains(QLatin1String("font-size: 13px;")));

    // At 960 the margin has no floor (8) but the icon does (16).
    design.resize(960, 540);
    QCOMPARE(Tree::toastIcon(design)->geometry(), QRect(8, 8, 16, 16));
    // The title is 160 wide and the message 160 as well; the font sizes drop from 17 and 13 to 12
    // and 10 px.
    QCOMPARE(Tree::toastTitle(design)->geometry(), QRect(32, 6, 200 - 24 - 16, 11));
    QCOMPARE(Tree::toastMessage(design)->geometry(), QRect(32, 18, 160, 9));
    QVERIFY(Tree::toastTitle(design)->styleSheet().contains(QLatin1String("font-size: 12px;")));
    QVERIFY(Tree::toastMessage(design)->styleSheet().contains(QLatin1String("font-size: 10px;")));
}

// Four labels sit in the knob's corners and the fifth in its middle: at side 300 the right and
// bottom ones end at 210 + 74 = 255 + 29 = 284, 16 from the edge like the left and top ones, and
// the middle one's centre is 113 + 37 = 150.
void MainViewGeometryTest::knobKeyLabelsScaleWithTheKnob_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("knobSide");
    QTest::addColumn<QSize>("labelSize");
    QTest::addColumn<QList<QPoint>>("places");
    QTest::newRow("K 300") << QSize(1920, 1080) << 300 << QSize(74, 29)
                           << QList<QPoint>{{16, 16}, {210, 16}, {16, 255}, {210, 255}, {113, 135}};
    QTest::newRow("K 200") << QSize(1280, 720) << 200 << QSize(49, 19)
                           << QList<QPoint>{{10, 10}, {141, 10}, {10, 171}, {141, 171}, {75, 90}};
}

void MainViewGeometryTest::knobKeyLabelsScaleWithTheKnob()
{
    QFETCH(QSize, viewSize);
    QFETCH(int, knobSide);
    QFETCH(QSize, labelSize);
    QFETCH(QList<QPoint>, places);
    MainLayoutWidget &view = f->showAt(viewSize);
    QCOMPARE(Tree::knob(view)->width(), knobSide);
    // Places are listed in knob key order, so key k takes entry k - 1.
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(Tree::knobKeyLabel(view, k)->geometry(), QRect(places[k - 1], labelSize));
}

void MainViewGeometryTest::dialCentresInTheKnob()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    // At side 300 the dial is 233 wide at 33, centred to within a pixel because 300 - 233 = 67
    // does not split evenly.
    QCOMPARE(Tree::dial(view)->geometry(), QRect(33, 33, 233, 233));
    view.resize(1280, 720);
    // d = 134, shadow room 2 x 11.
    QCOMPARE(Tree::dial(view)->geometry(), QRect(22, 22, 156, 156));
}

void MainViewGeometryTest::statusRowsAreCentredInTheBox()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    const QRect dot = Tree::statusDot(view)->geometry();
    const QRect title = Tree::statusTitle(view)->geometry();
    // t = 1: dot 16 at the row centre 45, gap 8, title 28 high.
    QCOMPARE(dot.size(), QSize(16, 16));
    // The dot's top is 45 - 8 = 37 and the title's 45 - 14 = 31, both centred on the row at 45.
    QCOMPARE(dot.y(), 37);
    QCOMPARE(title.x(), dot.x() + 16 + 8);
    QCOMPARE(title.y(), 31);
    QCOMPARE(title.height(), 28);
    // The row is centred: what is left of the 370 splits evenly (to a pixel).
    const int rowWidth = title.right() + 1 - dot.x();
    // The space left of the dot and the space right of the title differ by at most a pixel.
    QVERIFY(qAbs(dot.x() - (370 - rowWidth - dot.x())) <= 1);
    QCOMPARE(Tree::statusDot(view)->styleSheet(),
             QStringLiteral("background-color: #9A9A9A; border-radius: 8px;"));
    QCOMPARE(Tree::statusTitle(view)->font().pixelSize(), 16);

    const QRect hint = Tree::statusHint(view)->geometry();
    const QRect button = Tree::bluetoothButton(view)->geometry();
    // The second row is centred at 86: the 38-high button starts 19 above it, 8 px right of the
    // hint.
    QCOMPARE(hint.y(), 86 - 12);
    QCOMPARE(button, QRect(hint.right() + 1 + 8, 86 - 19, 97, 38));
}

// Only the two connecting texts widen the button from 97 to 118; the match is case-sensitive, so
// lower-case connecting keeps 97.
void MainViewGeometryTest::connectingTextWidensTheBluetoothButton_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("idle") << QStringLiteral("蓝牙连接") << 97;
    QTest::newRow("connecting, Chinese") << QStringLiteral("连接中...") << 118;
    QTest::newRow("connecting, English") << QStringLiteral("Connecting") << 118;
    QTest::newRow("case matters") << QStringLiteral("connecting") << 97;
}

void MainViewGeometryTest::connectingTextWidensTheBluetoothButton()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    Tree::bluetoothButton(view)->setText(text);
    // Lays out the status box directly with a box size, without resizing the view.
    Geometry::layoutStatusWidgets(view, QSize(370, 116));
    QCOMPARE(Tree::bluetoothButton(view)->width(), width);
    // Half the box height halves the button too.
    Geometry::layoutStatusWidgets(view, QSize(370, 58));
    // Rounded half up: 97 gives int(48.5 + 0.5) = 49 and 118 gives 59.
    QCOMPARE(Tree::bluetoothButton(view)->width(), int(width * 0.5 + 0.5));
}

void MainViewGeometryTest::statusHintAndButtonStayHiddenAcrossResizes()
{
    MainLayoutWidget &view = f->showAt(QSize(1280, 720));
    // Growing from 1280 to 1920 and shrinking to 960 both keep the dot and title shown and the
    // hint and button hidden.
    for (const QSize &size : {QSize(1920, 1080), QSize(960, 540)}) {
        view.resize(size);
        QVERIFY(!Tree::statusDot(view)->isHidden());
        QVERIFY(!Tree::statusTitle(view)->isHidden());
        QVERIFY(Tree::statusHint(view)->isHidden());
        QVERIFY(Tree::bluetoothButton(view)->isHidden());
    }
}

void MainViewGeometryTest::switchShowsOnlyOnTheKeyboardTab()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    QVERIFY(Tree::systemSwitch(view));
    QVERIFY(Tree::systemSwitch(view)->isVisible());
    // Tab 3 hides the switch and the following resize does not show it again; back on tab 0 it
    // shows after a resize.
    Geometry::setCurrentTab(view, 3);
    view.resize(1280, 720);
    QVERIFY(!Tree::systemSwitch(view)->isVisible());
    Geometry::setCurrentTab(view, 0);
    view.resize(1920, 1080);
    QVERIFY(Tree::systemSwitch(view)->isVisible());
}

// At 1280 the 16 px font and 8 px radius become 10 and 5 with the fractions dropped; at 960 a font
// of 8 would be below its floor of 10, and the radius becomes 4.
void MainViewGeometryTest::saveButtonStyleFollowsTheWidth_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("radius");
    QTest::newRow("1920") << QSize(1920, 1080) << 16 << 8;
    QTest::newRow("1280") << QSize(1280, 720) << 10 << 5;
    QTest::newRow("960 floors") << QSize(960, 540) << 10 << 4;
}

void MainViewGeometryTest::saveButtonStyleFollowsTheWidth()
{
    QFETCH(QSize, viewSize);
    QFETCH(int, fontSize);
    QFETCH(int, radius);
    MainLayoutWidget &view = f->showAt(viewSize);
    // Compared as an exact string with %1 the font size and %2 the radius; the disabled state
    // keeps the enabled colours.
    QCOMPARE(Tree::saveButton(view)->styleSheet(),
             QStringLiteral("QPushButton {  background-color: #BEF449;  color: #272A2B;  border: none;  "
                            "border-radius: %2px;  font-size: %1px;  font-weight: 500;}QPushButton:hover {  "
                            "background-color: #CCF66D;  color: #272A2B;}QPushButton:pressed {  "
                            "background-color: #A4D33F;  color: #272A2B;}QPushButton:disabled {  "
                            "background-color: #BEF449;  color: #272A2B;}")
                 .arg(fontSize)
                 .arg(radius));
}

void MainViewGeometryTest::logoPictureFillsItsSide()
{
    MainLayoutWidget &view = f->showAt(QSize(1280, 720));
    const QPixmap logo = Tree::logo(view)->pixmap();
    // A null pixmap would mean the logo was never drawn at this size.
    QVERIFY(!logo.isNull());
    // A square logo drawn into its 80 x 80 side at the screen's pixel ratio.
    QCOMPARE(logo.deviceIndependentSize().toSize(), QSize(80, 80));
}

QTEST_MAIN(MainViewGeometryTest)
#include "tst_main_view_geometry.moc"
