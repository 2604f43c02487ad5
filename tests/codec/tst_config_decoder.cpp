/*
 * Drives the configuration decoder with hand-built device packets and checks what it reads back.
 * It covers key bindings with their exact mask and key bytes, per-virtual-key delays and display
 * texts, multimedia and mouse actions, light state, ignored packets, and the order a batch is
 * sorted into before it is applied. The anonymous helpers do three jobs: build a 65-byte standard
 * packet from hex entries, unwrap a knob-key result (or give an empty config), and render each
 * binding as a short kind string. With them, the data-driven tests compare plain string lists.
 * Each test builds its own input, and no state is shared between tests.
 */
#include "device/codec/binding_vocabulary.h"
#include "device/codec/config_decoder.h"
#include "device/codec/packet_builders.h"
#include "tests/codec/recording_sink.h"

#include <QtTest>

using namespace knobcodec;
using Kind = ConfigPacketEffect::Kind;

namespace {

// A standard packet of knob key 1 (command 02) with the given entries.
DevicePacket standardPacket(const char *entries, int count = -1, uint8_t command = 0x02)
{
    // Header bytes are report id 03, marker FD, the command at index 2, then 01, key type 01 at
    // index 4, 00, and the entry count at index 6. Three-byte entries (delay high, delay low, key
    // code) start at index 7.
    DevicePacket packet = packetFromHex("03 FD 02 01 01 00 00");
    packet[2] = command;
    const DevicePacket body = packetFromHex(entries);
    packet.insert(packet.end(), body.begin(), body.end());
    // The count defaults to the number of whole three-byte entries, so "00 00 F2 00 00 1E" gives
    // 2. An explicit count may disagree with the body, which lets tests probe how far the decoder
    // reads.
    packet[6] = static_cast<uint8_t>(count >= 0 ? count : static_cast<int>(body.size() / 3));
    packet.resize(65, 0x00);
    return packet;
}

// Falls back to a default-constructed config when the packet is not a knob-key packet or carries
// no config. Tests of rejected input therefore compare against empty lists instead of
// dereferencing a missing value.
KnobKeyConfig knobConfigOf(const DevicePacket &packet, bool isMacLayout = true)
{
    const ConfigPacketEffect effect = decodeConfigPacket(packet, isMacLayout);
    if (effect.kind != Kind::KnobKey || !effect.knobKeyConfig)
        return {};
    return *effect.knobKeyConfig;
}

// Renders each binding as "key xx" for a plain key or "combination", followed by " mask/key" in
// two-digit hex when exact bytes are kept. For example, Ctrl+Alt+C becomes "combination 05/06" and
// a lone trailing Shift becomes "combination 02/no key".
QStringList kindsOf(const KnobBindingList &list)
{
    QStringList kinds;
    for (const KnobBinding &binding : list.bindings()) {
        QString kind = binding.kind == BindingKind::PlainKey
                           ? QStringLiteral("key %1").arg(binding.keyCode, 2, 16, QLatin1Char('0'))
                           : QStringLiteral("combination");
        if (binding.exactBytes) {
            const ExactKeyBytes &bytes = *binding.exactBytes;
            kind += QStringLiteral(" %1/%2").arg(bytes.mask, 2, 16, QLatin1Char('0'))
                        .arg(bytes.key ? QStringLiteral("%1").arg(*bytes.key, 2, 16, QLatin1Char('0'))
                                       : QStringLiteral("no key"));
        }
        kinds.append(kind);
    }
    return kinds;
}

} // namespace

// Each data-driven test has a _data slot that builds its rows, and QtTest runs the paired slot
// once per row.
class ConfigDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void standardEntries_data();
    void standardEntries();
    void delaysAreBoundedPerVirtualKey();
    void atMostEighteenVirtualKeys();
    void standardPacketOnAnyKnobCommand_data();
    void standardPacketOnAnyKnobCommand();
    void multimedia_data();
    void multimedia();
    void mouseActionsReadBack();
    void mouseEdgeCases_data();
    void mouseEdgeCases();
    void procreateShortcut();
    void unknownProcreateSequenceFallsBackToStandard();
    void lightState();
    void ignoredPackets_data();
    void ignoredPackets();
    void shortPacketsReadOnlyWhatIsThere();
    void entryCountLargerThanThePacket();
    void batchSortOrder();
};

