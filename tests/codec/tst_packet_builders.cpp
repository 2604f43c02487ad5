/*
 * Checks each packet builder against exact 65-byte images, with RecordingSink recording every
 * write, pause and knob key. Across these rows, byte 2 is the command picked by knob key: knob key
 * 1 gives 02, 2 gives 04, 3 gives 05, 4 gives 06 and 5 gives 03. Byte 4 differs by sender: 01
 * standard, 02 multimedia, 03 mouse, 04 Procreate. Byte 6 holds the entry count. Refusal cases set
 * sink.refuse, which gets the write index and packet, to make chosen writes fail.
 */
#include "device/codec/binding_vocabulary.h"
#include "device/codec/key_senders.h"
#include "device/codec/packet_builders.h"
#include "tests/codec/recording_sink.h"

#include <QtTest>

using namespace knobcodec;

class PacketBuildersTest : public QObject
{
    Q_OBJECT

private slots:
    void standardKeyWithModifiers_data();
    void standardKeyWithModifiers();
    void standardKeyWithoutEntriesWritesNothing();
    void mouseActions_data();
    void mouseActions();
    void unknownMouseNameWritesNothing();
    void multimediaUsages_data();
    void multimediaUsages();
    void lightKeyWritesThreePartsTenMillisecondsApart();
    void lightKeyStopsAtTheFirstRefusal();
    void lightKeyOutsideTheRangeWritesNothing();
    void procreateShortcuts_data();
    void procreateShortcuts();
    void procreateNeedsAKnobKeyAndAKnownName();
    void singleKeyPacket();
};

void PacketBuildersTest::standardKeyWithModifiers_data()
{
    QTest::addColumn<int>("knobKey");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QByteArray>("packet");
    // Mask 0x03 gives one modifier entry per set bit, F1 for bit 0 and F2 for bit 1, followed by
    // the key, so the count byte is 3.
    QTest::newRow("ctrl shift A") << 1 << 0x04 << 0x03
                                  << hexBytes("03 FD 02 01 01 00 03 00 00 F1 00 00 F2 00 00 04", 65);
    // Key 0 with a mask writes only the modifier entry: bit 3 gives F4, and the count is 1.
    QTest::newRow("gui alone") << 2 << 0x00 << 0x08 << hexBytes("03 FD 04 01 01 00 01 00 00 F4", 65);
    QTest::newRow("plain key on knob 5") << 5 << 0x1E << 0x00
                                         << hexBytes("03 FD 03 01 01 00 01 00 00 1E", 65);
    // Mask 0xFF expands to F1 through F8 in bit order, plus the key: nine entries.
    QTest::newRow("all modifiers and a key")
        << 4 << 0x68 << 0xFF
        << hexBytes("03 FD 06 01 01 00 09 00 00 F1 00 00 F2 00 00 F3 00 00 F4 00 00 F5 00 00 F6"
                    " 00 00 F7 00 00 F8 00 00 68",
                    65);
}

void PacketBuildersTest::standardKeyWithModifiers()
{
    QFETCH(int, knobKey);
    QFETCH(int, key);
    QFETCH(int, mask);
    QFETCH(QByteArray, packet);
    RecordingSink sink;
    QVERIFY(sendStandardKey(sink, knobKey, static_cast<uint8_t>(key), static_cast<uint8_t>(mask)));
    QCOMPARE(sink.packets().size(), std::size_t(1));
    QCOMPARE(bytesOf(sink.packets()[0]), packet);
    // The sink tags each write with the knob key it was sent for.
    QCOMPARE(sink.events()[0].knobKey, knobKey);
}

void PacketBuildersTest::standardKeyWithoutEntriesWritesNothing()
{
    RecordingSink sink;
    QTest::ignoreMessage(QtDebugMsg, "无有效标准按键可发送");
    // Key 0 with mask 0 leaves no entry, so the sender logs and returns false without writing.
    QVERIFY(!sendStandardKey(sink, 1, 0, 0));
    QVERIFY(sink.events().empty());

    RecordingSink refusing;
    refusing.refuse = [](int, const DevicePacket &) { return true; };
    // A refused write turns into false as well.
    QVERIFY(!sendStandardKey(refusing, 1, 0x04, 0));
}

