/*
 * Holds construction and teardown of the main view: hidapi setup, USB polling, Bluetooth retries
 * and worker launching. Teardown stops the timers and helper processes and waits for workers
 * before calling hid_exit.
 */
#include "ui/main/main_layout_widget.h"

#include "device/links/usb_identity.h"

#include <QDebug>
#include <QProcess>
#include <QTimer>

namespace {

// Teardown waits this long for running device workers before it releases
// hidapi; every worker operation is bounded well below it.
constexpr std::chrono::milliseconds kWorkerShutdownWait{1000};
// This is the longest time a helper gets to exit after kill. Teardown blocks for up to this long
// per helper.
constexpr int kHelperKillWaitMs = 300;

// The process is disconnected from the receiver first, so the finished or error signals caused by
// kill never reach a half-destroyed widget.
void stopHelperProcess(QProcess *process, QObject *receiver)
{
    if (!process)
        return;
    QObject::disconnect(process, nullptr, receiver, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(kHelperKillWaitMs);
    }
}

} // namespace

// Delegates to the main constructor with a launcher that starts plain threads.
MainLayoutWidget::MainLayoutWidget(QWidget *parent)
    : MainLayoutWidget(parent, std::make_shared<ThreadWorkerLauncher>())
{
}

MainLayoutWidget::MainLayoutWidget(QWidget *parent, std::shared_ptr<WorkerLauncher> launcher)
    : QWidget(parent)
    , m_workerLauncher(std::move(launcher))
    , m_workerTracker(std::make_shared<WorkerTracker>())
{
    setupUI();
    setFocusPolicy(Qt::StrongFocus);

    if (hid_init() == 0)
        qDebug() << "hidapi 初始化成功";
    else
        qDebug() << "错误: hidapi 初始化失败";

    // Logs the USB identity selected by m_usePrimaryVidPid.
    const UsbIdentity identity = usbIdentity(m_usePrimaryVidPid);
    qDebug().noquote() << QStringLiteral("目标设备: VID=0x%1 PID=0x%2")
                              .arg(usbHex(identity.vendorId), usbHex(identity.productId));

    // The device status is polled every 100 ms. The first auto-connect comes a second later.
    m_deviceStatusTimer = new QTimer(this);
    connect(m_deviceStatusTimer, &QTimer::timeout, this, &MainLayoutWidget::checkDeviceStatus);
    m_deviceStatusTimer->start(100);
    qDebug() << "设备状态监控已启动 (100ms检查)";
    qDebug() << "正在自动检测设备...";
    QTimer::singleShot(1000, this, &MainLayoutWidget::autoConnectDevice);

    // Bluetooth auto-connect is retried every 3 s, with a first try after 500 ms.
    m_bluetoothAutoConnectTimer = new QTimer(this);
    m_bluetoothAutoConnectTimer->setInterval(3000);
    connect(m_bluetoothAutoConnectTimer, &QTimer::timeout, this,
            &MainLayoutWidget::tryAutoConnectBluetooth);
    m_bluetoothAutoConnectTimer->start();
    QTimer::singleShot(500, this, &MainLayoutWidget::tryAutoConnectBluetooth);
}

// The order matters. New workers are refused first, then helpers are killed and the device is
// closed, and only then do we wait for running workers.
MainLayoutWidget::~MainLayoutWidget()
{
    if (m_deviceStatusTimer)
        m_deviceStatusTimer->stop();
    m_workerTracker->beginShutdown();
    stopHelperProcess(m_bluetoothHelperProcess, this);
    stopHelperProcess(m_bluetoothWriteSession, this);
    disconnectDevice();
    // A worker that overstays still holds hidapi; leaving it initialised is
    // the lesser harm at exit.
    if (m_workerTracker->waitUntilIdle(kWorkerShutdownWait))
        hid_exit();
    else
        qWarning() << "设备线程未在退出前结束，跳过 hid_exit";
}

// The shared tracker counts each worker, so the destructor can wait for it.
bool MainLayoutWidget::startWorker(std::function<void()> job)
{
    return startTrackedWorker(m_workerTracker, *m_workerLauncher, std::move(job));
}
