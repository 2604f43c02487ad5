/*
 * Writes a GATT characteristic without response through BlueZ's D-Bus interface on the system bus.
 * write_without_response first resolves the characteristic's object path with
 * find_characteristic_path. That function asks the object manager for all managed objects and
 * caches the path per service and characteristic pair in m_paths. write_to then calls WriteValue
 * with type command. Each D-Bus call is asynchronous and bounded by kCallLimitMs, and its watcher
 * and handler are tied to the guard object, so destroying the guard drops a pending reply. Results
 * reach done through complete_later.
 */
#include "helper/bluez_gatt_writer.h"

#include "helper/pendrel_constants.h"
#include "helper/qt_completion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>

namespace {

using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;

const QString kBluez = QStringLiteral("org.bluez");
const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
const QString kServiceInterface = QStringLiteral("org.bluez.GattService1");
const QString kCharacteristicInterface = QStringLiteral("org.bluez.GattCharacteristic1");
// Converts the library time limit from seconds to the milliseconds that asyncCall takes.
constexpr int kCallLimitMs = int(LIBRARY_OPERATION_TIMEOUT_SECONDS * 1000);

bool same_uuid(const QVariant &text, const QBluetoothUuid &uuid)
{
    // Both sides are compared as parsed UUIDs, so letter case in the text does not matter.
    return QBluetoothUuid(text.toString()) == uuid;
}

// The characteristic's object under the device's object, in the service of that UUID.
QString characteristic_path_in(const ManagedObjects &objects, const QBluetoothAddress &device,
                               const QBluetoothUuid &service, const QBluetoothUuid &characteristic)
{
    // The first pass finds the device's object by its Address property, compared as a parsed
    // QBluetoothAddress.
    QString device_path;
    for (auto object = objects.cbegin(); object != objects.cend(); ++object) {
        const auto found = object.value().find(kDeviceInterface);
        if (found != object.value().cend()
            && QBluetoothAddress(found->value(QStringLiteral("Address")).toString()) == device) {
            device_path = object.key().path();
            break;
        }
    }
    if (device_path.isEmpty())
        return QString();
    for (auto object = objects.cbegin(); object != objects.cend(); ++object) {
        const auto found = object.value().find(kCharacteristicInterface);
        // Only characteristics under the device's path count. The trailing slash stops a device
        // path from matching a sibling path that begins with the same text.
        if (found == object.value().cend() || !object.key().path().startsWith(device_path + QLatin1Char('/'))
            || !same_uuid(found->value(QStringLiteral("UUID")), characteristic))
            continue;
        // Two services may hold characteristics with the same UUID, so the owning service is
        // looked up through the Service property and its UUID is checked too.
        const QString service_path = found->value(QStringLiteral("Service")).value<QDBusObjectPath>().path();
        const InterfaceProperties owner = objects.value(QDBusObjectPath(service_path));
        if (same_uuid(owner.value(kServiceInterface).value(QStringLiteral("UUID")), service))
            return object.key().path();
    }
    return QString();
}

template <typename Handler>
void on_reply(QObject *guard, const QDBusMessage &call, Handler handler)
{
    // The watcher is a child of guard, so it is freed along with guard if the reply has not
    // arrived by then.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, kCallLimitMs), guard);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, guard,
                     [watcher, handler = std::move(handler)]() mutable {
                         // deleteLater lets the handler still read the watcher; it is freed once
                         // control returns to the event loop.
                         watcher->deleteLater();
                         handler(*watcher);
                     });
}

} // namespace

BluezGattWriter::BluezGattWriter(QObject *guard, const QBluetoothAddress &device) : m_guard(guard), m_device(device)
{
    // Registering the nested map types lets QDBusPendingReply demarshal the GetManagedObjects
    // reply into ManagedObjects.
    qDBusRegisterMetaType<InterfaceProperties>();
    qDBusRegisterMetaType<ManagedObjects>();
}

void BluezGattWriter::write_without_response(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                                             const QByteArray &data, BleDone done)
{
    find_characteristic_path(service, characteristic,
                             [this, data, done = std::move(done)](const QString &path, const QString &failure) {
                                 // The lookup failure is reported through complete_later, just as
                                 // the write's own outcome is.
                                 if (path.isEmpty())
                                     complete_later(m_guard, done, BleOutcome::failure(failure));
                                 else
                                     write_to(path, data, done);
                             });
}

void BluezGattWriter::find_characteristic_path(const QBluetoothUuid &service, const QBluetoothUuid &characteristic,
                                               PathFound found)
{
    // The key joins the two UUID texts. A cached path is reused without any D-Bus call.
    const QString key = service.toString() + characteristic.toString();
    if (const auto known = m_paths.constFind(key); known != m_paths.cend()) {
        // On a cache hit, found runs before this function returns, whereas the D-Bus path calls it
        // later from the reply.
        found(*known, QString());
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"),
                                                             QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                             QStringLiteral("GetManagedObjects"));
    on_reply(m_guard, call,
             [this, key, service, characteristic, found = std::move(found)](QDBusPendingCallWatcher &watcher) {
                 const QDBusPendingReply<ManagedObjects> reply = watcher;
                 if (reply.isError()) {
                     found(QString(), reply.error().message());
                     return;
                 }
                 const QString path = characteristic_path_in(reply.value(), m_device, service, characteristic);
                 if (path.isEmpty()) {
                     found(QString(), QStringLiteral("BlueZ has no characteristic ") + characteristic.toString(QUuid::WithoutBraces));
                     return;
                 }
                 // Only successful lookups are cached, so errors and misses query BlueZ again on
                 // the next write.
                 m_paths.insert(key, path);
                 found(path, QString());
             });
}

void BluezGattWriter::write_to(const QString &path, const QByteArray &data, BleDone done)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kBluez, path, kCharacteristicInterface, QStringLiteral("WriteValue"));
    // WriteValue takes the bytes and an options dictionary; the type option set to command
    // requests a write without response.
    call << data << QVariantMap{{QStringLiteral("type"), QStringLiteral("command")}};
    on_reply(m_guard, call, [this, done = std::move(done)](QDBusPendingCallWatcher &watcher) {
        const QDBusPendingReply<> reply = watcher;
        // Any D-Bus error reply, including one for a call that exceeded kCallLimitMs, becomes a
        // failure carrying that error's message.
        complete_later(m_guard, done,
                       reply.isError() ? BleOutcome::failure(reply.error().message()) : BleOutcome());
    });
}
