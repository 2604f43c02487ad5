#pragma once

// Where the Bluetooth helper program `pendrel` is found and the command lines
// of the runs the application makes with it.

#include "device/codec/device_packet.h"

#include <QString>
#include <QStringList>

struct BluetoothHelperCommand
{
    QString program;
    QStringList arguments;
    bool found = false;
};

// Looks for the helper next to the executable folder `appDir`, then in the
// bundle's resources folder, then for its script form; `args` follow the
// program (after the script's path for the script form).
BluetoothHelperCommand findBluetoothHelperCommand(const QString &appDir, const QStringList &args);

QStringList bluetoothAutoConnectArguments();

// A Bluetooth write carries 64 bytes of a device packet, report ID included:
// longer packets are cut, shorter ones zero-filled.
constexpr int kBluetoothPacketSize = 64;
DevicePacket bluetoothPacket(const DevicePacket &packet);
// The 64-byte form as upper-case hex pairs joined by single blanks.
QString bluetoothPacketHexText(const DevicePacket &packet);
// An address from the helper's own output that may go back to it as the
// device of a run: one beginning with a dash would be read as an option.
bool isBluetoothDeviceArgument(const QString &address);
// "connect", the address, one "--write-packet" per packet, "--listen" 0.15.
QStringList bluetoothBatchWriteArguments(const QString &address, const PacketList &packets);
