/*
 * Builds the combination page as a fixed grid of caps placed in design coordinates and rescaled on
 * every resize. forEachDesignRect walks kRows and yields each cap's name with its design
 * rectangle. setupButtons uses that walk once to create the buttons, stored in m_buttons by name,
 * and updateButtonLayout repeats the same walk to map each rectangle through PageScale. A click
 * hands m_selectedButton and the clicked cap to moveCapSelection, then emits the cap's name
 * exactly as written in kRows.
 */
#include "ui/pages/combination_widget.h"

#include "ui/pages/cap_page.h"
#include "ui/pages/page_background_label.h"
#include "ui/pages/page_scale.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QLabel>
#include <QResizeEvent>
#include <QSet>

namespace {

// One design row of caps; y is the top edge shared by every cap in the row, in design pixels.
struct CombinationRow
{
    int y;
    // Every row in kRows fills all four names, but placeGroup would also stop early at a nullptr
    // here.
    const char *modifiers[4];
    const char *keys[7]; // nullptr after the last key
};

// Each row: a group of modifier caps, a wider gap, then a group of keys.
const CombinationRow kRows[] = {
    {84, {"Win+", "Shift+", "Alt+", "Ctrl+"}, {"~", "!", "@", "#", "$", "%", "^"}},
    {151, {"RightShift+", "RightAlt+", "RightCtrl+", "RightWin+"}, {"&", "*", "(", ")", "-", "+", "{"}},
    {218, {"Shift+Win+", "Alt+Shift+", "Ctrl+Shift+", "Ctrl+Alt+"}, {"}", "|", ":", "\"", "<", ">", "?"}},
    {285, {"Ctrl+Alt+Shift+Win+", "Ctrl+Alt+Win", "Ctrl+Shift+Alt+", "Command"},
     {"F13", "F14", "F15", "F16", "F17", "F18", "F19"}},
    {352, {"option", "control", "RightOption", "RightCommand"}, {"F20", "F21", "F22", "F23", "F24"}},
};

constexpr int kRowStartX = 16;
constexpr int kCapGap = 8;
// The gap after the last modifier is wider than kCapGap. In the first row the modifiers start at
// 16, 209, 402 and 595, and the first key starts at 595 + 185 + 64 = 844.
constexpr int kModifierGroupEndGap = 64;

constexpr int kModifierWidth = 185;
constexpr int kWideFunctionKeyWidth = 132;
// Any name that is neither a modifier nor F20 to F24 gets this width.
constexpr int kKeyWidth = 92;

} // namespace

CombinationWidget::CombinationWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

CombinationWidget::~CombinationWidget() = default;

void CombinationWidget::clearSelection()
{
    // The selection pointer is handed over as it stands, so clearing follows whatever
    // clearCapSelection does with it.
    clearCapSelection(m_selectedButton);
}

void CombinationWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_background starts as nullptr, hence the check before it is stretched over the whole
    // widget.
    if (m_background)
        m_background->setGeometry(rect());
    updateButtonLayout();
}

void CombinationWidget::setupUI()
{
    setUpPickerPage(this);
    m_background = createPageBackground(this, QStringLiteral(":/asset/combination/background.png"),
                                        "Failed to load combination background");
    // Caps are first created at their design rectangles, and the next call maps them to the
    // current size.
    setupButtons();
    updateButtonLayout();
}

void CombinationWidget::setupButtons()
{
    forEachDesignRect([this](const QString &name, const QRect &rect) {
        addCombinationButton(rect.x(), rect.y(), rect.width(), rect.height(), name);
    });
}

void CombinationWidget::addCombinationButton(int x, int y, int width, int height, const QString &combination)
{
    // A doubled ampersand shows one ampersand and makes no mnemonic.
    QString label = combination;
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto *button = new SimKeyButton(label, this);
    // The object name keeps the single ampersand; only the label is escaped.
    button->setObjectName(combination);
    button->setGeometry(x, y, width, height);
    button->setFontPixelSizeRange(11, 16);
    // The key is the unescaped name, the same string forEachDesignRect yields, so
    // updateButtonLayout can find the cap again. The names in kRows are all distinct, so no entry
    // overwrites another.
    m_buttons.insert(combination, button);
    connect(button, &SimKeyButton::clicked, this, [this, button, combination] {
        qDebug() << "Combination clicked:" << combination;
        moveCapSelection(m_selectedButton, button);
        emit combinationClicked(combination);
    });
}

int CombinationWidget::buttonWidthForCombination(const QString &combination) const
{
    // The set is built from kRows on the first call and reused after that.
    static const QSet<QString> modifierNames = [] {
        QSet<QString> names;
        for (const CombinationRow &row : kRows) {
            for (const char *name : row.modifiers)
                names.insert(QString::fromLatin1(name));
        }
        return names;
    }();
    // These are the five keys of the last row; each is 132 wide plus an 8 gap, starting at x =
    // 844.
    static const QSet<QString> wideFunctionKeys{QStringLiteral("F20"), QStringLiteral("F21"), QStringLiteral("F22"),
                                                QStringLiteral("F23"), QStringLiteral("F24")};
    if (modifierNames.contains(combination))
        return kModifierWidth;
    if (wideFunctionKeys.contains(combination))
        return kWideFunctionKeyWidth;
    return kKeyWidth;
}

void CombinationWidget::updateButtonLayout()
{
    const PageScale scale = PageScale::of(this);
    forEachDesignRect([this, &scale](const QString &name, const QRect &rect) {
        SimKeyButton *button = m_buttons.value(name);
        // Names without a button are skipped.
        if (!button)
            return;
        applyCapFontRange(button, scale.sx);
        button->setGeometry(scale.rect(rect));
    });
}

template <typename Visit>
void CombinationWidget::forEachDesignRect(Visit visit) const
{
    for (const CombinationRow &row : kRows) {
        int x = kRowStartX;
        const auto placeGroup = [&](const char *const *names, int count, int endGap) {
            // Stops at count or at the first nullptr. The last row lists five keys, and its
            // remaining two entries are zero-initialised to nullptr.
            for (int i = 0; i < count && names[i]; ++i) {
                const QString name = QString::fromLatin1(names[i]);
                const int width = buttonWidthForCombination(name);
                visit(name, QRect(x, row.y, width, kPickerCapHeight));
                // A cap is last when it fills the array or when the next entry is nullptr; endGap
                // then replaces kCapGap.
                const bool last = i + 1 == count || !names[i + 1];
                x += width + (last ? endGap : kCapGap);
            }
        };
        placeGroup(row.modifiers, 4, kModifierGroupEndGap);
        // The keys group's end gap is kCapGap, and the x it produces is never used because the row
        // ends there.
        placeGroup(row.keys, 7, kCapGap);
    }
}
