/*
 * Checks the codec's naming tables against fixed expectations. It covers key codes to display
 * names on both layouts, modifier codes to names and combination words, display text with the side
 * words removed, and full combination names to key code, mask and type. It also checks that the
 * Procreate shortcut table is complete, that every row can be looked up from its byte sequence
 * alone, and that concurrent first use from two threads sees the whole table.
 */
#include "device/codec/binding_vocabulary.h"
#include "device/codec/procreate_shortcuts.h"

#include <QtTest>

#include <thread>

using namespace knobcodec;

class BindingVocabularyTest : public QObject
{
    Q_OBJECT

private slots:
    void keyCodeNames_data();
    void keyCodeNames();
    void modifierKeyNamesFollowTheLayout_data();
    void modifierKeyNamesFollowTheLayout();
    void modifierKeyCodeToCombination_data();
    void modifierKeyCodeToCombination();
    void displayTextDropsTheSide_data();
    void displayTextDropsTheSide();
    void combinationCodes_data();
    void combinationCodes();
    void procreateTable();
    void procreateTableIsCompleteFromAnyThread();
};

// Rows mix named codes with unnamed ones. Keypad codes read like their main-row twins: 0x56 gives
// "-" like 0x2D, and 0x59 gives "1" like 0x1E. Unnamed codes fall back to "K" plus uppercase hex
// with at least two digits, so 0x03 gives "K03" and 0x0100 gives "K100". Code 0x0104 still names
// "A" while 0x0100 does not, so the high byte is not simply dropped.
void BindingVocabularyTest::keyCodeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    const struct
    {
        int code;
        const char *name;
    } rows[] = {
        {0x04, "A"},    {0x1D, "Z"},      {0x0104, "A"},     {0x1E, "1"},     {0x26, "9"},
        {0x27, "0"},    {0x28, "↵"},      {0x29, "Esc"},     {0x2A, "⌫"},     {0x2B, "Tab"},
        {0x2C, "␣"},    {0x2D, "-"},      {0x56, "-"},       {0x2E, "="},     {0x2F, "["},
        {0x30, "]"},    {0x31, "\\"},     {0x33, ";"},       {0x34, "'"},     {0x35, "`"},
        {0x36, ","},    {0x37, "."},      {0x63, "."},       {0x38, "/"},     {0x54, "/"},
        {0x39, "Cap"},  {0x3A, "F1"},     {0x45, "F12"},     {0x46, "Print"}, {0x47, "Scroll"},
        {0x48, "Pause"}, {0x49, "Ins"},   {0x4A, "Hom"},     {0x4B, "PgU"},   {0x4C, "Del"},
        {0x4D, "End"},  {0x4E, "PgD"},    {0x4F, "→"},       {0x50, "←"},     {0x51, "↓"},
        {0x52, "↑"},    {0x53, "Num"},    {0x55, "*"},       {0x57, "+"},     {0x58, "Enter"},
        {0x59, "1"},    {0x61, "9"},      {0x62, "0"},       {0x68, "F13"},   {0x6B, "F16"},
        {0xF9, "fn"},   {0x00, "K00"},    {0x03, "K03"},     {0x32, "K32"},   {0x6C, "K6C"},
        {0xDF, "KDF"},  {0xE8, "KE8"},    {0xF8, "KF8"},     {0xFA, "KFA"},   {0x0100, "K100"},
        {0x64, "K64"},
    };
    // The row tag is the four-digit hex code, so a failure names the offending code directly.
    for (const auto &row : rows)
        QTest::addRow("%04X", row.code) << row.code << QString::fromUtf8(row.name);
}

void BindingVocabularyTest::keyCodeNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    // For these codes the name must not depend on the layout, so both calls compare against the
    // same expected text.
    QCOMPARE(keyCodeToString(static_cast<uint16_t>(code), true), name);
    QCOMPARE(keyCodeToString(static_cast<uint16_t>(code), false), name);
}

// Codes 0xE0 to 0xE7 run Ctrl, Shift, Alt, Win for the left side, then the same four for the
// right. The two arrays are indexed by offset from 0xE0. Windows names keep an "L"/"R" side, while
// Mac names keep a side only for Shift.
void BindingVocabularyTest::modifierKeyNamesFollowTheLayout_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("mac");
    const char *windows[] = {"Ctl L", "Shift L", "Alt L", "Win L", "Ctl R", "Shift R", "Alt R", "Win R"};
    const char *mac[] = {"control", "Shift L", "command", "option", "control", "Shift R", "command", "option"};
    for (int i = 0; i < 8; ++i)
        QTest::addRow("%02X", 0xE0 + i) << 0xE0 + i << windows[i] << mac[i];
}