void ConfigDecoderTest::standardEntries_data()
{
    // Modifier entries fold into the next key entry as mask bits: F1 gives 01, F2 gives 02, F3
    // gives 04, F4 gives 08, F7 gives 40 and F8 gives 80. In the second row, F1 and F3 combine to
    // 05 with key 06. Modifiers with no key after them form a combination without a key.
    QTest::addColumn<QString>("entries");
    QTest::addColumn<bool>("isMacLayout");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QList<int>>("delays");

    QTest::newRow("shift and 1 is the exclamation mark")
        << "00 00 F2 00 00 1E" << true << QStringList{"!"} << QStringList{"combination 02/1e"}
        << QList<int>{0};
    QTest::newRow("two modifiers and a key")
        << "00 00 F1 00 00 F3 00 00 06" << true << QStringList{"Ctrl+Alt+C"}
        << QStringList{"combination 05/06"} << QList<int>{0};
    // After the combination closes on key 06 the mask is cleared, so 07 stays a plain key. Its
    // delay bytes 00 64 give 100, which is above the floor of 50 for later virtual keys.
    QTest::newRow("the mask applies to the next key only")
        << "00 00 F1 00 00 06 00 64 07" << true << QStringList{"Ctrl+C", "D"}
        << QStringList{"combination 01/06", "key 07"} << QList<int>{0, 100};
    // The trailing F4 forms a virtual key of its own. Its delay of 0 is raised to 50 because only
    // the first virtual key may stay below 50.
    QTest::newRow("trailing gui on the mac layout")
        << "00 00 04 00 00 F4" << true << QStringList{"A", "Command"}
        << QStringList{"key 04", "combination 08/no key"} << QList<int>{0, 50};
    QTest::newRow("trailing gui on the windows layout")
        << "00 00 04 00 00 F4" << false << QStringList{"A", "Win+"}
        << QStringList{"key 04", "combination 08/no key"} << QList<int>{0, 50};
    QTest::newRow("trailing alt on the mac layout")
        << "00 00 F3" << true << QStringList{"option"} << QStringList{"combination 04/no key"}
        << QList<int>{0};
    QTest::newRow("trailing right alt and right gui on the mac layout")
        << "00 00 04 00 00 F7 00 00 05 00 00 F8" << true << QStringList{"A", "RightAlt+B", "RightCommand"}
        << QStringList{"key 04", "combination 40/05", "combination 80/no key"} << QList<int>{0, 50, 50};
    QTest::newRow("several trailing modifiers")
        << "00 00 04 00 00 F1 00 00 F2" << true << QStringList{"A", "Ctrl+Shift+"}
        << QStringList{"key 04", "combination 03/no key"} << QList<int>{0, 50};
    QTest::newRow("only modifiers")
        << "00 00 F1 00 00 F3 00 00 F4" << false << QStringList{"Ctrl+Alt+Win+"}
        << QStringList{"combination 0d/no key"} << QList<int>{0};
    QTest::newRow("punctuation keeps its bytes")
        << "00 00 F1 00 00 2E" << true << QStringList{"Ctrl+="} << QStringList{"combination 01/2e"}
        << QList<int>{0};
    QTest::newRow("shifted minus is the hyphen")
        << "00 00 F2 00 00 2D" << true << QStringList{"-"} << QStringList{"combination 02/2d"}
        << QList<int>{0};
    QTest::newRow("shift with a key without a symbol")
        << "00 00 F2 00 00 04" << true << QStringList{"Shift+A"} << QStringList{"combination 02/04"}
        << QList<int>{0};
    // The F4 entry and the key-0 entry form one combination. Its delay, 0x32 = 50, comes from the
    // key entry that closes it, and key 0 is named K00 with the Win name on both layouts.
    QTest::newRow("gui then key zero on the windows layout")
        << "00 00 F4 00 32 00 00 32 04" << false << QStringList{"Win+K00", "A"}
        << QStringList{"combination 08/00", "key 04"} << QList<int>{50, 50};
    QTest::newRow("gui then key zero on the mac layout")
        << "00 00 F4 00 32 00 00 32 04" << true << QStringList{"Win+K00", "A"}
        << QStringList{"combination 08/00", "key 04"} << QList<int>{50, 50};
    // E2 read as a plain key keeps the kind "key e2", but its name follows the layout flag, which
    // is false here.
    QTest::newRow("modifier code as plain key follows the layout")
        << "00 00 E2" << false << QStringList{"Alt L"} << QStringList{"key e2"} << QList<int>{0};
    // An empty body has count 0 and yields no bindings, delays or texts.
    QTest::newRow("empty packet body") << "" << true << QStringList{} << QStringList{} << QList<int>{};
}

