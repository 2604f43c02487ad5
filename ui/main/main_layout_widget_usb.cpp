/*
 * Finds, installs, watches and drops the USB HID device, driven by repeated checkDeviceStatus
 * ticks and device-node change events. Scans run on worker threads and hand their results through
 * m_usbScanInbox back to the GUI thread, where installConnectedDevice adopts or closes the handle.
 * m_device changes only under m_deviceMutex, and every change bumps m_deviceGeneration. A (handle,
 * generation) capture taken earlier therefore tells late callbacks whether their handle is still
 * the installed one. Flags such as m_connectThreadRunning and m_connectAttemptActive keep scans
 * from overlapping and are released on every path that ends a scan.
 */
#include "ui/main/main_layout_widget.h"

#include "device/links/usb_identity.h"
#include "device/links/usb_scan.h"

#include <QDebug>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// Connected ticks between liveness probes: every 10th tick over USB, every 100th over Bluetooth.
constexpr int kUsbLivenessTicks = 10;
constexpr int kBluetoothLivenessTicks = 100;
// The tick after nine idle ones starts a scan: about one a second.
constexpr int kIdleTicksBeforeScan = 9;
// Ticks skipped after a scan reports the device opened exclusively elsewhere. The skip applies
// only outside fast-connect mode.
constexpr int kExclusiveSkipTicks = 2;
// Ticks of immediate scanning granted after a device-node change, one scan per tick.
constexpr int kFastConnectAttempts = 30;

} // namespace

UsbDeviceState MainLayoutWidget::usbDeviceState()
{
    return UsbDeviceState{m_deviceMutex, m_device, m_deviceGeneration};
}

bool MainLayoutWidget::isInstalledHandle(const UsbHandleCapture &capture) const
{
    // The generation must match as well as the pointer: a handle closed and reopened may get the
    // same address but never the same generation. A null capture is never installed.
    return capture.handle && m_device.load() == capture.handle
        && m_deviceGeneration.load() == capture.generation;
}

void MainLayoutWidget::setLinkClock(std::shared_ptr<const LinkClock> clock)
{
    m_linkClock = std::move(clock);
}

void MainLayoutWidget::checkDeviceStatus()
{
    // No polling while any scan thread or Bluetooth connect is under way.
    if (m_connectThreadRunning || m_bluetoothConnecting)
        return;
    if (m_deviceConnected) {
        const int probeTicks = m_bluetoothTransport ? kBluetoothLivenessTicks : kUsbLivenessTicks;
        // Ticks are counted only while connected; the probe runs on the tick that reaches the
        // limit, and the count restarts.
        if (++m_livenessTicks >= probeTicks) {
            m_livenessTicks = 0;
            checkConnectedDeviceAlive();
        }
        return;
    }
    m_livenessTicks = 0;
    if (m_fastConnectAttempts == 0 && m_connectSkipTicks > 0) {
        --m_connectSkipTicks;
        return;
    }
    bool idle = false;
    // Claims the attempt flag only if it is false. If another silent attempt holds it, idle comes
    // back true and this tick does nothing.
    if (!m_connectAttemptActive.compare_exchange_strong(idle, true))
        return;
    if (m_fastConnectAttempts > 0) {
        --m_fastConnectAttempts;
    } else if (m_connectPollTicks++ < kIdleTicksBeforeScan) {
        m_connectAttemptActive = false;
        return;
    }
    m_connectPollTicks = 0;
    startUsbScanWorker(UsbScanMode::Silent);
}

void MainLayoutWidget::autoConnectDevice()
{
    if (m_deviceConnected || m_connectThreadRunning)
        return;
    qDebug() << "尝试自动连接设备...";
    startUsbScanWorker(UsbScanMode::AutoConnect);
}

