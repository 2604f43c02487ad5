#pragma once

// The rules of the hidden legacy test panel: its own press packet (one
// command byte for everything, the modifiers as a mask in each key pair and
// one little-endian delay for the whole packet), the configuration queries it
// sends, how it reads their replies, and the texts it logs. The release
// packet is the device's end packet.

#include "device/codec/device_packet.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace legacypanel {

// One entry of the custom key sequence.
struct KeyStroke
{
    uint8_t modifiers = 0;  // bit 0 Ctrl, bit 1 Shift, bit 2 Alt, bit 3 Win
    uint16_t keyCode = 0;   // keyboard usage, consumer usage or mouse code
};

// Byte 4 of a press packet.
enum class PressMode : uint8_t {
    Keys = 0x01,          // also the lone modifier
    Consumer = 0x02,
    Mouse = 0x03,
    KeysWithDelay = 0x05,
};

// The form a custom sequence is sent in, chosen by chooseCustomPacket.
enum class CustomPacketForm { Mouse, LoneModifier, Consumer, Keys };

struct CustomPacket
{
    CustomPacketForm form = CustomPacketForm::Keys;
    DevicePacket packet;
};

// A press packet carries at most this many key pairs.
constexpr int kMaxPressStrokes = 27;

constexpr uint16_t kFirstModifierKeyCode = 0xE0;
constexpr uint16_t kLastModifierKeyCode = 0xE7;
constexpr bool isModifierKeyCode(uint16_t code)
{
    return code >= kFirstModifierKeyCode && code <= kLastModifierKeyCode;
}
// Codes above this are mouse codes: 0x1000 + modifier nibble * 0x100 + action.
constexpr uint16_t kLastNonMouseCode = 0x0FFF;

// The keys form: mode 05 with the delay in bytes 5 and 6 when `delay` is not
// 0, else mode 01; the first 27 strokes as (mask, low byte of the code).
DevicePacket buildMacroPacket(uint16_t delay, const std::vector<KeyStroke> &keys);
// Byte 11 is `modifierBit`, the entry count 0.
DevicePacket loneModifierPacket(uint8_t modifierBit);
DevicePacket consumerPacket(uint16_t usage);
// Byte 11 the modifier nibble; a button mask in byte 12, or the wheel
// direction (01 up, FF down) in byte 15.
DevicePacket mousePacket(uint16_t mouseCode);
DevicePacket releasePacket();

// First match wins: a single mouse stroke, a single bare modifier key, any
// code outside the keyboard range (consumer, first stroke only), else keys.
CustomPacket chooseCustomPacket(uint16_t delay, const std::vector<KeyStroke> &keys);
// Every code is a keyboard usage below 0x7F or a modifier key.
bool isStandardKeySequence(const std::vector<KeyStroke> &keys);

// Configuration query `index` (1 to 3): 03 FA 19 00 index 06 and a fixed tail.
DevicePacket configQueryPacket(uint8_t index);
constexpr int kConfigQueryCount = 3;
// The log line of one configuration reply, or none for a reply the panel
// does not interpret.
std::optional<QString> describeConfigReply(const DevicePacket &reply);

// Each byte as two lower-case hex digits and a blank; a line feed after
// every 16th byte.
QString packetToHex(const DevicePacket &packet);
// "Ctrl+", "Shift+", "Alt+", "Win+" for the set bits 0 to 3, in that order.
QString modToString(uint8_t mask);
QString keyToString(uint16_t keyCode);

} // namespace legacypanel