void ConfigDecoderTest::standardEntries()
{
    QFETCH(QString, entries);
    QFETCH(bool, isMacLayout);
    QFETCH(QStringList, names);
    QFETCH(QStringList, kinds);
    QFETCH(QList<int>, delays);
    const KnobKeyConfig config = knobConfigOf(standardPacket(entries.toLatin1().constData()), isMacLayout);
    QCOMPARE(config.bindings.names(), names);
    QCOMPARE(kindsOf(config.bindings), kinds);
    QCOMPARE(config.delays, delays);
    // The expected display texts are textBoxDisplayText applied to each expected name, in the same
    // order.
    QStringList display;
    for (const QString &name : names)
        display.append(textBoxDisplayText(name));
    QCOMPARE(config.displayTexts, display);
}

void ConfigDecoderTest::delaysAreBoundedPerVirtualKey()
{
    // Delays are big-endian. 00 0A = 10 stays for the first virtual key, while the 10 on the
    // second is raised to 50. FF FF = 65535 and EA 61 = 60001 are both cut to 60000.
    const KnobKeyConfig first = knobConfigOf(standardPacket("00 0A 04 00 0A 05 FF FF 06 EA 61 07"));
    QCOMPARE(first.delays, (QList<int>{10, 50, 60000, 60000}));
    // The first virtual key shares the upper bound of 60000.
    const KnobKeyConfig big = knobConfigOf(standardPacket("FF FF 04"));
    QCOMPARE(big.delays, QList<int>{60000});
}

void ConfigDecoderTest::atMostEighteenVirtualKeys()
{
    QByteArray entries;
    // Builds nineteen entries with delay 50 and key codes 04 to 16. The nineteenth is dropped, so
    // the last kept code is 0x04 + 17 = 0x15.
    for (int i = 0; i < 19; ++i)
        entries += QByteArray("00 32 ") + QByteArray::number(0x04 + i, 16).rightJustified(2, '0') + ' ';
    const KnobKeyConfig config = knobConfigOf(standardPacket(entries.constData()));
    QCOMPARE(config.bindings.count(), 18);
    QCOMPARE(config.bindings.codes().last(), quint16(0x04 + 17));
    QCOMPARE(config.delays.size(), 18);

    // Modifiers after the eighteenth key are no virtual key either.
    QByteArray withTrailing;
    for (int i = 0; i < 18; ++i)
        withTrailing += "00 32 04 ";
    withTrailing += "00 00 F1";
    QCOMPARE(knobConfigOf(standardPacket(withTrailing.constData())).bindings.count(), 18);
}

void ConfigDecoderTest::standardPacketOnAnyKnobCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("knobKey");
    // Primary commands 02, 04, 05, 06, 03 and their 10-range counterparts map to knob keys 1 to 5.
    // Both 14 and 15 map to knob key 4.
    const int rows[][2] = {{0x02, 1}, {0x04, 2}, {0x05, 3}, {0x06, 4}, {0x03, 5}, {0x10, 1},
                           {0x12, 2}, {0x13, 3}, {0x14, 4}, {0x15, 4}, {0x11, 5}};
    for (const auto &row : rows)
        QTest::addRow("%02X", row[0]) << row[0] << row[1];
}

void ConfigDecoderTest::standardPacketOnAnyKnobCommand()
{
    QFETCH(int, command);
    QFETCH(int, knobKey);
    // Only the command byte differs between rows, so the knob key must come from it alone.
    const ConfigPacketEffect effect =
        decodeConfigPacket(standardPacket("00 00 04", -1, static_cast<uint8_t>(command)), true);
    QCOMPARE(effect.kind, Kind::KnobKey);
    QCOMPARE(effect.knobKey, knobKey);
    QCOMPARE(effect.knobKeyConfig->bindings.names(), QStringList{"A"});
}

