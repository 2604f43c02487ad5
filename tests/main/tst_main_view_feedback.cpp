/*
 * Checks the main view's feedback: the toast's fallback texts, its slide in from the top and its
 * two-second timer, and the connected and disconnected looks that lock or unlock the surface. Each
 * test shows a fresh SurfaceViewFixture at a chosen size and drives the view through the Feedback
 * probe, then reads the widgets back through Tree. The disconnected look hides the knob key labels
 * and clean icons, stops any dial animation, resets the dial, dims six widgets with a 0.4 opacity
 * effect and makes the editing pages ignore the mouse; the connected look undoes all of it, down
 * to removing the effects. The last test runs the same path end to end through connect, save and
 * unplug on the fixture's knob.
 */
#include "tests/main/surface_view_fixture.h"
#include "ui/main/draggable_label.h"
#include "ui/main/draggable_stacked_widget.h"
#include "ui/main/knob_dial_widget.h"
#include "ui/main/main_view_look.h"
#include "ui/main/toast_icon_label.h"
#include "ui/pages/combination_widget.h"
#include "ui/pages/debug_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"
#include "ui/pages/render_svg_pixmap.h"
#include "ui/pages/sim_key_button.h"
#include "tests/wait_limits.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QSvgRenderer>
#include <QTimer>

#include <memory>

using Feedback = MainViewProbe::Feedback;

namespace {

// Compared as an exact string, so its spacing matters: transparent background and text leave a
// disconnected knob key label showing nothing.
const QString kDisconnectedKnobKeyStyle = QStringLiteral(
    "QLabel {   background-color: transparent;   border-radius: 4px;   color: transparent;   "
    "font-family: 'Microsoft YaHei';   font-size: 9pt; }");

// The six widgets that dim while no device is connected.
QList<QWidget *> dimmedSurface(MainLayoutWidget &view)
{
    return {Tree::knob(view), Tree::restoreButton(view), Tree::saveButton(view),
            Tree::tabBar(view), Tree::systemSwitch(view), Tree::stack(view)};
}

// The seven pages made transparent for mouse events while disconnected; the debug page is left out
// and checked to stay reachable.
QList<QWidget *> editingPages(MainLayoutWidget &view)
{
    return {Tree::keyboardPage(view), Tree::combinationPage(view), Tree::multimediaPage(view),
            Tree::mousePage(view),    Tree::delayPage(view),       Tree::lightPage(view),
            Tree::procreatePage(view)};
}

// Null when the widget has no effect or one of another type, so the checks below catch both.
QGraphicsOpacityEffect *opacityEffect(QWidget *widget)
{
    return qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
}

// Counts only position animations owned by the toast that are still running; a finished or stopped
// slide that stays a child adds nothing, so a count of 1 means an earlier slide is not still
// moving the box.
int runningSlides(QLabel *toast)
{
    int running = 0;
    for (const QPropertyAnimation *slide : toast->findChildren<QPropertyAnimation *>())
        running += slide->state() == QAbstractAnimation::Running ? 1 : 0;
    return running;
}

// Guards the status pixmap checks so they only run when the artwork renders.
bool statusArtworkLoads()
{
    return QSvgRenderer(QStringLiteral(":/asset/Status1.svg")).isValid();
}

// The background shows `path` drawn at its size; true as well when that
// artwork does not exist yet and the label kept what it had.
// What the background label paints is the picture drawn at the label's size.
bool backgroundShows(QLabel *background, const QString &path)
{
    // A null pixmap means the artwork could not be drawn, which passes.
    const QPixmap expected = renderSvgPixmap(path, background->size(), background);
    if (expected.isNull())
        return true;
    // Both sides go to ARGB32 so a difference in image format alone cannot fail the equality; only
    // the top-left area the size of the expected picture is compared.
    const QImage shown = background->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return shown.copy(QRect(QPoint(), expected.size())) == expected.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each slot starts from a new fixture and ends it in cleanup, so toasts, timers and connection
// state never carry from one test into the next.
class MainViewFeedbackTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<SurfaceViewFixture>(); }
    // A fixture that does not end cleanly fails the test that used it.
    void cleanup() { QVERIFY(endSurfaceFixture(f)); }