void MainLayoutWidget::startUsbScanWorker(UsbScanMode mode)
{
    m_connectThreadRunning = true;
    // The identity is packed into a plain integer so the worker captures a value, not member
    // state.
    const uint32_t identity = packUsbIdentity(usbIdentity(m_usePrimaryVidPid));
    const std::shared_ptr<WorkerTracker> tracker = m_workerTracker;
    const std::shared_ptr<UsbScanInbox> inbox = m_usbScanInbox;
    // The worker holds its own shared_ptr copies of the tracker and inbox. Only when put accepts
    // the result is takeUsbScanResults queued onto the GUI thread.
    const bool started = startWorker([this, identity, mode, tracker, inbox] {
        if (tracker->shuttingDown())
            return;
        if (inbox->put(findWritableInterface(unpackUsbIdentity(identity), mode)))
            QMetaObject::invokeMethod(this, [this] { takeUsbScanResults(); }, Qt::QueuedConnection);
    });
    if (!started) {
        // No thread: undo the claims so later ticks can scan again.
        m_connectThreadRunning = false;
        // Only silent scans claim m_connectAttemptActive, so only they release it here.
        if (mode == UsbScanMode::Silent)
            m_connectAttemptActive = false;
        qDebug() << "USB 扫描线程启动失败";
    }
}

void MainLayoutWidget::takeUsbScanResults()
{
    // Drains every queued result, oldest first as the inbox yields them.
    while (std::optional<UsbScanResult> result = m_usbScanInbox->take())
        installConnectedDevice(*result);
}

void MainLayoutWidget::installConnectedDevice(const UsbScanResult &result)
{
    // Every result ends its scan, so the running flag and, for silent scans, the attempt claim are
    // released before any early return.
    const bool silent = result.mode == UsbScanMode::Silent;
    m_connectThreadRunning = false;
    if (silent)
        m_connectAttemptActive = false;

    if (!result.handle) {
        m_deviceAvailable = false;
        if (result.exclusive)
            m_connectSkipTicks = kExclusiveSkipTicks;
        if (!silent)
            qDebug() << (result.exclusive ? "自动连接失败(exclusive)，重试中..." : "自动连接失败(未找到设备)");
        return;
    }
    // A handle found while another is already installed is closed at once rather than replacing
    // it.
    if (m_deviceConnected || m_device.load()) {
        hid_close(result.handle);
        return;
    }

    installUsbHandle(result.handle);
    m_bluetoothHelperConnected = false;
    m_deviceAvailable = true;
    m_connectSkipTicks = 0;

    const QString where = QStringLiteral("path=%1 usagePage=0x%2 usage=0x%3 interface=%4")
                              .arg(result.path, usbHex(result.usagePage), usbHex(result.usage))
                              .arg(result.interfaceNumber);
    if (silent) {
        qDebug() << QStringLiteral("[timer] 连接成功: %1").arg(where);
        if (!result.manufacturer.isEmpty())
            qDebug() << "  制造商:" << result.manufacturer;
        if (!result.product.isEmpty())
            qDebug() << "  产品名:" << result.product;
    } else {
        qDebug() << QStringLiteral("已选择可写接口: %1").arg(where);
        if (!result.manufacturer.isEmpty())
            qDebug() << QStringLiteral("  制造商: %1").arg(result.manufacturer);
        if (!result.product.isEmpty())
            qDebug() << QStringLiteral("  产品名: %1").arg(result.product);
    }

    updateStatusIcon(true);
    // A new device starts with no knob key selected and no tab selected.
    m_currentKnobKey = 0;
    updateKnobKeySelection();
    clearAllTabSelections();
    if (!silent)
        qDebug() << "✓ 设备自动连接成功";

    // The read starts in a later turn of the event loop, and only if the
    // device is still there then.
    const QPointer<MainLayoutWidget> self(this);
    // The QPointer guards against the widget being destroyed before the event loop runs the
    // lambda.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_deviceConnected && self->m_device.load())
            self->startAsyncDeviceConfigRead();
    });
}

void MainLayoutWidget::installUsbHandle(hid_device *handle)
{
    {
        // Swapping the handle and bumping the generation under the lock makes every earlier
        // capture stale in the same step.
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_device = handle;
        ++m_deviceGeneration;
    }
    m_deviceConnected = true;
    m_bluetoothTransport = false;
    m_bluetoothAddress.clear();
    stopBluetoothWriteSession();
}

void MainLayoutWidget::checkConnectedDeviceAlive()
{
    // The probe writes the end packet: it must not land inside a save or a
    // configuration read.
    if (!m_deviceConnected || m_configReadInProgress || m_bluetoothTransport || m_usbSaveRunning)
        return;
    // The capture is taken under the lock so handle and generation belong together.
    UsbHandleCapture capture;
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        capture = {m_device.load(), m_deviceGeneration.load()};
    }
    if (!capture.handle) {
        disconnectDevice();
        m_deviceAvailable = false;
        return;
    }
    int result = 0;
    QString error;
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        // Rechecked under the same lock held for the probe, so a disconnect cannot close the
        // handle mid-write.
        if (!usbDeviceState().isInstalled(capture))
            return;
        result = probeUsbHandle(capture.handle);
        if (result < 0)
            error = hidErrorText(capture.handle, QStringLiteral("未知错误"));
    }
    if (result >= 0)
        return;
    qDebug() << "[liveness] 句柄写探测失败，判定断开:" << error;
    disconnectDevice();
    m_deviceAvailable = false;
}

