/*
 * Saves random and hand-built configurations through the save flow into a BatchSink, decodes the
 * stored batch as a Bluetooth read would, and saves the decoded result again. It requires the
 * device to receive identical bytes. A second path starts from random device packets and checks
 * that an unchanged save writes them back as held. Single page picks and Procreate rows must read
 * back as their own names, and each Procreate row must encode to a distinct packet. Random sources
 * are seeded, so each failing round reproduces exactly.
 */
#include "device/codec/binding_vocabulary.h"
#include "device/codec/config_decoder.h"
#include "device/codec/procreate_shortcuts.h"
#include "device/codec/save_flow.h"
#include "tests/codec/page_vocabulary.h"
#include "tests/codec/recording_sink.h"

#include <QtTest>

#include <random>

using namespace knobcodec;

namespace {

// What a device that stores every packet and replays them gives back: the
// save flow's batch, decoded like a Bluetooth read.
SaveInput readBack(const PacketList &stored, bool isMacLayout)
{
    // Pauses are disabled because the sinks here only record and nothing waits on real hardware.
    SaveInput input;
    input.pauseBetweenWrites = false;
    DelaySnapshot delays{};
    // Every slot starts at its default, so knob keys that no stored packet mentions keep the
    // delays that a fresh SaveInput would give.
    for (int k = 0; k < kKnobKeyCount; ++k) {
        for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
            delays[k][slot] = DelayStore::defaultDelay(slot);
    }
    // Packets are decoded in the codec's apply order. When a knob key is decoded more than once,
    // the later packet in that order overwrites the bindings and delays of the earlier one.
    for (const DevicePacket &packet : sortConfigPacketsForApply(stored)) {
        const ConfigPacketEffect effect = decodeConfigPacket(packet, isMacLayout);
        // End packets and any other effect without a knob key configuration carry no bindings, so
        // they are skipped.
        if (effect.kind != ConfigPacketEffect::Kind::KnobKey || !effect.knobKeyConfig)
            continue;
        // Knob keys are 1-based in decoded effects and 0-based in SaveInput.
        const std::size_t index = static_cast<std::size_t>(effect.knobKey - 1);
        input.bindings[index] = effect.knobKeyConfig->bindings;
        // Slots past the decoded delay list fall back to defaults, matching the initial fill
        // above.
        for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
            delays[index][slot] = slot < effect.knobKeyConfig->delays.size()
                                      ? effect.knobKeyConfig->delays[slot]
                                      : DelayStore::defaultDelay(slot);
    }
    input.delays = delays;
    return input;
}

// The success result of runSaveFlow is ignored. The batch contains each packet followed by any
// legacy copy, as BatchSink builds it.
PacketList savedBatch(const SaveInput &input)
{
    BatchSink sink;
    runSaveFlow(input, sink);
    return sink.batch;
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Binding lists as the pages make them: keys and combinations accumulate up
// to the limit, a pick replaces everything.
class BindingGenerator
{
public:
    // Candidate keys are usages 0x04 to 0x73, excluding 0x32 and 0x64 to 0x67, plus fn. The
    // keyCodeNames rows show 0x32 and 0x64 named only as "K32" and "K64".
    explicit BindingGenerator(unsigned seed) : m_random(seed)
    {
        for (uint16_t code = 0x04; code <= 0x73; ++code) {
            if (code != 0x32 && code != 0x64 && code != 0x65 && code != 0x66 && code != 0x67)
                m_keyCodes.push_back(code);
        }
        m_keyCodes.push_back(kFnKeyCode);
    }

    // Each slot takes its default with a 50% chance; otherwise it takes a random 0 to 60000 ms
    // value clamped to that slot's bounds. Each knob key gets an independent binding list.
    SaveInput next(bool isMacLayout)
    {
        SaveInput input;
        DelaySnapshot delays{};
        for (int k = 0; k < kKnobKeyCount; ++k) {
            for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
                delays[k][slot] = chance(50) ? DelayStore::defaultDelay(slot)
                                             : DelayStore::clampDelay(slot, number(0, 60000));
            input.bindings[k] = knobKey(isMacLayout);
        }
        input.delays = delays;
        return input;
    }

private:
    // Shape 0 to 1 (20%) gives an empty list, and 2 to 4 (30%) gives a single pick that replaces
    // everything. Shape 5 to 9 (50%) gives 1 to kMaxVirtualKeys items, each either a key or a
    // combination-page name with equal odds.
    KnobBindingList knobKey(bool isMacLayout)
    {
        KnobBindingList list;
        const int shape = number(0, 9);
        if (shape < 2)
            return list;
        if (shape < 5) {
            list.replaceWithName(pick());
            return list;
        }
        const int count = number(1, kMaxVirtualKeys);
        for (int i = 0; i < count; ++i) {
            if (chance(50)) {
                const int index = number(0, static_cast<int>(m_keyCodes.size()) - 1);
                const uint16_t code = m_keyCodes[static_cast<std::size_t>(index)];
                // The key is named with the layout's own name, matching what the pages would store
                // for the same press.
                list.appendKey(code, keyCodeToString(code, isMacLayout));
            } else {
                const auto &names = page_vocabulary::kCombinationNames;
                list.appendCombination(utf8(names[number(0, static_cast<int>(std::size(names)) - 1)].name));
            }
        }
        return list;
    }

    QString pick()
    {
        // The upper bounds 20, 15 and 29 are the last indices of the 21 multimedia, 16 mouse and
        // 30 Procreate rows.
        switch (number(0, 2)) {
        case 0:
            return utf8(page_vocabulary::kMultimediaNames[number(0, 20)].name);
        case 1:
            return utf8(page_vocabulary::kMouseNames[number(0, 15)].name);
        default:
            return utf8(page_vocabulary::kProcreateNames[number(0, 29)].name);
        }
    }

    // Both bounds are inclusive, so for example number(0, 99) has 100 outcomes and chance(p) is
    // true with probability p%.
    int number(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // For example, chance(20) is true for draws 0 to 19, that is 20 of the 100 outcomes.
    bool chance(int percent) { return number(0, 99) < percent; }

    std::mt19937 m_random;
    std::vector<uint16_t> m_keyCodes;
};

// Standard key binding packets as a save writes them: per virtual key its
// modifiers (one delay-0 entry per mask bit, lowest first) and then any key
// byte that is no modifier byte, with a delay within that virtual key's
// bounds; sometimes modifiers alone at the end; at most 18 virtual keys and
// 19 entries; any of the knob commands a read accepts.
class StandardPacketGenerator
{
public:
    explicit StandardPacketGenerator(unsigned seed) : m_random(seed) {}

    // Only the last virtual key can be trailing (a 20% chance). It gets a nonzero mask and no key
    // entry, so the packet ends in modifiers alone. A group that would push the total past
    // kMaxKeyEntries stops the loop, dropping that group and every later one. The first group
    // holds at most nine entries, so the packet is never empty.
    DevicePacket next()
    {
        static const uint8_t kCommands[] = {0x02, 0x04, 0x05, 0x06, 0x03, 0x10,
                                            0x12, 0x13, 0x14, 0x15, 0x11};
        QList<KeyWithDelay> entries;
        const int virtualKeys = number(1, kMaxVirtualKeys);
        for (int v = 0; v < virtualKeys; ++v) {
            const bool trailing = v == virtualKeys - 1 && chance(20);
            const uint8_t mask = trailing ? static_cast<uint8_t>(number(1, 0xFF)) : randomMask();
            QList<KeyWithDelay> group;
            for (unsigned char modifier : modifierPrefixKeys(mask))
                group.append({0, modifier});
            if (!trailing)
                group.append({randomDelay(v), randomKeyByte()});
            if (entries.size() + group.size() > kMaxKeyEntries)
                break;
            entries.append(group);
        }
        // The packet is built for knob key 1 and its command byte is then overwritten, so any
        // command a read accepts can appear. The save test later maps that command back to a knob
        // key.
        const uint8_t command = kCommands[number(0, static_cast<int>(std::size(kCommands)) - 1)];
        DevicePacket packet = keyEntryPacket(1, PacketKeyType::Standard, entries);
        packet[kCommandOffset] = command;
        return packet;
    }

private:
    // The mask is zero 60% of the time, a single bit 28% of the time (40% × 70%), and any nonzero
    // value for the remaining 12%.
    uint8_t randomMask()
    {
        if (chance(60))
            return 0;
        return chance(70) ? static_cast<uint8_t>(1u << number(0, 7)) : static_cast<uint8_t>(number(1, 0xFF));
    }

    // The key byte is 0x00 10% of the time. Otherwise it is redrawn until it is not a device
    // modifier byte, so a key entry is never mistaken for part of the modifier prefix.
    uint8_t randomKeyByte()
    {
        if (chance(10))
            return 0x00;
        uint8_t key = 0;
        do {
            key = static_cast<uint8_t>(number(0, 0xFF));
        } while (isDeviceModifierByte(key));
        return key;
    }

    // The lower bound comes from the slot's minimum delay. Each extreme is chosen a quarter of the
    // time, so both boundaries are exercised often.
    uint16_t randomDelay(int virtualKey)
    {
        const int lowest = DelayStore::minimumDelay(virtualKey);
        switch (number(0, 3)) {
        case 0:
            return static_cast<uint16_t>(lowest);
        case 1:
            return static_cast<uint16_t>(DelayStore::kMaxDelayMs);
        default:
            return static_cast<uint16_t>(number(lowest, DelayStore::kMaxDelayMs));
        }
    }

    int number(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    bool chance(int percent) { return number(0, 99) < percent; }

    std::mt19937 m_random;
};

} // namespace

class CodecRoundTripTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedConfigurationReadBackSavesTheSameBytes_data();
    void savedConfigurationReadBackSavesTheSameBytes();
    void readBackBindingsKeepTheirBytes_data();
    void readBackBindingsKeepTheirBytes();
    void readBackStandardPacketsSaveBackUnchanged_data();
    void readBackStandardPacketsSaveBackUnchanged();
    void everySinglePickReadsBackAsItself();
    void procreateRowsReverseUniquely();

private:
    // Holds the handler replaced in initTestCase.
    QtMessageHandler m_previousHandler = nullptr;
};

void CodecRoundTripTest::initTestCase()
{
    // Thousands of saves log tens of thousands of lines; keep the output to
    // the test's own verdicts.
    m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

void CodecRoundTripTest::savedConfigurationReadBackSavesTheSameBytes_data()
{
    QTest::addColumn<bool>("isMacLayout");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("mac") << true << 20261215u;
    QTest::newRow("windows") << false << 1215u;
}

// Each round compares the first save with a save of its read-back. On a mismatch the failure lists
// every knob key's names, separated by "|", so the round can be identified.
void CodecRoundTripTest::savedConfigurationReadBackSavesTheSameBytes()
{
    QFETCH(bool, isMacLayout);
    QFETCH(unsigned, seed);
    BindingGenerator generator(seed);
    for (int round = 0; round < 2000; ++round) {
        const SaveInput original = generator.next(isMacLayout);
        const PacketList first = savedBatch(original);
        const PacketList second = savedBatch(readBack(first, isMacLayout));
        if (first != second) {
            QStringList names;
            for (const KnobBindingList &list : original.bindings)
                names.append(list.names().join(QLatin1Char(',')));
            QFAIL(qPrintable(QStringLiteral("round %1 differs for %2").arg(round).arg(names.join(" | "))));
        }
    }
}

// Each entry is three bytes, and the count byte is derived from entries.size() / 3. The last byte
// of each triple is the key byte. The rows cover keys whose names do not parse (=, Num, fn, 0x64),
// keypad twins of main-row keys, trailing modifiers, and key byte zero with and without delays.
// Such bindings cannot round-trip through names alone, so they must keep their bytes.
void CodecRoundTripTest::readBackBindingsKeepTheirBytes_data()
{
    QTest::addColumn<bool>("isMacLayout");
    QTest::addColumn<QByteArray>("entries");
    const struct
    {
        const char *name;
        const char *entries;
    } rows[] = {
        {"ctrl and equals", "00 00 F1 00 00 2E"},
        {"ctrl and num", "00 00 F1 00 00 53"},
        {"alt and fn", "00 00 F3 00 00 F9"},
        {"gui and an unnamed usage", "00 00 F4 00 00 64"},
        {"shift and keypad minus", "00 00 F2 00 00 56"},
        {"shift and keypad one", "00 00 F2 00 00 59"},
        {"trailing left alt", "00 00 04 00 00 F3"},
        {"trailing left gui", "00 00 04 00 00 F4"},
        {"trailing right alt", "00 00 04 00 00 F7"},
        {"trailing right gui", "00 00 04 00 00 F8"},
        {"trailing ctrl and shift", "00 00 04 00 00 F1 00 00 F2"},
        {"only ctrl alt and gui", "00 00 F1 00 00 F3 00 00 F4"},
        {"gui then key zero then a", "00 00 F4 00 32 00 00 32 04"},
        {"shift then key zero", "00 00 F2 00 00 00"},
        {"ctrl and shift then key zero then trailing alt", "00 00 F1 00 00 F2 01 2C 00 00 00 F3"},
        {"plain key zero", "00 00 00 00 32 04"},
    };
    for (bool isMacLayout : {true, false}) {
        for (const auto &row : rows)
            QTest::addRow("%s %s", isMacLayout ? "mac" : "windows", row.name)
                << isMacLayout << hexBytes(row.entries);
    }
}

void CodecRoundTripTest::readBackBindingsKeepTheirBytes()
{
    QFETCH(bool, isMacLayout);
    QFETCH(QByteArray, entries);
    // The packet is a fixed header, then the entry count, then the entries, zero-filled to 65
    // bytes.
    QByteArray packet = hexBytes("03 FD 06 01 01 00") + char(entries.size() / 3) + entries;
    packet.append(QByteArray(65 - packet.size(), 0));
    const SaveInput input = readBack({DevicePacket(packet.begin(), packet.end())}, isMacLayout);
    const PacketList saved = savedBatch(input);
    // The save must produce three packets in total, and the first must equal the hand-built packet
    // byte for byte.
    QCOMPARE(saved.size(), std::size_t(3));
    QCOMPARE(bytesOf(saved[0]), packet);
}

void CodecRoundTripTest::readBackStandardPacketsSaveBackUnchanged_data()
{
    QTest::addColumn<bool>("isMacLayout");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("mac") << true << 19u;
    QTest::newRow("windows") << false << 1019u;
}

// Read, save unchanged: the device gets back the very packet it held, under
// the knob key's primary command (the transport adds the legacy copy).
void CodecRoundTripTest::readBackStandardPacketsSaveBackUnchanged()
{
    QFETCH(bool, isMacLayout);
    QFETCH(unsigned, seed);
    StandardPacketGenerator generator(seed);
    for (int round = 0; round < 3000; ++round) {
        const DevicePacket held = generator.next();
        // The held command may be any accepted command. The save writes under the knob key's
        // primary command, so the expected packet differs from the held one in that byte at most.
        const int knobKey = knobKeyIndexForCommand(held[kCommandOffset]);
        RecordingSink sink;
        QVERIFY(runSaveFlow(readBack({held}, isMacLayout), sink));
        DevicePacket expected = held;
        expected[kCommandOffset] = knobCommandForKnobKey(knobKey);
        const PacketList written = sink.packets();
        // Exactly two writes are allowed: the configuration packet and then the end packet. The
        // failure message shows the held packet and the first write in hex.
        if (written.size() != 2 || written[0] != expected || written[1] != endPacket())
            QFAIL(qPrintable(QStringLiteral("round %1: held %2, wrote %3")
                                 .arg(round)
                                 .arg(packetToHex(held), written.empty() ? QString() : packetToHex(written[0]))));
    }
}

// Each single pick from the three pages is placed on every knob key in turn and read back under
// both layouts. It must come back as one binding whose name and combination are both the pick
// itself.
void CodecRoundTripTest::everySinglePickReadsBackAsItself()
{
    QList<const page_vocabulary::ExpectedName *> picks;
    for (const auto &name : page_vocabulary::kMultimediaNames)
        picks.append(&name);
    for (const auto &name : page_vocabulary::kMouseNames)
        picks.append(&name);
    for (const auto &name : page_vocabulary::kProcreateNames)
        picks.append(&name);
    for (const auto *pick : picks) {
        for (int k = 1; k <= kKnobKeyCount; ++k) {
            for (bool isMacLayout : {true, false}) {
                SaveInput input;
                input.bindings[k - 1].replaceWithName(utf8(pick->name));
                const SaveInput back = readBack(savedBatch(input), isMacLayout);
                QCOMPARE(back.bindings[k - 1].names(), QStringList{utf8(pick->name)});
                QCOMPARE(back.bindings[k - 1].combinations(), QStringList{utf8(pick->name)});
            }
        }
    }
}

// Each Procreate row is saved on knob key 1. Its first packet is collected and the row must read
// back as its own name. Thirty distinct packets prove that no two rows encode alike, which is what
// makes the reverse lookup unambiguous.
void CodecRoundTripTest::procreateRowsReverseUniquely()
{
    QSet<QByteArray> packets;
    for (const ProcreateShortcut &row : procreateShortcuts()) {
        SaveInput input;
        input.bindings[0].replaceWithName(row.name);
        const PacketList batch = savedBatch(input);
        packets.insert(bytesOf(batch.front()));
        QCOMPARE(readBack(batch, true).bindings[0].names(), QStringList{row.name});
    }
    QCOMPARE(packets.size(), 30);
}

QTEST_APPLESS_MAIN(CodecRoundTripTest)
#include "tst_codec_round_trip.moc"
