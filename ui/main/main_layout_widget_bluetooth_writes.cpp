/*
 * Sends packets over Bluetooth by copying the link state into a BluetoothWriteTarget and handing
 * batches to writeBluetoothBatch. A single packet is queued while batch mode is on and otherwise
 * sent as a batch of one; a send list is written packet by packet and only on the GUI thread.
 * stopBluetoothWriteSession empties the write queue and ends the write session process, asking it
 * to quit before killing it.
 */
#include "ui/main/main_layout_widget.h"

#include "device/codec/knob_protocol.h"
#include "device/links/bluetooth_batch_write.h"
#include "device/links/bluetooth_helper_command.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QThread>

// Bluetooth writes: each batch is one `pendrel` run, made on the calling
// thread from a snapshot of the link.

namespace {

// Each of the two waits, after quit and after kill, is bounded by this.
constexpr int kWriteSessionQuitWaitMs = 300;

QString commandHex(const DevicePacket &packet)
{
    // The command byte as two uppercase hex digits; 0x0a gives "0A".
    return QStringLiteral("%1").arg(packet[knobcodec::kCommandOffset], 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

BluetoothWriteTarget MainLayoutWidget::bluetoothWriteTarget() const
{
    BluetoothWriteTarget target;
    target.address = m_bluetoothAddress;
    target.transport = m_bluetoothTransport;
    target.connecting = m_bluetoothConnecting;
    target.appDir = QCoreApplication::applicationDirPath();
    // writeBluetoothBatch can call this at any time to ask the worker tracker whether shutdown has
    // begun.
    target.abandoned = [tracker = m_workerTracker] { return tracker->shuttingDown(); };
    return target;
}

int MainLayoutWidget::sendBluetoothPacketsBatchWithResult(const PacketList &packets)
{
    // Records whether the last batch was a light batch, before the write.
    m_lastBluetoothWriteWasLight = isLightPacketBatch(packets);
    return writeBluetoothBatch(bluetoothWriteTarget(), packets);
}

bool MainLayoutWidget::sendBluetoothPacketsFast(const PacketList &packets)
{
    const BluetoothWriteTarget target = bluetoothWriteTarget();
    // No write is made while a connect run is reading the configuration.
    if (target.connecting) {
        qDebug() << "BLE写入跳过: 正在读取设备配置";
        return false;
    }
    if (!target.transport || target.address.isEmpty() || packets.empty())
        return false;
    // A result of 0 or more counts as success.
    return sendBluetoothPacketsBatchWithResult(packets) >= 0;
}

int MainLayoutWidget::sendBluetoothPacketWithResult(const DevicePacket &packet)
{
    if (!m_bluetoothTransport || m_bluetoothAddress.isEmpty()) {
        qDebug() << "BLE发送失败: 蓝牙设备未连接";
        return -1;
    }
    const DevicePacket bytes = bluetoothPacket(packet);
    // In batch mode the packet is only queued, and the full packet size is returned as if it had
    // been sent.
    if (m_bluetoothBatchMode) {
        m_bluetoothBatchPackets.push_back(bytes);
        return kBluetoothPacketSize;
    }
    return sendBluetoothPacketsBatchWithResult({bytes});
}

int MainLayoutWidget::sendBluetoothSendList(const PacketList &sendList)
{
    // The Bluetooth state belongs to the GUI thread; a worker that finds the
    // link turned Bluetooth under it writes nothing.
    if (QThread::currentThread() != thread()) {
        qDebug() << "BLE写入跳过: 蓝牙写入只在界面线程进行";
        return -1;
    }
    int result = -1;
    for (std::size_t i = 0; i < sendList.size(); ++i) {
        const DevicePacket &packet = sendList[i];
        // Only the second packet's command byte is logged.
        if (i == 1)
            qDebug() << QStringLiteral("BLE写入兼容Command 0x%1").arg(commandHex(packet));
        // The result is the size of the first packet that was sent; it stays -1 if none was, and
        // later failures do not change it.
        if (sendBluetoothPacketsFast({packet}) && result < 0)
            result = int(packet.size());
    }
    return result;
}

void MainLayoutWidget::stopBluetoothWriteSession()
{
    // The queue, ready flag and buffer are reset even when no session process is running.
    m_bluetoothWriteQueue.clear();
    m_writeSessionReady = false;
    m_writeSessionBuffer.clear();
    if (!m_bluetoothWriteSession || m_bluetoothWriteSession->state() == QProcess::NotRunning)
        return;
    m_bluetoothWriteSession->write("{\"type\":\"quit\"}\n");
    m_bluetoothWriteSession->closeWriteChannel();
    // If the session does not end within the wait after quit, it is killed and waited for once
    // more.
    if (!m_bluetoothWriteSession->waitForFinished(kWriteSessionQuitWaitMs)) {
        m_bluetoothWriteSession->kill();
        m_bluetoothWriteSession->waitForFinished(kWriteSessionQuitWaitMs);
    }
}
