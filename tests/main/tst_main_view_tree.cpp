/*
 * Builds the main layout view through SurfaceViewFixture and checks its widget tree right after
 * construction: sizes, layout and object names, parents, texts, visibility, stacking order and the
 * helper processes. Each test function gets a fresh fixture from init, and cleanup fails it unless
 * endSurfaceFixture succeeds. Widgets are reached through Tree accessors, and the ones the tests
 * guard with a null check (tab bar, stack, system switch, scan popup, tab 7) are skipped when
 * absent instead of failing. The two local helpers list a widget's direct widget children in order
 * and report whether the clean artwork renders.
 */
#include "tests/main/surface_view_fixture.h"
#include "ui/main/draggable_label.h"
#include "ui/main/draggable_stacked_widget.h"
#include "ui/main/knob_dial_widget.h"
#include "ui/main/toast_icon_label.h"
#include "ui/pages/sim_key_button.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>

#include <memory>

namespace {

// Keeps the order of children(), which Qt also uses as the stacking order of siblings, so the
// first entry is painted lowest; non-widget children such as the view's QProcess objects are left
// out.
QList<QWidget *> directChildWidgets(const QWidget &parent)
{
    QList<QWidget *> widgets;
    for (QObject *child : parent.children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            widgets << widget;
    return widgets;
}

// True only when the resource parses as SVG and reports a non-empty default size; the clean-icon
// test uses this to decide which of its two expected states must hold.
bool cleanArtworkLoads()
{
    const QSvgRenderer renderer(QStringLiteral(":/asset/clean.svg"));
    return renderer.isValid() && !renderer.defaultSize().isEmpty();
}

} // namespace

class MainViewTreeTest : public QObject
{
    Q_OBJECT

private slots:
    // A new fixture per test function, so no selection, binding or widget state carries from one
    // test into the next.
    void init() { f = std::make_unique<SurfaceViewFixture>(); }
    void cleanup() { QVERIFY(endSurfaceFixture(f)); }

    void startsAt1280x720WithoutParent();
    void takesItsParentsSize_data();
    void takesItsParentsSize();
    void layoutNamesAndObjectNames();
    void knobKeyLabelsCarryTheirIndexAndDesignPlace_data();
    void knobKeyLabelsCarryTheirIndexAndDesignPlace();
    void cleanIconsSitOnTheirLabelsCorner();
    void textsOfTheStatusButtonsAndToast();
    void hiddenAndShownAfterSetup();
    void childrenStackInTheDesignOrder();
    void dialSitsUnderTheLabelsInTheKnobsMiddle();
    void helperProcessesMergeTheirChannels();

private:
    std::unique_ptr<SurfaceViewFixture> f;
};

// createView gives a view with no parent, so it keeps its own default 1280 x 720 size while still
// allowing a 1 x 1 minimum.
void MainViewTreeTest::startsAt1280x720WithoutParent()
{
    MainLayoutWidget &view = f->createView();
    QCOMPARE(view.size(), QSize(1280, 720));
    QCOMPARE(view.minimumSize(), QSize(1, 1));
    QCOMPARE(Tree::status(view)->size(), QSize(246, 77));
}

// The status width follows the parent width: 246 of 1280, 370 of 1920 and 263 of 1366 are all
// about 0.19. At 600 that ratio gives about 116, so the expected 120 is the lower floor the row
// name refers to.
void MainViewTreeTest::takesItsParentsSize_data()
{
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<int>("statusWidth");
    QTest::newRow("design size") << QSize(1920, 1080) << 370;
    QTest::newRow("small window: the floor") << QSize(600, 338) << 120;
    QTest::newRow("odd size") << QSize(1366, 768) << 263;
}

void MainViewTreeTest::takesItsParentsSize()
{
    QFETCH(QSize, parentSize);
    QFETCH(int, statusWidth);
    // Empties fakehid's interface list before the view is built here by hand instead of through
    // the fixture.
    fakehid::setInterfaces({});
    QWidget parent;
    parent.resize(parentSize);
    // Built with a parent, the view must take the parent's size rather than its own 1280 x 720
    // default.
    auto *view = new MainLayoutWidget(&parent, f->launcher);
    QCOMPARE(view->size(), parentSize);
    QCOMPARE(Tree::status(*view)->width(), statusWidth);
    delete view;
}

void MainViewTreeTest::layoutNamesAndObjectNames()
{
    MainLayoutWidget &view = f->createView();
    QCOMPARE(Tree::status(view)->layoutName(), QStringLiteral("Status"));
    QCOMPARE(Tree::logo(view)->layoutName(), QStringLiteral("Logo"));
    QCOMPARE(Tree::knob(view)->layoutName(), QStringLiteral("Knob"));
    // These parts can be absent, so their names are only checked when the accessor returns one.
    if (Tree::tabBar(view))
        QCOMPARE(Tree::tabBar(view)->layoutName(), QStringLiteral("TabBar"));
    if (Tree::systemSwitch(view))
        QCOMPARE(Tree::systemSwitch(view)->layoutName(), QStringLiteral("SystemSwitch"));
    QCOMPARE(Tree::toast(view)->objectName(), QStringLiteral("toastContainer"));
    // Searching the whole tree by object name must land on this same label, so no earlier widget
    // carries that name.
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("toastContainer")), Tree::toast(view));
    if (Tree::scanPopup(view))
        QCOMPARE(Tree::scanPopup(view)->objectName(), QStringLiteral("bluetoothScanPopup"));
    QVERIFY(qobject_cast<SimKeyButton *>(Tree::restoreButton(view)));
    QCOMPARE(Tree::dial(view)->parentWidget(), Tree::knob(view));
    QCOMPARE(Tree::toastIcon(view)->parentWidget(), Tree::toast(view));
    // The dot, title, hint and Bluetooth button all sit inside the status box, so they move with
    // it when it is placed.
    for (QWidget *child : {static_cast<QWidget *>(Tree::statusDot(view)), static_cast<QWidget *>(Tree::statusTitle(view)),
                           static_cast<QWidget *>(Tree::statusHint(view)),
                           static_cast<QWidget *>(Tree::bluetoothButton(view))})
        QCOMPARE(child->parentWidget(), Tree::status(view));
    for (QLabel *part : Tree::calloutParts(view))
        QCOMPARE(part->parentWidget(), Tree::calloutLayer(view));
}

