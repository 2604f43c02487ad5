/*
 * Sends one packet to the device over whichever link is active and returns a byte count, or -1 on
 * failure. A Bluetooth link either adds the expanded send list to the batch or sends it at once.
 * The USB path writes the list to the HID handle while holding the device mutex.
 */
#include "ui/main/main_layout_widget.h"

#include "device/links/usb_transport.h"

#include <QDebug>

int MainLayoutWidget::sendPacketWithResult(const std::vector<uint8_t> &packet, int knobKey)
{
    if (!m_deviceConnected) {
        qDebug() << "错误: 设备未连接";
        return -1;
    }
    const PacketList sendList = usbSendList(packet, knobKey);

    if (m_bluetoothTransport) {
        if (m_bluetoothBatchMode) {
            // Only a Bluetooth save on the GUI thread collects, so the list
            // has a single writer.
            m_bluetoothBatchPackets.insert(m_bluetoothBatchPackets.end(), sendList.begin(),
                                           sendList.end());
            return int(packet.size());
        }
        return sendBluetoothSendList(sendList);
    }

    if (!m_device.load()) {
        qDebug() << "错误: 设备未连接";
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    // The handle is read again under the lock because a disconnect can clear it after the unlocked
    // check above. That check only refuses early without waiting for the mutex.
    hid_device *handle = m_device.load();
    if (!handle) {
        qDebug() << "错误: 设备在发送前已断开";
        return -1;
    }
    return writeSendListWithRetries(handle, sendList);
}
