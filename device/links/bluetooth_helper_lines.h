#pragma once

// The output of a `pendrel` run as the application reads it: complete lines
// taken from a bounded buffer, each line turned into a typed message.

#include "device/codec/device_packet.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct BluetoothHelperMessage
{
    enum class Kind {
        Ignored,              // not a JSON object, or a type the application does not act on
        Notify,
        Connected,
        WriteReady,
        WriteOk,
        HardwareProbe,
        SessionDisconnected,
        Error,
        ScanDevice,           // a "device" or "system_device" line of a scan run
    };
    Kind kind = Kind::Ignored;
    QString address;                     // Connected, ScanDevice: "address", trimmed
    QString name;                        // ScanDevice: "name", trimmed
    bool systemDevice = false;           // ScanDevice: "system_device", or "cached" true
    bool connected = false;              // ScanDevice: "connected"
    QString systemDeviceId;              // ScanDevice: "id", trimmed
    bool query = false;                  // WriteOk: the write was the configuration query
    bool online = false;                 // HardwareProbe
    QString message;                     // Error: "message"
    std::optional<DevicePacket> configPacket;  // Notify: set when the data is a config packet
};

BluetoothHelperMessage parseBluetoothHelperLine(const QByteArray &line);

// The bytes of a "notify" line's hex text: blank-separated parts, each a
// hexadecimal number 0..255. None when any part is not.
std::optional<DevicePacket> bluetoothNotifyBytes(const QString &data);
// A notification is a config packet when, after a doubled leading 03 is
// dropped, it holds at least 64 bytes starting 03 FD; it is then zero-filled
// or cut to 65 bytes.
std::optional<DevicePacket> configPacketFromNotification(DevicePacket bytes);

// A line not ended within this many bytes is no helper message; it is dropped
// so that a runaway helper cannot grow the buffer without end.
constexpr int kMaxBluetoothHelperLineBytes = 64 * 1024;

struct BluetoothHelperLines
{
    QList<QByteArray> lines;  // trimmed, empty ones left out
    int droppedBytes = 0;     // of an overlong unfinished line
};

// Takes every line ended by a line feed out of `buffer`; what stays is the
// unfinished rest, dropped when it is longer than the limit.
BluetoothHelperLines takeBluetoothHelperLines(QByteArray &buffer);
