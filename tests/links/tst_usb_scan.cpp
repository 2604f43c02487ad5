/*
 * Tests findWritableInterface, which walks fake hidapi interfaces in enumeration order, opens each
 * candidate, probes it with a write and returns the first one that accepts. Its log lines are
 * prefixed by scan mode, except in Silent mode, which logs nothing. Each test resets fakehid and
 * calls hid_init. Cleanup requires every handle to be closed, so each test that gets a handle
 * closes it. The last test checks packing and unpacking of the vendor and product identity.
 */
#include "device/links/usb_scan.h"
#include "tests/links/link_test_support.h"
#include "tests/sim/fake_hidapi.h"

#include <QTest>

class UsbScanTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keepsTheFirstInterfaceThatTakesTheProbe();
    void skipsOtherBusesAndCountsThem();
    void openFailuresAndTheExclusiveFlag();
    void silentScanLogsNothing();
    void connectScanIgnoresTheBusAndLogsMissingPaths();
    void identityPacksIntoOneValue();
};

void UsbScanTest::init()
{
    fakehid::reset();
    hid_init();
}

void UsbScanTest::cleanup()
{
    // The count is taken before hid_exit, so a handle leaked by the scan or left open by a test
    // fails here.
    QCOMPARE(fakehid::openHandleCount(), 0);
    hid_exit();
    QVERIFY(fakehid::violations().empty());
}

void UsbScanTest::keepsTheFirstInterfaceThatTakesTheProbe()
{
    fakehid::Interface readOnly = fakehid::knobInterface("/dev/hidraw1", 0);
    // With writable false the probe write fails, the scan logs the error and moves on to the next
    // interface.
    readOnly.writable = false;
    fakehid::Interface vendor = fakehid::knobInterface("/dev/hidraw2", 1);
    // An interface on another usage page still qualifies, and the result reports that page.
    vendor.usagePage = 0x000C;
    vendor.usage = 0x0001;
    fakehid::setInterfaces({readOnly, vendor, fakehid::knobInterface("/dev/hidraw3", 2)});

    LogCapture log;
    UsbScanResult result = findWritableInterface(kPrimaryUsbIdentity, UsbScanMode::AutoConnect);
    QVERIFY(result.handle);
    QCOMPARE(result.path, QStringLiteral("/dev/hidraw2"));
    QCOMPARE(result.usagePage, uint16_t(0x000C));
    QCOMPARE(result.interfaceNumber, 1);
    QCOMPARE(result.manufacturer, QStringLiteral("VORDELMIS"));
    QCOMPARE(result.product, QStringLiteral("Knob"));
    // Log numbers are 1-based positions in the enumeration: entry #2 has HID interface number 1.
    QVERIFY(log.contains("[autoConnect] 接口#1: hid_write 失败 (-1), 错误: Broken pipe"));
    QVERIFY(log.contains("[autoConnect] 接口#2: path=/dev/hidraw2 usagePage=0x000c usage=0x0001 interface=1"));
    QVERIFY(log.contains("[autoConnect] 接口#2: hid_write 成功 (65 字节)"));
    QVERIFY(log.contains("[autoConnect] 已找到可写接口"));
    // The scan stops at the first interface that takes the probe, so the third interface is never
    // logged.
    QVERIFY(!log.contains("接口#3"));
    // The probe is the end packet.
    QCOMPARE(fakehid::defaultDevice()->writtenPackets(),
             std::vector<SimulatedKnobDevice::Packet>{SimulatedKnobDevice::endPacket()});
    // Exactly one handle is left open, the returned one; closing it is the caller's job.
    QCOMPARE(fakehid::openHandleCount(), 1);
    hid_close(result.handle);
}

