/*
 * Tests the USB transport helpers. usbSendList builds the reports sent for one packet: the packet
 * itself plus, in the cases below, a legacy copy with a different command byte. compatRetryForms
 * gives the other report shapes tried for a refused write, and writeSendListWithRetries writes a
 * send list through a handle and falls back to those forms. One fake interface is opened in init
 * and closed in cleanup. A per-row write rule refuses chosen reports so that each retry path can
 * be reached.
 */
#include "device/codec/knob_protocol.h"
#include "device/links/usb_transport.h"
#include "tests/links/link_test_support.h"
#include "tests/sim/fake_hidapi.h"

#include <QTest>

namespace {

// This replaces byte 2, the command, on a copy of the packet to build the expected legacy copy.
DevicePacket withCommand(DevicePacket packet, uint8_t command)
{
    packet[2] = command;
    return packet;
}

} // namespace

class UsbTransportTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sendListTakesALegacyCopyOnlyForKnobPackets_data();
    void sendListTakesALegacyCopyOnlyForKnobPackets();
    void compatFormsByLength();
    void retryPaths_data();
    void retryPaths();

private:
    // A fresh handle is opened in init for every row and closed in cleanup.
    hid_device *m_handle = nullptr;
};

void UsbTransportTest::init()
{
    fakehid::reset();
    hid_init();
    fakehid::setInterfaces({fakehid::knobInterface("k")});
    m_handle = hid_open_path("k");
    QVERIFY(m_handle);
}

void UsbTransportTest::cleanup()
{
    hid_close(m_handle);
    hid_exit();
    QVERIFY(fakehid::violations().empty());
}

void UsbTransportTest::sendListTakesALegacyCopyOnlyForKnobPackets_data()
{
    QTest::addColumn<DevicePacket>("packet");
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<int>("expectedLegacyCommand");  // -1: sent once

    // The copy's command follows the knob key, not the packet: command 0x02 gets 0x10 for knob key
    // 1 but 0x13 for knob key 3.
    QTest::newRow("knob key 1 gets 10") << standardKeyPacket(0x02, 0x04) << 1 << 0x10;
    QTest::newRow("knob key 5 gets 11") << standardKeyPacket(0x03, 0x04) << 5 << 0x11;
    QTest::newRow("knob key 4 gets 15") << standardKeyPacket(0x06, 0x04) << 4 << 0x15;
    QTest::newRow("copy follows the knob key") << standardKeyPacket(0x02, 0x04) << 3 << 0x13;
    // Knob keys 0 and 6 lie outside 1 to 5. These rows, and the legacy, light, end, short and
    // wrong-byte-1 packets below, yield the packet alone.
    QTest::newRow("no knob key") << standardKeyPacket(0x02, 0x04) << 0 << -1;
    QTest::newRow("knob key out of range") << standardKeyPacket(0x02, 0x04) << 6 << -1;
    QTest::newRow("already legacy") << standardKeyPacket(0x10, 0x04) << 1 << -1;
    QTest::newRow("light packet") << knobcodec::lightPacket(1, 2, 3, 50, true) << 1 << -1;
    QTest::newRow("end packet") << knobcodec::endPacket() << 1 << -1;
    QTest::newRow("short packet") << DevicePacket{0x03, 0xFD, 0x02, 0x01} << 1 << -1;
    QTest::newRow("byte 1 not FD") << DevicePacket{0x03, 0xFE, 0x02, 0x01, 0x01} << 1 << -1;
}

void UsbTransportTest::sendListTakesALegacyCopyOnlyForKnobPackets()
{
    QFETCH(DevicePacket, packet);
    QFETCH(int, knobKey);
    QFETCH(int, expectedLegacyCommand);
    const PacketList sendList = usbSendList(packet, knobKey);
    // The original packet is always first and unchanged.
    QCOMPARE(sendList.front(), packet);
    if (expectedLegacyCommand < 0) {
        QCOMPARE(sendList.size(), size_t(1));
    } else {
        QCOMPARE(sendList.size(), size_t(2));
        QCOMPARE(sendList[1], withCommand(packet, uint8_t(expectedLegacyCommand)));
    }
}

void UsbTransportTest::compatFormsByLength()
{
    const DevicePacket packet = standardKeyPacket(0x02, 0x04);
    // A 65-byte packet has two forms: form A keeps the length with byte 0 set to 0x00, and form B
    // drops byte 0, giving 64 bytes. A 64-byte packet has only one form.
    const auto forms = compatRetryForms(packet);
    QCOMPARE(forms.size(), size_t(2));
    DevicePacket reportIdZero = packet;
    reportIdZero[0] = 0x00;
    QCOMPARE(forms[0].bytes, reportIdZero);
    QCOMPARE(forms[1].bytes, DevicePacket(packet.begin() + 1, packet.end()));
    QCOMPARE(compatRetryForms(DevicePacket(64, 0x03)).size(), size_t(1));
}

