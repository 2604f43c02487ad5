/*
 * Checks the fake hidapi against the calls the application makes. Each test installs interfaces
 * built by knobInterface through setInterfaces, then drives hid_enumerate, hid_open, hid_write,
 * hid_read and hid_close on them. Every interface leads to one shared simulated knob, reached
 * through defaultDevice, whose plug state and history the tests inspect. Call counts, gates that
 * hold a call on another thread, and a list of recorded misuse strings let a test check how the
 * library was called, not only what it returned.
 */
#include "tests/sim/fake_hidapi.h"

#include <QTest>

#include <thread>

// QTest runs init before each private slot, so every test starts from a fresh fake.
class FakeHidapiTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void enumeratesPresentInterfacesOfTheIdentity();
    void openFailureAndWriteRefusals();
    void readsTheDeviceReplies();
    void opensByIdentityAndReadsWithoutBlocking();
    void gateHoldsACallUntilReleased();
    void recordsMisuse();
};

void FakeHidapiTest::init()
{
    // The exact call counts and violation lists compared below rely on reset starting them afresh
    // for each test.
    fakehid::reset();
    QCOMPARE(hid_init(), 0);
}

void FakeHidapiTest::enumeratesPresentInterfacesOfTheIdentity()
{
    fakehid::Interface bluetooth = fakehid::knobInterface("bt0");
    bluetooth.busType = HID_API_BUS_BLUETOOTH;
    fakehid::Interface other = fakehid::knobInterface("other");
    other.vendorId = 0x1234;
    // Only two interfaces keep the default identity: bt0 on a Bluetooth bus, and usb1 with
    // interface number 1; the changed vendor ID leaves other out.
    fakehid::setInterfaces({bluetooth, fakehid::knobInterface("usb1", 1), other});

    // The list comes back in the order given to setInterfaces, so the Bluetooth entry is first.
    hid_device_info *list = hid_enumerate(0x05AC, 0x022C);
    QVERIFY(list && list->next && !list->next->next);
    QCOMPARE(list->bus_type, HID_API_BUS_BLUETOOTH);
    QCOMPARE(QByteArray(list->next->path), QByteArray("usb1"));
    QCOMPARE(list->next->interface_number, 1);
    hid_free_enumeration(list);

    fakehid::defaultDevice()->unplug();
    // Unplugging the shared device hides every interface, so enumeration returns null rather than
    // an empty list.
    QCOMPARE(hid_enumerate(0x05AC, 0x022C), nullptr);
    // Both hid_enumerate calls are counted, including the one that found nothing.
    QCOMPARE(fakehid::callCount(fakehid::Call::Enumerate), 2);
    QVERIFY(fakehid::violations().empty());
}

void FakeHidapiTest::openFailureAndWriteRefusals()
{
    fakehid::Interface busy = fakehid::knobInterface("busy");
    // openError makes hid_open_path fail, and its text becomes the global error that
    // hid_error(nullptr) reports.
    busy.openError = "Device or resource busy (exclusive)";
    fakehid::Interface readOnly = fakehid::knobInterface("ro", 1);
    // The open still succeeds; only writes are refused.
    readOnly.writable = false;
    fakehid::setInterfaces({busy, readOnly});

    QCOMPARE(hid_open_path("busy"), nullptr);
    QCOMPARE(QString::fromWCharArray(hid_error(nullptr)), QString("Device or resource busy (exclusive)"));
    hid_device *dev = hid_open_path("ro");
    QVERIFY(dev);
    const auto packet = SimulatedKnobDevice::endPacket();
    // The refused write returns -1 and sets the handle's error, and the empty history shows it
    // never reached the device.
    QCOMPARE(hid_write(dev, packet.data(), packet.size()), -1);
    QCOMPARE(QString::fromWCharArray(hid_error(dev)), QString("Broken pipe"));
    QVERIFY(fakehid::defaultDevice()->history().empty());
    // Four wide characters hold the three letters plus the terminator.
    wchar_t text[4];
    QCOMPARE(hid_get_manufacturer_string(dev, text, 4), 0);
    QCOMPARE(QString::fromWCharArray(text), QString("VOR"));
    hid_close(dev);
    // Closing the only handle brings the open count back to zero.
    QCOMPARE(fakehid::openHandleCount(), 0);
}

void FakeHidapiTest::readsTheDeviceReplies()
{
    fakehid::setInterfaces({fakehid::knobInterface("k")});
    hid_device *dev = hid_open_path("k");
    QVERIFY(dev);
    const auto request = SimulatedKnobDevice::configReadRequest();
    // The config read request is taken whole, 65 bytes.
    QCOMPARE(hid_write(dev, request.data(), request.size()), 65);
    unsigned char buffer[65] = {};
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 100), 65);
    QCOMPARE(buffer[3], uint8_t(0x06));  // the light state comes first
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 100), 65);
    QCOMPARE(buffer[2], uint8_t(0xFE));  // then the end packet
    // Once the replies are drained, the 10 ms read times out with 0, not an error.
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 10), 0);

    fakehid::defaultDevice()->unplug();
    // With the device unplugged, a read on the open handle fails with -1.
    QCOMPARE(hid_read_timeout(dev, buffer, sizeof buffer, 10), -1);
    fakehid::defaultDevice()->plug();
    // A handle opened before the unplug stays dead.
    QCOMPARE(hid_write(dev, request.data(), request.size()), -1);
    hid_close(dev);
}