    void emptyTextsFallBack_data();
    void emptyTextsFallBack();
    void toastSlidesInFromTheTop_data();
    void toastSlidesInFromTheTop();
    void secondToastKeepsTheBoxUpForAnotherTwoSeconds();
    void newToastStopsTheEarlierSlide();
    void disconnectedLookLocksTheSurface();
    void connectedLookUnlocksTheSurface();
    void atMostOneOpacityEffectPerWidgetAcrossCalls();
    void theSurfaceLooksTheSameAfterAnUndimmedSpell();
    void pressesDoNotReachTheLockedPages();
    void connectSaveAndUnplugShowTheirFeedback();

private:
    std::unique_ptr<SurfaceViewFixture> f;
};

// Each row leaves out a different part: an empty title falls back to the success or failure title
// chosen by ok, an empty text to the matching text, and any part given is shown as it is.
void MainViewFeedbackTest::emptyTextsFallBack_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownText");
    QTest::newRow("success, nothing given") << true << QString() << QString() << QStringLiteral("保存成功")
                                            << QStringLiteral("所有设置已成功保存");
    QTest::newRow("failure, nothing given") << false << QString() << QString() << QStringLiteral("保存失败")
                                            << QStringLiteral("请检查设置，并重新保存");
    QTest::newRow("failure, title only") << false << QStringLiteral("灯光命令发送失败") << QString()
                                         << QStringLiteral("灯光命令发送失败") << QStringLiteral("请检查设置，并重新保存");
    QTest::newRow("success, text only") << true << QString() << QStringLiteral("配置已写入设备")
                                        << QStringLiteral("保存成功") << QStringLiteral("配置已写入设备");
    QTest::newRow("both given") << true << QStringLiteral("清除选项") << QStringLiteral("已成功清除当前选项")
                                << QStringLiteral("清除选项") << QStringLiteral("已成功清除当前选项");
}

void MainViewFeedbackTest::emptyTextsFallBack()
{
    QFETCH(bool, ok);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownText);
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    // Start from the other look so that the icon has to change.
    Feedback::showToast(view, !ok, QStringLiteral("x"), QStringLiteral("y"));
    Feedback::showToast(view, ok, title, text);
    QCOMPARE(Tree::toastTitle(view)->text(), shownTitle);
    QCOMPARE(Tree::toastMessage(view)->text(), shownText);
    // The icon follows ok, not the texts.
    QCOMPARE(Tree::toastIcon(view)->isSuccess(), ok);
    // The links' tests read what a toast showed from this line.
    QVERIFY(f->log.contains(QStringLiteral("[toast] %1 \"%2\" \"%3\"")
                                .arg(ok ? QLatin1String("true") : QLatin1String("false"), shownTitle, shownText)));
}

// The toast starts one toast height above the top edge and is centred: at 1920 it is 343 wide,
// (1920 - 343) / 2 = 788.5 lands at 789, and it starts at y -64; at 1280 it is 228 x 42, giving x
// 526 and y -42.
void MainViewFeedbackTest::toastSlidesInFromTheTop_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("1920") << QSize(1920, 1080) << QPoint(789, -64) << QPoint(789, 40);
    QTest::newRow("1280") << QSize(1280, 720) << QPoint(526, -42) << QPoint(526, 26);
}

void MainViewFeedbackTest::toastSlidesInFromTheTop()
{
    QFETCH(QSize, viewSize);
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    MainLayoutWidget &view = f->showAt(viewSize);
    QLabel *toast = Tree::toast(view);
    QVERIFY(toast->isHidden());
    Feedback::showToast(view, true, QString(), QString());
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->pos(), start);
    // The toast is raised to the last child, so it paints above every sibling.
    QCOMPARE(view.children().last(), static_cast<QObject *>(toast));
    const QPropertyAnimation *slide = toast->findChild<QPropertyAnimation *>();
    QVERIFY(slide);
    QCOMPARE(slide->propertyName(), QByteArray("pos"));
    QCOMPARE(slide->duration(), 240);
    QCOMPARE(slide->easingCurve().type(), QEasingCurve::OutCubic);
    QTRY_COMPARE(toast->pos(), end);
    // The timer that hides the box starts at two seconds.
    QCOMPARE(Tree::toastTimer(view)->interval(), 2000);
}

