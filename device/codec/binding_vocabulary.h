#pragma once

// The binding vocabulary: the names under which key codes are shown and
// stored, and what the device needs for a binding name (key code, modifier
// mask, key type). Names are compared exactly and case-sensitively; a name
// that no rule knows gives key code 0, mask 0 and key type Standard.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace knobcodec {

// Chooses the packet builder of a binding (not the packet key type byte).
enum class KeyType : int {
    Standard = 0,
    ModifierOnly = 1,
    Multimedia = 2,
    Mouse = 3,
    Light = 4,
    Procreate = 5,
};

constexpr uint16_t kFnKeyCode = 0xF9;

// Name of a key code by its low byte; unknown codes give K and the whole
// code in hex ("K32", "K100"). The modifier codes E0..E7 are named by layout.
QString keyCodeToString(uint16_t code, bool isMacLayout);
// The binding name of a modifier key code E0..E7, empty for any other code.
QString modifierKeyCodeToCombination(uint16_t code, bool isMacLayout);
// What the knob-key labels show: right-hand modifier names lose their side.
QString textBoxDisplayText(const QString &text);

uint16_t combinationToKeyCode(const QString &name);
uint8_t combinationToModifierMask(const QString &name);
KeyType getKeyType(const QString &name, uint16_t keyCode);

// Modifier mask bit 0..7 to its word ("Ctrl" .. "RightWin").
QString modifierBitWord(int bit);

// The 21 shifted symbols, each sent as its base key with Shift.
std::optional<uint8_t> shiftedSymbolBaseKey(const QString &name);
QString shiftedSymbolForBaseKey(uint8_t key);

struct MultimediaKey
{
    QString name;
    uint16_t usage; // HID Consumer usage (page 0x0C)
};
// The 21 multimedia functions, in the order the multimedia page shows them.
const QList<MultimediaKey> &multimediaKeys();
std::optional<uint16_t> multimediaUsageForName(const QString &name);
// Only the usage's low byte is compared; empty when none matches.
QString multimediaNameForUsageLowByte(uint8_t lowByte);

// A mouse action and the body bytes of its mouse key binding packet.
struct MouseAction
{
    QString name;
    uint8_t code;              // travels only in log lines
    uint8_t subType;           // offset 5: 1 buttons and wheel, 4 gestures
    uint8_t modifierOrGesture; // offset 9
    uint8_t buttons;           // offset 12
    uint8_t wheelStep;         // offset 21
};
// The 16 mouse actions that the mouse page offers.
const QList<MouseAction> &mouseActions();
const MouseAction *mouseActionForName(const QString &name);

struct LightModeName
{
    QString name;
    uint16_t code; // 0xF0 light off, 0xF1..0xF5 LED modes 1..5
};
const QList<LightModeName> &lightModeNames();

} // namespace knobcodec
