#pragma once

#include "helper/ble_interface.h"

#include <QBluetoothAddress>
#include <QBluetoothUuid>
#include <QHash>

class QObject;

// Writes without response straight to BlueZ's characteristic objects, each
// done once BlueZ has taken it. Qt Bluetooth queues such writes, hands BlueZ
// the next one only after BlueZ answered the last, and tells of none of them:
// a write it had taken could still be waiting in its queue when the run
// ended, and be lost although the run had said it was written.
class BluezGattWriter
{
public:
    BluezGattWriter(QObject *guard, const QBluetoothAddress &device);

    void write_without_response(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                                const QByteArray &data, BleDone done);

private:
    using PathFound = std::function<void(const QString &path, const QString &failure)>;

    void find_characteristic_path(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                                  PathFound found);
    void write_to(const QString &path, const QByteArray &data, BleDone done);

    QObject *m_guard;
    QBluetoothAddress m_device;
    // Object paths of the characteristics written so far, by service and characteristic.
    QHash<QString, QString> m_paths;
};