void FakeHidapiTest::opensByIdentityAndReadsWithoutBlocking()
{
    fakehid::Interface bluetooth = fakehid::knobInterface("bt0");
    bluetooth.busType = HID_API_BUS_BLUETOOTH;
    bluetooth.product = L"Knob BT";
    // Both interfaces share the identity; the Bluetooth one is listed first and has its own
    // product string.
    fakehid::setInterfaces({bluetooth, fakehid::knobInterface("usb0")});

    // An identity with no interface returns null and leaves a global error message.
    QCOMPARE(hid_open(0x514C, 0x8850, nullptr), nullptr);
    QVERIFY(hid_error(nullptr));
    hid_device *dev = hid_open(0x05AC, 0x022C, nullptr);
    QVERIFY(dev);
    wchar_t text[16];
    QCOMPARE(hid_get_product_string(dev, text, 16), 0);
    // hid_open chooses the USB interface even though the Bluetooth one comes first.
    QCOMPARE(QString::fromWCharArray(text), QString("Knob"));  // the USB interface

    QCOMPARE(hid_set_nonblocking(dev, 1), 0);
    unsigned char buffer[65] = {};
    // The three bytes queued below come back unchanged from hid_read.
    QCOMPARE(hid_read(dev, buffer, sizeof buffer), 0);  // nothing waiting: no wait
    const SimulatedKnobDevice::Packet reply{0x03, 0xFA, 0x02};
    fakehid::defaultDevice()->queueInputReport(reply);
    QCOMPARE(hid_read(dev, buffer, sizeof buffer), 3);
    QCOMPARE(buffer[1], uint8_t(0xFA));

    // Blocking again: a read waits for a report that comes later.
    QCOMPARE(hid_set_nonblocking(dev, 0), 0);
    // The second argument delays the report, so the blocking read has to wait for it.
    fakehid::defaultDevice()->queueInputReport(reply, 30);
    QCOMPARE(hid_read(dev, buffer, sizeof buffer), 3);
    // Three reads are counted: the empty non-blocking one and the two that returned reports.
    QCOMPARE(fakehid::callCount(fakehid::Call::Read), 3);

    hid_close(dev);
    QCOMPARE(hid_set_nonblocking(dev, 1), -1);
    const std::vector<std::string> seen = fakehid::violations();
    // Exactly one violation is expected, so nothing earlier in the test counted as misuse.
    QCOMPARE(seen, std::vector<std::string>{"hid_set_nonblocking after hid_close"});
}

void FakeHidapiTest::gateHoldsACallUntilReleased()
{
    fakehid::setInterfaces({fakehid::knobInterface("k")});
    hid_device *dev = hid_open_path("k");
    const auto packet = SimulatedKnobDevice::endPacket();
    // With a count of 1 the gate lets one write through and holds the next.
    fakehid::armGate(fakehid::Call::Write, 1);
    QCOMPARE(hid_write(dev, packet.data(), packet.size()), 65);  // skipped by the gate
    int result = 0;
    // The held write needs its own thread, because it blocks until releaseGate.
    std::thread writer([&] { result = hid_write(dev, packet.data(), packet.size()); });
    QVERIFY(fakehid::waitUntilHeld(fakehid::Call::Write, std::chrono::seconds(5)));
    // The held write has not reached the device yet, so only the first end packet is counted.
    QCOMPARE(fakehid::defaultDevice()->endPacketCount(), 1);
    fakehid::releaseGate(fakehid::Call::Write);
    writer.join();
    QCOMPARE(result, 65);
    QCOMPARE(fakehid::defaultDevice()->endPacketCount(), 2);
    hid_close(dev);
}

void FakeHidapiTest::recordsMisuse()
{
    fakehid::setInterfaces({fakehid::knobInterface("k")});
    hid_device *dev = hid_open_path("k");
    unsigned char buffer[65] = {};

    // A write while a read is in progress on the same handle.
    fakehid::armGate(fakehid::Call::Read);
    std::thread reader([&] { hid_read_timeout(dev, buffer, sizeof buffer, 10); });
    QVERIFY(fakehid::waitUntilHeld(fakehid::Call::Read, std::chrono::seconds(5)));
    const auto packet = SimulatedKnobDevice::endPacket();
    // This write on the main thread overlaps the held read, which is what gets recorded.
    hid_write(dev, packet.data(), packet.size());
    fakehid::releaseGate(fakehid::Call::Read);
    reader.join();

    hid_close(dev);
    // Each call from here on is misuse on purpose: a write and a second close after closing, then
    // an enumeration after hid_exit.
    QCOMPARE(hid_write(dev, packet.data(), packet.size()), -1);
    hid_close(dev);
    hid_exit();
    hid_free_enumeration(hid_enumerate(0x05AC, 0x022C));

    const std::vector<std::string> seen = fakehid::violations();
    // Only presence is checked, so neither the order of the violations nor any extra ones matter.
    const auto has = [&](const std::string &text) {
        return std::find(seen.begin(), seen.end(), text) != seen.end();
    };
    QVERIFY(has("hid_write overlapping another call on the handle"));
    QVERIFY(has("hid_write after hid_close"));
    QVERIFY(has("hid_close after hid_close"));
    QVERIFY(has("hid_enumerate after hid_exit"));
}

QTEST_GUILESS_MAIN(FakeHidapiTest)
#include "tst_fake_hidapi.moc"
