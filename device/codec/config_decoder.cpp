/*
 * Turns configuration packets read back from the device into the new state of one knob key or of
 * the knob light. classifyConfigPacket checks the report id, the marker, the command and the key
 * type byte. decodeConfigPacket then hands each knob packet to the standard, multimedia, mouse or
 * Procreate decoder, and these name what they read through the binding vocabulary.
 * sortConfigPacketsForApply orders a batch by knob key, with primary packets ahead of legacy ones.
 * No function here keeps state between calls.
 */
#include "device/codec/config_decoder.h"

#include "device/codec/binding_vocabulary.h"
#include "device/codec/delay_store.h"
#include "device/codec/knob_protocol.h"
#include "device/codec/procreate_shortcuts.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace knobcodec {

namespace {

constexpr uint8_t kShiftMask = 0x02;
constexpr uint8_t kMouseButtonsSubType = 0x01;
constexpr uint8_t kMouseGestureSubType = 0x04;
constexpr uint8_t kMouseEntryCount = 0x04;
constexpr uint8_t kMouseButtonBits[] = {0x01, 0x02, 0x04};

// Entries the packet claims that also fit in it; never negative.
int entryCountThatFits(const DevicePacket &packet)
{
    // A packet too short to hold the count byte has no entries at all.
    if (packet.size() <= kEntryCountOffset)
        return 0;
    // Only whole entries after the body offset count; a partial entry at the end is dropped.
    const int available = packet.size() > kBodyOffset
                              ? static_cast<int>((packet.size() - kBodyOffset) / kKeyEntrySize)
                              : 0;
    return std::min<int>(packet[kEntryCountOffset], available);
}

std::size_t entryOffset(int index)
{
    return kBodyOffset + kKeyEntrySize * static_cast<std::size_t>(index);
}

// One virtual key that carries the name as both its binding and its label, with the first slot's
// default delay; used for multimedia, mouse and matched Procreate packets.
KnobKeyConfig singleNameConfig(const QString &name)
{
    KnobKeyConfig config;
    config.bindings.appendCombination(name);
    config.delays.append(DelayStore::kFirstSlotDefaultMs);
    config.displayTexts.append(name);
    return config;
}

// Each round clears the lowest set bit, so 0x05 takes two rounds and gives 2.
int bitCount(uint8_t mask)
{
    int count = 0;
    for (; mask; mask &= static_cast<uint8_t>(mask - 1))
        ++count;
    return count;
}

// Words come in bit order with no trailing "+": 0x05 gives "Ctrl+Alt".
QString joinedModifierWords(uint8_t mask)
{
    QStringList words;
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (1u << bit))
            words.append(modifierBitWord(bit));
    }
    return words.join(QLatin1Char('+'));
}

// True only for exactly one of 0x01, 0x02 or 0x04; combined bits such as 0x03 do not count.
bool isMouseButtonBits(uint8_t bits)
{
    return std::find(std::begin(kMouseButtonBits), std::end(kMouseButtonBits), bits)
        != std::end(kMouseButtonBits);
}

// Ignores each row's code field; gives an empty string when no row matches all four bytes.
QString mouseActionName(uint8_t subType, uint8_t modifierOrGesture, uint8_t buttons,
                        uint8_t wheelStep)
{
    for (const MouseAction &action : mouseActions()) {
        if (action.subType == subType && action.modifierOrGesture == modifierOrGesture
            && action.buttons == buttons && action.wheelStep == wheelStep)
            return action.name;
    }
    return QString();
}

} // namespace

QString standardCombinationFromPacket(uint8_t mask, uint8_t key, bool isMacLayout)
{
    if (mask == 0)
        return QString();
    if (mask == kShiftMask) {
        const QString symbol = shiftedSymbolForBaseKey(key);
        if (!symbol.isEmpty())
            return symbol;
    }
    // Mask 0x05 with key 0x04 gives "Ctrl+Alt+A", and mask 0x02 with key 0x04 gives "Shift+A"
    // because A has no shifted symbol.
    const QString keyName = keyCodeToString(key, isMacLayout);
    if (keyName.isEmpty())
        return QString();
    return joinedModifierWords(mask) + QLatin1Char('+') + keyName;
}

QString modifierOnlyName(uint8_t mask, bool isMacLayout)
{
    if (mask == 0)
        return QString();
    // Several bits give the words with a trailing "+": 0x03 gives "Ctrl+Shift+".
    if (bitCount(mask) > 1)
        return joinedModifierWords(mask) + QLatin1Char('+');
    // The name the on-screen keyboard gives that modifier, chosen by what the
    // encoder reads it as, so that saving it again writes the same byte.
    for (uint16_t code = 0xE0; code <= 0xE7; ++code) {
        // On Mac, mask 0x04 passes "control" (0x01), "Shift+" (0x02) and "Command" (0x08) and
        // stops at "option"; on Windows, 0x10 stops at "RightCtrl+".
        const QString name = modifierKeyCodeToCombination(code, isMacLayout);
        if (combinationToModifierMask(name) == mask)
            return name;
    }
    return QString();
}