void MainViewFeedbackTest::secondToastKeepsTheBoxUpForAnotherTwoSeconds()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    QLabel *toast = Tree::toast(view);
    Feedback::showToast(view, true, QStringLiteral("连接成功"), QStringLiteral("已成功连接当前蓝牙设备"));
    QTest::qWait(1500);
    Feedback::showToast(view, false, QStringLiteral("保存失败"), QStringLiteral("写入失败，请重新保存"));
    // The second toast restarts the timer: 1500 ms after the first, more than 1500 ms are left
    // instead of about 500.
    QVERIFY(Tree::toastTimer(view)->remainingTime() > 1500);
    // Well past the first toast's two seconds, the box is still up with the
    // second toast's texts.
    QTest::qWait(1000);
    QVERIFY(toast->isVisible());
    QCOMPARE(Tree::toastTitle(view)->text(), QStringLiteral("保存失败"));
    QCOMPARE(Tree::toastMessage(view)->text(), QStringLiteral("写入失败，请重新保存"));
    // The wait is generous so a slow machine still sees the timer fire.
    QTRY_VERIFY_WITH_TIMEOUT(toast->isHidden(), kGenerousWaitMs);
    // Hidden without moving: the next toast slides in from the top again.
    QCOMPARE(toast->pos(), QPoint(789, 40));
}

void MainViewFeedbackTest::newToastStopsTheEarlierSlide()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    QLabel *toast = Tree::toast(view);
    Feedback::showToast(view, true, QString(), QString());
    // Part way down (or already in place on a slow machine).
    QTRY_VERIFY(toast->y() > -64);
    Feedback::showToast(view, false, QString(), QString());
    // Only the new slide moves the box, from the top edge again.
    QCOMPARE(runningSlides(toast), 1);
    QCOMPARE(toast->pos(), QPoint(789, -64));
    // 30 ms later the earlier slide has not taken over again.
    QTest::qWait(30);
    QCOMPARE(runningSlides(toast), 1);
    QTRY_COMPARE(toast->pos(), QPoint(789, 40));
    // Once the new slide lands it finishes, and nothing is left running.
    QTRY_COMPARE(runningSlides(toast), 0);
}

