/*
 * Checks the knob protocol's packet builders and command maps. Knob keys map to commands in the
 * primary and legacy ranges and back, and modifier masks map to prefix key codes. It also covers
 * hex rendering, the fixed end and read-request packets, light and light-mode packets, legacy
 * copies, key-entry packets and recognition of the config-read end packet. Each test compares
 * exact bytes or strings, mostly through bytesOf and hexBytes.
 */
#include "device/codec/knob_protocol.h"
#include "tests/codec/recording_sink.h"

#include <QtTest>

using namespace knobcodec;

class KnobProtocolTest : public QObject
{
    Q_OBJECT

private slots:
    void knobCommands_data();
    void knobCommands();
    void commandsMapBackToKnobKeys_data();
    void commandsMapBackToKnobKeys();
    void modifierPrefixKeys_data();
    void modifierPrefixKeys();
    void packetToHex_data();
    void packetToHex();
    void fixedPackets();
    void lightPacketClampsItsValues();
    void lightModePackets();
    void legacyCopy_data();
    void legacyCopy();
    void keyEntryPacketHoldsAtMostNineteenEntries();
    void configReadEndPacket_data();
    void configReadEndPacket();
};

void KnobProtocolTest::knobCommands_data()
{
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("legacy");
    // Knob keys 1 to 5 map to primary commands 02, 04, 05, 06, 03 and legacy commands 10, 12, 13,
    // 15, 11. Any other knob key falls back to the knob key 5 pair, 03 and 11.
    QTest::newRow("1 turn ccw") << 1 << 0x02 << 0x10;
    QTest::newRow("2 turn cw") << 2 << 0x04 << 0x12;
    QTest::newRow("3 press ccw") << 3 << 0x05 << 0x13;
    QTest::newRow("4 press cw") << 4 << 0x06 << 0x15;
    QTest::newRow("5 press") << 5 << 0x03 << 0x11;
    QTest::newRow("none selected") << 0 << 0x03 << 0x11;
    QTest::newRow("out of range") << 9 << 0x03 << 0x11;
    QTest::newRow("negative") << -1 << 0x03 << 0x11;
}

void KnobProtocolTest::knobCommands()
{
    QFETCH(int, knobKey);
    QFETCH(int, command);
    QFETCH(int, legacy);
    QCOMPARE(int(knobCommandForKnobKey(knobKey)), command);
    QCOMPARE(int(legacyKnobCommandForKnobKey(knobKey)), legacy);
}

void KnobProtocolTest::commandsMapBackToKnobKeys_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("knobKey");
    // The reverse map also accepts 14 for knob key 4, although the forward legacy map uses 15.
    // Every command outside 02 to 06 and 10 to 15 gives 0.
    const int table[][2] = {{0x02, 1}, {0x03, 5}, {0x04, 2}, {0x05, 3}, {0x06, 4},
                            {0x10, 1}, {0x11, 5}, {0x12, 2}, {0x13, 3}, {0x14, 4},
                            {0x15, 4}, {0x00, 0}, {0x01, 0}, {0x07, 0}, {0x16, 0},
                            {0xFE, 0}, {0xFF, 0}};
    for (const auto &row : table)
        QTest::addRow("%02X", row[0]) << row[0] << row[1];
}

void KnobProtocolTest::commandsMapBackToKnobKeys()
{
    QFETCH(int, command);
    QFETCH(int, knobKey);
    QCOMPARE(knobKeyIndexForCommand(static_cast<uint8_t>(command)), knobKey);
}

void KnobProtocolTest::modifierPrefixKeys_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QByteArray>("keys");
    // Mask bit n, counted from the lowest, adds key code F1 + n in ascending order. For example,
    // 0x0A sets bits 1 and 3 and gives F2 F4.
    QTest::newRow("none") << 0x00 << QByteArray();
    QTest::newRow("shift and gui") << 0x0A << hexBytes("F2 F4");
    QTest::newRow("ctrl") << 0x01 << hexBytes("F1");
    QTest::newRow("right gui") << 0x80 << hexBytes("F8");
    QTest::newRow("all") << 0xFF << hexBytes("F1 F2 F3 F4 F5 F6 F7 F8");
}