void ConfigDecoderTest::multimedia_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("name"); // empty: the knob key keeps its state
    // Key type 02 at index 4 marks a multimedia entry. The usage code is read from index 9, and
    // the 01 at index 10 in the next row shows that the high byte is ignored.
    QTest::newRow("refresh") << hexBytes("03 FD 04 01 02 00 02 00 00 27 00 00 02", 65)
                             << QStringLiteral("网页刷新");
    QTest::newRow("only the low byte counts") << hexBytes("03 FD 04 01 02 00 01 00 00 23 01", 65)
                                              << QStringLiteral("打开浏览器");
    QTest::newRow("volume down") << hexBytes("03 FD 04 01 02 00 01 00 00 EA 00", 65)
                                 << QStringLiteral("音量-");
    // An unknown usage, or a packet that ends before index 9, still reports knob key 2 from
    // command 04 but carries no config.
    QTest::newRow("unknown usage") << hexBytes("03 FD 04 01 02 00 01 00 00 99 00", 65) << QString();
    QTest::newRow("nine bytes") << hexBytes("03 FD 04 01 02 00 01 00 00") << QString();
}

void ConfigDecoderTest::multimedia()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, name);
    const ConfigPacketEffect effect =
        decodeConfigPacket(DevicePacket(packet.begin(), packet.end()), true);
    QCOMPARE(effect.kind, Kind::KnobKey);
    QCOMPARE(effect.knobKey, 2);
    // A multimedia binding is a named combination with no key codes, a single delay of 0, and its
    // name as the display text.
    QCOMPARE(effect.knobKeyConfig.has_value(), !name.isEmpty());
    if (effect.knobKeyConfig) {
        QCOMPARE(effect.knobKeyConfig->bindings.combinations(), QStringList{name});
        QVERIFY(effect.knobKeyConfig->bindings.codes().isEmpty());
        QCOMPARE(effect.knobKeyConfig->delays, QList<int>{0});
        QCOMPARE(effect.knobKeyConfig->displayTexts, QStringList{name});
    }
}

void ConfigDecoderTest::mouseActionsReadBack()
{
    // Round trip: every named mouse action is built into a packet for knob key 5. It must read
    // back with the same name both through mouseCombinationFromPacket and through the full
    // decoder.
    for (const MouseAction &action : mouseActions()) {
        const auto packet = buildMousePacket(5, action.name);
        QVERIFY(packet);
        QCOMPARE(mouseCombinationFromPacket(*packet), action.name);
        QCOMPARE(knobConfigOf(*packet).bindings.names(), QStringList{action.name});
    }
}

void ConfigDecoderTest::mouseEdgeCases_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("name");
    // Here key type 03 is at index 4, sub-type at 5, count 04 at 6, modifier at 9 and button byte
    // at 12. Setting index 21 to FF turns the entry into a wheel action with the F2 modifier.
    QByteArray wheel = hexBytes("03 FD 02 01 03 01 04 00 00 F2 00 00 03", 65);
    wheel[21] = char(0xFF);
    QTest::newRow("other button byte is a wheel") << wheel << QStringLiteral("shift+鼠标向下");
    // Cut to 21 bytes, the wheel byte is gone and nothing is read, not even a button action.
    QTest::newRow("wheel needs 22 bytes") << wheel.left(21) << QString();
    // Twelve bytes end before the button byte at index 12. Thirteen bytes are enough when no wheel
    // byte is involved.
    QTest::newRow("buttons need 13 bytes") << hexBytes("03 FD 02 01 03 01 04 00 00 00 00 00") << QString();
    QTest::newRow("buttons in 13 bytes") << hexBytes("03 FD 02 01 03 01 04 00 00 00 00 00 02")
                                         << QStringLiteral("鼠标右键");
    QTest::newRow("count other than 4") << hexBytes("03 FD 02 01 03 01 03 00 00 00 00 00 01", 65) << QString();
    QTest::newRow("unknown sub-type") << hexBytes("03 FD 02 01 03 02 04 00 00 00 00 00 01", 65) << QString();
    QTest::newRow("unknown gesture") << hexBytes("03 FD 02 01 03 04 04 00 00 06", 65) << QString();
    QTest::newRow("unknown wheel modifier") << hexBytes("03 FD 02 01 03 01 04 00 00 F4", 65) << QString();
}

void ConfigDecoderTest::mouseEdgeCases()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, name);
    QCOMPARE(mouseCombinationFromPacket(DevicePacket(packet.begin(), packet.end())), name);
}