void UsbScanTest::skipsOtherBusesAndCountsThem()
{
    fakehid::Interface bluetooth = fakehid::knobInterface("bt");
    bluetooth.busType = HID_API_BUS_BLUETOOTH;
    fakehid::setInterfaces({bluetooth, fakehid::knobInterface("usb", 1)});
    LogCapture log;
    UsbScanResult result = findWritableInterface(kPrimaryUsbIdentity, UsbScanMode::AutoConnect);
    QVERIFY(log.contains("[autoConnect] 接口#1: 非 USB 总线(bus=2)，跳过"));
    QVERIFY(log.contains("[autoConnect] 接口#2: hid_write 成功 (65 字节)"));
    QCOMPARE(result.path, QStringLiteral("usb"));
    hid_close(result.handle);
}

void UsbScanTest::openFailuresAndTheExclusiveFlag()
{
    fakehid::Interface held = fakehid::knobInterface("held");
    held.openError = "Device held exclusive by another program";
    fakehid::Interface broken = fakehid::knobInterface("broken", 1);
    broken.openError = "Permission denied";
    fakehid::setInterfaces({held, broken});
    LogCapture log;
    const UsbScanResult result = findWritableInterface(kPrimaryUsbIdentity, UsbScanMode::AutoConnect);
    QVERIFY(!result.handle);
    // The exclusive flag stays set from the first interface's open error, even though the last
    // failure had a different message.
    QVERIFY(result.exclusive);
    QVERIFY(log.contains("[autoConnect] 接口#2: hid_open_path 失败, 错误: Permission denied"));
    QVERIFY(log.contains("[autoConnect] 未找到可写接口（本轮跳过）"));

    fakehid::setInterfaces({broken});
    // With only a permission error the flag is false. Silent mode still reports it.
    QVERIFY(!findWritableInterface(kPrimaryUsbIdentity, UsbScanMode::Silent).exclusive);
    // The other identity is not looked at.
    fakehid::setInterfaces({fakehid::knobInterface("primary")});
    // An interface made for the primary identity is not matched when scanning for the alternate
    // identity.
    QVERIFY(!findWritableInterface(kAlternateUsbIdentity, UsbScanMode::Silent).handle);
}

void UsbScanTest::silentScanLogsNothing()
{
    fakehid::Interface bluetooth = fakehid::knobInterface("bt");
    bluetooth.busType = HID_API_BUS_BLUETOOTH;
    fakehid::setInterfaces({bluetooth, fakehid::knobInterface("usb", 1)});
    LogCapture log;
    UsbScanResult result = findWritableInterface(kPrimaryUsbIdentity, UsbScanMode::Silent);
    QVERIFY(result.handle);
    // Silent mode logs neither the skipped Bluetooth interface nor the successful probe.
    QVERIFY(log.lines().isEmpty());
    hid_close(result.handle);
}

void UsbScanTest::connectScanIgnoresTheBusAndLogsMissingPaths()
{
    fakehid::Interface noPath = fakehid::knobInterface("");
    fakehid::Interface bluetooth = fakehid::knobInterface("bt", 1);
    bluetooth.busType = HID_API_BUS_BLUETOOTH;
    fakehid::setInterfaces({noPath, bluetooth});
    LogCapture log;
    // Connect mode skips the empty path but does not filter by bus, so the Bluetooth interface is
    // returned.
    UsbScanResult result = findWritableInterface(kPrimaryUsbIdentity, UsbScanMode::Connect);
    QVERIFY(log.contains("[connect] 接口#1: path为空，跳过"));
    QVERIFY(log.contains("[connect] 枚举完成，共扫描 2 个接口，已找到可写接口"));
    QCOMPARE(result.path, QStringLiteral("bt"));
    hid_close(result.handle);
}

void UsbScanTest::identityPacksIntoOneValue()
{
    QCOMPARE(packUsbIdentity(kPrimaryUsbIdentity), 0x022C05ACu);
    // A pack-then-unpack round trip must restore both ids unchanged.
    const UsbIdentity alternate = unpackUsbIdentity(packUsbIdentity(kAlternateUsbIdentity));
    QCOMPARE(alternate.vendorId, uint16_t(0x514C));
    QCOMPARE(alternate.productId, uint16_t(0x8850));
}

QTEST_GUILESS_MAIN(UsbScanTest)
#include "tst_usb_scan.moc"