void BindingVocabularyTest::modifierKeyNamesFollowTheLayout()
{
    QFETCH(int, code);
    QFETCH(QString, windows);
    QFETCH(QString, mac);
    QCOMPARE(keyCodeToString(static_cast<uint16_t>(code), false), windows);
    QCOMPARE(keyCodeToString(static_cast<uint16_t>(code), true), mac);
}

// Each modifier code maps to the word that combination names use. Codes just outside the range
// (0xDF, 0xE8) and 0x01E0, whose low byte lies inside it, must all give an empty string. This
// proves that only the exact 16-bit codes 0xE0 to 0xE7 count.
void BindingVocabularyTest::modifierKeyCodeToCombination_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("mac");
    const char *windows[] = {"Ctrl+", "Shift+", "Alt+", "Win+", "RightCtrl+", "RightShift+", "RightAlt+", "RightWin+"};
    const char *mac[] = {"control", "Shift+", "Command", "option", "RightControl", "RightShift+", "RightCommand", "RightOption"};
    for (int i = 0; i < 8; ++i)
        QTest::addRow("%02X", 0xE0 + i) << 0xE0 + i << windows[i] << mac[i];
    QTest::newRow("DF") << 0xDF << QString() << QString();
    QTest::newRow("E8") << 0xE8 << QString() << QString();
    QTest::newRow("1E0") << 0x01E0 << QString() << QString();
}

void BindingVocabularyTest::modifierKeyCodeToCombination()
{
    QFETCH(int, code);
    QFETCH(QString, windows);
    QFETCH(QString, mac);
    QCOMPARE(knobcodec::modifierKeyCodeToCombination(static_cast<uint16_t>(code), false), windows);
    QCOMPARE(knobcodec::modifierKeyCodeToCombination(static_cast<uint16_t>(code), true), mac);
}

// The display text removes the "Right" prefix and lowercases "Command" in that case only. For
// example, "RightCtrl+RightCommand" becomes "Ctrl+command", while a bare "Command" is unchanged.
// Non-ASCII names pass through untouched.
void BindingVocabularyTest::displayTextDropsTheSide_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("display");
    QTest::newRow("right ctrl and command") << "RightCtrl+RightCommand" << "Ctrl+command";
    QTest::newRow("Command stays") << "Command" << "Command";
    QTest::newRow("all right words") << "RightShift+RightAlt+RightWin+RightControl+RightOption"
                                     << "Shift+Alt+Win+control+option";
    QTest::newRow("chinese") << "音量+" << "音量+";
}

void BindingVocabularyTest::displayTextDropsTheSide()
{
    QFETCH(QString, name);
    QFETCH(QString, display);
    QCOMPARE(textBoxDisplayText(name), display);
}

// The key follows the last modifier word, and the mask is the OR of all the modifier words. For
// example, "RightCommand+RightOption+Z" gives 0x80|0x40 = 0xC0 with code 0x1D. Key names are
// matched case-insensitively ("Ctrl+a" gives 0x04), but modifier words are not ("ctrl+A" gives
// code 0 and mask 0). F-numbers parse from 1 to 24 with leading zeros allowed. "F0", "F25",
// non-digits and an overflowing number all give 0.
void BindingVocabularyTest::combinationCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("keyType");
    auto row = [](const char *name, int keyCode, int mask, KeyType type) {
        QTest::newRow(name) << QString::fromUtf8(name) << keyCode << mask << int(type);
    };
    row("Ctrl+Shift+A", 0x04, 0x03, KeyType::Standard);
    row("Command+C", 0x06, 0x08, KeyType::Standard);
    row("RightCommand+RightOption+Z", 0x1D, 0xC0, KeyType::Standard);
    row("Ctrl+a", 0x04, 0x01, KeyType::Standard);
    row("Shift+5", 0x22, 0x02, KeyType::Standard);
    row("Ctrl+0", 0x27, 0x01, KeyType::Standard);
    row("Alt+Enter", 0x28, 0x04, KeyType::Standard);
    row("Win+␣", 0x2C, 0x08, KeyType::Standard);
    row("Ctrl+→", 0x4F, 0x01, KeyType::Standard);
    row("Ctrl+F1", 0x3A, 0x01, KeyType::Standard);
    row("Ctrl+F24", 0x73, 0x01, KeyType::Standard);
    row("F01", 0x3A, 0x00, KeyType::Standard);
    row("F0", 0, 0, KeyType::Standard);
    row("F25", 0, 0, KeyType::Standard);
    row("Fx", 0, 0, KeyType::Standard);
    row("F99999999999", 0, 0, KeyType::Standard);
    // Key names without a parse here ("=", "[", "Num", "fn", "K64") keep the modifier mask but
    // leave code 0. That makes the name ModifierOnly, which is why the round-trip rows check that
    // such bindings keep their bytes.
    row("Ctrl+=", 0, 0x01, KeyType::ModifierOnly);
    row("Ctrl+[", 0, 0x01, KeyType::ModifierOnly);
    row("Ctrl+Num", 0, 0x01, KeyType::ModifierOnly);
    row("Ctrl+fn", 0, 0x01, KeyType::ModifierOnly);
    row("Ctrl+K64", 0, 0x01, KeyType::ModifierOnly);
    row("ctrl+A", 0, 0x00, KeyType::Standard);
    row("Shift+鼠标向上", 0, 0x02, KeyType::Mouse);
    row("", 0, 0, KeyType::Standard);
    // A lone "+" or "-" is the page's shifted key, not a separator: code 0x2E or 0x2D with the
    // Shift bit.
    row("+", 0x2E, 0x02, KeyType::Standard);
    row("-", 0x2D, 0x02, KeyType::Standard);
    row("LED模式2", 0xF2, 0x00, KeyType::Light);
    row("关闭灯光", 0xF0, 0x00, KeyType::Light);
    // A trailing space and "HSB" still classify as Procreate, although procreateTable shows that
    // neither is a key of the map. The type therefore does not come from an exact map lookup.
    row("撤销 ", 0, 0x00, KeyType::Procreate);
    row("HSB", 0, 0x00, KeyType::Procreate);
    row("打开色彩面板", 0, 0x00, KeyType::Procreate);
    row("打开媒体", 0x0183, 0x00, KeyType::Multimedia);
    // Spaces around "+" are tolerated, so "Shift + Ctrl" still ORs to 0x03.
    row("Shift + Ctrl", 0, 0x03, KeyType::ModifierOnly);
}

