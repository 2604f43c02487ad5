/*
 * Builds the on-screen keyboard page. A picture of the keyboard plate fills the page, and a
 * separate layer of caps sits above it. The cap tables below give each key's id, HID code, label,
 * size and the gap after it. keyPlacements turns these tables into scaled positions, used both
 * when the caps are first created and on every resize or layout switch. A click on a cap or on one
 * of the picture's hit areas ends in one keyClicked code. The Windows or Mac layout flag decides
 * cap widths, texts, icons, whether fn is shown and which codes three of the caps send.
 */
#include "ui/pages/keyboard_widget.h"

#include "ui/pages/cap_page.h"
#include "ui/pages/keyboard_label.h"
#include "ui/pages/page_scale.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Position of the cap layer on the page's design canvas. It is only used as is until
// updateKeyLayerLayout maps it through the current scale.
const QRect kDesignKeyLayer(16, 78, 1520, 406);

// Space after a cap, in design units before scaling: Normal is 8, Section is 34 and Block is 16,
// as chosen in keyPlacements.
enum class GapAfter { Normal, Section, Block };

// One cap: id, code, label, the gap that follows it and its design size.
struct KeyDef
{
    const char *id;
    unsigned short code;
    const char *label; // nullptr: the id in upper case
    // The gap is added after this cap even when it is the last in its row, where it no longer
    // moves anything.
    GapAfter gap = GapAfter::Normal;
    // Design size in units of the canvas; keySizeById scales it. The default 59 is a one-unit cap.
    int width = 59;
    int height = 59;
    int macWidth = 0; // 0: as wide on the Mac layout
};

// Each row left to right. Navigation keys continue rows 1 and 2; the arrows
// and the keypad are placed by their own rules.
const KeyDef kTopRow[] = {
    {"esc", 0x29, "Esc", GapAfter::Section},
    {"f1", 0x3A, nullptr}, {"f2", 0x3B, nullptr}, {"f3", 0x3C, nullptr},
    {"f4", 0x3D, nullptr, GapAfter::Section},
    {"f5", 0x3E, nullptr}, {"f6", 0x3F, nullptr}, {"f7", 0x40, nullptr},
    {"f8", 0x41, nullptr, GapAfter::Section},
    {"f9", 0x42, nullptr}, {"f10", 0x43, nullptr}, {"f11", 0x44, nullptr},
    {"f12", 0x45, nullptr, GapAfter::Section},
    {"f13", 0x68, nullptr, GapAfter::Block},
    {"print", 0x69, "Print"}, {"scroll", 0x6A, "Scroll"}, {"pause", 0x6B, "Pause"},
};

// Two-line labels put the shifted character above the plain one, split by a newline.
const KeyDef kDigitRow[] = {
    {"tilde", 0x35, "~\n`"},
    {"1", 0x1E, "!\n1"}, {"2", 0x1F, "@\n2"}, {"3", 0x20, "#\n3"}, {"4", 0x21, "$\n4"},
    {"5", 0x22, "%\n5"}, {"6", 0x23, "^\n6"}, {"7", 0x24, "&&\n7"}, {"8", 0x25, "*\n8"},
    {"9", 0x26, "(\n9"}, {"0", 0x27, ")\n0"},
    {"minus", 0x2D, "_\n-"}, {"equal", 0x2E, "+\n="},
    {"backspace", 0x2A, "Backspace", GapAfter::Block, 164},
    {"insert", 0x49, "Insert"}, {"home", 0x4A, "Home"}, {"page_up", 0x4B, "PgUp"},
};

const KeyDef kUpperLetterRow[] = {
    {"tab", 0x2B, "Tab", GapAfter::Normal, 116},
    {"q", 0x14, nullptr}, {"w", 0x1A, nullptr}, {"e", 0x08, nullptr}, {"r", 0x15, nullptr},
    {"t", 0x17, nullptr}, {"y", 0x1C, nullptr}, {"u", 0x18, nullptr}, {"i", 0x0C, nullptr},
    {"o", 0x12, nullptr}, {"p", 0x13, nullptr},
    {"bracket_left", 0x2F, "{\n["}, {"bracket_right", 0x30, "}\n]"},
    {"backslash", 0x31, "|\n\\", GapAfter::Block, 107},
    {"del", 0x4C, "Del"}, {"end", 0x4D, "End"}, {"page_down", 0x4E, "PgDn"},
};

