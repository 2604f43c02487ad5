/*
 * Builds the fixed-layout device packets and maps knob keys to their command bytes in both
 * directions. Every 65-byte report starts 03 FD and is zero-filled, and key binding packets put
 * their entries as 3-byte records after the head. lightModePackets is the exception: it writes
 * three 64-byte packets marked FE. legacyCopyOf and knobKeyIndexForCommand both read the same
 * command table, so a packet can be written under either command and still be read back to its
 * knob key.
 */
#include "device/codec/knob_protocol.h"

#include "device/codec/knob_limits.h"

#include <algorithm>
#include <array>

namespace knobcodec {

namespace {

// primary goes into byte 2 of every packet built for the knob key; legacy is the byte legacyCopyOf
// puts there instead.
struct KnobCommandRow
{
    uint8_t primary;
    uint8_t legacy;
};

// Index k-1 for knob key k; the device numbers its commands not in knob key
// order (knob key 5, the press, carries 03).
constexpr std::array<KnobCommandRow, kKnobKeyCount> kKnobCommands{{
    {0x02, 0x10},
    {0x04, 0x12},
    {0x05, 0x13},
    {0x06, 0x15},
    {0x03, 0x11},
}};
// Any knob key outside 1..5, such as 0 or 7, uses row 5, {0x03, 0x11}.
constexpr int kFallbackKnobKey = 5;
// Older firmware used 14 for knob key 4; it is still read back.
constexpr uint8_t kOldLegacyKnobKey4Command = 0x14;

const KnobCommandRow &knobCommandRow(int knobKey)
{
    const int index = isValidKnobKey(knobKey) ? knobKey : kFallbackKnobKey;
    return kKnobCommands[static_cast<std::size_t>(index - 1)];
}

// Light palette of the light mode packets: 16 RGB colours.
constexpr std::array<uint32_t, 16> kLightPalette{
    0xff0000, 0xff8030, 0xffff30, 0x00ff00, 0x00ffff, 0x0000ff, 0x800080, 0x8b0000,
    0xffa500, 0xffff96, 0x7dff00, 0x008b8b, 0x00008b, 0xff00ff, 0xff6666, 0xffc864,
};
constexpr uint8_t kLightModeMarker = 0xFE;
constexpr uint8_t kLightModeCommand = 0xB0;
constexpr std::size_t kLightModePaletteOffset = 5;

// Clamping before narrowing keeps out-of-range values at the edge instead of wrapping: 300 gives
// 255 and -5 gives 0.
uint8_t clampByte(int value, int high = 255)
{
    return static_cast<uint8_t>(std::clamp(value, 0, high));
}

} // namespace

uint8_t knobCommandForKnobKey(int knobKey)
{
    return knobCommandRow(knobKey).primary;
}

uint8_t legacyKnobCommandForKnobKey(int knobKey)
{
    return knobCommandRow(knobKey).legacy;
}

// Both columns are searched, so 0x11 gives 5 and 0x15 gives 4. 0x14 matches no row and falls
// through to 4, and any other unmatched byte, 0x00 included, gives 0.
int knobKeyIndexForCommand(uint8_t command)
{
    for (std::size_t i = 0; i < kKnobCommands.size(); ++i) {
        if (kKnobCommands[i].primary == command || kKnobCommands[i].legacy == command)
            return static_cast<int>(i) + 1;
    }
    return command == kOldLegacyKnobKey4Command ? 4 : 0;
}

// Example: mask 0x0A has bits 1 and 3 set and gives F2 then F4, always in ascending bit order.
QList<unsigned char> modifierPrefixKeys(uint8_t mask)
{
    QList<unsigned char> keys;
    for (int bit = 0; bit < 8; ++bit) {
        if (mask & (1u << bit))
            keys.append(static_cast<unsigned char>(kFirstModifierByte + bit));
    }
    return keys;
}

DevicePacket keyBindingPacketHead(int knobKey, PacketKeyType type, uint8_t subType,
                                  uint8_t entryCount)
{
    // Zero-filling means the unused body bytes, and offset 64 after 19 entries, stay 0.
    DevicePacket packet(kPacketSize, 0x00);
    packet[0] = kReportId;
    packet[1] = kPacketMarker;
    packet[kCommandOffset] = knobCommandForKnobKey(knobKey);
    packet[3] = 0x01;
    packet[kKeyTypeOffset] = static_cast<uint8_t>(type);
    packet[kSubTypeOffset] = subType;
    packet[kEntryCountOffset] = entryCount;
    return packet;
}

DevicePacket keyEntryPacket(int knobKey, PacketKeyType type, const QList<KeyWithDelay> &entries)
{
    // Entries past the 19th are dropped without notice; writeSequence rejects over-long sequences
    // before calling this.
    const int count = std::min<int>(static_cast<int>(entries.size()), kMaxKeyEntries);
    DevicePacket packet = keyBindingPacketHead(knobKey, type, 0x00, static_cast<uint8_t>(count));
    for (int i = 0; i < count; ++i) {
        // Entry i occupies offsets 7+3i to 9+3i: entry 0 is 7..9 and entry 18 is 61..63.
        const std::size_t offset = kBodyOffset + kKeyEntrySize * static_cast<std::size_t>(i);
        // The delay is big-endian, so 300 ms is written as 0x01, 0x2C.
        packet[offset] = static_cast<uint8_t>(entries[i].delayMs >> 8);
        packet[offset + 1] = static_cast<uint8_t>(entries[i].delayMs & 0xFF);
        packet[offset + 2] = entries[i].key;
    }
    return packet;
}

DevicePacket endPacket()
{
    DevicePacket packet(kPacketSize, 0x00);
    packet[0] = kReportId;
    packet[1] = kPacketMarker;
    packet[2] = kEndCommand;
    // These four bytes are exactly what isConfigReadEndPacket tests for, so an end packet also
    // passes that test.
    packet[3] = 0xFF;
    return packet;
}

DevicePacket lightPacket(int red, int green, int blue, int brightness, bool on)
{
    DevicePacket packet(kPacketSize, 0x00);
    packet[0] = kReportId;
    packet[1] = kPacketMarker;
    packet[2] = kLightCommand;
    packet[3] = kLightSubCommand;
    packet[4] = clampByte(red);
    packet[5] = clampByte(green);
    packet[6] = clampByte(blue);
    packet[7] = clampByte(brightness, kMaxLightBrightness);
    packet[8] = on ? 0x01 : 0x00;
    return packet;
}

PacketList lightModePackets(int mode)
{
    PacketList packets;
    // Parts 0, 1 and 2 each carry the full palette, but only part 0 carries the mode byte, which
    // is clamped to 0..5.
    for (uint8_t part = 0; part < 3; ++part) {
        DevicePacket packet(kLightModePacketSize, 0x00);
        packet[0] = kReportId;
        packet[1] = kLightModeMarker;
        packet[2] = kLightModeCommand;
        packet[3] = part;
        if (part == 0)
            packet[4] = clampByte(mode, kLightModeCount - 1);
        // 16 colours times 3 bytes fill offsets 5..52 in red, green, blue order; the rest of the
        // 64 bytes stay 0.
        std::size_t offset = kLightModePaletteOffset;
        for (uint32_t rgb : kLightPalette) {
            packet[offset++] = static_cast<uint8_t>(rgb >> 16);
            packet[offset++] = static_cast<uint8_t>(rgb >> 8);
            packet[offset++] = static_cast<uint8_t>(rgb);
        }
        packets.push_back(std::move(packet));
    }
    return packets;
}

DevicePacket configReadRequest()
{
    // Every byte after the report ID is 0xFF, including byte 1, where key packets carry the FD
    // marker.
    DevicePacket packet(kPacketSize, 0xFF);
    packet[0] = kReportId;
    return packet;
}

std::optional<DevicePacket> legacyCopyOf(const DevicePacket &packet, int knobKey)
{
    // The size check guarantees byte 2 exists before it is read. Only FD-marked reports can get a
    // copy.
    if (packet.size() < 5 || packet[1] != kPacketMarker)
        return std::nullopt;
    const uint8_t command = packet[kCommandOffset];
    // Light and end packets share the FD marker but carry no knob command, so they are never
    // copied.
    if (command == kLightCommand || command == kEndCommand)
        return std::nullopt;
    if (!isValidKnobKey(knobKey))
        return std::nullopt;
    const uint8_t legacy = legacyKnobCommandForKnobKey(knobKey);
    // A packet that already carries the legacy command is not copied a second time.
    if (legacy == command)
        return std::nullopt;
    DevicePacket copy = packet;
    copy[kCommandOffset] = legacy;
    return copy;
}

bool isConfigReadEndPacket(const DevicePacket &packet)
{
    return packet.size() >= 4 && packet[0] == kReportId && packet[1] == kPacketMarker
        && packet[2] == kEndCommand && packet[3] == 0xFF;
}

QString packetToHex(const DevicePacket &packet)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QString text;
    // Three characters per byte is only an estimate; the line breaks add a few more.
    text.reserve(static_cast<qsizetype>(packet.size() * 3));
    for (std::size_t i = 0; i < packet.size(); ++i) {
        text.append(QLatin1Char(kDigits[packet[i] >> 4]));
        text.append(QLatin1Char(kDigits[packet[i] & 0x0F]));
        const bool last = i + 1 == packet.size();
        if (!last) {
            text.append(QLatin1Char(' '));
            // For a 65-byte packet, breaks follow bytes 16, 32, 48 and 64, each coming after that
            // byte's blank. Byte 65 then ends the text with no trailing blank.
            if ((i + 1) % 16 == 0)
                text.append(QLatin1Char('\n'));
        }
    }
    return text;
}

} // namespace knobcodec
