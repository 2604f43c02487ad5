/*
 * Builds the legacy test panel's byte packets and turns device bytes into log text. Every press
 * packet starts from pressPacket, which fills the shared header and the entry count; one of four
 * builders then fills the body. chooseCustomPacket picks a builder from the shape of the key
 * sequence, and releasePacket is what follows each press. configQueryPacket builds the
 * configuration queries whose replies describeConfigReply reads, while packetToHex, modToString
 * and keyToString give the texts for the log and the key list. None of the functions keeps state
 * between calls.
 */
#include "app/legacy_packets.h"

#include "device/codec/binding_vocabulary.h"
#include "device/codec/knob_protocol.h"

#include <algorithm>
#include <array>

namespace legacypanel {

namespace {

// Every press packet uses this command byte, whatever it carries. Its mode
// stands where a key binding packet has its key type.
constexpr uint8_t kPressCommand = 0x11;
// Bytes 5 and 6 hold the delay, low byte first. Byte 10 holds the entry count, and the key pairs
// start at byte 11.
constexpr std::size_t kDelayOffset = 5;
constexpr std::size_t kCountOffset = 10;
constexpr std::size_t kBodyOffset = 11;

// The entry count written into a consumer packet and into a mouse packet.
constexpr uint8_t kConsumerCount = 0x02;
constexpr uint8_t kMouseCount = 0x01;
constexpr std::size_t kMouseButtonOffset = 12;
constexpr std::size_t kMouseWheelOffset = 15;
// The low byte of a mouse code that selects the wheel, and the byte written to byte 15 for each
// direction. Any other low byte goes to byte 12 as a button mask.
constexpr uint8_t kWheelUpAction = 0xF1;
constexpr uint8_t kWheelDownAction = 0xFF;
constexpr uint8_t kWheelUpByte = 0x01;
constexpr uint8_t kWheelDownByte = 0xFF;

// Codes below this are keyboard usages the panel counts as standard keys.
constexpr uint16_t kStandardKeyLimit = 0x7F;

// Marker, command and sub-command of a query packet, and the bytes that hold the query index and
// the sub-command.
constexpr uint8_t kQueryMarker = 0xFA;
constexpr uint8_t kQueryCommand = 0x19;
constexpr uint8_t kQuerySubCommand = 0x06;
constexpr std::size_t kQueryIndexOffset = 4;
constexpr std::size_t kQuerySubCommandOffset = 5;

// A reply the panel interprets: 03 FA, its type in the command byte, the key
// in byte 9.
constexpr std::size_t kReplyKeyOffset = 9;
// A reply must be long enough to reach byte 9 before it is read.
constexpr std::size_t kMinReplyLength = kReplyKeyOffset + 1;
// Types 2 to 6 are knob-key replies; types 0x10 to 0x13 are multimedia configuration replies.
constexpr uint8_t kFirstKnobReplyType = 0x02;
constexpr uint8_t kFirstMultimediaReplyType = 0x10;
constexpr uint8_t kLastMultimediaReplyType = 0x13;
// Reply types 2 to 6 name the positions of the knob keys on the old device.
constexpr std::array<const char *, 5> kKnobPositionNames{"左上", "中间", "右上", "左下", "右下"};

// Fills what every press packet shares: a zeroed packet with the report id, the marker, the press
// command, byte 3 set to 1, the mode and the entry count. The builders only add their body bytes.
DevicePacket pressPacket(PressMode mode, uint8_t count)
{
    DevicePacket packet(knobcodec::kPacketSize, 0x00);
    packet[0] = knobcodec::kReportId;
    packet[1] = knobcodec::kPacketMarker;
    packet[knobcodec::kCommandOffset] = kPressCommand;
    packet[3] = 0x01;
    packet[knobcodec::kKeyTypeOffset] = static_cast<uint8_t>(mode);
    packet[kCountOffset] = count;
    return packet;
}

// Two lower-case hex digits, zero-padded, so 0x0B gives "0b".
QString hexByte(uint8_t value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

// One row of kKeyNames, pairing a code with its display name.
struct NamedCode
{
    uint16_t code;
    const char *name;
};

// Names of single codes, the modifier keys first; letters, digits and F1 to
// F12 are counted out below.
constexpr NamedCode kKeyNames[] = {
    {0xE0, "Left Ctrl"}, {0xE1, "Left Shift"}, {0xE2, "Left Alt"}, {0xE3, "Left Win"},
    {0xE4, "Right Ctrl"}, {0xE5, "Right Shift"}, {0xE6, "Right Alt"}, {0xE7, "Right Win"},
    {0x27, "0"}, {0x28, "回车"}, {0x29, "ESC"}, {0x2A, "退格"}, {0x2B, "Tab"}, {0x2C, "空格"},
    {0x2D, "-"}, {0x2E, "="}, {0x2F, "["}, {0x30, "]"}, {0x31, "\\"},
    {0x33, ";"}, {0x34, "'"}, {0x35, "`"}, {0x36, ","}, {0x37, "."}, {0x38, "/"},
    {0x39, "Caps"},
    {0x49, "Insert"}, {0x4A, "Home"}, {0x4B, "PgUp"}, {0x4C, "Delete"}, {0x4D, "End"},
    {0x4E, "PgDn"}, {0x4F, "→"}, {0x50, "←"}, {0x51, "↓"}, {0x52, "↑"},
    {0xB5, "下一曲"}, {0xB6, "上一曲"}, {0xB7, "停止"}, {0xCD, "播放/暂停"},
    {0xE9, "音量+"}, {0xEA, "音量-"},
    {0x18A, "邮件"}, {0x221, "浏览器搜索"}, {0x223, "浏览器主页"}, {0x224, "浏览器后退"},
    {0x225, "浏览器前进"}, {0x22A, "浏览器收藏"},
};

// Ranges that keyToString counts out instead of listing: 0x04 to 0x1D are A to Z, and 0x3A to 0x45
// are F1 to F12.
constexpr uint16_t kFirstLetter = 0x04;
constexpr uint16_t kLastLetter = 0x1D;
constexpr uint16_t kFirstDigit = 0x1E;  // "1"; "9" is 0x26 and "0" 0x27
constexpr uint16_t kLastDigit = 0x26;
constexpr uint16_t kFirstFunctionKey = 0x3A;
constexpr uint16_t kLastFunctionKey = 0x45;

} // namespace

DevicePacket buildMacroPacket(uint16_t delay, const std::vector<KeyStroke> &keys)
{
    // Strokes past the 27th are dropped, so the count always fits its byte.
    const int count = std::min(static_cast<int>(keys.size()), kMaxPressStrokes);
    // Mode 05 is used only for a non-zero delay. With a zero delay, bytes 5 and 6 stay zero either
    // way.
    DevicePacket packet = pressPacket(delay != 0 ? PressMode::KeysWithDelay : PressMode::Keys,
                                      static_cast<uint8_t>(count));
    // Little-endian: a delay of 300 (0x012C) writes 0x2C to byte 5 and 0x01 to byte 6.
    packet[kDelayOffset] = static_cast<uint8_t>(delay & 0xFF);
    packet[kDelayOffset + 1] = static_cast<uint8_t>(delay >> 8);
    for (int i = 0; i < count; ++i) {
        // Stroke i takes bytes 11+2i and 12+2i, so the third stroke lands in bytes 15 and 16. Only
        // the low byte of the code is kept, and that byte holds every standard key code and every
        // modifier code.
        const std::size_t at = kBodyOffset + 2 * static_cast<std::size_t>(i);
        packet[at] = keys[static_cast<std::size_t>(i)].modifiers;
        packet[at + 1] = static_cast<uint8_t>(keys[static_cast<std::size_t>(i)].keyCode & 0xFF);
    }
    return packet;
}

DevicePacket loneModifierPacket(uint8_t modifierBit)
{
    DevicePacket packet = pressPacket(PressMode::Keys, 0);
    // The modifier is sent as a mask bit with no key pair, so the entry count stays 0.
    packet[kBodyOffset] = modifierBit;
    return packet;
}

DevicePacket consumerPacket(uint16_t usage)
{
    DevicePacket packet = pressPacket(PressMode::Consumer, kConsumerCount);
    // Low byte first: usage 0x223 is written as 0x23, then 0x02.
    packet[kBodyOffset] = static_cast<uint8_t>(usage & 0xFF);
    packet[kBodyOffset + 1] = static_cast<uint8_t>(usage >> 8);
    return packet;
}

DevicePacket mousePacket(uint16_t mouseCode)
{
    DevicePacket packet = pressPacket(PressMode::Mouse, kMouseCount);
    // Bits 8 to 11 are the modifier nibble. For 0x11F1 this byte is 0x01, and the low byte F1
    // selects wheel up, so byte 15 becomes 01. For 0x1002 the nibble is 0 and 02 goes to byte 12
    // as the button mask.
    packet[kBodyOffset] = static_cast<uint8_t>((mouseCode >> 8) & 0x0F);
    const uint8_t action = static_cast<uint8_t>(mouseCode & 0xFF);
    if (action == kWheelUpAction)
        packet[kMouseWheelOffset] = kWheelUpByte;
    else if (action == kWheelDownAction)
        packet[kMouseWheelOffset] = kWheelDownByte;
    else
        packet[kMouseButtonOffset] = action;
    return packet;
}

DevicePacket releasePacket()
{
    return knobcodec::endPacket();
}

CustomPacket chooseCustomPacket(uint16_t delay, const std::vector<KeyStroke> &keys)
{
    // The checks run in order and the first match wins. An empty sequence fails both single-stroke
    // tests, and isStandardKeySequence is true for it, so front() is never read and it becomes a
    // keys packet with count 0.
    if (keys.size() == 1 && keys.front().keyCode > kLastNonMouseCode)
        return {CustomPacketForm::Mouse, mousePacket(keys.front().keyCode)};
    // A bare modifier key becomes one mask bit: Left Shift 0xE1 gives 1 << 1 = 0x02, and Right Win
    // 0xE7 gives 0x80. A modifier stroke that has mask bits set falls through to the later forms.
    if (keys.size() == 1 && keys.front().modifiers == 0 && isModifierKeyCode(keys.front().keyCode)) {
        const auto bit = static_cast<uint8_t>(1u << (keys.front().keyCode - kFirstModifierKeyCode));
        return {CustomPacketForm::LoneModifier, loneModifierPacket(bit)};
    }
    // If any code is at or above 0x7F and is not a modifier, the first stroke's code is sent as a
    // consumer usage. That stroke's modifier mask and all later strokes are not sent.
    if (!isStandardKeySequence(keys))
        return {CustomPacketForm::Consumer, consumerPacket(keys.front().keyCode)};
    return {CustomPacketForm::Keys, buildMacroPacket(delay, keys)};
}

bool isStandardKeySequence(const std::vector<KeyStroke> &keys)
{
    // True for an empty sequence, because all_of finds no stroke that fails.
    return std::all_of(keys.begin(), keys.end(), [](const KeyStroke &stroke) {
        return stroke.keyCode < kStandardKeyLimit || isModifierKeyCode(stroke.keyCode);
    });
}

DevicePacket configQueryPacket(uint8_t index)
{
    // The tail after byte 5 stays zero in all three queries.
    DevicePacket packet(knobcodec::kPacketSize, 0x00);
    // Per the header, bytes 0 to 5 read 03 FA 19 00 index 06; query 2, for example, puts 0x02 in
    // byte 4.
    packet[0] = knobcodec::kReportId;
    packet[1] = kQueryMarker;
    packet[knobcodec::kCommandOffset] = kQueryCommand;
    packet[kQueryIndexOffset] = index;
    packet[kQuerySubCommandOffset] = kQuerySubCommand;
    return packet;
}

std::optional<QString> describeConfigReply(const DevicePacket &reply)
{
    // Rejects replies that are too short, and any reply whose first two bytes are not the report
    // id and the query marker.
    if (reply.size() < kMinReplyLength || reply[0] != knobcodec::kReportId || reply[1] != kQueryMarker)
        return std::nullopt;
    const uint8_t type = reply[knobcodec::kCommandOffset];
    const uint8_t key = reply[kReplyKeyOffset];
    // This is computed unsigned, so a type below 2 wraps to a large value; that is why the type is
    // also checked against the lower bound.
    const std::size_t position = static_cast<std::size_t>(type) - kFirstKnobReplyType;
    // Type 4, for example, gives position 2 ("右上") and key number 3 in the text.
    if (type >= kFirstKnobReplyType && position < kKnobPositionNames.size()) {
        return QStringLiteral("按键 %1 (%2): 键值 = 0x%3 (%4)")
            .arg(QString::fromUtf8(kKnobPositionNames[position]))
            .arg(type - 1)
            .arg(hexByte(key), keyToString(key));
    }
    // A multimedia reply shows its own type byte, in hex, as its sequence number.
    if (type >= kFirstMultimediaReplyType && type <= kLastMultimediaReplyType)
        return QStringLiteral("多媒体键配置 (序号 0x%1): 键值 = 0x%2").arg(hexByte(type), hexByte(key));
    return std::nullopt;
}

QString packetToHex(const DevicePacket &packet)
{
    QString text;
    // Reserves three characters per byte plus one line feed per 16 bytes.
    text.reserve(static_cast<qsizetype>(packet.size() * 3 + packet.size() / 16));
    for (std::size_t i = 0; i < packet.size(); ++i) {
        text += hexByte(packet[i]);
        text += QLatin1Char(' ');
        if ((i + 1) % 16 == 0)
            text += QLatin1Char('\n');
    }
    return text;
}

QString modToString(uint8_t mask)
{
    QString text;
    // Only bits 0 to 3 are named, and bits 4 to 7 add nothing. A mask of 0x05 gives "Ctrl+Alt+".
    for (int bit = 0; bit < 4; ++bit) {
        if (mask & (1u << bit))
            text += knobcodec::modifierBitWord(bit) + QLatin1Char('+');
    }
    return text;
}

QString keyToString(uint16_t keyCode)
{
    // The table is checked before the counted ranges. 0x27 "0" is listed in the table because it
    // comes after "9", not before "1".
    for (const NamedCode &row : kKeyNames) {
        if (row.code == keyCode)
            return QString::fromUtf8(row.name);
    }
    if (keyCode >= kFirstLetter && keyCode <= kLastLetter)
        return QString(QLatin1Char(char('A' + (keyCode - kFirstLetter))));
    // 0x1E gives 1 and 0x26 gives 9.
    if (keyCode >= kFirstDigit && keyCode <= kLastDigit)
        return QString::number(keyCode - kFirstDigit + 1);
    if (keyCode >= kFirstFunctionKey && keyCode <= kLastFunctionKey)
        return QStringLiteral("F%1").arg(keyCode - kFirstFunctionKey + 1);
    // Any code without a name is shown with at least two hex digits, so 0x64 gives Key(0x64).
    return QStringLiteral("Key(0x%1)").arg(keyCode, 2, 16, QLatin1Char('0'));
}

} // namespace legacypanel