// Places within the 300 x 300 knob for a 74 x 29 label: keys 1 and 2 share the top row, 3 and 4
// the bottom row 255 + 29 = 284 (16 from the edge), and key 5 at 113 + 37 = 150, 135 + 14 = 149 is
// centred.
void MainViewTreeTest::knobKeyLabelsCarryTheirIndexAndDesignPlace_data()
{
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("1 turn left") << 1 << QPoint(16, 16);
    QTest::newRow("2 turn right") << 2 << QPoint(210, 16);
    QTest::newRow("3 press and turn left") << 3 << QPoint(16, 255);
    QTest::newRow("4 press and turn right") << 4 << QPoint(210, 255);
    QTest::newRow("5 press") << 5 << QPoint(113, 135);
}

void MainViewTreeTest::knobKeyLabelsCarryTheirIndexAndDesignPlace()
{
    QFETCH(int, knobKey);
    QFETCH(QPoint, place);
    MainLayoutWidget &view = f->createView();
    QLabel *label = Tree::knobKeyLabel(view, knobKey);
    QCOMPARE(label->parentWidget(), Tree::knob(view));
    // The orig properties hold the design geometry, and the actual geometry checked below must
    // match it at the default size.
    QCOMPARE(label->property("knobKeyIndex"), QVariant(knobKey));
    QCOMPARE(label->property("origX"), QVariant(place.x()));
    QCOMPARE(label->property("origY"), QVariant(place.y()));
    QCOMPARE(label->property("origW"), QVariant(74));
    QCOMPARE(label->property("origH"), QVariant(29));
    QCOMPARE(label->geometry(), QRect(place, QSize(74, 29)));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
}

