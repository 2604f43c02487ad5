/*
 * Checks the main window and the main view at startup and teardown. The window takes a fixed size
 * and position from the primary screen's available area. Building the view logs the target-device
 * line and the status-monitor line. Worker tasks start through a WorkerLauncher, whose start
 * result decides what startWorker returns. A shared WorkerTracker counts the running tasks and
 * reports when the view is shutting down.
 */
#include "app/macro_gui.h"
#include "ui/main/main_layout_widget.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Filled by collectMessages only while it is installed as the Qt message handler. Cleared before
// each use.
QStringList g_messages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// A launcher whose start always fails and drops the task, so startWorker never gets a thread to
// run it on.
class RefusingLauncher final : public WorkerLauncher
{
public:
    bool start(std::function<void()>) override { return false; }
};

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void windowIsFixedToTheScreenRule()
    {
        MacroGUI window;
        window.show();
        const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
        // The test needs an 800x800 available area. The expected 800x450 is the widest 16:9 box
        // that fits it. The expected y of (800 - 450) / 2 = 175 centres it vertically.
        QCOMPARE(area, QSize(800, 800));
        QCOMPARE(window.size(), QSize(800, 450));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(window.windowTitle(), QStringLiteral("VORDELMIS"));
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(window.mainLayoutWidget());
        QCOMPARE(window.mainLayoutWidget()->parentWidget(), window.centralWidget());
        QCOMPARE(window.pos(), QPoint(0, 175));
    }

    void startUpLogNamesThePrimaryIdentity()
    {
        g_messages.clear();
        qInstallMessageHandler(collectMessages);
        {
            MainLayoutWidget view;
        }
        // Passing nullptr restores Qt's default handler before the checks, so a failing check
        // prints normally.
        qInstallMessageHandler(nullptr);
        QVERIFY(g_messages.contains(QStringLiteral("目标设备: VID=0x05ac PID=0x022c")));
        QVERIFY(g_messages.contains(QStringLiteral("设备状态监控已启动 (100ms检查)")));
    }

    void teardownWaitsForARunningWorker()
    {
        std::atomic<bool> sawShutdown{false};
        std::atomic<bool> finished{false};
        std::shared_ptr<WorkerTracker> tracker;
        {
            MainLayoutWidget view;
            tracker = view.workerTracker();
            const auto viewTracker = view.workerTracker();
            // The task spins until the tracker reports shutdown, then lingers 100 ms. Both flags
            // being set after the scope shows that the view's destructor raised shutdown and then
            // waited for the task instead of leaving it running.
            QVERIFY(view.startWorker([&, viewTracker] {
                while (!viewTracker->shuttingDown())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sawShutdown = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                finished = true;
            }));
            QCOMPARE(tracker->running(), 1);
        }
        QVERIFY(sawShutdown);
        QVERIFY(finished);
        QCOMPARE(tracker->running(), 0);
        QVERIFY(tracker->shuttingDown());
    }

    void workerThatCannotStartReleasesItsSlot()
    {
        MainLayoutWidget view(nullptr, std::make_shared<RefusingLauncher>());
        bool ran = false;
        // The refused start must not run the task and must give its running slot back, leaving the
        // count at 0.
        QVERIFY(!view.startWorker([&] { ran = true; }));
        QVERIFY(!ran);
        QCOMPARE(view.workerTracker()->running(), 0);
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
