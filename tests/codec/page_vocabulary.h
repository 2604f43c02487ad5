/*
 * Lists every name the picker pages emit, page by page and in row order, with the key code,
 * modifier mask and key type the codec must derive from it. The tests compare against these values
 * and also draw random picks from the tables. The round-trip tests index them with fixed bounds: 0
 * to 20 for multimedia, 0 to 15 for mouse and 0 to 29 for Procreate. Adding or removing a row
 * therefore means updating those bounds as well.
 */
#pragma once

// Every name that the picker pages emit, with what the codec must make of it:
// key type, key code and modifier mask. Shared by the codec's tests and the
// pages' tests, so it holds plain data only.

#include "device/codec/binding_vocabulary.h"

#include <cstdint>

namespace page_vocabulary {

using knobcodec::KeyType;

// One expected decoding of one page name. The fields are aggregate-initialised in declaration
// order, so each table row lists name, code, mask and type.
struct ExpectedName
{
    const char *name; // UTF-8, exactly as the page emits it
    // The key code the codec should produce. For combination rows it is a keyboard usage, where 0
    // means modifiers only. For multimedia rows it is a Consumer usage, and for Procreate rows it
    // is always 0.
    uint16_t keyCode;
    // Modifier bits: 0x01 Ctrl, 0x02 Shift, 0x04 Alt and 0x08 Win on the left, with the same order
    // shifted four bits up for the right side. For example, "Ctrl+Shift+" is 0x01|0x02 = 0x03 and
    // "RightWin+" is 0x80. Shifted symbols such as "!" carry the 0x02 bit on the key of the
    // unshifted character (0x1E, the "1" key).
    uint8_t mask;
    // The type the codec must report for the name. It decides which field the save path relies on,
    // so a mismatch here fails every comparison for that row.
    KeyType keyType;
};

// The combination page, row by row, modifier group then key group.
inline constexpr ExpectedName kCombinationNames[] = {
    {"Win+", 0, 0x08, KeyType::ModifierOnly},
    {"Shift+", 0, 0x02, KeyType::ModifierOnly},
    {"Alt+", 0, 0x04, KeyType::ModifierOnly},
    {"Ctrl+", 0, 0x01, KeyType::ModifierOnly},
    {"~", 0x35, 0x02, KeyType::Standard},
    {"!", 0x1E, 0x02, KeyType::Standard},
    {"@", 0x1F, 0x02, KeyType::Standard},
    {"#", 0x20, 0x02, KeyType::Standard},
    {"$", 0x21, 0x02, KeyType::Standard},
    {"%", 0x22, 0x02, KeyType::Standard},
    {"^", 0x23, 0x02, KeyType::Standard},

    {"RightShift+", 0, 0x20, KeyType::ModifierOnly},
    {"RightAlt+", 0, 0x40, KeyType::ModifierOnly},
    {"RightCtrl+", 0, 0x10, KeyType::ModifierOnly},
    {"RightWin+", 0, 0x80, KeyType::ModifierOnly},
    {"&", 0x24, 0x02, KeyType::Standard},
    {"*", 0x25, 0x02, KeyType::Standard},
    {"(", 0x26, 0x02, KeyType::Standard},
    {")", 0x27, 0x02, KeyType::Standard},
    {"-", 0x2D, 0x02, KeyType::Standard},
    {"+", 0x2E, 0x02, KeyType::Standard},
    {"{", 0x2F, 0x02, KeyType::Standard},

    {"Shift+Win+", 0, 0x0A, KeyType::ModifierOnly},
    {"Alt+Shift+", 0, 0x06, KeyType::ModifierOnly},
    {"Ctrl+Shift+", 0, 0x03, KeyType::ModifierOnly},
    {"Ctrl+Alt+", 0, 0x05, KeyType::ModifierOnly},
    {"}", 0x30, 0x02, KeyType::Standard},
    {"|", 0x31, 0x02, KeyType::Standard},
    {":", 0x33, 0x02, KeyType::Standard},
    {"\"", 0x34, 0x02, KeyType::Standard},
    {"<", 0x36, 0x02, KeyType::Standard},
    {">", 0x37, 0x02, KeyType::Standard},
    {"?", 0x38, 0x02, KeyType::Standard},

    {"Ctrl+Alt+Shift+Win+", 0, 0x0F, KeyType::ModifierOnly},
    {"Ctrl+Alt+Win", 0, 0x0D, KeyType::ModifierOnly},
    {"Ctrl+Shift+Alt+", 0, 0x07, KeyType::ModifierOnly},
    {"Command", 0, 0x08, KeyType::ModifierOnly},
    {"F13", 0x68, 0x00, KeyType::Standard},
    {"F14", 0x69, 0x00, KeyType::Standard},
    {"F15", 0x6A, 0x00, KeyType::Standard},
    {"F16", 0x6B, 0x00, KeyType::Standard},
    {"F17", 0x6C, 0x00, KeyType::Standard},
    {"F18", 0x6D, 0x00, KeyType::Standard},
    {"F19", 0x6E, 0x00, KeyType::Standard},

    {"option", 0, 0x04, KeyType::ModifierOnly},
    {"control", 0, 0x01, KeyType::ModifierOnly},
    {"RightOption", 0, 0x40, KeyType::ModifierOnly},
    {"RightCommand", 0, 0x80, KeyType::ModifierOnly},
    {"F20", 0x6F, 0x00, KeyType::Standard},
    {"F21", 0x70, 0x00, KeyType::Standard},
    {"F22", 0x71, 0x00, KeyType::Standard},
    {"F23", 0x72, 0x00, KeyType::Standard},
    {"F24", 0x73, 0x00, KeyType::Standard},
};

// The multimedia page, row by row; the key code is the HID Consumer usage.
inline constexpr ExpectedName kMultimediaNames[] = {
    {"上一曲", 0x00B6, 0, KeyType::Multimedia},
    {"停止", 0x00B7, 0, KeyType::Multimedia},
    {"下一曲", 0x00B5, 0, KeyType::Multimedia},
    {"播放/暂停", 0x00CD, 0, KeyType::Multimedia},
    {"屏幕亮度-", 0x0070, 0, KeyType::Multimedia},
    {"屏幕亮度+", 0x006F, 0, KeyType::Multimedia},
    {"我的电脑", 0x0194, 0, KeyType::Multimedia},
    {"音量-", 0x00EA, 0, KeyType::Multimedia},
    {"音量+", 0x00E9, 0, KeyType::Multimedia},
    {"静音", 0x00E2, 0, KeyType::Multimedia},
    {"打开媒体", 0x0183, 0, KeyType::Multimedia},
    {"打开计算器", 0x0192, 0, KeyType::Multimedia},
    {"打开浏览器", 0x0223, 0, KeyType::Multimedia},
    {"打开邮箱", 0x018A, 0, KeyType::Multimedia},
    {"高音-", 0x0152, 0, KeyType::Multimedia},
    {"高音+", 0x0153, 0, KeyType::Multimedia},
    {"低音-", 0x0154, 0, KeyType::Multimedia},
    {"低音+", 0x0155, 0, KeyType::Multimedia},
    {"网页刷新", 0x0027, 0, KeyType::Multimedia},
    {"网页前进", 0x0225, 0, KeyType::Multimedia},
    {"网页后退", 0x0224, 0, KeyType::Multimedia},
};

// The mouse page, row by row; the key code travels only in log lines.
inline constexpr ExpectedName kMouseNames[] = {
    {"鼠标左键", 0xE8, 0, KeyType::Mouse},
    {"鼠标中键", 0xE9, 0, KeyType::Mouse},
    {"鼠标右键", 0xEA, 0, KeyType::Mouse},
    {"点赞", 0xEB, 0, KeyType::Mouse},
    {"鼠标滚轮+", 0xEC, 0, KeyType::Mouse},
    {"鼠标滚轮-", 0xED, 0, KeyType::Mouse},
    {"向左划屏", 0xEE, 0, KeyType::Mouse},
    {"Ctrl+鼠标向上", 0xEF, 0x01, KeyType::Mouse},
    {"Ctrl+鼠标向下", 0xF6, 0x01, KeyType::Mouse},
    {"向右划屏", 0xF7, 0, KeyType::Mouse},
    {"shift+鼠标向上", 0xF8, 0, KeyType::Mouse},
    {"shift+鼠标向下", 0xF9, 0, KeyType::Mouse},
    {"向上划屏", 0xFA, 0, KeyType::Mouse},
    {"Alt+鼠标向上", 0xFB, 0x04, KeyType::Mouse},
    {"Alt+鼠标向下", 0xFC, 0x04, KeyType::Mouse},
    {"向下划屏", 0xFD, 0, KeyType::Mouse},
};

// The Procreate page, in table order.
inline constexpr ExpectedName kProcreateNames[] = {
    {"速选菜单", 0, 0, KeyType::Procreate},
    {"调试命令", 0, 0, KeyType::Procreate},
    {"激活绘画工具", 0, 0, KeyType::Procreate},
    {"打开色彩面板", 0, 0, KeyType::Procreate},
    {"激活擦除工具", 0, 0, KeyType::Procreate},
    {"打开图层列表", 0, 0, KeyType::Procreate},
    {"进入选取模式", 0, 0, KeyType::Procreate},
    {"进入变形模式", 0, 0, KeyType::Procreate},
    {"先前和当前颜色切换", 0, 0, KeyType::Procreate},
    {"吸色M(iOS17)", 0, 0, KeyType::Procreate},
    {"清除所选图层", 0, 0, KeyType::Procreate},
    {"开/关全屏模式", 0, 0, KeyType::Procreate},
    {"开/关透视指引", 0, 0, KeyType::Procreate},
    {"画笔缩小1%", 0, 0, KeyType::Procreate},
    {"画笔放大1%", 0, 0, KeyType::Procreate},
    {"画笔缩小5%", 0, 0, KeyType::Procreate},
    {"画笔放大5%", 0, 0, KeyType::Procreate},
    {"画笔缩小10%", 0, 0, KeyType::Procreate},
    {"画笔放大10%", 0, 0, KeyType::Procreate},
    {"全部拷贝", 0, 0, KeyType::Procreate},
    {"输入颜色平衡调整", 0, 0, KeyType::Procreate},
    {"拷贝", 0, 0, KeyType::Procreate},
    {"清除选区", 0, 0, KeyType::Procreate},
    {"复制选区", 0, 0, KeyType::Procreate},
    {"打开操作菜单", 0, 0, KeyType::Procreate},
    {"输入HSB颜色", 0, 0, KeyType::Procreate},
    {"粘贴", 0, 0, KeyType::Procreate},
    {"剪切", 0, 0, KeyType::Procreate},
    {"撤销", 0, 0, KeyType::Procreate},
    {"重做", 0, 0, KeyType::Procreate},
};

} // namespace page_vocabulary