void KnobProtocolTest::modifierPrefixKeys()
{
    QFETCH(int, mask);
    QFETCH(QByteArray, keys);
    QByteArray actual;
    for (unsigned char key : knobcodec::modifierPrefixKeys(static_cast<uint8_t>(mask)))
        actual.append(static_cast<char>(key));
    QCOMPARE(actual, keys);
}

void KnobProtocolTest::packetToHex_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("two bytes") << hexBytes("03 FD") << QStringLiteral("03 FD");
    // Bytes are upper-case hex joined by spaces. After each sixteenth byte that has more bytes
    // after it, the separator is a space plus a line break; a packet of exactly sixteen bytes ends
    // with no separator.
    QTest::newRow("seventeen bytes")
        << hexBytes("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10")
        << QStringLiteral("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n10");
    QTest::newRow("sixteen bytes end without break")
        << hexBytes("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E AB")
        << QStringLiteral("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E AB");
}

void KnobProtocolTest::packetToHex()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, text);
    const DevicePacket bytes(packet.begin(), packet.end());
    QCOMPARE(knobcodec::packetToHex(bytes), text);
}

void KnobProtocolTest::fixedPackets()
{
    QCOMPARE(bytesOf(endPacket()), hexBytes("03 FD FE FF", 65));
    // The read request is report id 03 followed by 64 bytes of FF.
    QCOMPARE(bytesOf(configReadRequest()), QByteArray(1, 0x03) + QByteArray(64, char(0xFF)));

    const QString endText = knobcodec::packetToHex(endPacket());
    // 65 bytes give 130 hex digits, 64 separators and 4 line breaks after bytes 16, 32, 48 and 64,
    // so 130 + 64 + 4 = 198 characters.
    QCOMPARE(endText.size(), 198);
    QCOMPARE(endText.count(QLatin1Char('\n')), 4);
    QVERIFY(endText.startsWith(QStringLiteral("03 FD FE FF 00")));
    QVERIFY(endText.endsWith(QStringLiteral(" \n00")));
}

void KnobProtocolTest::lightPacketClampsItsValues()
{
    QCOMPARE(bytesOf(lightPacket(0x12, 0x34, 0x56, 80, true)),
             hexBytes("03 FD 00 06 12 34 56 50 01", 65));
    // Colours are clamped to 0 to 255 and brightness to at most 100 (0x64), so -5 becomes 00 and
    // 300 becomes FF. The on flag is written as 01 or 00.
    QCOMPARE(bytesOf(lightPacket(-5, 300, 255, 150, false)),
             hexBytes("03 FD 00 06 00 FF FF 64 00", 65));
}

void KnobProtocolTest::lightModePackets()
{
    const QByteArray palette = hexBytes("ff0000 ff8030 ffff30 00ff00 00ffff 0000ff 800080 8b0000"
                                        " ffa500 ffff96 7dff00 008b8b 00008b ff00ff ff6666 ffc864");
    const PacketList packets = knobcodec::lightModePackets(3);
    QCOMPARE(packets.size(), std::size_t(3));
    for (int part = 0; part < 3; ++part) {
        // Each part starts with 03 FE B0 and its part index, then the part count (only in part 0),
        // the 16 three-byte colours and 11 zero bytes. That totals 3 + 1 + 1 + 48 + 11 = 64 bytes,
        // one less than the 65-byte FD packets.
        const QByteArray expected = hexBytes("03 FE B0") + char(part) + char(part == 0 ? 3 : 0)
                                    + palette + QByteArray(11, 0);
        QCOMPARE(bytesOf(packets[part]), expected);
        QCOMPARE(packets[part].size(), std::size_t(64));
    }
    // A count of 0 still yields a first packet, with 0 in its count byte.
    QCOMPARE(int(knobcodec::lightModePackets(0)[0][4]), 0);
}