void UsbTransportTest::retryPaths_data()
{
    // A write is refused when it matches a row (byte 0, command, length) of
    // `refused`; -1 matches anything.
    QTest::addColumn<QList<QList<int>>>("refused");
    QTest::addColumn<DevicePacket>("packet");
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<QList<QList<int>>>("expectedWrites");  // accepted writes: id, command, length
    QTest::addColumn<QString>("expectedLog");

    const DevicePacket packet = standardKeyPacket(0x02, 0x04);
    // With nothing refused, both writes go through as given and the result is 65.
    QTest::newRow("both accepted") << QList<QList<int>>{} << packet << 65
                                   << QList<QList<int>>{{3, 0x02, 65}, {3, 0x10, 65}} << QString();
    QTest::newRow("packet fails, copy accepted")
        << QList<QList<int>>{{3, 0x02, 65}} << packet << 65 << QList<QList<int>>{{3, 0x10, 65}}
        << QStringLiteral("同步写入兼容Command 0x10");
    QTest::newRow("form A of the packet")
        << QList<QList<int>>{{3, -1, -1}} << packet << 65 << QList<QList<int>>{{0, 0x02, 65}}
        << QStringLiteral("兼容重试成功: 65字节 + ReportID=0x00");
    // Form B succeeds with 64 bytes starting with 0xFD, and the result is 64. The copy is not
    // retried once the packet needed a fallback form.
    QTest::newRow("form B of the packet, copy not retried")
        << QList<QList<int>>{{3, -1, -1}, {0, -1, -1}} << packet << 64
        << QList<QList<int>>{{0xFD, 0x02, 64}} << QStringLiteral("兼容重试成功: 64字节无ReportID");
    // With all of the packet's forms refused, the copy's form A is accepted, and the result is
    // that write's 65 bytes.
    QTest::newRow("form A of the copy")
        << QList<QList<int>>{{3, -1, -1}, {0, 0x02, -1}, {0xFD, -1, 64}} << packet << 65
        << QList<QList<int>>{{0, 0x10, 65}} << QStringLiteral("兼容重试成功: 65字节 + ReportID=0x00");
    QTest::newRow("everything refused")
        << QList<QList<int>>{{-1, -1, -1}} << packet << -1 << QList<QList<int>>{}
        << QStringLiteral("所有兼容重试失败");
    // Dropping the last byte leaves a 64-byte packet whose single form is refused, so the result
    // is -1.
    QTest::newRow("64-byte packet gets form A only")
        << QList<QList<int>>{{3, -1, -1}, {0, -1, -1}} << DevicePacket(packet.begin(), packet.end() - 1)
        << -1 << QList<QList<int>>{} << QStringLiteral("所有兼容重试失败");
}

void UsbTransportTest::retryPaths()
{
    QFETCH(QList<QList<int>>, refused);
    QFETCH(DevicePacket, packet);
    QFETCH(int, expectedResult);
    QFETCH(QList<QList<int>>, expectedWrites);
    QFETCH(QString, expectedLog);

    // Byte 2 of a report; for a report without ID (64 bytes, FD first) byte 1.
    const auto commandOf = [](const std::vector<uint8_t> &r) {
        // A 64-byte report starting with 0xFD is form B, where the command has moved from byte 2
        // to byte 1.
        return r.size() == 64 && r[0] == 0xFD ? r[1] : r[2];
    };
    // Returning false refuses the write. The first matching rule decides.
    fakehid::setWriteRule([refused, commandOf](const std::vector<uint8_t> &report) {
        for (const QList<int> &rule : refused) {
            if ((rule[0] < 0 || rule[0] == report[0]) && (rule[1] < 0 || rule[1] == commandOf(report))
                && (rule[2] < 0 || rule[2] == int(report.size()))) {
                return false;
            }
        }
        return true;
    });

    LogCapture log;
    // With knob key 1 the send list is the packet followed by its 0x10 copy. The result is
    // compared with the expected byte count, or -1 when everything failed.
    QCOMPARE(writeSendListWithRetries(m_handle, usbSendList(packet, 1)), expectedResult);
    QList<QList<int>> writes;
    for (const auto &report : fakehid::defaultDevice()->history())
        writes.append({report.bytes[0], commandOf(report.bytes), int(report.bytes.size())});
    QCOMPARE(writes, expectedWrites);
    if (!expectedLog.isEmpty())
        QVERIFY2(log.contains(expectedLog), qPrintable(log.lines().join('\n')));
}

QTEST_GUILESS_MAIN(UsbTransportTest)
#include "tst_usb_transport.moc"