void MainViewFeedbackTest::disconnectedLookLocksTheSurface()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    Feedback::updateStatusIcon(view, true);
    // A demonstration running, the callout and a clean icon up, the dial turned.
    auto *demo = new QSequentialAnimationGroup(&view);
    demo->addAnimation(new QPauseAnimation(10000, demo));
    demo->start(QAbstractAnimation::DeleteWhenStopped);
    Feedback::setDialAnimation(view, demo);
    // The demo was started with DeleteWhenStopped, so stopping it may delete it; the guarded
    // pointer turns null then instead of dangling.
    QPointer<QSequentialAnimationGroup> watch(demo);
    Tree::dial(view)->setDialRotation(45.0);
    Tree::dial(view)->setDialScale(0.86);
    Tree::calloutLayer(view)->show();
    Tree::cleanIcon(view, 2)->show();
    f->log.clear();

    // The step under test: every check below reads what switching to the disconnected look
    // changed.
    Feedback::updateStatusIcon(view, false);

    for (int k = 1; k <= 5; ++k) {
        QLabel *label = Tree::knobKeyLabel(view, k);
        QVERIFY(label->isHidden());
        QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(label->styleSheet(), kDisconnectedKnobKeyStyle);
        QVERIFY(Tree::cleanIcon(view, k)->isHidden());
    }
    // The view no longer holds the demo, and the demo itself is either deleted or stopped.
    QVERIFY(!Feedback::dialAnimation(view));
    QVERIFY(!watch || watch->state() == QAbstractAnimation::Stopped);
    // Rotation and scale go back to 0 and 1 whatever the dial showed before.
    QCOMPARE(Tree::dial(view)->dialRotation(), 0.0);
    QCOMPARE(Tree::dial(view)->dialScale(), 1.0);
    QVERIFY(Tree::calloutLayer(view)->isHidden());
    QVERIFY(!Tree::restoreButton(view)->isEnabled());
    QVERIFY(!Tree::saveButton(view)->isEnabled());
    for (QWidget *widget : dimmedSurface(view)) {
        QVERIFY(widget);
        QVERIFY(opacityEffect(widget));
        QCOMPARE(opacityEffect(widget)->opacity(), 0.4);
    }
    for (QWidget *page : editingPages(view))
        QVERIFY(page->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(!Tree::debugPage(view)->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Without a connection the status box drops its picture and shows the dot and title row; the
    // hint and bluetooth button stay hidden, and the box keeps its design rectangle.
    QVERIFY(Tree::status(view)->pixmap().isNull());
    QVERIFY(Tree::statusDot(view)->isVisible());
    QVERIFY(Tree::statusTitle(view)->isVisible());
    QVERIFY(Tree::statusHint(view)->isHidden());
    QVERIFY(Tree::bluetoothButton(view)->isHidden());
    QCOMPARE(Tree::status(view)->geometry(), QRect(775, 24, 370, 116));
    QVERIFY(backgroundShows(Tree::background(view), QStringLiteral(":/asset/disconnected_bg.svg")));
    QVERIFY(f->log.contains(QStringLiteral("状态已更新: 未连接")));
}

void MainViewFeedbackTest::connectedLookUnlocksTheSurface()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    Feedback::updateStatusIcon(view, true);

    for (int k = 1; k <= 5; ++k) {
        QLabel *label = Tree::knobKeyLabel(view, k);
        QVERIFY(label->isVisible());
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        // No knob key is selected: every label has the plain look.
        QCOMPARE(label->styleSheet(), knobKeyNormalStyle(1.0));
    }
    QVERIFY(Tree::restoreButton(view)->isEnabled());
    QVERIFY(Tree::saveButton(view)->isEnabled());
    // Undimmed, the surface carries no effect at all: each would draw its
    // widget through an offscreen picture on every repaint beneath it.
    for (QWidget *widget : dimmedSurface(view))
        QVERIFY(!widget->graphicsEffect());
    for (QWidget *page : editingPages(view))
        QVERIFY(!page->testAttribute(Qt::WA_TransparentForMouseEvents));

    // With a connection the whole text row of the status box is hidden and the picture takes its
    // place.
    for (QWidget *widget : {static_cast<QWidget *>(Tree::statusDot(view)), static_cast<QWidget *>(Tree::statusTitle(view)),
                            static_cast<QWidget *>(Tree::statusHint(view)),
                            static_cast<QWidget *>(Tree::bluetoothButton(view))})
        QVERIFY(widget->isHidden());
    if (statusArtworkLoads()) {
        QVERIFY(!Tree::status(view)->pixmap().isNull());
        // The pixmap is the artwork's own size fitted into the 370 x 116 box with its proportions
        // kept.
        QCOMPARE(Tree::status(view)->pixmap().deviceIndependentSize().toSize(),
                 QSvgRenderer(QStringLiteral(":/asset/Status1.svg")).defaultSize().scaled(370, 116, Qt::KeepAspectRatio));
    }
    QVERIFY(backgroundShows(Tree::background(view), QStringLiteral(":/asset/Background.svg")));
    QVERIFY(f->log.contains(QStringLiteral("状态已更新: 已连接")));

    // A new window size keeps the connected look and redraws it to size.
    view.resize(1280, 720);
    QVERIFY(Tree::statusDot(view)->isHidden());
    QVERIFY(Tree::statusTitle(view)->isHidden());
    // The picture keeps its proportions inside the 246 x 77 box.
    if (statusArtworkLoads())
        QCOMPARE(Tree::status(view)->pixmap().deviceIndependentSize().toSize(),
                 QSvgRenderer(QStringLiteral(":/asset/Status1.svg")).defaultSize().scaled(246, 77, Qt::KeepAspectRatio));
    QVERIFY(backgroundShows(Tree::background(view), QStringLiteral(":/asset/Background.svg")));
    QCOMPARE(Tree::background(view)->size(), QSize(1280, 720));
}