void MainViewTreeTest::cleanIconsSitOnTheirLabelsCorner()
{
    MainLayoutWidget &view = f->createView();
    // The size is read from the SVG directly, so it is only meaningful in the branch where the
    // artwork loads.
    const QSize side = QSvgRenderer(QStringLiteral(":/asset/clean.svg")).defaultSize();
    for (int k = 1; k <= 5; ++k) {
        QLabel *icon = Tree::cleanIcon(view, k);
        QVERIFY(icon);
        QCOMPARE(icon->parentWidget(), Tree::knob(view));
        // Hidden with or without its picture: an empty icon would still take
        // the presses meant for the label's corner.
        QVERIFY(icon->isHidden());
        // Without artwork the icon gets no picture and no index property, and the remaining checks
        // do not apply.
        if (!cleanArtworkLoads()) {
            QVERIFY(icon->pixmap().isNull());
            QVERIFY(!icon->property("cleanIconIndex").isValid());
            continue;
        }
        const QRect label = Tree::knobKeyLabel(view, k)->geometry();
        QCOMPARE(icon->property("cleanIconIndex"), QVariant(k));
        QCOMPARE(icon->property("svgPath"), QVariant(QStringLiteral(":/asset/clean.svg")));
        QCOMPARE(icon->size(), side);
        // The icon is centred on the label's top-right corner: label.right() + 1 is x + width, so
        // key 1 at (16, 16, 74, 29) with a 20 x 20 artwork gives (90 - 10, 16 - 10) = (80, 6).
        QCOMPARE(icon->pos(), QPoint(label.right() + 1 - side.width() / 2, label.y() - side.height() / 2));
        QCOMPARE(icon->cursor().shape(), Qt::PointingHandCursor);
    }
}