const KeyDef kHomeRow[] = {
    {"caps_lock", 0x39, "Caps", GapAfter::Normal, 130},
    {"a", 0x04, nullptr}, {"s", 0x16, nullptr}, {"d", 0x07, nullptr}, {"f", 0x09, nullptr},
    {"g", 0x0A, nullptr}, {"h", 0x0B, nullptr}, {"j", 0x0D, nullptr}, {"k", 0x0E, nullptr},
    {"l", 0x0F, nullptr},
    {"semicolon", 0x33, ":\n;"}, {"quote", 0x34, "\"\n'"},
    {"enter", 0x28, "Enter", GapAfter::Block, 160},
};

const KeyDef kLowerLetterRow[] = {
    {"shift_left", 0xE1, "Shift L", GapAfter::Normal, 160},
    {"z", 0x1D, nullptr}, {"x", 0x1B, nullptr}, {"c", 0x06, nullptr}, {"v", 0x19, nullptr},
    {"b", 0x05, nullptr}, {"n", 0x11, nullptr}, {"m", 0x10, nullptr},
    {"angle_left", 0x36, "<\n,"}, {"angle_right", 0x37, ">\n."}, {"question", 0x38, "?\n/"},
    {"shift_right", 0xE5, "Shift R", GapAfter::Block, 197},
};

// The labels are the Windows ones; the Mac layout relabels the modifiers.
const KeyDef kBottomRow[] = {
    {"fn", 0xF9, "fn", GapAfter::Normal, 88},
    {"ctrl_left", 0xE0, "Ctrl L", GapAfter::Normal, 88},
    {"win_left", 0xE3, "Win L", GapAfter::Normal, 88},
    {"alt_left", 0xE2, "Alt L", GapAfter::Normal, 88, 59, 112},
    {"space", 0x2C, "Space", GapAfter::Normal, 459, 59, 315},
    {"alt_right", 0xE6, "Alt R", GapAfter::Normal, 88, 59, 112},
    {"win_right", 0xE7, "Win R", GapAfter::Normal, 88},
    {"ctrl_right", 0xE4, "Ctrl R", GapAfter::Block, 88},
};

// keyPlacements reads these by index, so the order up, left, down, right must stay as it is.
const KeyDef kArrowKeys[] = {
    {"up", 0x52, "↑"}, {"left", 0x50, "←"}, {"down", 0x51, "↓"}, {"right", 0x4F, "→"},
};

// Each keypad row starts at kKeypadX. The "-" cap has no label, so it shows its id upper-cased,
// which is "-" again.
const KeyDef kKeypadRow1[] = {
    {"num_lock", 0x53, "Num"}, {"slash", 0x54, "/"}, {"asterisk", 0x55, "*"}, {"-", 0x56, nullptr},
};
// plus_big is 126 high, which is 59 + 67: one cap plus one keypad row step, so it covers rows 2
// and 3. enter_numpad below does the same for rows 4 and 5.
const KeyDef kKeypadRow2[] = {
    {"numpad7", 0x5F, "7"}, {"numpad8", 0x60, "8"}, {"numpad9", 0x61, "9"}, {"plus_big", 0x57, "+", GapAfter::Normal, 59, 126},
};
const KeyDef kKeypadRow3[] = {
    {"numpad4", 0x5C, "4"}, {"numpad5", 0x5D, "5"}, {"numpad6", 0x5E, "6"},
};
const KeyDef kKeypadRow4[] = {
    {"numpad1", 0x59, "1"}, {"numpad2", 0x5A, "2"}, {"numpad3", 0x5B, "3"}, {"enter_numpad", 0x58, "Enter", GapAfter::Normal, 59, 126},
};
// num0_big is 126 wide, which is two caps of 59 and the normal gap of 8.
const KeyDef kKeypadRow5[] = {
    {"num0_big", 0x62, "0", GapAfter::Normal, 126}, {"dot", 0x63, "."},
};

