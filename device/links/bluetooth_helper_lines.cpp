/*
 * Turns the text output of a helper run into typed messages. takeBluetoothHelperLines cuts
 * complete lines from a growing buffer and leaves the unfinished tail for the next call.
 * parseBluetoothHelperLine reads each line as a JSON object, maps its type string to a Kind and
 * fills only the fields of that kind. A notify line's text goes through bluetoothNotifyBytes and
 * then configPacketFromNotification, and configPacket is set only when both accept it.
 */
#include "device/links/bluetooth_helper_lines.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// The notification minimum is one below this size, so a 64-byte notification gains one trailing
// zero byte.
constexpr int kConfigPacketSize = 65;
constexpr std::size_t kMinConfigNotificationSize = 64;

using Kind = BluetoothHelperMessage::Kind;

Kind kindOfType(const QString &type)
{
    // Matches are exact and case-sensitive; any type not listed here maps to Ignored.
    if (type == QLatin1String("notify"))
        return Kind::Notify;
    if (type == QLatin1String("connected"))
        return Kind::Connected;
    if (type == QLatin1String("write_ready"))
        return Kind::WriteReady;
    if (type == QLatin1String("write_ok"))
        return Kind::WriteOk;
    if (type == QLatin1String("hardware_probe"))
        return Kind::HardwareProbe;
    if (type == QLatin1String("session_disconnected"))
        return Kind::SessionDisconnected;
    if (type == QLatin1String("error"))
        return Kind::Error;
    // Both scan types give one kind; the parser records which it was in systemDevice.
    if (type == QLatin1String("device") || type == QLatin1String("system_device"))
        return Kind::ScanDevice;
    return Kind::Ignored;
}

} // namespace

std::optional<DevicePacket> bluetoothNotifyBytes(const QString &data)
{
    DevicePacket bytes;
    // simplified folds tabs and runs of blanks into single blanks; text with no parts yields an
    // empty packet rather than none.
    const QStringList parts = data.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        // A part such as 1FF parses but is above 0xFF, so the whole line is refused.
        if (!ok || value > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

std::optional<DevicePacket> configPacketFromNotification(DevicePacket bytes)
{
    // The doubled leading byte is dropped only when the third byte matches too: 03 03 FD … becomes
    // 03 FD ….
    if (bytes.size() >= 3 && bytes[0] == 0x03 && bytes[1] == 0x03 && bytes[2] == 0xFD)
        bytes.erase(bytes.begin());
    // The size test comes first, so the two index reads stay in range.
    if (bytes.size() < kMinConfigNotificationSize || bytes[0] != 0x03 || bytes[1] != 0xFD)
        return std::nullopt;
    bytes.resize(kConfigPacketSize, 0x00);
    return bytes;
}

BluetoothHelperMessage parseBluetoothHelperLine(const QByteArray &line)
{
    BluetoothHelperMessage message;
    const QJsonDocument document = QJsonDocument::fromJson(line);
    // Unparsable text or a non-object document leaves kind Ignored and every field at its default.
    if (!document.isObject())
        return message;
    const QJsonObject object = document.object();
    const QString type = object.value(QLatin1String("type")).toString();
    message.kind = kindOfType(type);
    // Only the matched kind's fields are read; a missing or wrongly typed value gives an empty
    // string or false.
    switch (message.kind) {
    case Kind::Notify:
        if (const std::optional<DevicePacket> bytes =
                bluetoothNotifyBytes(object.value(QLatin1String("data")).toString()))
            message.configPacket = configPacketFromNotification(*bytes);
        break;
    case Kind::Connected:
        message.address = object.value(QLatin1String("address")).toString().trimmed();
        break;
    case Kind::WriteOk:
        message.query = object.value(QLatin1String("query")).toBool();
        break;
    case Kind::HardwareProbe:
        message.online = object.value(QLatin1String("online")).toBool();
        break;
    case Kind::Error:
        message.message = object.value(QLatin1String("message")).toString();
        break;
    case Kind::ScanDevice:
        message.address = object.value(QLatin1String("address")).toString().trimmed();
        message.name = object.value(QLatin1String("name")).toString().trimmed();
        // A plain device line with cached true is marked as a system device too.
        message.systemDevice =
            type == QLatin1String("system_device") || object.value(QLatin1String("cached")).toBool();
        message.connected = object.value(QLatin1String("connected")).toBool();
        message.systemDeviceId = object.value(QLatin1String("id")).toString().trimmed();
        break;
    case Kind::Ignored:
    case Kind::WriteReady:
    case Kind::SessionDisconnected:
        break;
    }
    return message;
}

BluetoothHelperLines takeBluetoothHelperLines(QByteArray &buffer)
{
    BluetoothHelperLines result;
    qsizetype start = 0;
    // start marks the first byte not yet taken; each search resumes just past the last line feed
    // found.
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n', start)) {
        // trimmed also removes a carriage return before the line feed.
        const QByteArray line = buffer.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            result.lines.append(line);
        start = end + 1;
    }
    // One remove after the loop shifts the buffer once rather than once per line.
    buffer.remove(0, start);
    // Only the unfinished tail is tested: a 70000-byte tail with no line feed is cleared and
    // reported, and the rest of that line, when it arrives, is read as a new line.
    if (buffer.size() > kMaxBluetoothHelperLineBytes) {
        result.droppedBytes = int(buffer.size());
        buffer.clear();
    }
    return result;
}