void KnobProtocolTest::legacyCopy_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<QByteArray>("copy"); // empty: no copy
    // The copy replaces the command at index 2 with the legacy command of the given knob key, not
    // of the packet's own command. That is why knob key 5 turns 02 into 11.
    const QByteArray knob1 = hexBytes("03 FD 02 01 01 00 01 00 00 04", 65);
    QByteArray knob1Legacy = knob1;
    knob1Legacy[2] = 0x10;
    QTest::newRow("knob key 1") << knob1 << 1 << knob1Legacy;
    QByteArray knob1AsFive = knob1;
    knob1AsFive[2] = 0x11;
    QTest::newRow("command follows the knob key") << knob1 << 5 << knob1AsFive;
    // No copy is made for a packet already in the legacy range, for knob key 0 or 6, for end,
    // light and light-mode packets, or below five bytes. Five bytes are enough, and the copy keeps
    // their length.
    QTest::newRow("already legacy") << knob1Legacy << 1 << QByteArray();
    QTest::newRow("no knob key") << knob1 << 0 << QByteArray();
    QTest::newRow("knob key 6") << knob1 << 6 << QByteArray();
    QTest::newRow("end packet") << bytesOf(endPacket()) << 1 << QByteArray();
    QTest::newRow("light packet") << bytesOf(lightPacket(1, 2, 3, 4, true)) << 1 << QByteArray();
    QTest::newRow("light mode packet") << bytesOf(knobcodec::lightModePackets(1)[0]) << 2
                                       << QByteArray();
    QTest::newRow("four bytes") << hexBytes("03 FD 02 01") << 1 << QByteArray();
    QTest::newRow("five bytes") << hexBytes("03 FD 02 01 01") << 1 << hexBytes("03 FD 10 01 01");
    QTest::newRow("empty") << QByteArray() << 1 << QByteArray();
}

void KnobProtocolTest::legacyCopy()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, knobKey);
    QFETCH(QByteArray, copy);
    const auto actual = legacyCopyOf(DevicePacket(packet.begin(), packet.end()), knobKey);
    QCOMPARE(actual.has_value(), !copy.isEmpty());
    if (actual)
        QCOMPARE(bytesOf(*actual), copy);
}

void KnobProtocolTest::keyEntryPacketHoldsAtMostNineteenEntries()
{
    QList<KeyWithDelay> entries;
    // Builds twenty-five entries with delay 0x0100 + i and key 0x04 + i. Only the first 19 fit, so
    // the count byte at index 6 is 0x13.
    for (int i = 0; i < 25; ++i)
        entries.append({static_cast<uint16_t>(0x0100 + i), static_cast<uint8_t>(0x04 + i)});
    const DevicePacket packet = keyEntryPacket(4, PacketKeyType::Standard, entries);
    QCOMPARE(packet.size(), std::size_t(65));
    QCOMPARE(bytesOf(packet).left(10), hexBytes("03 FD 06 01 01 00 13 01 00 04"));
    // Entry 18 starts at 7 + 18 * 3 = 61, with delay bytes 01 12 and key 0x04 + 18. Index 64 stays
    // zero padding.
    QCOMPARE(int(packet[61]), 0x01);
    QCOMPARE(int(packet[62]), 18);
    QCOMPARE(int(packet[63]), 0x04 + 18);
    QCOMPARE(int(packet[64]), 0x00);
}

void KnobProtocolTest::configReadEndPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("isEnd");
    QTest::newRow("end packet") << bytesOf(endPacket()) << true;
    // The end packet is recognised from its first four bytes, 03 FD FE FF, alone. A four-byte
    // packet therefore matches, while a three-byte one does not.
    QTest::newRow("four bytes") << hexBytes("03 FD FE FF") << true;
    QTest::newRow("three bytes") << hexBytes("03 FD FE") << false;
    QTest::newRow("other byte 3") << hexBytes("03 FD FE 00") << false;
    QTest::newRow("doubled report id") << hexBytes("03 03 FD FE FF") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void KnobProtocolTest::configReadEndPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, isEnd);
    QCOMPARE(isConfigReadEndPacket(DevicePacket(packet.begin(), packet.end())), isEnd);
}

QTEST_APPLESS_MAIN(KnobProtocolTest)
#include "tst_knob_protocol.moc"
