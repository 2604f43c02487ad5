#pragma once

// Packets written as hex text in the legacy panel's tests.

#include "device/codec/device_packet.h"

#include <QByteArray>

#include <algorithm>

// Hex bytes separated by blanks, the rest of the 65 bytes zero.
inline DevicePacket packetOf(const QByteArray &leadingHex)
{
    const QByteArray bytes = QByteArray::fromHex(leadingHex);
    DevicePacket packet(65, 0x00);
    std::copy(bytes.begin(), bytes.end(), packet.begin());
    return packet;
}

// Every byte as two lower-case hex digits, separated by blanks.
inline QByteArray hexOf(const DevicePacket &packet)
{
    return QByteArray(reinterpret_cast<const char *>(packet.data()), qsizetype(packet.size())).toHex(' ');
}
