#pragma once

// The device key protocol: the knob command tables, the device modifier bytes,
// the fixed packets (end packet, light packet, light mode packets, config read
// request), the legacy copy that the transport sends of every key binding
// packet, the key entries of a packet body and the packet log form.

#include "device/codec/device_packet.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace knobcodec {

constexpr uint8_t kReportId = 0x03;
constexpr uint8_t kPacketMarker = 0xFD;
constexpr std::size_t kPacketSize = 65;
constexpr std::size_t kLightModePacketSize = 64;

// Head of a key binding packet: 03 FD, knob command, 01, packet key type,
// sub-type, entry count; the body starts at kBodyOffset.
constexpr std::size_t kCommandOffset = 2;
constexpr std::size_t kKeyTypeOffset = 4;
constexpr std::size_t kSubTypeOffset = 5;
constexpr std::size_t kEntryCountOffset = 6;
constexpr std::size_t kBodyOffset = 7;
constexpr std::size_t kKeyEntrySize = 3;
// Entries 0..18 fill offsets 7..63; offset 64 stays 0.
constexpr int kMaxKeyEntries = 19;

constexpr uint8_t kLightCommand = 0x00;
constexpr uint8_t kLightSubCommand = 0x06;
constexpr uint8_t kEndCommand = 0xFE;
constexpr int kMaxLightBrightness = 100;
constexpr int kLightModeCount = 6;

enum class PacketKeyType : uint8_t {
    Standard = 1,
    Multimedia = 2,
    Mouse = 3,
    Procreate = 4,
};

// One key entry before it is written: delay in milliseconds, then a HID
// keyboard usage or a device modifier byte.
struct KeyWithDelay
{
    uint16_t delayMs = 0;
    uint8_t key = 0;

    friend bool operator==(const KeyWithDelay &a, const KeyWithDelay &b)
    {
        return a.delayMs == b.delayMs && a.key == b.key;
    }
};

// Knob key 1..5 to its command byte; any other value gets knob key 5's bytes.
uint8_t knobCommandForKnobKey(int knobKey);
uint8_t legacyKnobCommandForKnobKey(int knobKey);
// The knob key 1..5 of a primary or legacy knob command (0x14 also counts as
// knob key 4), 0 for any other byte.
int knobKeyIndexForCommand(uint8_t command);

// Device modifier bytes F1..F8 stand for the modifier mask bits 0..7.
constexpr uint8_t kFirstModifierByte = 0xF1;
constexpr uint8_t kLastModifierByte = 0xF8;
constexpr bool isDeviceModifierByte(uint8_t key)
{
    return key >= kFirstModifierByte && key <= kLastModifierByte;
}
constexpr uint8_t modifierMaskBitOf(uint8_t modifierByte)
{
    return static_cast<uint8_t>(1u << (modifierByte - kFirstModifierByte));
}
// The device modifier bytes of the set bits of `mask`, bit 0 first.
QList<unsigned char> modifierPrefixKeys(uint8_t mask);

// A 65-byte key binding packet with its head filled and an empty body.
DevicePacket keyBindingPacketHead(int knobKey, PacketKeyType type, uint8_t subType,
                                  uint8_t entryCount);
// A key binding packet whose body is `entries` (the first 19 of them), with
// the entry count set to the number written.
DevicePacket keyEntryPacket(int knobKey, PacketKeyType type, const QList<KeyWithDelay> &entries);

DevicePacket endPacket();
// Colour components are clamped to 0..255, the brightness to 0..100.
DevicePacket lightPacket(int red, int green, int blue, int brightness, bool on);
// The three 64-byte light mode packets; `mode` 0 is light off, 1..5 the LED
// modes (clamped to 0..5).
PacketList lightModePackets(int mode);
DevicePacket configReadRequest();

// The copy of a key binding packet that the transport sends after it, with
// the legacy knob command of `knobKey` in byte 2. None for short packets, for
// packets that are not 03 FD-style reports with a knob command (light and end
// packets), for a knob key outside 1..5 and for a packet that already carries
// that legacy command.
std::optional<DevicePacket> legacyCopyOf(const DevicePacket &packet, int knobKey);

// At least 4 bytes beginning 03 FD FE FF.
bool isConfigReadEndPacket(const DevicePacket &packet);

// Each byte as two upper-case hex digits and a blank, no blank after the last
// byte, a line break after the blank of every 16th byte but the last.
QString packetToHex(const DevicePacket &packet);

} // namespace knobcodec