QString multimediaCombinationFromPacket(uint8_t usageLowByte)
{
    return multimediaNameForUsageLowByte(usageLowByte);
}

QString mouseCombinationFromPacket(const DevicePacket &packet)
{
    // A mouse packet must claim exactly four entries and reach byte 12; anything else names
    // nothing.
    if (packet.size() < 13 || packet[kEntryCountOffset] != kMouseEntryCount)
        return QString();
    const uint8_t subType = packet[kSubTypeOffset];
    // A gesture is found by byte 9 alone, with buttons and wheel taken as zero.
    if (subType == kMouseGestureSubType)
        return mouseActionName(subType, packet[9], 0x00, 0x00);
    if (subType != kMouseButtonsSubType)
        return QString();
    // A single button is looked up with modifier and wheel zero, whatever byte 9 holds.
    if (isMouseButtonBits(packet[12]))
        return mouseActionName(subType, 0x00, packet[12], 0x00);
    // Wheel actions need byte 21: byte 9 0xF1 with byte 21 0xFF gives "Ctrl+鼠标向下".
    if (packet.size() < 22)
        return QString();
    // Any other button byte is read as a wheel action.
    return mouseActionName(subType, packet[9], 0x00, packet[21]);
}

// Byte 2 of each entry is a key. Modifier keys do not become virtual keys; their bits go into a
// mask for the next ordinary key, which is then cleared, so entries Ctrl, A, B give "Ctrl+A" and
// then "B". A modifier entry's own delay is discarded.
KnobKeyConfig decodeStandardKeyConfig(const DevicePacket &packet, bool isMacLayout)
{
    KnobKeyConfig config;
    const int entryCount = entryCountThatFits(packet);
    uint8_t mask = 0;
    for (int i = 0; i < entryCount; ++i) {
        const std::size_t offset = entryOffset(i);
        const uint8_t key = packet[offset + 2];
        if (isDeviceModifierByte(key)) {
            mask |= modifierMaskBitOf(key);
            continue;
        }
        // The slot index is the number of labels added so far, which stays in step with delays and
        // bindings.
        const int virtualKey = static_cast<int>(config.displayTexts.size());
        // Once every slot is filled, the remaining entries are dropped, including any pending
        // modifiers.
        if (virtualKey == kMaxVirtualKeys)
            break;
        // The delay is the entry's first two bytes, big-endian, clamped for this slot.
        const int storedDelay = (packet[offset] << 8) | packet[offset + 1];
        config.delays.append(DelayStore::clampDelay(virtualKey, storedDelay));
        if (mask == 0) {
            config.bindings.appendKey(key, keyCodeToString(key, isMacLayout));
        } else {
            QString name = standardCombinationFromPacket(mask, key, isMacLayout);
            if (name.isEmpty())
                name = keyCodeToString(key, isMacLayout);
            config.bindings.appendDecodedCombination(name, {mask, key});
        }
        // The label comes from the name as stored in the binding just appended.
        config.displayTexts.append(textBoxDisplayText(config.bindings.bindings().last().name));
        mask = 0;
    }
    const int virtualKeys = static_cast<int>(config.displayTexts.size());
    // Modifiers left after the last key become one modifier-only binding if a slot remains; it
    // gets the slot's default delay, not one read from the packet.
    if (mask != 0 && virtualKeys < kMaxVirtualKeys) {
        const QString name = modifierOnlyName(mask, isMacLayout);
        config.bindings.appendDecodedCombination(name, {mask, std::nullopt});
        config.displayTexts.append(textBoxDisplayText(name));
        config.delays.append(DelayStore::defaultDelay(virtualKeys));
    }
    return config;
}

std::optional<KnobKeyConfig> decodeMultimediaConfig(const DevicePacket &packet)
{
    // Byte 9 holds only the low byte of the usage. A short packet or an unknown byte gives no
    // config, so the knob key keeps what it had.
    if (packet.size() < 10)
        return std::nullopt;
    const QString name = multimediaCombinationFromPacket(packet[9]);
    if (name.isEmpty())
        return std::nullopt;
    return singleNameConfig(name);
}

std::optional<KnobKeyConfig> decodeMouseConfig(const DevicePacket &packet)
{
    const QString name = mouseCombinationFromPacket(packet);
    if (name.isEmpty())
        return std::nullopt;
    return singleNameConfig(name);
}

