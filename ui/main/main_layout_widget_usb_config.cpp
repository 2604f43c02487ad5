/*
 * Reads the connected USB device's configuration on a worker thread, right after installation.
 * Each packet is queued to the GUI thread and applied only while the handle that sent it is still
 * installed. The finish handler likewise ignores stale handles; for the current handle it ends the
 * in-progress state. m_usbConfigReadsActive counts reads whose worker has not yet returned.
 */
#include "ui/main/main_layout_widget.h"

#include "device/links/usb_config_read.h"

#include <QDebug>

void MainLayoutWidget::startAsyncDeviceConfigRead()
{
    // Only one read at a time, and only with an installed, connected device.
    if (!m_device.load() || !m_deviceConnected || m_configReadInProgress)
        return;
    m_configReadInProgress = true;
    clearLoadedConfigState();
    const UsbHandleCapture capture{m_device.load(), m_deviceGeneration.load()};
    const std::shared_ptr<WorkerTracker> tracker = m_workerTracker;
    const std::shared_ptr<const LinkClock> clock = m_linkClock;

    // Counted before the worker starts, so the count never reads zero while a read is pending. A
    // failed start undoes it below.
    ++m_usbConfigReadsActive;
    const bool started = startWorker([this, capture, tracker, clock] {
        bool received = false;
        // During shutdown no packets are requested and the read counts as failed. Nothing is
        // queued back to the GUI thread.
        const bool result = !tracker->shuttingDown() && requestDeviceConfigPackets(capture, *clock, received);
        --m_usbConfigReadsActive;
        if (tracker->shuttingDown())
            return;
        QMetaObject::invokeMethod(
            this, [this, capture, result, received] { onConfigReadFinished(capture, result, received); },
            Qt::QueuedConnection);
    });
    if (!started) {
        --m_usbConfigReadsActive;
        // A failed thread start is reported at once as a failed read, which clears
        // m_configReadInProgress for the current handle.
        onConfigReadFinished(capture, false, false);
    }
}

bool MainLayoutWidget::requestDeviceConfigPackets(const UsbHandleCapture &capture, const LinkClock &clock,
                                                  bool &received)
{
    const std::shared_ptr<WorkerTracker> tracker = m_workerTracker;
    const UsbConfigReadHooks hooks{
        clock, [tracker] { return !tracker->shuttingDown(); },
        [this, capture](const DevicePacket &packet) {
            // Applied on the GUI thread, and only while the handle that
            // answered is still the installed one.
            QMetaObject::invokeMethod(
                this,
                [this, capture, packet] {
                    if (m_deviceConnected && isInstalledHandle(capture))
                        applyReadConfigPacket(packet);
                },
                Qt::QueuedConnection);
        }};
    // The read uses default timing windows and the hooks above for its clock, cancellation check
    // and packet delivery.
    return readUsbConfigPackets(usbDeviceState(), capture, ConfigReadWindows{}, hooks, received);
}

void MainLayoutWidget::onConfigReadFinished(const UsbHandleCapture &capture, bool result, bool received)
{
    // A finish for a handle no longer installed changes nothing.
    if (!m_deviceConnected || !isInstalledHandle(capture))
        return;
    m_configReadInProgress = false;
    if (!result) {
        qDebug() << "后台读取配置失败，保留当前UI状态";
    } else if (received) {
        qDebug() << "后台配置读取结束";
        m_currentKnobKey = 0;
        updateKnobKeySelection();
        syncDelayWidgetForCurrentKnob();
    } else {
        qDebug() << "2秒内未收到配置包，保持当前UI状态";
    }
}