void ConfigDecoderTest::procreateShortcut()
{
    // Command 03 selects knob key 5, and key type 04 at index 4 marks a named shortcut sequence.
    // The pair F4 then 1D maps to one name with a single delay of 0.
    const KnobKeyConfig config =
        knobConfigOf(packetFromHex("03 FD 03 01 04 00 02 00 00 F4 00 00 1D", 65));
    QCOMPARE(config.bindings.combinations(), QStringList{QStringLiteral("撤销")});
    QCOMPARE(config.delays, QList<int>{0});
}

void ConfigDecoderTest::unknownProcreateSequenceFallsBackToStandard()
{
    const DevicePacket packet = packetFromHex("03 FD 03 01 04 00 02 00 00 F4 00 00 1E", 65);
    // The fallback logs a debug message followed by the packet in hex. ignoreMessage makes QtTest
    // expect that message, so the test fails if it is not emitted.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^未知Procreate配置，回退为标准键盘解析: \"03 FD 03"));
    const ConfigPacketEffect effect = decodeConfigPacket(packet, true);
    QCOMPARE(effect.knobKey, 5);
    // The unrecognised F4 then 1E sequence is decoded as standard entries, giving mask 08 with key
    // 1E, named Win+1, on knob key 5.
    QCOMPARE(effect.knobKeyConfig->bindings.names(), QStringList{"Win+1"});
    QCOMPARE(kindsOf(effect.knobKeyConfig->bindings), QStringList{"combination 08/1e"});
}

void ConfigDecoderTest::lightState()
{
    // Command 00 with 06 at index 3 is a light packet. Red, green and blue sit at indexes 4 to 6,
    // brightness at 7 (0x96 = 150) and the on flag at 8.
    const ConfigPacketEffect effect = decodeConfigPacket(packetFromHex("03 FD 00 06 10 20 30 96 01"), true);
    QCOMPARE(effect.kind, Kind::Light);
    QCOMPARE(effect.light.red, 0x10);
    QCOMPARE(effect.light.green, 0x20);
    QCOMPARE(effect.light.blue, 0x30);
    QCOMPARE(effect.light.brightness, 150);
    QVERIFY(effect.light.on);
    QVERIFY(!decodeConfigPacket(packetFromHex("03 FD 00 06 10 20 30 96 00", 65), true).light.on);
    // Without the on-flag byte at index 8 the packet is ignored rather than read with a default
    // flag.
    QCOMPARE(decodeConfigPacket(packetFromHex("03 FD 00 06 10 20 30 96"), true).kind, Kind::Ignored);
}

void ConfigDecoderTest::ignoredPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("three bytes") << hexBytes("03 FD 02");
    // Each row breaks one requirement: report id 03, marker FD, a known command, key type 1 to 4,
    // bytes up to the count at index 6, or 06 at index 3 for command 00. The doubled report id
    // shifts every byte by one.
    QTest::newRow("wrong report id") << hexBytes("02 FD 02 01 01 00 01 00 00 04", 65);
    QTest::newRow("wrong marker") << hexBytes("03 FE 02 01 01 00 01 00 00 04", 65);
    QTest::newRow("doubled report id") << hexBytes("03 03 FD 02 01 01 00 01 00 00 04", 65);
    QTest::newRow("unknown command") << hexBytes("03 FD 07 01 01 00 01 00 00 04", 65);
    QTest::newRow("end packet") << bytesOf(endPacket());
    QTest::newRow("key type 0") << hexBytes("03 FD 02 01 00 00 01 00 00 04", 65);
    QTest::newRow("key type 5") << hexBytes("03 FD 02 01 05 00 01 00 00 04", 65);
    QTest::newRow("six bytes") << hexBytes("03 FD 02 01 01 00");
    QTest::newRow("command 00 without light") << hexBytes("03 FD 00 05 01 02 03 04 05", 65);
}

void ConfigDecoderTest::ignoredPackets()
{
    QFETCH(QByteArray, packet);
    const ConfigPacketEffect effect = decodeConfigPacket(DevicePacket(packet.begin(), packet.end()), true);
    QCOMPARE(effect.kind, Kind::Ignored);
    QVERIFY(!effect.knobKeyConfig);
}