// A half-open range [begin, end) over one of the static cap tables.
struct KeyRowDef
{
    const KeyDef *begin;
    const KeyDef *end;
};

// The length is deduced from the array, so a row's end always matches its table.
template <std::size_t N>
constexpr KeyRowDef keyRow(const KeyDef (&keys)[N])
{
    return {keys, keys + N};
}

// Every table that findKey searches, in order; where an id appears twice, the first row holding it
// wins.
const KeyRowDef kAllKeyRows[] = {
    keyRow(kTopRow), keyRow(kDigitRow), keyRow(kUpperLetterRow), keyRow(kHomeRow),
    keyRow(kLowerLetterRow), keyRow(kBottomRow), keyRow(kArrowKeys),
    keyRow(kKeypadRow1), keyRow(kKeypadRow2), keyRow(kKeypadRow3), keyRow(kKeypadRow4),
    keyRow(kKeypadRow5),
};

// Linear search over all rows by id; returns nullptr for an id in no table.
const KeyDef *findKey(const QString &id)
{
    for (const KeyRowDef &row : kAllKeyRows) {
        for (const KeyDef *key = row.begin; key != row.end; ++key) {
            if (id == QLatin1String(key->id))
                return key;
        }
    }
    return nullptr;
}

// An unknown id yields code 0, so a hit area whose name does not match a cap id still exists but
// sends 0.
quint16 keyCodeById(const QString &id)
{
    const KeyDef *key = findKey(id);
    return key ? key->code : 0;
}

// Design y of the six main rows inside the key layer.
const int kMainRowY[] = {0, 75, 142, 209, 276, 343};
// The keypad's left edge. On the design canvas it lies just past the navigation block: page_down
// ends at 1244, plus the block gap of 16.
constexpr int kKeypadX = 1260;
// Same as kMainRowY[1], so the keypad starts level with the digit row.
constexpr int kKeypadTopY = 75;
// Steps of 67, the same spacing as the main rows from the digit row down.
const int kKeypadRowOffset[] = {0, 67, 134, 201, 268};

struct SystemLabel
{
    const char *id;
    const char *macLabel;
};

// The caps relabelled on a layout switch, in the order they are refreshed.
const SystemLabel kMacLabels[] = {
    {"ctrl_left", "control"}, {"ctrl_right", "control"},
    {"win_left", "option"}, {"win_right", "option"},
    {"alt_left", "command"}, {"alt_right", "command"},
    {"print", "F14"}, {"scroll", "F15"}, {"pause", "F16"},
};

struct WindowsCode
{
    const char *id;
    unsigned short code;
};

// On Windows these three caps send print screen, scroll lock and pause; on
// the Mac they keep their own codes, F14 to F16.
const WindowsCode kWindowsCodes[] = {
    {"print", 0x46}, {"scroll", 0x47}, {"pause", 0x48},
};

// Pictures shown on F1 to F12 in the Mac layout; applyMacFunctionKeyIcons clears them with an
// empty path on Windows.
struct MacIcon
{
    const char *id;
    const char *path;
};

const MacIcon kMacIcons[] = {
    {"f1", ":/asset/key/brightness_down.svg"},
    {"f2", ":/asset/key/brightness_up.svg"},
    {"f3", ":/asset/key/mission_control.svg"},
    {"f4", ":/asset/key/spotlight.svg"},
    {"f5", ":/asset/key/dictation.svg"},
    {"f6", ":/asset/key/do_not_disturb.svg"},
    {"f7", ":/asset/key/media_previous.svg"},
    {"f8", ":/asset/key/media_play_pause.svg"},
    {"f9", ":/asset/key/media_next.svg"},
    {"f10", ":/asset/key/volume_mute.svg"},
    {"f11", ":/asset/key/volume_lower.svg"},
    {"f12", ":/asset/key/volume_higher.svg"},
};

