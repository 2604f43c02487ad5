/*
 * Coalesces light changes so that at most one write is in flight. Each change overwrites the
 * pending colour, brightness and switch state, and a timer, or a direct call when there is none,
 * starts a flush. The flush copies the pending values and sends them on a worker. The finish
 * handler then runs on the GUI thread, clears the in-flight flag and, if changes arrived
 * meanwhile, flushes again. Values set while disconnected stay pending, but nothing is sent for
 * them.
 */
#include "ui/main/main_layout_widget.h"

#include "device/codec/knob_protocol.h"

#include <QDebug>
#include <QTimer>

void MainLayoutWidget::onLightSettingsChanged(const QColor &color, int brightness, bool isOn)
{
    queueLightSettings(color, brightness, isOn);
}

void MainLayoutWidget::queueLightSettings(const QColor &color, int brightness, bool isOn)
{
    m_pendingLightColor = color;
    m_pendingLightBrightness = brightness;
    m_pendingLightOn = isOn;
    if (!m_deviceConnected) {
        qDebug() << "设备未连接，无法发送灯光命令";
        return;
    }
    // A write is already running, so this only marks that newer values are waiting; the finish
    // handler sends them.
    if (m_lightSendInFlight) {
        m_lightSendPending = true;
        return;
    }
    if (m_lightSendTimer)
        m_lightSendTimer->start();
    else
        flushPendingLightSettings();
}

void MainLayoutWidget::flushPendingLightSettings()
{
    // A flush started by the timer can still meet a write in flight; the finish handler then sends
    // these values too.
    if (m_lightSendInFlight) {
        m_lightSendPending = true;
        return;
    }
    if (!m_deviceConnected)
        return;
    // Copied before the worker starts, so changes made while it runs wait for the next flush
    // instead of mixing into this write.
    const QColor color = m_pendingLightColor;
    const int brightness = m_pendingLightBrightness;
    const bool isOn = m_pendingLightOn;
    m_lightSendInFlight = true;
    m_lightSendPending = false;
    const std::shared_ptr<WorkerTracker> tracker = m_workerTracker;
    const BluetoothWriteTarget bluetooth = bluetoothWriteTarget();
    // The tracker is captured by value, so the worker can check for shutdown on its own; the
    // result reaches the GUI thread through a queued call.
    const bool started = startWorker([this, tracker, color, brightness, isOn, bluetooth] {
        if (tracker->shuttingDown())
            return;
        const bool ok = sendLightSettings(color, brightness, isOn, bluetooth);
        if (tracker->shuttingDown())
            return;
        QMetaObject::invokeMethod(this, [this, ok] { onLightSendFinished(ok); }, Qt::QueuedConnection);
    });
    // When no worker could start, the finish path still runs, so the in-flight flag is cleared and
    // a failure toast is shown.
    if (!started)
        onLightSendFinished(false);
}

bool MainLayoutWidget::sendLightSettings(const QColor &color, int brightness, bool isOn,
                                         const BluetoothWriteTarget &bluetooth)
{
    qDebug() << "发送灯光设置: Color=" << color.name() << "Brightness=" << brightness << "ON=" << isOn;
    if (!m_device.load() && !bluetooth.transport)
        return false;
    const DevicePacket packet =
        knobcodec::lightPacket(color.red(), color.green(), color.blue(), brightness, isOn);
    // A Bluetooth target takes precedence over the device handle when both exist.
    if (bluetooth.transport)
        return writeBluetoothLightPacket(bluetooth, packet);
    return sendPacketWithResult(packet, 0) > 0;
}

void MainLayoutWidget::onLightSendFinished(bool ok)
{
    m_lightSendInFlight = false;
    if (!ok) {
        qDebug() << "灯光命令发送失败";
        if (m_deviceConnected)
            showToast(false, QStringLiteral("灯光命令发送失败"), QStringLiteral("请确认设备连接正常"));
    }
    if (m_lightSendPending) {
        m_lightSendPending = false;
        // A zero timer defers the next flush to the event loop instead of running it inside this
        // handler.
        QTimer::singleShot(0, this, &MainLayoutWidget::flushPendingLightSettings);
    }
}
