/*
 * Supports the debug send: it parses typed hex into bytes, fits them to the packet size, words the
 * write result and reads the device's replies. readDebugResponses makes up to ten reads, each
 * under the USB state mutex and only while the captured handle is still installed, and passes each
 * reply line to the caller's hooks.
 */
#include "device/links/debug_send.h"

#include "device/codec/knob_protocol.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <thread>

namespace {

// Bounds the wait: with no reply and a 100 ms read timeout, the loop lasts about 1 s.
constexpr int kDebugReads = 10;

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

QString spacedHex(const unsigned char *data, int count)
{
    QStringList bytes;
    for (int i = 0; i < count; ++i)
        bytes << QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(QLatin1Char(' '));
}

} // namespace

DebugHexParse parseDebugHex(const QString &text)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString digits = text;
    // All whitespace goes first, so "0A FF" and "0AFF" parse alike.
    digits.remove(whitespace);
    DebugHexParse parse;
    // Empty or odd-length input returns the parse untouched, without a badPair.
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return parse;
    for (int i = 0; i < digits.size(); i += 2) {
        const QString pair = digits.mid(i, 2);
        // The first pair with a non-hex digit fails the parse and clears the bytes already taken,
        // so a failure never carries partial bytes.
        if (!isHexDigit(pair[0]) || !isHexDigit(pair[1])) {
            parse.status = DebugHexParse::Status::BadPair;
            parse.badPair = pair;
            parse.bytes.clear();
            return parse;
        }
        parse.bytes.push_back(uint8_t(pair.toUInt(nullptr, 16)));
    }
    parse.status = DebugHexParse::Status::Ok;
    return parse;
}

DebugPacketFit fitDebugPacket(DevicePacket &bytes)
{
    const size_t size = knobcodec::kPacketSize;
    if (bytes.size() == size)
        return DebugPacketFit::Exact;
    // Chosen before the resize, which makes every size equal.
    const DebugPacketFit fit = bytes.size() < size ? DebugPacketFit::Padded : DebugPacketFit::Truncated;
    bytes.resize(size, 0x00);
    return fit;
}

DebugLine debugSendResultLine(int result)
{
    if (result > 0)
        return {QStringLiteral("发送成功，写入 %1 字节").arg(result), kDebugSentColor};
    if (result == 0)
        return {QStringLiteral("发送失败：写入0字节"), kDebugFailureColor};
    return {QStringLiteral("发送失败：错误码 %1").arg(result), kDebugFailureColor};
}

void readDebugResponses(const UsbDeviceState &state, const UsbHandleCapture &capture,
                        const DebugReaderHooks &hooks)
{
    // A null handle returns without any line.
    if (!capture.handle)
        return;
    int responses = 0;
    for (int read = 0; read < kDebugReads; ++read) {
        // Checked before each read, so a closing owner stops the loop within one read timeout.
        if (!hooks.ownerAlive())
            return;
        std::array<unsigned char, knobcodec::kPacketSize> buffer{};
        int count = 0;
        QString error;
        // While a configuration read is active, the turn only sleeps, leaving the replies to that
        // reader; it still uses up one of the ten reads and counts as an empty read.
        if (hooks.configReadActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(hooks.readTimeoutMs));
        } else {
            std::lock_guard<std::mutex> lock(state.mutex);
            // A handle that was closed or replaced under the lock ends the loop with no line.
            if (!state.isInstalled(capture))
                return;
            count = hid_read_timeout(capture.handle, buffer.data(), buffer.size(), hooks.readTimeoutMs);
            if (count < 0)
                error = hidErrorText(capture.handle, QStringLiteral("读取响应包时发生未知错误"));
        }
        if (count < 0) {
            hooks.lineReady({QStringLiteral("读取响应包失败：%1").arg(error), kDebugFailureColor});
            return;
        }
        if (count == 0) {
            // Empty reads before the first reply keep waiting; the first empty read after a reply
            // ends the loop.
            if (responses > 0)
                break;
            continue;
        }
        ++responses;
        hooks.lineReady({QStringLiteral("响应包 #%1 (%2 字节): %3")
                             .arg(responses).arg(count).arg(spacedHex(buffer.data(), count)),
                         kDebugResponseColor});
    }
    // The summary appears only when at least one reply came.
    if (responses > 0)
        hooks.lineReady({QStringLiteral("共收到 %1 个响应包").arg(responses), kDebugResponseColor});
}
