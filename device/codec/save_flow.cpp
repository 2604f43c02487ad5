/*
 * Writes every knob key's bindings to the device: runSaveFlow visits knob keys 1..5 and
 * saveKnobKey picks a mode for each. In Sequence mode, where every combination is standard or
 * modifier-only, all bindings go into one key entry packet with per-slot delays, followed by an
 * end packet. In OneByOne mode, triggered when any combination is of another type, each binding
 * goes through its own sender, followed by one end packet. keyEntriesNeeded and
 * fitsInKeyBindingPacket measure the same build so a caller can check before saving. Pauses happen
 * only when pauseBetweenWrites is set.
 */
#include "device/codec/save_flow.h"

#include "device/codec/binding_vocabulary.h"
#include "device/codec/packet_builders.h"

#include <QDebug>

#include <algorithm>

namespace knobcodec {

namespace {

const char kSeparatorLine[] = "========================================";

constexpr int kAfterKeyPacketPauseMs = 100;
constexpr int kAfterEndPacketPauseMs = 50;
constexpr int kBetweenBindingsPauseMs = 50;

// What a binding asks of the device: its key byte(s) and modifier mask. A
// binding without a key writes nothing of its own: its modifiers go to the
// next key, or stand alone at the end.
struct EncodedBinding
{
    uint16_t keyCode = 0;
    uint8_t mask = 0;
    KeyType type = KeyType::Standard;
    bool hasKey = false;
};

// A name says "no key" with key code 0; bytes read back say it by having no
// key byte, so that a read-back key 0x00 is written again as a key.
EncodedBinding encodeCombination(const KnobBinding &binding)
{
    // Bytes read back take precedence over the name, so a read-back binding is rewritten exactly
    // as the device held it.
    if (binding.exactBytes) {
        const ExactKeyBytes &bytes = *binding.exactBytes;
        const bool hasKey = bytes.key.has_value();
        return {bytes.key.value_or(0), bytes.mask,
                hasKey ? KeyType::Standard : KeyType::ModifierOnly, hasKey};
    }
    // When the name is used instead, key code 0 means the binding is modifier-only.
    const uint16_t keyCode = combinationToKeyCode(binding.name);
    return {keyCode, combinationToModifierMask(binding.name), getKeyType(binding.name, keyCode),
            keyCode != 0};
}

bool isSpecialKeyType(KeyType type)
{
    // Any type other than these two needs its own sender and forces OneByOne mode.
    return type != KeyType::Standard && type != KeyType::ModifierOnly;
}

// Without a snapshot, the delay is the slot's lower bound: 0 for slot 0 and 50 for the others.
// Positions 18 and above get 50. The stored value is then clamped to that lower bound and 60000,
// so 20 at slot 3 becomes 50 and 70000 becomes 60000. A snapshot requires knobKey to be in 1..5.
int slotDelay(int knobKey, int position, const std::optional<DelaySnapshot> &delays)
{
    const int fallback = DelayStore::defaultDelay(position);
    int delay = fallback;
    if (delays) {
        delay = position < kMaxVirtualKeys
                    ? (*delays)[static_cast<std::size_t>(knobKey - 1)][static_cast<std::size_t>(position)]
                    : DelayStore::kOtherSlotDefaultMs;
    }
    return std::clamp(delay, fallback, DelayStore::kMaxDelayMs);
}

void appendModifierEntries(QList<KeyWithDelay> &entries, uint8_t mask)
{
    for (unsigned char key : modifierPrefixKeys(mask))
        entries.append({0, key});
}

bool accepted(int result)
{
    return result >= 1;
}

bool writeSequence(PacketSink &sink, int knobKey, const QList<KeyWithDelay> &entries,
                   bool pause)
{
    // More than 19 entries fails before any write, leaving the device's binding as it was.
    if (entries.size() > kMaxKeyEntries) {
        // A cut sequence is not what the user bound: the knob key keeps what
        // the device holds, and the save fails.
        qDebug() << QStringLiteral("警告: 按键序列超长，未写入 (%1 > %2)")
                        .arg(entries.size())
                        .arg(kMaxKeyEntries);
        qDebug() << "✗ 按键序列发送失败";
        return false;
    }
    qDebug() << "\n[数据包 1] 按键按下";
    const DevicePacket packet = keyEntryPacket(knobKey, PacketKeyType::Standard, entries);
    qDebug() << "数据包内容 (65 字节):" << packetToHex(packet);
    const int keyResult = sink.sendPacket(packet, knobKey);
    if (!accepted(keyResult)) {
        qDebug() << "✗ 数据包1发送失败";
        qDebug() << kSeparatorLine;
        return false;
    }
    qDebug() << QStringLiteral("✓ 数据包1发送成功 (已发送 %1 字节)").arg(keyResult);
    if (pause)
        sink.sleepMs(kAfterKeyPacketPauseMs);

    // The end packet is sent only after the key packet was accepted.
    qDebug() << "\n[数据包 2] 按键释放";
    const DevicePacket end = endPacket();
    qDebug() << "数据包内容 (65 字节):" << packetToHex(end);
    const int endResult = sink.sendPacket(end, knobKey);
    const bool ok = accepted(endResult);
    if (ok) {
        qDebug() << QStringLiteral("✓ 数据包2发送成功 (已发送 %1 字节)").arg(endResult);
        qDebug() << kSeparatorLine;
        qDebug() << "✓ 按键序列发送完成";
    } else {
        qDebug() << "✗ 数据包2发送失败";
        qDebug() << kSeparatorLine;
    }
    // The pause after the end packet happens even when that packet was refused.
    if (pause)
        sink.sleepMs(kAfterEndPacketPauseMs);
    return ok;
}

bool sendCombination(PacketSink &sink, int knobKey, const KnobBinding &binding)
{
    const EncodedBinding encoded = encodeCombination(binding);
    qDebug() << "发送组合键:" << binding.name << "KeyCode:" << Qt::hex << encoded.keyCode
             << "Type:" << static_cast<int>(encoded.type);
    // Standard and modifier-only bindings fall through to sendStandardKey. A modifier-only binding
    // sends just its modifiers, and one with neither key nor mask fails because no packet is
    // built.
    switch (encoded.type) {
    case KeyType::Multimedia:
        qDebug() << "识别为多媒体键，调用 sendMultimediaKey";
        return sendMultimediaKey(sink, knobKey, encoded.keyCode);
    case KeyType::Mouse:
        return sendMouseKey(sink, knobKey, binding.name);
    case KeyType::Light:
        return sendLightKey(sink, knobKey, encoded.keyCode);
    case KeyType::Procreate:
        return sendProcreateKey(sink, knobKey, binding.name);
    case KeyType::Standard:
    case KeyType::ModifierOnly:
        break;
    }
    return sendStandardKey(sink, knobKey, static_cast<uint8_t>(encoded.keyCode & 0xFF),
                           encoded.mask);
}

// Plain keys first, then combinations, each in the order they were added;
// every entry carries delay 0.
bool writeOneByOne(PacketSink &sink, int knobKey, const KnobBindingList &bindings, bool pause)
{
    // Slot delays are ignored here, and plain keys are sent before all combinations, so the order
    // on the device can differ from the order the user made.
    qDebug() << "检测到特殊按键，使用逐个发送模式";
    bool ok = true;
    for (const KnobBinding &binding : bindings.bindings()) {
        if (binding.kind != BindingKind::PlainKey)
            continue;
        const bool sent = sendStandardKey(sink, knobKey, static_cast<uint8_t>(binding.keyCode & 0xFF),
                                          static_cast<uint8_t>(binding.keyCode >> 8));
        if (pause)
            sink.sleepMs(kBetweenBindingsPauseMs);
        // A failed binding does not stop the rest; the whole save still reports failure at the
        // end.
        ok = ok && sent;
    }
    for (const KnobBinding &binding : bindings.bindings()) {
        if (binding.kind != BindingKind::Combination)
            continue;
        const bool sent = sendCombination(sink, knobKey, binding);
        if (pause)
            sink.sleepMs(kBetweenBindingsPauseMs);
        ok = ok && sent;
    }
    if (pause)
        sink.sleepMs(kBetweenBindingsPauseMs);
    // The end packet is sent even when an earlier binding failed.
    const bool endSent = accepted(sink.sendPacket(endPacket(), knobKey));
    qDebug() << kSeparatorLine;
    if (!endSent || !ok) {
        qDebug() << "✗ 按键序列发送失败";
        return false;
    }
    qDebug() << "✓ 按键序列发送完成";
    return true;
}

// The key entries of the packet a binding gets in one-by-one mode, built as
// its sender builds it. Multimedia and mouse bodies are fixed layouts and
// light modes go in light mode packets: none of them holds key entries.
int ownPacketEntries(const KnobBinding &binding)
{
    // Knob key 1 is passed only because the entry count does not depend on the knob key.
    std::optional<DevicePacket> packet;
    if (binding.kind == BindingKind::PlainKey) {
        packet = buildStandardKeyPacket(1, static_cast<uint8_t>(binding.keyCode & 0xFF),
                                        static_cast<uint8_t>(binding.keyCode >> 8));
    } else {
        const EncodedBinding encoded = encodeCombination(binding);
        if (encoded.type == KeyType::Procreate)
            packet = buildProcreatePacket(1, binding.name);
        else if (!isSpecialKeyType(encoded.type))
            packet = buildStandardKeyPacket(1, static_cast<uint8_t>(encoded.keyCode & 0xFF), encoded.mask);
    }
    // The count comes from byte 6 of the built packet, which keyEntryPacket caps at 19. Types with
    // a fixed layout count as 0.
    return packet ? (*packet)[kEntryCountOffset] : 0;
}

} // namespace

SaveMode saveModeFor(const KnobBindingList &bindings)
{
    // Only combinations can be special; plain keys always stay in Sequence mode.
    for (const KnobBinding &binding : bindings.bindings()) {
        if (binding.kind == BindingKind::Combination
            && isSpecialKeyType(encodeCombination(binding).type))
            return SaveMode::OneByOne;
    }
    return SaveMode::Sequence;
}

QList<KeyWithDelay> sequenceEntries(const KnobBindingList &bindings, int knobKey,
                                    const std::optional<DelaySnapshot> &delays)
{
    QList<KeyWithDelay> entries;
    uint8_t pendingMask = 0;
    // position counts every binding, modifier-only ones included, so slot numbers follow binding
    // order. Example: a modifier-only binding with mask 0x01, then plain keys 0x04 and 0x05, gives
    // F1 (delay 0), 04 (slot 1 delay) and 05 (slot 2 delay).
    int position = 0;
    for (const KnobBinding &binding : bindings.bindings()) {
        const auto delay = static_cast<uint16_t>(slotDelay(knobKey, position, delays));
        ++position;
        uint16_t keyCode = binding.keyCode;
        // For a plain key, the high byte of keyCode is its modifier mask.
        uint8_t mask = static_cast<uint8_t>(binding.keyCode >> 8);
        if (binding.kind == BindingKind::Combination) {
            const EncodedBinding encoded = encodeCombination(binding);
            keyCode = encoded.keyCode;
            mask = encoded.mask;
            if (!encoded.hasKey) {
                // A modifier-only key holds the next key; its own delay is unused.
                pendingMask |= mask;
                continue;
            }
        }
        // Modifier entries always carry delay 0; only the key entry gets the slot's delay.
        appendModifierEntries(entries, pendingMask | mask);
        entries.append({delay, static_cast<uint8_t>(keyCode & 0xFF)});
        pendingMask = 0;
    }
    // Modifiers left pending at the end stand alone as trailing entries with delay 0.
    appendModifierEntries(entries, pendingMask);
    return entries;
}

int keyEntriesNeeded(const KnobBindingList &bindings)
{
    // The count does not depend on knob key or delays, so knob key 1 and no snapshot are used.
    if (saveModeFor(bindings) == SaveMode::Sequence)
        return static_cast<int>(sequenceEntries(bindings, 1, std::nullopt).size());
    // In OneByOne mode each binding has its own packet, so the largest single packet decides
    // whether everything fits.
    int largest = 0;
    for (const KnobBinding &binding : bindings.bindings())
        largest = std::max(largest, ownPacketEntries(binding));
    return largest;
}

bool fitsInKeyBindingPacket(const KnobBindingList &bindings)
{
    return keyEntriesNeeded(bindings) <= kMaxKeyEntries;
}

bool saveKnobKey(PacketSink &sink, int knobKey, const SaveInput &input)
{
    // An invalid knob key, like an empty list, counts as success with nothing written.
    if (!isValidKnobKey(knobKey))
        return true;
    const KnobBindingList &bindings = input.bindings[static_cast<std::size_t>(knobKey - 1)];
    if (bindings.isEmpty())
        return true;

    qDebug() << kSeparatorLine;
    qDebug() << "开始发送按键" << knobKey << "的自定义按键序列";
    qDebug() << QStringLiteral("普通按键数量: %1, 组合键数量: %2")
                    .arg(bindings.codes().size())
                    .arg(bindings.combinations().size());

    if (saveModeFor(bindings) == SaveMode::OneByOne)
        return writeOneByOne(sink, knobKey, bindings, input.pauseBetweenWrites);

    const QList<KeyWithDelay> entries = sequenceEntries(bindings, knobKey, input.delays);
    // This is reached when the bindings encode to no entries at all, for example a combination
    // with neither key nor mask.
    if (entries.isEmpty())
        return true;
    return writeSequence(sink, knobKey, entries, input.pauseBetweenWrites);
}

bool runSaveFlow(const SaveInput &input, PacketSink &sink)
{
    bool result = true;
    // A failed knob key does not stop the others from being saved; the overall result is false if
    // any one of them failed.
    for (int knobKey = 1; knobKey <= kKnobKeyCount; ++knobKey) {
        if (!saveKnobKey(sink, knobKey, input))
            result = false;
    }
    return result;
}

} // namespace knobcodec