void PacketBuildersTest::mouseActions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("packet");
    // Offsets 5, 6, 9, 12 and 21 of each action; knob key 3 gives command 05.
    const struct
    {
        const char *name;
        uint8_t subType, count, byte9, byte12, byte21;
    } rows[] = {
        {"鼠标左键", 1, 4, 0x00, 1, 0x00},       {"鼠标右键", 1, 4, 0x00, 2, 0x00},
        {"鼠标中键", 1, 4, 0x00, 4, 0x00},       {"鼠标滚轮+", 1, 4, 0x00, 0, 0x01},
        {"鼠标滚轮-", 1, 4, 0x00, 0, 0xFF},      {"Ctrl+鼠标向上", 1, 4, 0xF1, 0, 0x01},
        {"Ctrl+鼠标向下", 1, 4, 0xF1, 0, 0xFF},  {"shift+鼠标向上", 1, 4, 0xF2, 0, 0x01},
        {"shift+鼠标向下", 1, 4, 0xF2, 0, 0xFF}, {"Alt+鼠标向上", 1, 4, 0xF3, 0, 0x01},
        {"Alt+鼠标向下", 1, 4, 0xF3, 0, 0xFF},   {"向左划屏", 4, 4, 0x01, 0, 0x00},
        {"向右划屏", 4, 4, 0x02, 0, 0x00},       {"向上划屏", 4, 4, 0x03, 0, 0x00},
        {"向下划屏", 4, 4, 0x04, 0, 0x00},       {"点赞", 4, 4, 0x05, 0, 0x00},
    };
    for (const auto &row : rows) {
        // Starts from the shared header with byte 4 set to 03 and sets only the bytes that differ
        // per action; every other byte up to 65 stays zero.
        QByteArray packet = hexBytes("03 FD 05 01 03", 65);
        packet[5] = char(row.subType);
        packet[6] = char(row.count);
        packet[9] = char(row.byte9);
        packet[12] = char(row.byte12);
        packet[21] = char(row.byte21);
        QTest::newRow(row.name) << QString::fromUtf8(row.name) << packet;
    }
}

void PacketBuildersTest::mouseActions()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, packet);
    RecordingSink sink;
    QVERIFY(sendMouseKey(sink, 3, name));
    QCOMPARE(sink.packets().size(), std::size_t(1));
    QCOMPARE(bytesOf(sink.packets()[0]), packet);
}

void PacketBuildersTest::unknownMouseNameWritesNothing()
{
    RecordingSink sink;
    // Only the lowercase shift form is in the table, so the capitalised name is unknown: names are
    // matched case-sensitively.
    QTest::ignoreMessage(QtWarningMsg, "未知的鼠标按键类型: \"Shift+鼠标向上\"");
    QVERIFY(!sendMouseKey(sink, 1, QStringLiteral("Shift+鼠标向上")));
    QVERIFY(sink.events().empty());
}

void PacketBuildersTest::multimediaUsages_data()
{
    QTest::addColumn<int>("usage");
    QTest::addColumn<QByteArray>("packet");
    // Usages are written low byte first; some rows use count 1 (E9 00, or 54 01 for 0x0154),
    // others count 2 with a second entry that the rows fix byte for byte.
    QTest::newRow("volume up") << 0x00E9 << hexBytes("03 FD 02 01 02 00 01 00 00 E9 00", 65);
    QTest::newRow("calculator") << 0x0192 << hexBytes("03 FD 02 01 02 00 02 00 00 92 01 00 01 00", 65);
    QTest::newRow("media") << 0x0183 << hexBytes("03 FD 02 01 02 00 02 00 00 83 01 00 01 00", 65);
    QTest::newRow("mail") << 0x018A << hexBytes("03 FD 02 01 02 00 02 00 00 8A 01 00 01 00", 65);
    QTest::newRow("my computer") << 0x0194 << hexBytes("03 FD 02 01 02 00 02 00 00 94 01 00 01 00", 65);
    QTest::newRow("refresh") << 0x0027 << hexBytes("03 FD 02 01 02 00 02 00 00 27 00 00 02 00", 65);
    QTest::newRow("browser") << 0x0223 << hexBytes("03 FD 02 01 02 00 02 00 00 23 02 00 02 00", 65);
    QTest::newRow("back") << 0x0224 << hexBytes("03 FD 02 01 02 00 02 00 00 24 02 00 02 00", 65);
    QTest::newRow("forward") << 0x0225 << hexBytes("03 FD 02 01 02 00 02 00 00 25 02 00 02 00", 65);
    QTest::newRow("bass down") << 0x0154 << hexBytes("03 FD 02 01 02 00 01 00 00 54 01", 65);
}

