/*
 * Reads the mock BlueZ knob's setup from environment variables, reads its event record and calls
 * its D-Bus control interface. recordedEvents parses the record as one JSON object per line and
 * keeps the entries whose "event" field matches. The accepted-write helpers filter those entries,
 * and the waiting helper polls them until enough are recorded. The packet helpers build a 65-byte
 * key binding packet and cut any packet to the first 64 bytes, the part that travels over
 * Bluetooth.
 */
#include "tests/bluez/mock_bluez_knob.h"

#include "tests/wait_limits.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace mockbluez {

QString knobAddress()
{
    // Empty when the variable is unset.
    return qEnvironmentVariable("VORDELMIS_MOCK_BLUEZ_ADDRESS");
}

std::string knobStateFile()
{
    return qEnvironmentVariable("KNOBSIM_STATE_FILE").toStdString();
}

namespace {

bool hasVendorFiveLayout()
{
    // Any other value, or none, selects the default layout.
    return qEnvironmentVariable("VORDELMIS_MOCK_BLUEZ_LAYOUT") == QLatin1String("vendor-five");
}

} // namespace

QStringList notifyShortUuids()
{
    if (hasVendorFiveLayout())
        return {"AE42", "AE02", "AE04", "AE05"};
    return {"AE42", "AE02"};
}

QStringList queryShortUuids()
{
    if (hasVendorFiveLayout())
        return {"AE41", "AE03", "AE01"};
    return {"AE41", "AE01"};
}

QList<QJsonObject> recordedEvents(const QString &event)
{
    QFile record(qEnvironmentVariable("VORDELMIS_MOCK_BLUEZ_RECORD"));
    QList<QJsonObject> events;
    // A record that cannot be opened, for example because its variable is unset, gives no events.
    if (!record.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : record.readAll().split('\n')) {
        // A line that is not a JSON object, such as the one after the final newline, parses to an
        // empty object.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("event").toString() == event)
            events.append(entry);
    }
    return events;
}

QStringList acceptedWriteData()
{
    QStringList data;
    for (const QJsonObject &write : recordedEvents("write")) {
        if (write.value("accepted").toBool())
            data.append(write.value("data").toString());
    }
    return data;
}

QStringList acceptedWriteDataOnceThereAre(qsizetype count)
{
    QStringList data;
    const auto enough = [&] {
        data = acceptedWriteData();
        return data.size() >= count;
    };
    // Fewer after the wait is for the caller to judge, with what there is.
    static_cast<void>(QTest::qWaitFor(enough, kGenerousWaitMs));
    return data;
}

bool callMock(const QString &method, const QVariantList &arguments, QString *error)
{
    // The control interface lives under the org.bluez service name, at the root path, on the
    // system bus.
    QDBusInterface control("org.bluez", "/", "org.vordelmis.KnobMock", QDBusConnection::systemBus());
    const QDBusReply<void> reply = control.callWithArgumentList(QDBus::Block, method, arguments);
    // The error text is written only when a pointer is given.
    if (!reply.isValid() && error)
        *error = reply.error().message();
    return reply.isValid();
}

bool configureMock(const QVariantMap &behaviour, QString *error)
{
    return callMock("Configure", {behaviour}, error);
}

Packet keyBindingPacket(uint8_t knobCommand, uint8_t keyByte)
{
    // 65 zero bytes; only the bytes set below differ.
    Packet packet(65, 0x00);
    packet[0] = 0x03;
    packet[1] = 0xFD;
    packet[2] = knobCommand;
    packet[3] = 0x01;  // key binding
    packet[4] = 0x01;  // standard keys
    packet[6] = 0x01;  // one entry: delay 0, the key
    packet[9] = keyByte;
    return packet;
}

QByteArray bluetoothBytes(const Packet &packet)
{
    // A packet shorter than 64 bytes is kept whole.
    return QByteArray(reinterpret_cast<const char *>(packet.data()), int(std::min<size_t>(packet.size(), 64)));
}

QString bluetoothHex(const Packet &packet)
{
    return QString::fromLatin1(bluetoothBytes(packet).toHex(' ').toUpper());
}

} // namespace mockbluez
