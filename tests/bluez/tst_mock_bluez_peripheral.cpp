// Qt Bluetooth, the library that pendrel's Linux backend uses, against the mock
// BlueZ knob peripheral: discovery, connect, service discovery, subscription
// through the CCCD, the configuration query answered by notifications, and
// writes that reach the simulated knob device's state. Runs under
// run_with_mock_bluez.sh.

#include "tests/bluez/mock_bluez_knob.h"
#include "tests/wait_limits.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace mockbluez;

namespace {

// Drives Qt Bluetooth directly against the mock BlueZ knob, with no pendrel in between, so each
// test checks one step of the path pendrel relies on: discovery, connection, service discovery,
// notification subscription, writes and their outcomes. KnobLink carries one connection through
// open(), then write() and close(), and its destructor disconnects whatever a failed test left
// open. Each test first restores the mock's default behaviour in init(), may change it with
// configure(), and then checks either the signals Qt emits or what the mock records through
// recordedEvents() and the knob's state file. The four UUIDs are the knob's services and its write
// and notify characteristics.
const QBluetoothUuid kKnobService(quint16(0xAE30));
const QBluetoothUuid kSecondService(quint16(0xAE00));
const QBluetoothUuid kWriteUuid(quint16(0xAE41));
const QBluetoothUuid kNotifyUuid(quint16(0xAE42));

// Qt Bluetooth emits some signals before the call that starts them returns.
bool signalled(QSignalSpy &spy)
{
    // A signal emitted before wait() is called is already in the spy, so an empty spy is the only
    // case that waits; without the first check a connected() emitted inside connectToDevice()
    // would be missed and the wait would time out.
    return !spy.isEmpty() || spy.wait(kGenerousWaitMs);
}

QByteArray toBytes(const Packet &packet)
{
    // Reinterprets the packet's bytes as chars so they can be passed to a Qt write or compared
    // with the bytes of a notification.
    return QByteArray(reinterpret_cast<const char *>(packet.data()), int(packet.size()));
}

QJsonObject lastRecordedWrite()
{
    const QList<QJsonObject> writes = recordedEvents("write");
    // With no write recorded yet, an empty object is returned, so a value lookup falls back to its
    // default instead of failing on last().
    return writes.isEmpty() ? QJsonObject() : writes.last();
}

void configure(const QVariantMap &behaviour)
{
    QString error;
    // QVERIFY2 returns only from this helper, so a test that calls it goes on after a failure
    // unless it checks the test's state itself.
    QVERIFY2(configureMock(behaviour, &error), qPrintable(error));
}

// One connection to the knob with its vendor service discovered and its
// notify characteristic subscribed.
struct KnobLink
{
    std::unique_ptr<QLowEnergyController> controller;
    std::unique_ptr<QLowEnergyService> service;
    std::unique_ptr<QSignalSpy> notifications;