void BindingVocabularyTest::combinationCodes()
{
    QFETCH(QString, name);
    QFETCH(int, keyCode);
    QFETCH(int, mask);
    QFETCH(int, keyType);
    // The code is computed once and passed to getKeyType, because the type depends on both the
    // name and the code it parsed to.
    const uint16_t code = combinationToKeyCode(name);
    QCOMPARE(int(code), keyCode);
    QCOMPARE(int(combinationToModifierMask(name)), mask);
    QCOMPARE(int(getKeyType(name, code)), keyType);
}

// The map and the shortcut list must agree on 30 rows. The byte sequences for the three
// brush-shrink steps differ only in their prefix: none for 5%, 0xF4 for 1% and 0xF2 for 10%. That
// prefix is what distinguishes them on read-back.
void BindingVocabularyTest::procreateTable()
{
    const auto &map = procreateKeyMap();
    QCOMPARE(map.size(), 30);
    QCOMPARE(procreateShortcuts().size(), 30);
    QCOMPARE(map.value(QStringLiteral("重做")), (QList<unsigned char>{0xF2, 0xF4, 0x1D}));
    QCOMPARE(map.value(QStringLiteral("画笔缩小1%")), (QList<unsigned char>{0xF4, 0x2F}));
    QCOMPARE(map.value(QStringLiteral("画笔缩小5%")), (QList<unsigned char>{0x2F}));
    QCOMPARE(map.value(QStringLiteral("画笔缩小10%")), (QList<unsigned char>{0xF2, 0x2F}));
    QVERIFY(!map.contains(QStringLiteral("撤销 ")));
    QVERIFY(!map.contains(QStringLiteral("HSB")));

    // Every row reads back from its bytes alone, and no two rows share them.
    for (const ProcreateShortcut &row : procreateShortcuts())
        QCOMPARE(procreateKeyNameFromSequence(row.keys), row.name);
    // The lookup needs the whole sequence to match. A wrong key, an empty list, or a known
    // sequence with an extra trailing byte all yield an empty name.
    QCOMPARE(procreateKeyNameFromSequence({0xF4, 0x1E}), QString());
    QCOMPARE(procreateKeyNameFromSequence({}), QString());
    QCOMPARE(procreateKeyNameFromSequence({0xF4, 0x1D, 0x00}), QString());
}

// The worker thread starts before the main thread's first call, so the two calls can race on the
// table's first initialisation. Both must still see all 30 rows, meaning neither may observe a
// partly built map.
void BindingVocabularyTest::procreateTableIsCompleteFromAnyThread()
{
    int workerSize = 0;
    std::thread worker([&workerSize] { workerSize = static_cast<int>(procreateKeyMap().size()); });
    const int guiSize = static_cast<int>(procreateKeyMap().size());
    worker.join();
    QCOMPARE(workerSize, 30);
    QCOMPARE(guiSize, 30);
}

// No Qt application object is created, so the codec functions under test must work without one.
QTEST_APPLESS_MAIN(BindingVocabularyTest)
#include "tst_binding_vocabulary.moc"