KnobKeyConfig decodeProcreateConfig(const DevicePacket &packet, bool isMacLayout)
{
    QList<unsigned char> keys;
    const int entryCount = entryCountThatFits(packet);
    for (int i = 0; i < entryCount; ++i)
        keys.append(packet[entryOffset(i) + 2]);
    const QString name = procreateKeyNameFromSequence(keys);
    if (!name.isEmpty())
        return singleNameConfig(name);
    // An unmatched sequence is logged as hex and decoded as standard keys, so the packet still
    // yields a config.
    qDebug() << "未知Procreate配置，回退为标准键盘解析:" << packetToHex(packet);
    return decodeStandardKeyConfig(packet, isMacLayout);
}

ConfigPacketTarget classifyConfigPacket(const DevicePacket &packet)
{
    ConfigPacketTarget target;
    // Without the report id and marker in bytes 0 and 1 the packet stays Ignored.
    if (packet.size() < 4 || packet[0] != kReportId || packet[1] != kPacketMarker)
        return target;
    const uint8_t command = packet[kCommandOffset];
    // A light packet needs nine bytes for lightStateFromPacket.
    if (command == kLightCommand && packet[3] == kLightSubCommand && packet.size() >= 9) {
        target.kind = ConfigPacketEffect::Kind::Light;
        return target;
    }
    const int knobKey = knobKeyIndexForCommand(command);
    // A missing key type byte reads as 0. A value outside Standard..Procreate, or a command that
    // maps to no knob key, leaves the packet Ignored.
    const uint8_t keyType = packet.size() >= 7 ? packet[kKeyTypeOffset] : 0;
    if (knobKey == 0 || keyType < static_cast<uint8_t>(PacketKeyType::Standard)
        || keyType > static_cast<uint8_t>(PacketKeyType::Procreate))
        return target;
    target.kind = ConfigPacketEffect::Kind::KnobKey;
    target.knobKey = knobKey;
    target.keyType = static_cast<PacketKeyType>(keyType);
    return target;
}

LightState lightStateFromPacket(const DevicePacket &packet)
{
    if (packet.size() < 9)
        return {};
    // Bytes 4..7 are red, green, blue and brightness, and a nonzero byte 8 means on; a shorter
    // packet gives the default state.
    return {packet[4], packet[5], packet[6], packet[7], packet[8] != 0};
}

ConfigPacketEffect decodeConfigPacket(const DevicePacket &packet, bool isMacLayout)
{
    const ConfigPacketTarget target = classifyConfigPacket(packet);
    ConfigPacketEffect effect;
    effect.kind = target.kind;
    effect.knobKey = target.knobKey;
    if (target.kind == ConfigPacketEffect::Kind::Light) {
        effect.light = lightStateFromPacket(packet);
        return effect;
    }
    if (target.kind != ConfigPacketEffect::Kind::KnobKey)
        return effect;
    switch (target.keyType) {
    case PacketKeyType::Standard:
        effect.knobKeyConfig = decodeStandardKeyConfig(packet, isMacLayout);
        break;
    case PacketKeyType::Multimedia:
        effect.knobKeyConfig = decodeMultimediaConfig(packet);
        break;
    case PacketKeyType::Mouse:
        effect.knobKeyConfig = decodeMouseConfig(packet);
        break;
    case PacketKeyType::Procreate:
        effect.knobKeyConfig = decodeProcreateConfig(packet, isMacLayout);
        break;
    }
    return effect;
}

int knobKeyOfConfigPacket(const DevicePacket &packet)
{
    return packet.size() >= 3 ? knobKeyIndexForCommand(packet[kCommandOffset]) : 0;
}

int legacyWeight(const DevicePacket &packet)
{
    if (packet.size() < 3 || packet[0] != kReportId || packet[1] != kPacketMarker)
        return 0;
    // Compares byte 2 with each knob key's legacy command.
    for (int knobKey = 1; knobKey <= kKnobKeyCount; ++knobKey) {
        if (packet[kCommandOffset] == legacyKnobCommandForKnobKey(knobKey))
            return 1;
    }
    return 0;
}

// A stable sort on knob key and then legacy weight. Packets whose command maps to no knob key
// (index 0) go first; for each key, its primary packets come before its legacy ones, so the legacy
// copy is applied afterwards. Ties keep their input order.
PacketList sortConfigPacketsForApply(const PacketList &packets)
{
    PacketList sorted = packets;
    std::stable_sort(sorted.begin(), sorted.end(), [](const DevicePacket &a, const DevicePacket &b) {
        const int keyA = knobKeyOfConfigPacket(a);
        const int keyB = knobKeyOfConfigPacket(b);
        if (keyA != keyB)
            return keyA < keyB;
        return legacyWeight(a) < legacyWeight(b);
    });
    return sorted;
}

} // namespace knobcodec