    void open()
    {
        // The device info carries only the mock knob's address and name; marking it as Low Energy
        // lets createCentral build an LE controller for it without a scan first.
        QBluetoothDeviceInfo info(QBluetoothAddress(knobAddress()), "VORDELMIS", 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        controller.reset(QLowEnergyController::createCentral(info));
        QSignalSpy connected(controller.get(), &QLowEnergyController::connected);
        controller->connectToDevice();
        // Every step below waits for its completion signal, so a step that never completes fails
        // here instead of hanging the test.
        QVERIFY(signalled(connected));

        QSignalSpy discovered(controller.get(), &QLowEnergyController::discoveryFinished);
        controller->discoverServices();
        QVERIFY(signalled(discovered));
        QVERIFY(controller->services().contains(kKnobService));
        QVERIFY(controller->services().contains(kSecondService));

        service.reset(controller->createServiceObject(kKnobService));
        QVERIFY(service);
        // Only the characteristics and descriptors are needed, so value reads are skipped; the
        // state is then polled until the details are known.
        service->discoverDetails(QLowEnergyService::SkipValueDiscovery);
        QTRY_COMPARE_WITH_TIMEOUT(service->state(), QLowEnergyService::RemoteServiceDiscovered, kGenerousWaitMs);

        const QLowEnergyCharacteristic notify = service->characteristic(kNotifyUuid);
        QVERIFY(notify.properties() & QLowEnergyCharacteristic::Notify);
        const QLowEnergyDescriptor cccd =
            notify.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
        QVERIFY(cccd.isValid());
        // The spy is created before subscribing so that no notification can arrive unrecorded; the
        // tests read it later through link.notifications.
        notifications = std::make_unique<QSignalSpy>(service.get(), &QLowEnergyService::characteristicChanged);
        QSignalSpy subscribed(service.get(), &QLowEnergyService::descriptorWritten);
        // Per the Bluetooth CCCD format, the little-endian value 0x0001 turns notifications on;
        // descriptorWritten confirms that the mock has taken it.
        service->writeDescriptor(cccd, QByteArray::fromHex("0100"));
        QVERIFY(signalled(subscribed));
    }

    void write(const QByteArray &value)
    {
        const QLowEnergyCharacteristic characteristic = service->characteristic(kWriteUuid);
        // The write is sent without a response, so the characteristic has to advertise that
        // property; the outcome is then seen only through errorOccurred, disconnected or the
        // mock's record.
        QVERIFY(characteristic.properties() & QLowEnergyCharacteristic::WriteNoResponse);
        service->writeCharacteristic(characteristic, value, QLowEnergyService::WriteWithoutResponse);
    }

    bool disconnectIfConnected()
    {
        // Having no controller, or one that is already unconnected, counts as success, so close()
        // and the destructor hold after a dropped link.
        if (!controller || controller->state() == QLowEnergyController::UnconnectedState)
            return true;
        QSignalSpy disconnected(controller.get(), &QLowEnergyController::disconnected);
        controller->disconnectFromDevice();
        return signalled(disconnected);
    }

    void close() { QVERIFY(disconnectIfConnected()); }

    ~KnobLink()
    {
        // The service object is released before the link goes down, and the controller, as the
        // first member declared, is destroyed last.
        service.reset();
        disconnectIfConnected();
    }
};

QByteArray configReadRequest()
{
    return toBytes(SimulatedKnobDevice::configReadRequest());
}

} // namespace

class MockBluezPeripheralTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void discoveryFindsTheKnobWithAddressAndRssi();
    void queryIsAnsweredWithTheStoredConfiguration();
    void writesReachTheSimulatedDeviceInOrder();
    void refusedWriteIsReportedAsWriteError();
    void droppedConnectionDisconnectsTheController();
    void silentKnobSendsNoNotifications();
};

void MockBluezPeripheralTest::init()
{
    // Restores the behaviour the tests without a configure() call expect; the tests that set one
    // option rely on this reset for the others.
    configure({{"silent", false}, {"refuse_writes_after", -1}, {"drop_after_writes", -1}});
}

void MockBluezPeripheralTest::discoveryFindsTheKnobWithAddressAndRssi()
{
    QBluetoothDeviceDiscoveryAgent agent;
    QList<QBluetoothDeviceInfo> found;
    connect(&agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [&](const QBluetoothDeviceInfo &info) { found.append(info); });
    agent.setLowEnergyDiscoveryTimeout(1000);
    QSignalSpy finished(&agent, &QBluetoothDeviceDiscoveryAgent::finished);
    agent.start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    QVERIFY2(agent.error() == QBluetoothDeviceDiscoveryAgent::NoError, qPrintable(agent.errorString()));
    QVERIFY(signalled(finished));

    // Exactly one device has to be found during the one-second LE scan, with the mock's name,
    // address and RSSI.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().name(), QString("VORDELMIS"));
    QCOMPARE(found.first().address().toString(), knobAddress());
    QCOMPARE(found.first().rssi(), qint16(-58));
}

void MockBluezPeripheralTest::queryIsAnsweredWithTheStoredConfiguration()
{
    SimulatedKnobDevice device;
    // One stored key-binding packet for command 0x04 makes the stored configuration differ from a
    // freshly created device.
    device.setKeyBindingPackets(0x04, {keyBindingPacket(0x04, 0x1E)});
    QVERIFY(device.saveState(knobStateFile()));

    KnobLink link;
    link.open();
    // A QVERIFY failure inside open() returns only from open(), so the test stops here instead of
    // writing over a link that is not set up.
    if (QTest::currentTestFailed())
        return;
    link.write(configReadRequest());

    const std::vector<Packet> expected = device.configReplyPackets();
    // Waits until as many notifications have arrived as the device has reply packets, then checks
    // each one in order for the notify characteristic and its bytes.
    QTRY_COMPARE_WITH_TIMEOUT(link.notifications->size(), int(expected.size()), kGenerousWaitMs);
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto arguments = link.notifications->at(int(i));
        QCOMPARE(arguments.at(0).value<QLowEnergyCharacteristic>().uuid(), kNotifyUuid);
        QCOMPARE(arguments.at(1).toByteArray(), bluetoothBytes(expected[i]));
    }
    link.close();
}

