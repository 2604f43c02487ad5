/*
 * Runs the USB configuration read, from the request to the end of the replies.
 * readUsbConfigPackets sends the request through sendConfigReadRequest and then loops over short
 * timed reads. It stops at the end packet, a quiet window, a read error or a limit, and it resends
 * the request at most once. Each reply is passed through normaliseUsbConfigReply, and every reply
 * but the end packet goes to packetArrived. Every use of the handle takes state.mutex and checks
 * isInstalled again, so a handle closed or replaced meanwhile ends the read.
 */
#include "device/links/usb_config_read.h"

#include "device/codec/knob_protocol.h"

#include <QDebug>

#include <array>

DevicePacket normaliseUsbConfigReply(const unsigned char *data, size_t length)
{
    DevicePacket reply(data, data + length);
    // Example: a 65-byte read of 03 03 FD … drops its first byte, leaving 64 bytes, and is then
    // zero-filled back to kPacketSize. A reply that does not start this way is returned unchanged.
    if (length >= 3 && data[0] == knobcodec::kReportId && data[1] == knobcodec::kReportId
        && data[2] == knobcodec::kPacketMarker) {
        reply.erase(reply.begin());
        if (reply.size() < knobcodec::kPacketSize)
            reply.resize(knobcodec::kPacketSize, 0x00);
    }
    return reply;
}

bool sendConfigReadRequest(const UsbDeviceState &state, const UsbHandleCapture &capture)
{
    const DevicePacket request = knobcodec::configReadRequest();
    qDebug() << "发送自动读配置请求包:";
    qDebug() << knobcodec::packetToHex(request);
    // This text stays the logged error when the handle is no longer installed; in that case no
    // write is attempted.
    QString error = QStringLiteral("设备已断开");
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.isInstalled(capture)) {
            // hid_write returns -1 on failure and otherwise the count of bytes written, so any
            // result of zero or more counts as accepted.
            if (hid_write(capture.handle, request.data(), request.size()) >= 0)
                return true;
            error = hidErrorText(capture.handle, QStringLiteral("未知错误"));
        }
    }
    qDebug() << QStringLiteral("自动读配置请求发送失败: %1").arg(error);
    return false;
}

bool readUsbConfigPackets(const UsbDeviceState &state, const UsbHandleCapture &capture,
                          const ConfigReadWindows &windows, const UsbConfigReadHooks &hooks,
                          bool &received)
{
    received = false;
    // A null capture, or a first request that is refused, returns false at once with received
    // still false.
    if (!capture.handle || !sendConfigReadRequest(state, capture))
        return false;

    int64_t window = windows.firstReplyMs;
    int64_t windowStart = hooks.clock.nowMs();
    bool resent = false;
    int replies = 0;
    int64_t firstReplyAt = 0;
    for (;;) {
        if (!hooks.ownerAlive())
            return false;

        std::array<unsigned char, knobcodec::kPacketSize> buffer{};
        int count = 0;
        QString error;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (!state.isInstalled(capture))
                return false;
            // The mutex is held through the whole timed read, so other users of the handle wait up
            // to readTimeoutMs.
            count = hid_read_timeout(capture.handle, buffer.data(), buffer.size(), windows.readTimeoutMs);
            if (count < 0)
                error = hidErrorText(capture.handle, QStringLiteral("未知错误"));
        }
        if (count < 0) {
            if (!received) {
                qDebug() << QStringLiteral("读取配置失败: %1").arg(error);
                return false;
            }
            qDebug() << QStringLiteral("读取配置尾部返回错误，已收到配置包，按读取结束处理: %1").arg(error);
            return true;
        }
        // The window is judged only when nothing is waiting: a reply that has
        // already arrived is read however late this thread comes to it.
        if (count == 0) {
            if (hooks.clock.nowMs() - windowStart < window)
                continue;
            // Example with the defaults: 5000 ms of silence after the request triggers one resend
            // and a 2000 ms window. Silence through that window also ends the read as normal, with
            // received false, so callers must look at received.
            if (received || resent)
                return true;
            qDebug() << "5秒内未收到配置包，重新发送读配置请求";
            if (!sendConfigReadRequest(state, capture))
                return false;
            window = windows.resendMs;
            windowStart = hooks.clock.nowMs();
            resent = true;
            continue;
        }

        // Every reply restarts the quiet window. firstReplyAt keeps the time of the first reply,
        // so maxReplyingMs bounds the whole replying phase.
        windowStart = hooks.clock.nowMs();
        if (!received)
            firstReplyAt = windowStart;
        received = true;
        // This check comes before the end-packet test. With maxReplies at 256, a 257th report
        // fails the read even if it is the end packet.
        if (++replies > windows.maxReplies) {
            qDebug() << QStringLiteral("读配置响应包超过 %1 个仍未收到结束包，按读取失败处理").arg(windows.maxReplies);
            return false;
        }
        if (windowStart - firstReplyAt >= windows.maxReplyingMs) {
            qDebug() << QStringLiteral("读配置响应持续超过 %1 毫秒仍未收到结束包，按读取失败处理")
                            .arg(windows.maxReplyingMs);
            return false;
        }
        // raw is kept only so it can be logged next to the normalised form when the two differ.
        const DevicePacket raw(buffer.begin(), buffer.begin() + count);
        const DevicePacket reply = normaliseUsbConfigReply(buffer.data(), size_t(count));
        qDebug() << "读配置响应包(原始):" << knobcodec::packetToHex(raw);
        if (reply != raw)
            qDebug() << "读配置响应包(处理后):" << knobcodec::packetToHex(reply);
        if (knobcodec::isConfigReadEndPacket(reply)) {
            qDebug() << "收到配置读取结束包";
            return true;
        }
        hooks.packetArrived(reply);
        // Once a reply has arrived, received is true and the window becomes followingMs, so an
        // expired window ends the read instead of resending.
        window = windows.followingMs;
    }
}