void MainViewTreeTest::textsOfTheStatusButtonsAndToast()
{
    MainLayoutWidget &view = f->createView();
    // The texts each widget starts with before any device connects or anything is saved.
    QCOMPARE(Tree::statusTitle(view)->text(), QStringLiteral("未连接"));
    QCOMPARE(Tree::statusHint(view)->text(), QStringLiteral("使用有线/2.4G连接  或使用"));
    QCOMPARE(Tree::bluetoothButton(view)->text(), QStringLiteral("蓝牙连接"));
    QCOMPARE(Tree::bluetoothButton(view)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(Tree::restoreButton(view)->text(), QStringLiteral("还原设置"));
    QCOMPARE(Tree::saveButton(view)->text(), QStringLiteral("保存设置"));
    QCOMPARE(Tree::saveButton(view)->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(Tree::saveButton(view)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(Tree::toastTitle(view)->text(), QStringLiteral("保存成功"));
    QCOMPARE(Tree::toastMessage(view)->text(), QStringLiteral("所有设置已成功保存"));
    QVERIFY(Tree::toastIcon(view)->isSuccess());
    // The rule is keyed by the toastContainer object name, so the style applies to this label
    // alone and not to its child labels.
    QCOMPARE(Tree::toast(view)->styleSheet(),
             QStringLiteral("QLabel#toastContainer { background-color: #2E2E2E; border-radius: 8px; }"));
    QCOMPARE(Tree::toast(view)->size(), QSize(343, 64));
    QVERIFY(Tree::toastTimer(view)->isSingleShot());
    // The last callout part is the text box that the pick tests read the bound names from.
    QLabel *callout = Tree::calloutParts(view).last();
    QCOMPARE(callout->styleSheet(),
             QStringLiteral("QLabel {  background-color: #1C1C1C;  border: 1px solid #323232;  border-radius: 8px;  "
                            "color: #FFFFFF;  font-family: 'Microsoft YaHei';  font-size: 16px;  padding: 8px;}"));
    QCOMPARE(callout->textFormat(), Qt::PlainText);
    QVERIFY(callout->wordWrap());
    // The callout layer covers the whole 1280 x 720 view but passes mouse events through to the
    // widgets below it.
    QCOMPARE(Tree::calloutLayer(view)->geometry(), QRect(0, 0, 1280, 720));
    QVERIFY(Tree::calloutLayer(view)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void MainViewTreeTest::hiddenAndShownAfterSetup()
{
    MainLayoutWidget &view = f->createView();
    // isHidden rather than isVisible is used, so the checks hold even though the view has never
    // been shown on screen.
    QList<QWidget *> hidden = {Tree::statusHint(view), Tree::bluetoothButton(view), Tree::calloutLayer(view),
                               Tree::toast(view)};
    for (QLabel *part : Tree::calloutParts(view))
        hidden << part;
    for (int k = 1; k <= 5; ++k)
        hidden << Tree::cleanIcon(view, k) << Tree::knobKeyLabel(view, k);
    if (Tree::scanPopup(view))
        hidden << Tree::scanPopup(view);
    if (Tree::tab(view, 7))
        hidden << Tree::tab(view, 7);
    for (QWidget *widget : hidden)
        QVERIFY2(widget->isHidden(), qPrintable(widget->metaObject()->className()));

    QList<QWidget *> shown = {Tree::background(view), Tree::status(view), Tree::statusDot(view),
                              Tree::statusTitle(view), Tree::logo(view), Tree::knob(view), Tree::dial(view),
                              Tree::restoreButton(view), Tree::saveButton(view)};
    for (QWidget *widget : {static_cast<QWidget *>(Tree::tabBar(view)), static_cast<QWidget *>(Tree::stack(view)),
                            static_cast<QWidget *>(Tree::systemSwitch(view))})
        if (widget)
            shown << widget;
    for (QWidget *widget : shown)
        QVERIFY2(!widget->isHidden(), qPrintable(widget->metaObject()->className()));
}

void MainViewTreeTest::childrenStackInTheDesignOrder()
{
    MainLayoutWidget &view = f->createView();
    QList<QWidget *> expected;
    // Expected order from bottom to top; null entries for absent optional parts are dropped before
    // comparing.
    for (QWidget *widget : {static_cast<QWidget *>(Tree::background(view)), Tree::scanPopup(view),
                            Tree::calloutLayer(view), static_cast<QWidget *>(Tree::stack(view)),
                            static_cast<QWidget *>(Tree::status(view)), static_cast<QWidget *>(Tree::logo(view)),
                            static_cast<QWidget *>(Tree::knob(view)), static_cast<QWidget *>(Tree::restoreButton(view)),
                            static_cast<QWidget *>(Tree::saveButton(view)), static_cast<QWidget *>(Tree::tabBar(view)),
                            static_cast<QWidget *>(Tree::systemSwitch(view)), static_cast<QWidget *>(Tree::toast(view))})
        if (widget)
            expected << widget;

    const QList<QWidget *> all = directChildWidgets(view);
    QList<QWidget *> actual;
    // Only the listed widgets are kept, so extra children such as labels added between them do not
    // affect the order check.
    for (QWidget *widget : all)
        if (expected.contains(widget))
            actual << widget;
    QCOMPARE(actual, expected);
    // The background must be lowest of all children and the toast highest, so nothing can cover
    // the toast.
    QCOMPARE(all.first(), Tree::background(view));
    QCOMPARE(all.last(), static_cast<QWidget *>(Tree::toast(view)));
}

void MainViewTreeTest::dialSitsUnderTheLabelsInTheKnobsMiddle()
{
    MainLayoutWidget &view = f->createView();
    // The knob picture is 300 x 300 whether or not its artwork loads.
    QCOMPARE(Tree::knob(view)->size(), QSize(300, 300));
    // The dial leaves 33 px on the top and left and 300 - 33 - 233 = 34 on the bottom and right,
    // close to centred on the knob.
    QCOMPARE(Tree::dial(view)->geometry(), QRect(33, 33, 233, 233));
    const QList<QWidget *> onKnob = directChildWidgets(*Tree::knob(view));
    // As the knob's first child, the dial is painted beneath the key labels and clean icons that
    // share the knob.
    QCOMPARE(onKnob.first(), static_cast<QWidget *>(Tree::dial(view)));
    QVERIFY(Tree::dial(view)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void MainViewTreeTest::helperProcessesMergeTheirChannels()
{
    MainLayoutWidget &view = f->createView();
    // Both processes belong to the view and read their error output through the same channel as
    // standard output.
    for (QProcess *process : {Tree::writeSession(view), Tree::helperProcess(view)}) {
        QVERIFY(process);
        QCOMPARE(process->parent(), &view);
        QCOMPARE(process->processChannelMode(), QProcess::MergedChannels);
    }
}

QTEST_MAIN(MainViewTreeTest)
#include "tst_main_view_tree.moc"