const char kKeyboardFontFamily[] = "Microsoft YaHei";

// The picture's own hit map, in picture units: 52 unit keys every 56 units.
constexpr qreal kHotspotSide = 52.0;
// Each next area in a run starts 56 units on, which is 52 wide plus a 4-unit space.
constexpr qreal kHotspotStep = 56.0;

} // namespace

// Order matters here. The picture must exist before setupKeyLayer, since layoutScale reads it to
// size the caps. The layer is created after the picture so that, as the later sibling, it is drawn
// above it.
KeyboardWidget::KeyboardWidget(QWidget *parent)
    : QWidget(parent)
{
    m_keyboardLabel = new KeyboardLabel(this);
    m_keyboardLabel->loadSvgImage(QStringLiteral(":/asset/key/background.svg"));

    m_keyLayer = new QWidget(this);
    // The layer is not in the layout, so only this call and updateKeyLayerLayout ever set its
    // geometry.
    m_keyLayer->setGeometry(kDesignKeyLayer);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the picture is managed by the layout; it fills the page with no margins.
    layout->addWidget(m_keyboardLabel);

    setupHotspots();
    setupKeyLayer();

    // Hit-map clicks pass through unchanged: they neither move the cap selection nor get the
    // Windows code substitution in onKeyButtonClicked.
    connect(m_keyboardLabel, &KeyboardLabel::keyClicked, this, &KeyboardWidget::keyClicked);
}

KeyboardWidget::~KeyboardWidget() = default;

void KeyboardWidget::setMacLayout(bool isMac)
{
    // Repeating the current layout returns at once, with no relabel or relayout.
    if (isMac == m_isMacLayout)
        return;
    m_isMacLayout = isMac;
    // Texts and icons come first, and the layout last, because keySizeById and fn's visibility
    // both read m_isMacLayout. For example, space is 459 wide on Windows and 315 on Mac.
    refreshSystemDependentKeyTexts();
    applyMacFunctionKeyIcons();
    updateKeyLayerLayout();
    qDebug() << "Layout switched to" << (m_isMacLayout ? "Mac" : "Windows");
}

void KeyboardWidget::clearSelection()
{
    clearCapSelection(m_selectedKeyButton);
}

void KeyboardWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateKeyLayerLayout();
}

