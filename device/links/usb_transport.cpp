/*
 * Builds the send list for a packet and writes it through hidapi. When every element fails, it
 * retries the compatibility forms. writeSendListWithRetries writes all elements and keeps the byte
 * count of the first success. Only when none succeeded does it walk compatRetryForms element by
 * element, in list order, returning at the first accepted form.
 */
#include "device/links/usb_transport.h"

#include "device/codec/knob_protocol.h"
#include "device/links/usb_handle.h"

#include <QDebug>

namespace {

int writeReport(hid_device *handle, const DevicePacket &bytes)
{
    return hid_write(handle, bytes.data(), bytes.size());
}

QString commandHex(const DevicePacket &packet)
{
    // Formats the command byte at kCommandOffset as two upper-case hex digits; for example, 0x0a
    // gives 0A.
    return QStringLiteral("%1").arg(packet[knobcodec::kCommandOffset], 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

PacketList usbSendList(const DevicePacket &packet, int knobKey)
{
    PacketList sendList{packet};
    // legacyCopyOf yields a second packet only for some packets; otherwise the list holds the
    // packet alone.
    if (auto legacy = knobcodec::legacyCopyOf(packet, knobKey))
        sendList.push_back(std::move(*legacy));
    return sendList;
}

std::vector<CompatRetryForm> compatRetryForms(const DevicePacket &element)
{
    std::vector<CompatRetryForm> forms;
    if (element.empty())
        return forms;
    DevicePacket reportIdZero = element;
    reportIdZero[0] = 0x00;
    forms.push_back({std::move(reportIdZero), "兼容重试成功: 65字节 + ReportID=0x00"});
    // Example: a 65-byte element gives two forms, the second dropping byte 0 to leave 64 bytes. An
    // element of any other length gives only the report-ID-zero form.
    if (element.size() == knobcodec::kPacketSize)
        forms.push_back({DevicePacket(element.begin() + 1, element.end()), "兼容重试成功: 64字节无ReportID"});
    return forms;
}

int writeSendListWithRetries(hid_device *handle, const PacketList &sendList)
{
    int result = -1;
    for (size_t i = 0; i < sendList.size(); ++i) {
        if (i > 0)
            qDebug() << QStringLiteral("同步写入兼容Command 0x%1").arg(commandHex(sendList[i]));
        const int written = writeReport(handle, sendList[i]);
        // Every element is written even after a success, and result keeps the byte count of the
        // first accepted write.
        if (written >= 0 && result < 0)
            result = written;
    }
    if (result >= 0)
        return result;

    qDebug() << QStringLiteral("发送错误: %1").arg(hidErrorText(handle, QStringLiteral("未知错误")));
    qDebug() << "尝试兼容报告格式重试...";
    for (const DevicePacket &element : sendList) {
        for (const CompatRetryForm &form : compatRetryForms(element)) {
            const int written = writeReport(handle, form.bytes);
            if (written >= 0) {
                qDebug() << form.acceptedLog;
                return written;
            }
        }
    }
    qDebug() << "所有兼容重试失败";
    return -1;
}
