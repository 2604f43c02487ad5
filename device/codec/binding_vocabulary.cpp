/*
 * Translates between the device's key codes and modifier masks and the names under which bindings
 * are shown and stored, in both directions. Decoding goes through keyCodeToString and
 * modifierKeyCodeToCombination, which pick a name by code range or from the constant tables.
 * Encoding goes through combinationToKeyCode, combinationToModifierMask and getKeyType. These try
 * shifted symbols, multimedia, light and mouse names first, and only then strip modifier prefixes
 * and read the rest as one key. The tables are constants or function-local statics built once, so
 * the references and pointers handed out stay valid for the whole run. Comparisons are
 * case-sensitive: most are exact, while getKeyType tests for contained words.
 */
#include "device/codec/binding_vocabulary.h"

#include "device/codec/procreate_shortcuts.h"

#include <QStringList>

#include <array>

namespace knobcodec {

namespace {

// A name and its byte code; the tables are scanned in order, and the first row whose name or value
// matches wins.
struct NamedByte
{
    const char *name; // UTF-8
    uint8_t value;
};

// Display names of the single usages (the letter, digit and function key
// ranges are computed).
constexpr NamedByte kKeyNames[] = {
    {"↵", 0x28},     {"Esc", 0x29},   {"⌫", 0x2A},     {"Tab", 0x2B},  {"␣", 0x2C},
    {"-", 0x2D},     {"=", 0x2E},     {"[", 0x2F},     {"]", 0x30},    {"\\", 0x31},
    {";", 0x33},     {"'", 0x34},     {"`", 0x35},     {",", 0x36},    {".", 0x37},
    {"/", 0x38},     {"Cap", 0x39},   {"Print", 0x46}, {"Scroll", 0x47}, {"Pause", 0x48},
    {"Ins", 0x49},   {"Hom", 0x4A},   {"PgU", 0x4B},   {"Del", 0x4C},  {"End", 0x4D},
    {"PgD", 0x4E},   {"→", 0x4F},     {"←", 0x50},     {"↓", 0x51},    {"↑", 0x52},
    {"Num", 0x53},   {"/", 0x54},     {"*", 0x55},     {"-", 0x56},    {"+", 0x57},
    {"Enter", 0x58}, {".", 0x63},     {"fn", 0xF9},
};

// The remainder names that the encoder turns back into a key (a subset of
// the display names plus the long forms).
constexpr NamedByte kRemainderKeyNames[] = {
    {"↵", 0x28},      {"Enter", 0x28},  {"Esc", 0x29},    {"⌫", 0x2A},
    {"Backspace", 0x2A}, {"Tab", 0x2B}, {"␣", 0x2C},      {"Space", 0x2C},
    {"Cap", 0x39},    {"Print", 0x46},  {"Scroll", 0x47}, {"Pause", 0x48},
    {"Ins", 0x49},    {"Hom", 0x4A},    {"PgU", 0x4B},    {"Del", 0x4C},
    {"End", 0x4D},    {"PgD", 0x4E},    {"→", 0x4F},      {"←", 0x50},
    {"↓", 0x51},      {"↑", 0x52},
};

// Symbols typed with Shift, each mapped to the unshifted key that produces it: "@" sends 0x1F, and
// combinationToModifierMask adds the Shift bit. No value repeats, so the reverse lookup in
// shiftedSymbolForBaseKey finds at most one symbol.
constexpr NamedByte kShiftedSymbols[] = {
    {"~", 0x35}, {"!", 0x1E}, {"@", 0x1F}, {"#", 0x20}, {"$", 0x21}, {"%", 0x22},
    {"^", 0x23}, {"&", 0x24}, {"*", 0x25}, {"(", 0x26}, {")", 0x27}, {"-", 0x2D},
    {"+", 0x2E}, {"{", 0x2F}, {"}", 0x30}, {"|", 0x31}, {":", 0x33}, {"\"", 0x34},
    {"<", 0x36}, {">", 0x37}, {"?", 0x38},
};

// The index is the mask bit: "Ctrl" is bit 0 (0x01), "Shift" bit 1 (0x02) and so on up to
// "RightWin" at bit 7 (0x80). modifierWordMask and modifierBitWord both rely on this order.
constexpr std::array<const char *, 8> kModifierBitWords{
    "Ctrl", "Shift", "Alt", "Win", "RightCtrl", "RightShift", "RightAlt", "RightWin",
};

// The Mac keyboard's words for the same bits.
constexpr NamedByte kMacModifierWords[] = {
    {"control", 0x01}, {"option", 0x04}, {"Command", 0x08},
    {"RightControl", 0x10}, {"RightOption", 0x40}, {"RightCommand", 0x80},
};

// Tried in this order, again and again, until none matches.
constexpr const char *kModifierPrefixes[] = {
    "RightCtrl+", "RightShift+", "RightAlt+", "RightWin+", "Ctrl+", "Shift+", "Alt+",
    "Win+", "Command+", "RightCommand+", "option+", "RightOption+", "RightControl+",
    "control+",
};

// Key names of the modifier codes E0..E7 on the keys of each layout.
constexpr std::array<const char *, 8> kWindowsModifierKeyNames{
    "Ctl L", "Shift L", "Alt L", "Win L", "Ctl R", "Shift R", "Alt R", "Win R",
};
// Indexed by code minus 0xE0; on Mac the left and right keys share a name here, unlike in
// kMacModifierCombinations.
constexpr std::array<const char *, 8> kMacModifierKeyNames{
    "control", "Shift L", "command", "option", "control", "Shift R", "command", "option",
};

// Binding names of the modifier codes E0..E7.
constexpr std::array<const char *, 8> kWindowsModifierCombinations{
    "Ctrl+", "Shift+", "Alt+", "Win+", "RightCtrl+", "RightShift+", "RightAlt+", "RightWin+",
};
// Indexed by code minus 0xE0. Read back through combinationToModifierMask, the eight entries cover
// all eight mask bits, but not in bit order: "Command" at index 2 gives 0x08 and "option" at index
// 3 gives 0x04.
constexpr std::array<const char *, 8> kMacModifierCombinations{
    "control", "Shift+", "Command", "option", "RightControl", "RightShift+", "RightCommand",
    "RightOption",
};

// modifierKeyCodeToCombination tests the whole code against this range, while keyCodeToString
// tests only the low byte.
constexpr uint16_t kFirstModifierKeyCode = 0xE0;
constexpr uint16_t kLastModifierKeyCode = 0xE7;

// Words that getKeyType looks for as substrings; a name containing any one of them takes that key
// type.
constexpr const char *kMouseWords[] = {"鼠标", "点赞", "划屏"};
constexpr const char *kMultimediaWords[] = {
    "音量", "播放", "上一曲", "下一曲", "停止", "静音", "打开", "网页", "屏幕亮度", "高音",
    "低音", "我的电脑",
};
constexpr const char *kLightWords[] = {"LED", "灯光"};
constexpr const char *kProcreateWords[] = {
    "速选", "调试命令", "激活", "打开色彩", "擦除", "图层", "选取", "变形", "颜色切换", "吸色",
    "清除", "全屏", "透视", "画笔", "拷贝", "平衡", "选区", "操作菜单", "HSB", "粘贴", "剪切",
    "撤销", "重做",
};

// True as soon as one word occurs anywhere in name; an empty word list gives false.
template <typename Words>
bool containsAnyWord(const QString &name, const Words &words)
{
    for (const char *word : words) {
        if (name.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

// Exact-name lookup that returns the first matching row's value, or nullopt when no row matches.
template <typename Table>
std::optional<uint8_t> valueOfName(const Table &table, const QString &name)
{
    for (const NamedByte &row : table) {
        if (name == QString::fromUtf8(row.name))
            return row.value;
    }
    return std::nullopt;
}

// Fallback for codes with no other name: "K" and the full 16-bit code in upper-case hex, padded to
// at least two digits, so 0x05 gives "K05" and 0x1AB gives "K1AB".
QString hexKeyName(uint16_t code)
{
    return QStringLiteral("K%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

// Removes leading modifier prefixes one at a time and restarts at the top of kModifierPrefixes
// after each removal, so "Ctrl+Shift+A" becomes "Shift+A" and then "A". Matching is
// case-sensitive, so "shift+" stays. A text made only of prefixes, such as "Ctrl+", ends up empty.
QString stripModifierPrefixes(QString text)
{
    bool stripped = true;
    while (stripped) {
        stripped = false;
        for (const char *prefix : kModifierPrefixes) {
            const QString prefixText = QString::fromLatin1(prefix);
            if (text.startsWith(prefixText)) {
                text.remove(0, prefixText.size());
                stripped = true;
                break;
            }
        }
    }
    return text;
}

// "F" and a decimal number: F1..F12 and F13..F24; 0 for anything else.
uint16_t functionKeyCode(const QString &text)
{
    if (text.size() < 2 || text[0] != QLatin1Char('F'))
        return 0;
    const QString digits = text.mid(1);
    // Only ASCII digits may follow the F; any other character gives 0 before toInt is tried.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    // toInt still fails when the digits overflow int, and that also gives 0.
    if (!ok)
        return 0;
    // F1..F12 map to 0x3A..0x45 (F5 gives 0x3E), and F13..F24 map to 0x68..0x73 (F13 gives 0x68).
    // Leading zeros are accepted, so "F05" equals "F5".
    if (n >= 1 && n <= 12)
        return static_cast<uint16_t>(0x39 + n);
    if (n >= 13 && n <= 24)
        return static_cast<uint16_t>(0x5B + n);
    return 0;
}

// Reads a remainder that has no modifiers as one key. A single letter of either case or a single
// digit is computed; otherwise it tries a named key, then a function key, and anything else gives
// 0.
uint16_t remainderKeyCode(const QString &remainder)
{
    if (remainder.size() == 1) {
        const char16_t c = remainder[0].unicode();
        // Letters map to 0x04..0x1D: 'A' (65) minus 61 gives 0x04 and 'Z' (90) gives 0x1D.
        // Lowercase letters are moved to uppercase first.
        if (c >= u'A' && c <= u'Z')
            return static_cast<uint16_t>(c - 61);
        if (c >= u'a' && c <= u'z')
            return static_cast<uint16_t>(c - u'a' + u'A' - 61);
        // The digit row runs 1..9 and then 0, so '0' is 0x27, while '1' (49) minus 19 gives 0x1E
        // and '9' gives 0x26.
        if (c == u'0')
            return 0x27;
        if (c >= u'1' && c <= u'9')
            return static_cast<uint16_t>(c - 19);
    }
    // An empty remainder, as left by "Ctrl+", falls through both lookups and gives 0.
    if (const auto code = valueOfName(kRemainderKeyNames, remainder))
        return *code;
    return functionKeyCode(remainder);
}

// Bit words are tried first, then the Mac words; an unknown or differently cased word, such as
// "command", gives 0.
uint8_t modifierWordMask(const QString &word)
{
    for (std::size_t bit = 0; bit < kModifierBitWords.size(); ++bit) {
        if (word == QLatin1String(kModifierBitWords[bit]))
            return static_cast<uint8_t>(1u << bit);
    }
    return valueOfName(kMacModifierWords, word).value_or(0);
}

} // namespace

// Only the low byte picks the name, so code 0x104 still gives "A"; the hex fallback, however,
// prints the whole code.
QString keyCodeToString(uint16_t code, bool isMacLayout)
{
    const uint8_t low = static_cast<uint8_t>(code & 0xFF);
    if (low >= 0x04 && low <= 0x1D)
        return QString(QChar(low + 61));
    // Row digits 0x1E..0x26 give "1".."9". Below, 0x59..0x61 give the same digits for the keypad,
    // and 0x62 is the keypad "0".
    if (low >= 0x1E && low <= 0x26)
        return QString(QChar('1' + (low - 0x1E)));
    if (low == 0x27 || low == 0x62)
        return QStringLiteral("0");
    // 0x3A..0x45 print as F1..F12, and 0x68..0x6B below print as F13..F16.
    if (low >= 0x3A && low <= 0x45)
        return QStringLiteral("F%1").arg(low - 0x39);
    if (low >= 0x59 && low <= 0x61)
        return QString(QChar('1' + (low - 0x59)));
    if (low >= 0x68 && low <= 0x6B)
        return QStringLiteral("F%1").arg(low - 0x5B);
    if (low >= kFirstModifierKeyCode && low <= kLastModifierKeyCode) {
        const auto &names = isMacLayout ? kMacModifierKeyNames : kWindowsModifierKeyNames;
        return QString::fromLatin1(names[low - kFirstModifierKeyCode]);
    }
    // The ranges above are tested first, so this table is reached only for codes outside them.
    for (const NamedByte &row : kKeyNames) {
        if (row.value == low)
            return QString::fromUtf8(row.name);
    }
    return hexKeyName(code);
}

// The whole code is checked, so 0x1E0 gives an empty string here even though keyCodeToString names
// it by its low byte.
QString modifierKeyCodeToCombination(uint16_t code, bool isMacLayout)
{
    if (code < kFirstModifierKeyCode || code > kLastModifierKeyCode)
        return QString();
    const auto &names = isMacLayout ? kMacModifierCombinations : kWindowsModifierCombinations;
    return QString::fromLatin1(names[code - kFirstModifierKeyCode]);
}

// Every occurrence anywhere in the text is replaced, so "RightCtrl+RightAlt+A" shows as
// "Ctrl+Alt+A", and "RightCommand" becomes lowercase "command".
QString textBoxDisplayText(const QString &text)
{
    static const std::pair<const char *, const char *> kReplacements[] = {
        {"RightCtrl", "Ctrl"},
        {"RightShift", "Shift"},
        {"RightAlt", "Alt"},
        {"RightWin", "Win"},
        {"RightControl", "control"},
        {"RightCommand", "command"},
        {"RightOption", "option"},
    };
    QString display = text;
    for (const auto &[from, to] : kReplacements)
        display.replace(QLatin1String(from), QLatin1String(to));
    return display;
}

// The recognisers run in a fixed order and the first that knows the name wins. Only a name none of
// them knows has its prefixes stripped and the rest read as a key. "Ctrl+Shift+F5" gives 0x3E,
// "Ctrl+" gives 0, and "音量+" gives the Consumer usage 0x00E9 rather than a keyboard code.
uint16_t combinationToKeyCode(const QString &name)
{
    if (const auto base = shiftedSymbolBaseKey(name))
        return *base;
    if (const auto usage = multimediaUsageForName(name))
        return *usage;
    for (const LightModeName &light : lightModeNames()) {
        if (light.name == name)
            return light.code;
    }
    if (const MouseAction *mouse = mouseActionForName(name))
        return mouse->code;
    return remainderKeyCode(stripModifierPrefixes(name));
}

// ORs in the bit of every "+"-separated word and skips unknown words and empty parts:
// "Ctrl+Shift+A" gives 0x03, "RightCommand" gives 0x80 and plain "A" gives 0.
uint8_t combinationToModifierMask(const QString &name)
{
    uint8_t mask = 0;
    const QStringList parts = name.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        mask |= modifierWordMask(part.trimmed());
    // Shifted symbols carry an implied Shift, so "@" gives 0x02; "+" alone splits into no parts
    // but still gets Shift here.
    if (shiftedSymbolBaseKey(name))
        mask |= 0x02;
    return mask;
}

// The first test that matches decides. A name containing a mouse word is Mouse even with a
// modifier in it, as in "Ctrl+鼠标向上". An exact procreateKeyMap key counts as Procreate before the
// multimedia substring test can claim it through a word such as "打开". ModifierOnly needs both
// keyCode 0 and at least one recognised modifier word.
KeyType getKeyType(const QString &name, uint16_t keyCode)
{
    if (containsAnyWord(name, kMouseWords))
        return KeyType::Mouse;
    if (procreateKeyMap().contains(name))
        return KeyType::Procreate;
    if (containsAnyWord(name, kMultimediaWords))
        return KeyType::Multimedia;
    if (containsAnyWord(name, kLightWords))
        return KeyType::Light;
    if (containsAnyWord(name, kProcreateWords))
        return KeyType::Procreate;
    if (keyCode == 0 && combinationToModifierMask(name) != 0)
        return KeyType::ModifierOnly;
    return KeyType::Standard;
}

// Bits outside 0..7 give an empty string.
QString modifierBitWord(int bit)
{
    if (bit < 0 || bit >= static_cast<int>(kModifierBitWords.size()))
        return QString();
    return QString::fromLatin1(kModifierBitWords[static_cast<std::size_t>(bit)]);
}

std::optional<uint8_t> shiftedSymbolBaseKey(const QString &name)
{
    return valueOfName(kShiftedSymbols, name);
}

// The reverse of shiftedSymbolBaseKey; a key with no shifted symbol gives an empty string.
QString shiftedSymbolForBaseKey(uint8_t key)
{
    for (const NamedByte &row : kShiftedSymbols) {
        if (row.value == key)
            return QString::fromUtf8(row.name);
    }
    return QString();
}

const QList<MultimediaKey> &multimediaKeys()
{
    static const QList<MultimediaKey> keys{
        {QStringLiteral("上一曲"), 0x00B6},     {QStringLiteral("停止"), 0x00B7},
        {QStringLiteral("下一曲"), 0x00B5},     {QStringLiteral("播放/暂停"), 0x00CD},
        {QStringLiteral("屏幕亮度-"), 0x0070},  {QStringLiteral("屏幕亮度+"), 0x006F},
        {QStringLiteral("我的电脑"), 0x0194},   {QStringLiteral("音量-"), 0x00EA},
        {QStringLiteral("音量+"), 0x00E9},      {QStringLiteral("静音"), 0x00E2},
        {QStringLiteral("打开媒体"), 0x0183},   {QStringLiteral("打开计算器"), 0x0192},
        {QStringLiteral("打开浏览器"), 0x0223}, {QStringLiteral("打开邮箱"), 0x018A},
        {QStringLiteral("高音-"), 0x0152},      {QStringLiteral("高音+"), 0x0153},
        {QStringLiteral("低音-"), 0x0154},      {QStringLiteral("低音+"), 0x0155},
        {QStringLiteral("网页刷新"), 0x0027},   {QStringLiteral("网页前进"), 0x0225},
        {QStringLiteral("网页后退"), 0x0224},
    };
    return keys;
}

std::optional<uint16_t> multimediaUsageForName(const QString &name)
{
    for (const MultimediaKey &key : multimediaKeys()) {
        if (key.name == name)
            return key.usage;
    }
    return std::nullopt;
}

// No two usages in the table share a low byte, so at most one name matches.
QString multimediaNameForUsageLowByte(uint8_t lowByte)
{
    for (const MultimediaKey &key : multimediaKeys()) {
        if ((key.usage & 0xFF) == lowByte)
            return key.name;
    }
    return QString();
}

// mouseActionName in the decoder matches rows by subType, modifierOrGesture, buttons and
// wheelStep, never by code. In this table those four fields differ between every pair of rows, so
// a packet names at most one action.
const QList<MouseAction> &mouseActions()
{
    static const QList<MouseAction> actions{
        {QStringLiteral("鼠标左键"), 0xE8, 0x01, 0x00, 0x01, 0x00},
        {QStringLiteral("鼠标右键"), 0xEA, 0x01, 0x00, 0x02, 0x00},
        {QStringLiteral("鼠标中键"), 0xE9, 0x01, 0x00, 0x04, 0x00},
        {QStringLiteral("鼠标滚轮+"), 0xEC, 0x01, 0x00, 0x00, 0x01},
        {QStringLiteral("鼠标滚轮-"), 0xED, 0x01, 0x00, 0x00, 0xFF},
        {QStringLiteral("Ctrl+鼠标向上"), 0xEF, 0x01, 0xF1, 0x00, 0x01},
        {QStringLiteral("Ctrl+鼠标向下"), 0xF6, 0x01, 0xF1, 0x00, 0xFF},
        {QStringLiteral("shift+鼠标向上"), 0xF8, 0x01, 0xF2, 0x00, 0x01},
        {QStringLiteral("shift+鼠标向下"), 0xF9, 0x01, 0xF2, 0x00, 0xFF},
        {QStringLiteral("Alt+鼠标向上"), 0xFB, 0x01, 0xF3, 0x00, 0x01},
        {QStringLiteral("Alt+鼠标向下"), 0xFC, 0x01, 0xF3, 0x00, 0xFF},
        {QStringLiteral("向左划屏"), 0xEE, 0x04, 0x01, 0x00, 0x00},
        {QStringLiteral("向右划屏"), 0xF7, 0x04, 0x02, 0x00, 0x00},
        {QStringLiteral("向上划屏"), 0xFA, 0x04, 0x03, 0x00, 0x00},
        {QStringLiteral("向下划屏"), 0xFD, 0x04, 0x04, 0x00, 0x00},
        {QStringLiteral("点赞"), 0xEB, 0x04, 0x05, 0x00, 0x00},
    };
    return actions;
}

// The pointer points into the static list and stays valid; it is nullptr when no name matches
// exactly.
const MouseAction *mouseActionForName(const QString &name)
{
    for (const MouseAction &action : mouseActions()) {
        if (action.name == name)
            return &action;
    }
    return nullptr;
}

const QList<LightModeName> &lightModeNames()
{
    static const QList<LightModeName> names{
        {QStringLiteral("关闭灯光"), 0xF0}, {QStringLiteral("LED模式1"), 0xF1},
        {QStringLiteral("LED模式2"), 0xF2}, {QStringLiteral("LED模式3"), 0xF3},
        {QStringLiteral("LED模式4"), 0xF4}, {QStringLiteral("LED模式5"), 0xF5},
    };
    return names;
}

} // namespace knobcodec