void PacketBuildersTest::multimediaUsages()
{
    QFETCH(int, usage);
    QFETCH(QByteArray, packet);
    RecordingSink sink;
    QVERIFY(sendMultimediaKey(sink, 1, static_cast<uint16_t>(usage)));
    QCOMPARE(bytesOf(sink.packets().at(0)), packet);
}

void PacketBuildersTest::lightKeyWritesThreePartsTenMillisecondsApart()
{
    RecordingSink sink;
    // The light key goes out as three packets with 10 ms pauses between the writes.
    QVERIFY(sendLightKey(sink, 2, 0xF3));
    QCOMPARE(sink.timeline(), QStringLiteral("W 10 W 10 W"));
    const PacketList packets = sink.packets();
    for (int part = 0; part < 3; ++part) {
        // These packets are 64 bytes rather than 65, and byte 3 numbers the parts 0, 1 and 2.
        QCOMPARE(packets[part].size(), std::size_t(64));
        QCOMPARE(int(packets[part][3]), part);
    }
    QCOMPARE(int(packets[0][4]), 3);
}

void PacketBuildersTest::lightKeyStopsAtTheFirstRefusal()
{
    RecordingSink first;
    first.refuse = [](int index, const DevicePacket &) { return index == 0; };
    // When the first part is refused, the sender stops at once: no pause and no further writes.
    QVERIFY(!sendLightKey(first, 1, 0xF1));
    QCOMPARE(first.timeline(), QStringLiteral("W"));

    RecordingSink last;
    last.refuse = [](int index, const DevicePacket &) { return index == 2; };
    // When the last part is refused, all three writes have already happened and the call still
    // fails.
    QVERIFY(!sendLightKey(last, 1, 0xF0));
    QCOMPARE(last.timeline(), QStringLiteral("W 10 W 10 W"));
}

void PacketBuildersTest::lightKeyOutsideTheRangeWritesNothing()
{
    RecordingSink sink;
    QTest::ignoreMessage(QtDebugMsg, "未知灯光按键码，忽略");
    // 0xF6 and 0x00 build no light packets, unlike 0xF0, 0xF1 and 0xF3 above, and nothing is
    // written for them.
    QVERIFY(!sendLightKey(sink, 1, 0xF6));
    QVERIFY(!buildLightKeyPackets(0x00).has_value());
    QVERIFY(sink.events().empty());
}

void PacketBuildersTest::procreateShortcuts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("packet");
    // Shortcuts use byte 4 set to 04, with their modifier entries before the key as in a standard
    // packet.
    QTest::newRow("redo") << QStringLiteral("重做")
                          << hexBytes("03 FD 04 01 04 00 03 00 00 F2 00 00 F4 00 00 1D", 65);
    QTest::newRow("undo") << QStringLiteral("撤销") << hexBytes("03 FD 04 01 04 00 02 00 00 F4 00 00 1D", 65);
    QTest::newRow("quick menu") << QStringLiteral("速选菜单") << hexBytes("03 FD 04 01 04 00 01 00 00 2C", 65);
}

void PacketBuildersTest::procreateShortcuts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, packet);
    RecordingSink sink;
    QVERIFY(sendProcreateKey(sink, 2, name));
    QCOMPARE(bytesOf(sink.packets().at(0)), packet);
}

void PacketBuildersTest::procreateNeedsAKnobKeyAndAKnownName()
{
    RecordingSink sink;
    // Knob key 0 is refused without a write.
    QVERIFY(!sendProcreateKey(sink, 0, QStringLiteral("撤销")));
    QTest::ignoreMessage(QtDebugMsg, "未知或无默认快捷键的Procreate按键: \"HSB\"");
    // A known name that has no default shortcut is refused with a log line and no write.
    QVERIFY(!sendProcreateKey(sink, 1, QStringLiteral("HSB")));
    QVERIFY(sink.events().empty());

    sink.refuse = [](int, const DevicePacket &) { return true; };
    QTest::ignoreMessage(QtDebugMsg, "✗ Procreate按键发送失败");
    // A refused write logs a failure line and returns false.
    QVERIFY(!sendProcreateKey(sink, 1, QStringLiteral("撤销")));
}

void PacketBuildersTest::singleKeyPacket()
{
    // Only the low byte 29 of 0x0129 is written as the key, and knob key 4 gives command 06.
    QCOMPARE(bytesOf(buildSingleKeyPacket(4, 0x0129)), hexBytes("03 FD 06 01 01 00 01 00 00 29", 65));
}

QTEST_APPLESS_MAIN(PacketBuildersTest)
#include "tst_packet_builders.moc"