void MainLayoutWidget::disconnectDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        // The handle is taken out atomically and closed under the lock, after the generation bump
        // that invalidates every capture of it.
        hid_device *old = m_device.exchange(nullptr);
        ++m_deviceGeneration;
        if (old)
            hid_close(old);
    }
    // At teardown no scan result will be installed any more: close theirs
    // now, while hidapi is still initialised.
    if (m_workerTracker->shuttingDown())
        m_usbScanInbox->close();

    m_deviceConnected = false;
    m_bluetoothTransport = false;
    m_bluetoothAddress.clear();
    stopBluetoothWriteSession();
    m_connectThreadRunning = false;
    m_configReadInProgress = false;
    m_connectAttemptActive = false;
    m_livenessTicks = 0;

    clearLoadedConfigState();
    // Redraws each knob key 1 to 5 from the cleared configuration before resetting the selection.
    for (int knobKey = 1; knobKey <= 5; ++knobKey)
        updateSingleKnobKeyDisplay(knobKey);
    m_currentKnobKey = 0;
    updateKnobKeysDisplay();
    updateKnobKeySelection();
    clearAllTabSelections();
    syncDelayWidgetForCurrentKnob();

    if (m_bluetoothButton) {
        m_bluetoothButton->setText(QStringLiteral("蓝牙连接"));
        m_bluetoothButton->setEnabled(true);
    }
    updateStatusIcon(false);
    qDebug() << "[disconnect] 设备已断开，m_device 已置空";
}

bool MainLayoutWidget::connectDevice()
{
    if (m_deviceConnected)
        return true;
    qDebug() << "[connect] 正在连接设备...";
    // Unlike autoConnectDevice, this scans on the calling thread and blocks until the scan
    // returns.
    const UsbScanResult result =
        findWritableInterface(usbIdentity(m_usePrimaryVidPid), UsbScanMode::Connect);
    if (!result.handle) {
        qDebug() << "[connect] 未找到可写的HID接口";
        return false;
    }
    installUsbHandle(result.handle);
    updateStatusIcon(true);

    const QPointer<MainLayoutWidget> self(this);
    // The result is copied into the lambda, so its texts are logged and the read started in a
    // later event-loop turn.
    QTimer::singleShot(0, this, [self, result] {
        if (!self)
            return;
        qDebug() << QStringLiteral("  制造商: %1").arg(result.manufacturer);
        qDebug() << QStringLiteral("  产品名: %1").arg(result.product);
        self->startAsyncDeviceConfigRead();
    });
    return true;
}

bool MainLayoutWidget::isDeviceAvailable()
{
    const UsbIdentity identity = usbIdentity(m_usePrimaryVidPid);
    hid_device_info *devices = hid_enumerate(identity.vendorId, identity.productId);
    int count = 0;
    // Counts matching interfaces without opening any.
    for (hid_device_info *info = devices; info; info = info->next)
        ++count;
    hid_free_enumeration(devices);
    // Logs only while the device is neither connected nor marked available.
    if (count > 0 && !m_deviceConnected && !m_deviceAvailable)
        qDebug() << QStringLiteral("[枚举] 发现 %1 个HID接口 (VID=0x%2 PID=0x%3)")
                        .arg(count).arg(usbHex(identity.vendorId), usbHex(identity.productId));
    return count > 0;
}

void MainLayoutWidget::onDeviceNodeChanged()
{
    m_connectSkipTicks = 0;
    m_connectPollTicks = 0;
    // A node change resets the idle counters and grants 30 fast-scan ticks. A connected device is
    // probed at once instead of waiting for its tick.
    m_fastConnectAttempts = kFastConnectAttempts;
    if (m_deviceConnected) {
        m_livenessTicks = 0;
        checkConnectedDeviceAlive();
    } else if (!m_connectThreadRunning) {
        autoConnectDevice();
    }
}
