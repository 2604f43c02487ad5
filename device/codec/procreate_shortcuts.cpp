/*
 * Holds one static table of Procreate shortcuts in display order. A name-to-bytes hash is built
 * from it on first use, and a reverse lookup scans the table comparing whole byte lists.
 * buildProcreatePacket turns a looked-up list into undelayed key entries.
 */
#include "device/codec/procreate_shortcuts.h"

namespace knobcodec {

namespace {

// These are the device modifier bytes for mask bits 1 and 3. The redo row lists kShift before
// kCommand, the same ascending order that modifierPrefixKeys produces.
constexpr unsigned char kShift = 0xF2;
constexpr unsigned char kCommand = 0xF4;

} // namespace

const QList<ProcreateShortcut> &procreateShortcuts()
{
    // This function-local static is built once on the first call. Each row's name is distinct, and
    // so is each byte list.
    static const QList<ProcreateShortcut> shortcuts{
        {QStringLiteral("速选菜单"), {0x2C}},
        {QStringLiteral("调试命令"), {0x35}},
        {QStringLiteral("激活绘画工具"), {0x05}},
        {QStringLiteral("打开色彩面板"), {0x06}},
        {QStringLiteral("激活擦除工具"), {0x08}},
        {QStringLiteral("打开图层列表"), {0x0F}},
        {QStringLiteral("进入选取模式"), {0x16}},
        {QStringLiteral("进入变形模式"), {0x19}},
        {QStringLiteral("先前和当前颜色切换"), {0x1B}},
        {QStringLiteral("吸色M(iOS17)"), {0x10}},
        {QStringLiteral("清除所选图层"), {kCommand, 0x2A}},
        {QStringLiteral("开/关全屏模式"), {kCommand, 0x27}},
        {QStringLiteral("开/关透视指引"), {kCommand, 0x33}},
        {QStringLiteral("画笔缩小1%"), {kCommand, 0x2F}},
        {QStringLiteral("画笔放大1%"), {kCommand, 0x30}},
        {QStringLiteral("画笔缩小5%"), {0x2F}},
        {QStringLiteral("画笔放大5%"), {0x30}},
        {QStringLiteral("画笔缩小10%"), {kShift, 0x2F}},
        {QStringLiteral("画笔放大10%"), {kShift, 0x30}},
        {QStringLiteral("全部拷贝"), {kCommand, 0x04}},
        {QStringLiteral("输入颜色平衡调整"), {kCommand, 0x05}},
        {QStringLiteral("拷贝"), {kCommand, 0x06}},
        {QStringLiteral("清除选区"), {kCommand, 0x07}},
        {QStringLiteral("复制选区"), {kCommand, 0x0D}},
        {QStringLiteral("打开操作菜单"), {kCommand, 0x0E}},
        {QStringLiteral("输入HSB颜色"), {kCommand, 0x18}},
        {QStringLiteral("粘贴"), {kCommand, 0x19}},
        {QStringLiteral("剪切"), {kCommand, 0x1B}},
        {QStringLiteral("撤销"), {kCommand, 0x1D}},
        {QStringLiteral("重做"), {kShift, kCommand, 0x1D}},
    };
    return shortcuts;
}

const QHash<QString, QList<unsigned char>> &procreateKeyMap()
{
    // If two rows ever shared a name, insert would keep the later row's bytes.
    static const QHash<QString, QList<unsigned char>> map = [] {
        QHash<QString, QList<unsigned char>> byName;
        for (const ProcreateShortcut &shortcut : procreateShortcuts())
            byName.insert(shortcut.name, shortcut.keys);
        return byName;
    }();
    return map;
}

QString procreateKeyNameFromSequence(const QList<unsigned char> &keys)
{
    for (const ProcreateShortcut &shortcut : procreateShortcuts()) {
        // The match is exact in length and order: {F4, 1D} finds one row, {F2, F4, 1D} finds
        // another, and {F4, F2, 1D} finds none.
        if (shortcut.keys == keys)
            return shortcut.name;
    }
    return QString();
}

} // namespace knobcodec
