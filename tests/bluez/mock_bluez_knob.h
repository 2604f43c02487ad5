#pragma once

// What a test under run_with_mock_bluez.sh needs of the mock BlueZ knob: its
// address, the simulated device's state file, the mock's record of events and
// its control interface.

#include "tests/sim/simulated_knob_device.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <string>

namespace mockbluez {

using Packet = SimulatedKnobDevice::Packet;

QString knobAddress();
std::string knobStateFile();

// The knob's notifiable characteristics in the order pendrel subscribes them,
// and its vendor write characteristics in the order a query tries them, for
// the GATT layout the mock was started with.
QStringList notifyShortUuids();
QStringList queryShortUuids();

// The mock's record entries of one event ("write", "connect", "drop", ...), in order.
QList<QJsonObject> recordedEvents(const QString &event);
// The data of the writes that the knob accepted, in order.
QStringList acceptedWriteData();
// The mock records a write when it serves it, which can be after pendrel has
// reported it and even ended: waits (generously) until at least `count`
// accepted writes are recorded, and gives them.
QStringList acceptedWriteDataOnceThereAre(qsizetype count);

// Calls a method of the mock's control interface; false with the reason on failure.
bool callMock(const QString &method, const QVariantList &arguments, QString *error);
bool configureMock(const QVariantMap &behaviour, QString *error);

// A standard key binding packet with one key entry.
Packet keyBindingPacket(uint8_t knobCommand, uint8_t keyByte);
// A device packet as it travels over Bluetooth: its first 64 bytes.
QByteArray bluetoothBytes(const Packet &packet);
QString bluetoothHex(const Packet &packet);

} // namespace mockbluez