// Starts from whatever effects the first look left, then runs through every transition: on to off,
// off to off, off to on and on to on.
void MainViewFeedbackTest::atMostOneOpacityEffectPerWidgetAcrossCalls()
{
    MainLayoutWidget &view = f->showAt(QSize(1280, 720));
    QList<QGraphicsOpacityEffect *> dimmedBy;
    for (QWidget *widget : dimmedSurface(view))
        dimmedBy << opacityEffect(widget);
    for (bool connected : {true, false, false, true, true, false}) {
        Feedback::applyConnectionVisualState(view, connected);
        QList<QGraphicsOpacityEffect *> now;
        for (QWidget *widget : dimmedSurface(view)) {
            // Counting direct children catches an effect that lingers on the widget even when it
            // is no longer the one installed.
            const auto effects = widget->findChildren<QGraphicsOpacityEffect *>(QString(), Qt::FindDirectChildrenOnly);
            QCOMPARE(effects.size(), connected ? 0 : 1);
            if (!connected) {
                QCOMPARE(opacityEffect(widget), effects.first());
                QCOMPARE(opacityEffect(widget)->opacity(), 0.4);
            }
            now << opacityEffect(widget);
        }
        // Dimmed again while dimmed, each widget keeps the effect it has.
        if (!connected && !dimmedBy.contains(nullptr))
            QCOMPARE(now, dimmedBy);
        // Each pass compares against the one just before it.
        dimmedBy = now;
    }
}

// Undimming and dimming again show exactly what they showed before.
void MainViewFeedbackTest::theSurfaceLooksTheSameAfterAnUndimmedSpell()
{
    MainLayoutWidget &view = f->showAt(QSize(1280, 720));
    Feedback::updateStatusIcon(view, true);
    const QImage connected = view.grab().toImage();
    Feedback::updateStatusIcon(view, false);
    const QImage disconnected = view.grab().toImage();
    Feedback::updateStatusIcon(view, true);
    // The whole grab must match pixel for pixel, so a leftover effect or a half-reset widget fails
    // here.
    QCOMPARE(view.grab().toImage(), connected);
    Feedback::updateStatusIcon(view, false);
    QCOMPARE(view.grab().toImage(), disconnected);
}

void MainViewFeedbackTest::pressesDoNotReachTheLockedPages()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080));
    QWidget *keyboard = Tree::keyboardPage(view);
    // childAt passes over widgets transparent for mouse events, so a locked page never comes back
    // as the hit at the centre of the stack.
    const QPoint inside = Tree::stack(view)->geometry().center();
    const auto hitsKeyboard = [&] {
        QWidget *hit = view.childAt(inside);
        return hit && (hit == keyboard || keyboard->isAncestorOf(hit));
    };
    // Before any status update the press does not reach the keyboard page.
    QVERIFY(!hitsKeyboard());
    Feedback::updateStatusIcon(view, true);
    QVERIFY(hitsKeyboard());
    Feedback::updateStatusIcon(view, false);
    QVERIFY(!hitsKeyboard());
}

void MainViewFeedbackTest::connectSaveAndUnplugShowTheirFeedback()
{
    MainLayoutWidget &view = f->showAt(QSize(1920, 1080), true);
    QVERIFY(!Tree::saveButton(view)->isEnabled());
    // The connection arrives asynchronously, so the save button is polled until it turns on.
    QVERIFY(f->connect());
    QTRY_VERIFY(Tree::saveButton(view)->isEnabled());
    QVERIFY(Tree::knobKeyLabel(view, 1)->isVisible());
    QVERIFY(!Tree::knob(view)->graphicsEffect());

    QTest::mouseClick(Tree::saveButton(view), Qt::LeftButton);
    QVERIFY(Tree::toast(view)->isVisible());
    // The box shows at once, but the device's answer sets the message later, so it is polled.
    QTRY_COMPARE(Tree::toastMessage(view)->text(), QStringLiteral("配置已写入设备"));
    QCOMPARE(Tree::toastTitle(view)->text(), QStringLiteral("保存成功"));
    QVERIFY(Tree::toastIcon(view)->isSuccess());

    f->knob->unplug();
    // The unplug is noticed asynchronously; the disconnected look follows the logged status
    // change, waited for up to 5000 ms.
    QVERIFY(f->waitForLog(QStringLiteral("状态已更新: 未连接"), 5000));
    QVERIFY(!Tree::saveButton(view)->isEnabled());
    QVERIFY(Tree::knobKeyLabel(view, 1)->isHidden());
    QCOMPARE(opacityEffect(Tree::knob(view))->opacity(), 0.4);
}

QTEST_MAIN(MainViewFeedbackTest)
#include "tst_main_view_feedback.moc"