void ConfigDecoderTest::shortPacketsReadOnlyWhatIsThere()
{
    // Every prefix of every packet kind decodes without reading past its end
    // (the sanitizer build checks the reads).
    QList<DevicePacket> packets{standardPacket("00 0A F1 00 0A 04 00 0A 05 00 0A F2", 19),
                                packetFromHex("03 FD 02 01 04 00 13 00 00 F4 00 00 1E", 65),
                                *buildMousePacket(1, QStringLiteral("Alt+鼠标向下")),
                                buildMultimediaPacket(1, 0x0192),
                                lightPacket(1, 2, 3, 4, true)};
    for (const DevicePacket &full : packets) {
        for (std::size_t length = 0; length <= 21; ++length) {
            const DevicePacket prefix(full.begin(), full.begin() + static_cast<long>(length));
            const ConfigPacketEffect effect = decodeConfigPacket(prefix, false);
            if (effect.knobKeyConfig) {
                const int virtualKeys = effect.knobKeyConfig->bindings.count();
                // A prefix holds at most (length - 7) / 3 whole entries after the header. The
                // bound allows one more and never fewer than one; for example, 13 bytes give 6 / 3
                // + 1 = 3.
                QVERIFY(virtualKeys <= std::max<int>(1, (static_cast<int>(length) - 7) / 3 + 1));
                // Every kept virtual key still has exactly one delay, even when the packet is cut
                // short.
                QCOMPARE(effect.knobKeyConfig->delays.size(), virtualKeys);
            }
        }
    }
    // Seven bytes end right after the count, so no entry is read although the count says 19.
    // Fifteen bytes hold the F1 and 04 entries but only two bytes of the 05 entry, which is
    // dropped.
    QCOMPARE(knobConfigOf(DevicePacket(packets[0].begin(), packets[0].begin() + 7)).bindings.count(), 0);
    QCOMPARE(knobConfigOf(DevicePacket(packets[0].begin(), packets[0].begin() + 15)).bindings.names(),
             QStringList{"Ctrl+A"});
}

void ConfigDecoderTest::entryCountLargerThanThePacket()
{
    // The count byte C8 asks for 200 entries, but 17 bytes hold only three whole entries from
    // index 7. The all-zero third one reads as K00, and the lone byte at index 16 is skipped.
    const DevicePacket packet = packetFromHex("03 FD 02 01 01 00 C8 00 00 04 00 00 05 00 00 00 00");
    QCOMPARE(knobConfigOf(packet).bindings.names(), (QStringList{"A", "B", "K00"}));
    // With count FF and nine bytes there is no whole entry, so nothing is read.
    QCOMPARE(knobConfigOf(packetFromHex("03 FD 02 01 01 00 FF 00 00")).bindings.count(), 0);
}

void ConfigDecoderTest::batchSortOrder()
{
    const DevicePacket legacy2 = standardPacket("00 00 05", -1, 0x12);
    const DevicePacket primary2 = standardPacket("00 00 04", -1, 0x04);
    const DevicePacket primary1 = standardPacket("00 00 06", -1, 0x02);
    const DevicePacket legacy4 = standardPacket("00 00 07", -1, 0x14); // not counted as legacy
    const DevicePacket primary4 = standardPacket("00 00 08", -1, 0x06);
    const DevicePacket light = lightPacket(9, 9, 9, 9, true);
    const DevicePacket end = endPacket();
    const DevicePacket tiny = packetFromHex("03 FD");

    // Packets that are not knob-key packets come first and keep their input order (light, end,
    // tiny). Knob-key packets follow, ordered by knob key and, within one key, primary before
    // counted legacy. Command 14 has weight 0, so legacy4 keeps its input place before primary4.
    const PacketList sorted =
        sortConfigPacketsForApply({legacy2, primary2, light, legacy4, primary4, primary1, end, tiny});
    const PacketList expected{light, end, tiny, primary1, primary2, legacy2, legacy4, primary4};
    QCOMPARE(sorted.size(), expected.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        QCOMPARE(bytesOf(sorted[i]), bytesOf(expected[i]));

    // legacyWeight gives 1 for command 12 but 0 for 14 and for a packet with marker FE.
    // knobKeyOfConfigPacket maps 12 at index 2 to knob key 2 even though the first two bytes are
    // 00 00.
    QCOMPARE(legacyWeight(legacy2), 1);
    QCOMPARE(legacyWeight(legacy4), 0);
    QCOMPARE(legacyWeight(packetFromHex("03 FE 12")), 0);
    QCOMPARE(knobKeyOfConfigPacket(packetFromHex("00 00 12")), 2);
}

QTEST_APPLESS_MAIN(ConfigDecoderTest)
#include "tst_config_decoder.moc"
