#pragma once

// Bluetooth writes: every batch of device packets is one `pendrel connect`
// run with one --write-packet per packet, started, awaited and judged on the
// calling thread. The caller hands in a snapshot of the link taken on the GUI
// thread, so a worker thread never reads the main view's Bluetooth state.

#include "device/codec/device_packet.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <functional>

struct BluetoothWriteTarget
{
    QString address;          // the connected device
    bool transport = false;   // the link is Bluetooth LE
    bool connecting = false;  // a connect run is reading the configuration
    QString appDir;           // where the helper is looked for
    // Polled while a run lasts; true ends it at once (its owner is going away).
    std::function<bool()> abandoned;
};

constexpr int kBluetoothWriteStartLimitMs = 5000;
// The helper spaces the packets of a batch, so a long batch gets longer to
// finish than the base limit.
int bluetoothBatchFinishLimitMs(int packetCount);

// A run succeeded when it exited normally with code 0 and wrote a write_ok line.
bool isBluetoothWriteSuccess(QProcess::ExitStatus status, int exitCode, const QByteArray &output);
// The batch is exactly one light packet.
bool isLightPacketBatch(const PacketList &packets);

// One run for the whole batch: the bytes written (64 per packet) or -1. Only
// one run is under way at a time; a second caller waits for the first, and a
// caller on the GUI thread goes before waiting worker threads.
int writeBluetoothBatch(const BluetoothWriteTarget &target, const PacketList &packets);
// The batch run behind the connection guard: true when it succeeded.
bool writeBluetoothPacketsFast(const BluetoothWriteTarget &target, const PacketList &packets);
// One packet in its own run: 64 or -1.
int writeBluetoothPacket(const BluetoothWriteTarget &target, const DevicePacket &packet);
// A light packet: the batch run, and once more on its own when that fails.
bool writeBluetoothLightPacket(const BluetoothWriteTarget &target, const DevicePacket &packet);