// Coordinates here are in the picture's own units, as KeyboardLabel compares them after mapping a
// click. Within each row the x values follow the 56-unit step: Tab is 67.6 wide from 16, so Q
// starts at 16 + 67.6 + 4 = 87.6.
void KeyboardWidget::setupHotspots()
{
    QList<KeyHotspot> hotspots;
    const auto add = [&hotspots](const QString &name, const char *keyId, qreal x, qreal y,
                                 qreal width = kHotspotSide) {
        hotspots.append({QRectF(x, y, width, kHotspotSide), keyCodeById(QLatin1String(keyId)), name});
    };
    // Letters, digits and function keys are named by their label.
    const auto addRun = [&hotspots](const QStringList &names, qreal x, qreal y) {
        for (const QString &name : names) {
            // Lower-casing turns the label into a cap id, for example "F1" into "f1" or "Q" into
            // "q".
            hotspots.append({QRectF(x, y, kHotspotSide, kHotspotSide), keyCodeById(name.toLower()), name});
            x += kHotspotStep;
        }
    };

    add(QStringLiteral("ESC"), "esc", 16, 76);
    addRun({"F1", "F2", "F3", "F4"}, 76, 76);
    addRun({"F5", "F6", "F7", "F8"}, 304, 76);
    // F1 to F4 land at 76, 132, 188 and 244.
    addRun({"F9", "F10", "F11", "F12"}, 532, 76);

    add(QStringLiteral("`"), "tilde", 16, 140);
    // The digits run from 72 to 576, so minus follows at 632.
    addRun({"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}, 72, 140);
    add(QStringLiteral("-"), "minus", 632, 140);
    add(QStringLiteral("="), "equal", 688, 140);
    add(QStringLiteral("Backspace"), "backspace", 744, 140, 78);

    add(QStringLiteral("Tab"), "tab", 16, 204, 67.6);
    addRun({"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"}, 87.6, 204);
    add(QStringLiteral("["), "bracket_left", 647.6, 204);
    add(QStringLiteral("]"), "bracket_right", 703.6, 204);
    add(QStringLiteral("\\"), "backslash", 759.6, 204);

    add(QStringLiteral("Caps"), "caps_lock", 16, 268, 78);
    addRun({"A", "S", "D", "F", "G", "H", "J", "K", "L"}, 98, 268);
    add(QStringLiteral(";"), "semicolon", 602, 268);
    add(QStringLiteral("'"), "quote", 658, 268);
    add(QStringLiteral("Enter"), "enter", 714, 268, 93.6);

    add(QStringLiteral("Shift"), "shift_left", 16, 332, 104);
    addRun({"Z", "X", "C", "V", "B", "N", "M"}, 124, 332);
    add(QStringLiteral(","), "angle_left", 516, 332);
    add(QStringLiteral("."), "angle_right", 572, 332);
    add(QStringLiteral("/"), "question", 628, 332);

    add(QStringLiteral("Ctrl"), "ctrl_left", 16, 396, 67.6);
    add(QStringLiteral("Win"), "win_left", 87.6, 396);
    add(QStringLiteral("Alt"), "alt_left", 143.6, 396, 67.6);
    // Space starts 4 units after Alt, at 143.6 + 67.6 + 4 = 215.2.
    add(QStringLiteral("Space"), "space", 215.2, 396, 260);

    add(QStringLiteral("Insert"), "insert", 800, 140);
    add(QStringLiteral("Home"), "home", 856, 140);
    add(QStringLiteral("PgUp"), "page_up", 912, 140);
    add(QStringLiteral("Delete"), "del", 800, 196);
    add(QStringLiteral("End"), "end", 856, 196);
    add(QStringLiteral("PgDn"), "page_down", 912, 196);

    // The arrows use their own rows, 332 and 388, not the 64-unit steps of the main rows.
    add(QStringLiteral("↑"), "up", 856, 332);
    add(QStringLiteral("←"), "left", 800, 388);
    add(QStringLiteral("↓"), "down", 856, 388);
    add(QStringLiteral("→"), "right", 912, 388);

    qDebug() << "Keyboard hotspots setup complete. Total hotspots:" << hotspots.size();
    m_keyboardLabel->setHotspots(hotspots);
}

// The caps are created at positions for the scale at the time of construction; a later resize
// moves them through updateKeyLayerLayout.
void KeyboardWidget::setupKeyLayer()
{
    for (const KeyPlacement &key : keyPlacements())
        addKeyButton(key.id, key.pos.x(), key.pos.y(), key.keyCode);

    // fn is always in kBottomRow, so a button exists for it here. It is created in both layouts
    // but shown only on Mac.
    SimKeyButton *fn = m_keyButtons.value(QStringLiteral("fn"));
    fn->setVisible(m_isMacLayout);
    if (m_isMacLayout)
        qDebug() << "fn key created and visible (Mac layout)";
    else
        qDebug() << "fn key created but hidden (Windows layout)";
    qDebug() << "Key layer initialized with 6 rows";
}

// Positions are relative to the cap layer, and the size is already scaled.
void KeyboardWidget::addKeyButton(const QString &id, int x, int y, unsigned short keyCode)
{
    auto *button = new SimKeyButton(keyTextById(id), m_keyLayer);
    button->setObjectName(id);
    button->setFixedSize(keySizeById(id));
    button->move(x, y);
    button->setFontFamily(QString::fromLatin1(kKeyboardFontFamily));
    // print, scroll and pause change labels between layouts ("Print" versus "F14"), and they are
    // given a fixed font size.
    if (std::any_of(std::begin(kWindowsCodes), std::end(kWindowsCodes),
                    [&id](const WindowsCode &entry) { return id == QLatin1String(entry.id); }))
        button->setFixedFontSize(true);
    m_keyButtons.insert(id, button);
    // id and keyCode are captured by value, so every button reports its own table code.
    connect(button, &SimKeyButton::clicked, this,
            [this, button, id, keyCode] { onKeyButtonClicked(button, id, keyCode); });
    qDebug() << "Added key button at" << x << y << "with keyCode" << Qt::hex << keyCode;
}

// An id in no table gets a 59 by 59 cap. A Mac width is used only when one is set, that is when it
// is above 0.
QSize KeyboardWidget::keySizeById(const QString &id) const
{
    const KeyDef *key = findKey(id);
    int width = 59;
    int height = 59;
    if (key) {
        width = m_isMacLayout && key->macWidth > 0 ? key->macWidth : key->width;
        height = key->height;
    }
    const PageScale scale = layoutScale();
    return QSize(scale.x(width), scale.y(height));
}

// The order is: Mac label when in the Mac layout, then the table label, then the id upper-cased.
// For example "f1" becomes "F1" and "q" becomes "Q".
QString KeyboardWidget::keyTextById(const QString &id) const
{
    if (m_isMacLayout) {
        for (const SystemLabel &entry : kMacLabels) {
            if (id == QLatin1String(entry.id))
                return QString::fromLatin1(entry.macLabel);
        }
    }
    const KeyDef *key = findKey(id);
    if (key && key->label)
        return QString::fromUtf8(key->label);
    return id.toUpper();
}

// Only caps listed in kMacLabels change. On Windows, keyTextById falls through to their table
// labels, which restores them.
void KeyboardWidget::refreshSystemDependentKeyTexts()
{
    for (const SystemLabel &entry : kMacLabels) {
        const QString id = QString::fromLatin1(entry.id);
        if (SimKeyButton *button = m_keyButtons.value(id)) {
            button->setText(keyTextById(id));
            button->update();
        }
    }
}

void KeyboardWidget::applyMacFunctionKeyIcons()
{
    for (const MacIcon &icon : kMacIcons) {
        if (SimKeyButton *button = m_keyButtons.value(QString::fromLatin1(icon.id)))
            button->setTopIconSvg(m_isMacLayout ? QString::fromLatin1(icon.path) : QString());
    }
}

// Returns until both the picture and the layer exist.
void KeyboardWidget::updateKeyLayerLayout()
{
    if (!m_keyboardLabel || !m_keyLayer)
        return;
    const PageScale scale = layoutScale();
    // Cap font sizes follow the horizontal scale factor.
    for (SimKeyButton *button : qAsConst(m_keyButtons))
        applyCapFontRange(button, scale.sx);

    m_keyLayer->setGeometry(scale.rect(kDesignKeyLayer));

    for (const KeyPlacement &key : keyPlacements()) {
        SimKeyButton *button = m_keyButtons.value(key.id);
        if (!button)
            continue;
        button->setFixedSize(keySizeById(key.id));
        button->move(key.pos);
        // Every cap is shown except fn, which is shown only in the Mac layout.
        if (key.id != QLatin1String("fn")) {
            button->show();
        } else if (m_isMacLayout) {
            button->show();
            qDebug() << "fn key shown at" << key.pos.x() << key.pos.y() << "size" << button->size();
        } else {
            button->hide();
            qDebug() << "fn key hidden in updateKeyLayerLayout (Windows)";
        }
    }
}

// Results are in scaled pixels inside the cap layer. The three gap sizes are scaled once and
// shared by every row.
QList<KeyboardWidget::KeyPlacement> KeyboardWidget::keyPlacements() const
{
    const PageScale scale = layoutScale();
    const int normalGap = scale.x(8);
    const int sectionGap = scale.x(34);
    const int blockGap = scale.x(16);
    const auto gapAfter = [&](GapAfter gap) {
        return gap == GapAfter::Section ? sectionGap : gap == GapAfter::Block ? blockGap : normalGap;
    };

    QList<KeyPlacement> placements;
    QHash<QString, QPoint> positions;
    const auto place = [&](const KeyDef &key, int x, int y) {
        const QString id = QString::fromLatin1(key.id);
        placements.append({id, key.code, QPoint(x, y)});
        positions.insert(id, QPoint(x, y));
    };
    const auto placeRow = [&](const KeyRowDef &row, int x, int y) {
        for (const KeyDef *key = row.begin; key != row.end; ++key) {
            place(*key, x, y);
            // Without the Mac layout the fn key is hidden and takes no room.
            if (!m_isMacLayout && qstrcmp(key->id, "fn") == 0)
                continue;
            x += keySizeById(QString::fromLatin1(key->id)).width() + gapAfter(key->gap);
        }
    };
    const auto rowY = [&](int row) { return scale.y(kMainRowY[row]); };

    placeRow(keyRow(kTopRow), 0, rowY(0));

    const int keypadX = scale.x(kKeypadX);
    const int keypadY = scale.y(kKeypadTopY);
    const KeyRowDef keypadRows[] = {keyRow(kKeypadRow1), keyRow(kKeypadRow2), keyRow(kKeypadRow3),
                                    keyRow(kKeypadRow4), keyRow(kKeypadRow5)};
    // The keypad is placed before the main rows. Only the rows of del and end must be in positions
    // before the arrows are placed.
    for (int row = 0; row < 5; ++row)
        placeRow(keypadRows[row], keypadX, keypadY + scale.y(kKeypadRowOffset[row]));

    placeRow(keyRow(kDigitRow), 0, rowY(1));
    placeRow(keyRow(kUpperLetterRow), 0, rowY(2));
    placeRow(keyRow(kHomeRow), 0, rowY(3));
    placeRow(keyRow(kLowerLetterRow), 0, rowY(4));

    // The arrows are aligned to the navigation block. At scale 1, del is at 1051 and end at 1118.
    // The up arrow goes to 1051 + 59 + 8 = 1118, above end. Left and down go under del and end,
    // and right goes to 1118 + 8 + 59 = 1185, under page_down.
    const QPoint del = positions.value(QStringLiteral("del"));
    const QPoint end = positions.value(QStringLiteral("end"));
    const int upX = del.x() + keySizeById(QStringLiteral("del")).width() + normalGap;
    place(kArrowKeys[0], upX, rowY(4));

    placeRow(keyRow(kBottomRow), 0, rowY(5));
    place(kArrowKeys[1], del.x(), rowY(5));
    place(kArrowKeys[2], end.x(), rowY(5));
    place(kArrowKeys[3], upX + normalGap + keySizeById(QStringLiteral("end")).width(), rowY(5));
    return placements;
}

// Without the picture, a default PageScale is used.
PageScale KeyboardWidget::layoutScale() const
{
    // The caps scale with the picture, which is drawn on the page's design canvas.
    return m_keyboardLabel ? PageScale::of(m_keyboardLabel) : PageScale();
}

void KeyboardWidget::onKeyButtonClicked(SimKeyButton *button, const QString &id, unsigned short keyCode)
{
    // The selection moves before the code is emitted, so the clicked cap is marked even when the
    // code is replaced below.
    moveCapSelection(m_selectedKeyButton, button);

    unsigned short code = keyCode;
    // On Windows, print, scroll and pause send their Windows codes; for example print sends 0x46
    // in place of 0x69. On Mac their table codes are kept.
    if (!m_isMacLayout) {
        for (const WindowsCode &entry : kWindowsCodes) {
            if (id == QLatin1String(entry.id))
                code = entry.code;
        }
    }
    emit keyClicked(code);
    qDebug() << "Key button clicked, keyId:" << id << "keyCode:" << Qt::hex << code
             << "isMacLayout:" << m_isMacLayout;
}