void MockBluezPeripheralTest::writesReachTheSimulatedDeviceInOrder()
{
    QVERIFY(SimulatedKnobDevice().saveState(knobStateFile()));
    const Packet key = keyBindingPacket(0x02, 0x04);
    const Packet end = SimulatedKnobDevice::endPacket();
    // Recorded events build up over the mock's lifetime, so the count taken here lets mid() keep
    // only this test's two writes.
    const int writesBefore = recordedEvents("write").size();

    KnobLink link;
    link.open();
    if (QTest::currentTestFailed())
        return;
    link.write(bluetoothBytes(key));
    link.write(bluetoothBytes(end));
    QTRY_COMPARE_WITH_TIMEOUT(recordedEvents("write").size(), writesBefore + 2, kGenerousWaitMs);
    link.close();

    const QList<QJsonObject> writes = recordedEvents("write").mid(writesBefore);
    QCOMPARE(writes[0].value("short_uuid").toString(), QString("AE41"));
    QCOMPARE(writes[0].value("data").toString(), bluetoothHex(key));
    QCOMPARE(writes[1].value("data").toString(), bluetoothHex(end));

    SimulatedKnobDevice stored;
    QVERIFY(stored.loadState(knobStateFile()));
    // Reloading the state file shows that the written key packet and the end packet changed what
    // the knob stores, not only what the mock logged.
    QCOMPARE(stored.keyBindingPackets(0x02), std::vector<Packet>{key});
    QCOMPARE(stored.endPacketCount(), 1);
}

void MockBluezPeripheralTest::refusedWriteIsReportedAsWriteError()
{
    // A limit of 0 refuses the very first write, so the end packet written below comes back as a
    // write error.
    configure({{"refuse_writes_after", 0}});
    KnobLink link;
    link.open();
    if (QTest::currentTestFailed())
        return;
    QSignalSpy errors(link.service.get(), &QLowEnergyService::errorOccurred);
    link.write(bluetoothBytes(SimulatedKnobDevice::endPacket()));
    QVERIFY(signalled(errors));
    QCOMPARE(errors.first().at(0).value<QLowEnergyService::ServiceError>(),
             QLowEnergyService::CharacteristicWriteError);
    // The default of true makes a missing "accepted" field fail the comparison just like an
    // accepted write would.
    QCOMPARE(lastRecordedWrite().value("accepted").toBool(true), false);
    link.close();
}

void MockBluezPeripheralTest::droppedConnectionDisconnectsTheController()
{
    // With a limit of 1, the single write below is enough for the mock to drop the link.
    configure({{"drop_after_writes", 1}});
    KnobLink link;
    link.open();
    if (QTest::currentTestFailed())
        return;
    QSignalSpy disconnected(link.controller.get(), &QLowEnergyController::disconnected);
    link.write(bluetoothBytes(SimulatedKnobDevice::endPacket()));
    QVERIFY(signalled(disconnected));
    // close() is not called: the link is already down, and the destructor's check sees the
    // unconnected state and returns.
    QCOMPARE(link.controller->state(), QLowEnergyController::UnconnectedState);
}

void MockBluezPeripheralTest::silentKnobSendsNoNotifications()
{
    configure({{"silent", true}});
    KnobLink link;
    link.open();
    if (QTest::currentTestFailed())
        return;
    link.write(configReadRequest());
    // A recorded write of length 65 shows that the query reached the mock; the half-second pause
    // that follows gives any notification time to arrive before the count of zero is checked.
    QTRY_COMPARE_WITH_TIMEOUT(lastRecordedWrite().value("length").toInt(), 65, kGenerousWaitMs);
    QTest::qWait(500);
    QCOMPARE(link.notifications->size(), 0);
    link.close();
}

QTEST_GUILESS_MAIN(MockBluezPeripheralTest)
#include "tst_mock_bluez_peripheral.moc"
