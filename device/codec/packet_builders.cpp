/*
 * Builds single-binding packets by filling the head with keyBindingPacketHead or keyEntryPacket
 * and then placing the body. Whether a name or code is known is decided by table lookups: mouse
 * actions, light mode names and the Procreate map. An unknown one yields none rather than a
 * packet.
 */
#include "device/codec/packet_builders.h"

#include "device/codec/binding_vocabulary.h"
#include "device/codec/knob_protocol.h"
#include "device/codec/procreate_shortcuts.h"

namespace knobcodec {

namespace {

constexpr uint8_t kNoUsageGroup = 0;
constexpr uint8_t kApplicationLaunchGroup = 0x01;
constexpr uint8_t kBrowserControlGroup = 0x02;

// A usage listed here gets its group at byte 12 and an entry count of 2; every other usage gets an
// entry count of 1.
uint8_t multimediaUsageGroup(uint16_t usage)
{
    switch (usage) {
    case 0x0183:
    case 0x018A:
    case 0x0192:
    case 0x0194:
        return kApplicationLaunchGroup;
    case 0x0223:
    case 0x0224:
    case 0x0225:
    case 0x0027:
        return kBrowserControlGroup;
    default:
        return kNoUsageGroup;
    }
}

// Every entry gets delay 0, since single bindings carry no slot delays.
QList<KeyWithDelay> undelayedEntries(const QList<unsigned char> &keys)
{
    QList<KeyWithDelay> entries;
    for (unsigned char key : keys)
        entries.append({0, key});
    return entries;
}

} // namespace

std::optional<DevicePacket> buildStandardKeyPacket(int knobKey, uint8_t key, uint8_t mask)
{
    // Example: key 0x04 with mask 0x02 gives entries F2, 04. Key 0 with mask 0 gives an empty list
    // and therefore none.
    QList<unsigned char> keys = modifierPrefixKeys(mask);
    if (key != 0)
        keys.append(key);
    if (keys.isEmpty())
        return std::nullopt;
    return keyEntryPacket(knobKey, PacketKeyType::Standard, undelayedEntries(keys));
}

std::optional<DevicePacket> buildMousePacket(int knobKey, const QString &name)
{
    const MouseAction *action = mouseActionForName(name);
    if (!action)
        return std::nullopt;
    // Mouse bodies use a fixed layout at bytes 9, 12 and 21, with entry count 4 whatever the
    // action is.
    DevicePacket packet = keyBindingPacketHead(knobKey, PacketKeyType::Mouse, action->subType, 0x04);
    packet[9] = action->modifierOrGesture;
    packet[12] = action->buttons;
    packet[21] = action->wheelStep;
    return packet;
}

DevicePacket buildMultimediaPacket(int knobKey, uint16_t usage)
{
    const uint8_t group = multimediaUsageGroup(usage);
    DevicePacket packet = keyBindingPacketHead(knobKey, PacketKeyType::Multimedia, 0x00,
                                               group == kNoUsageGroup ? 1 : 2);
    // The usage is written little-endian: 0x1234 puts 0x34 at byte 9 and 0x12 at byte 10.
    packet[9] = static_cast<uint8_t>(usage & 0xFF);
    packet[10] = static_cast<uint8_t>(usage >> 8);
    if (group != kNoUsageGroup)
        packet[12] = group;
    return packet;
}

std::optional<PacketList> buildLightKeyPackets(uint16_t lightCode)
{
    for (const LightModeName &light : lightModeNames()) {
        if (light.code == lightCode)
            return lightModePackets(lightCode - 0xF0);
    }
    return std::nullopt;
}

std::optional<DevicePacket> buildProcreatePacket(int knobKey, const QString &name)
{
    const auto row = procreateKeyMap().constFind(name);
    if (row == procreateKeyMap().constEnd())
        return std::nullopt;
    return keyEntryPacket(knobKey, PacketKeyType::Procreate, undelayedEntries(*row));
}

DevicePacket buildSingleKeyPacket(int knobKey, uint16_t keyCode)
{
    // The high byte of keyCode is dropped, so unlike buildStandardKeyPacket no modifier entries
    // are added.
    return keyEntryPacket(knobKey, PacketKeyType::Standard,
                          {{0, static_cast<uint8_t>(keyCode & 0xFF)}});
}

} // namespace knobcodec
