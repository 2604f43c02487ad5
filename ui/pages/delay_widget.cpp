/*
 * Shows one delay editor per virtual-key slot of the selected knob key; all values live in
 * m_store. Public setters write the store, then refresh the widgets only when the affected knob is
 * the selected one. updateSlotUi is the single place that copies a slot's store values into its
 * widgets. Each slot is a card holding minus and plus buttons, a numeric field and a name label.
 * The cards are created once in setupDelayTags and are placed from design coordinates by
 * updateScaledLayout on every resize. User edits come back through stepDelay and applyDelayInput,
 * which write the store and then redraw that slot.
 */
#include "ui/pages/delay_widget.h"

#include "ui/pages/page_background_label.h"
#include "ui/pages/page_scale.h"
#include "ui/pages/render_svg_pixmap.h"

#include <QDebug>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Slots fill rows left to right. For example, slot 8 is column 2, row 1, with its card at design
// (16 + 510, 84 + 72) = (526, 156).
constexpr int kSlotsPerRow = 6;
// Design size in pixels of the step icons; they are rendered at this size and displayed at the
// scaled size.
constexpr int kIconSize = 32;

// Design geometry: the card of column c, row r lies at (16 + 255c, 84 + 72r);
// the other rectangles are relative to their parents.
constexpr int kCardX = 16;
constexpr int kCardY = 84;
constexpr int kCardStepX = 255;
constexpr int kCardStepY = 72;
constexpr QSize kCardSize(243, 56);
// Relative to the card. The four rectangles below are relative to the controls: minus 0 to 32,
// field 34 to 86, unit 88 to 122 and plus 122 to 154, which fills the 154 width.
constexpr QRect kControlsRect(12, 12, 154, 32);
constexpr QRect kMinusRect(0, 0, 32, 32);
constexpr QRect kEditRect(34, 0, 52, 32);
constexpr QRect kUnitRect(88, 0, 34, 32);
constexpr QRect kPlusRect(122, 0, 32, 32);
// Relative to the card, to the right of the controls; it ends at 231 within the card's 243 width.
constexpr QRect kNameRect(174, 12, 57, 32);

// Set only on the delay fields, holding each field's slot; eventFilter uses it both to recognise a
// field and to find its slot.
const char kDelayFieldProperty[] = "delaySlot";

int textSize(const PageScale &scale)
{
    // 13 px at design scale, never below 10. At s = 0.5, 13 × 0.5 gives 6, which is raised to 10.
    return std::max(10, int(13 * scale.s));
}

QString activeNameStyle(int radius, int size)
{
    return QStringLiteral("QLabel {background-color: rgba(255, 255, 255, 0.10); border: none; border-radius: %1px;"
                          " color: #FFFFFF; font-size: %2px; font-weight: 500;}")
        .arg(radius)
        .arg(size);
}

QString idleNameStyle(int radius, int size)
{
    return QStringLiteral("QLabel {background-color: rgba(255, 255, 255, 0.04); border: none; border-radius: %1px;"
                          " color: #67696A; font-size: %2px; font-weight: 500;}")
        .arg(radius)
        .arg(size);
}

// Style sheets are re-parsed on every set, and a refresh runs for every slot
// on each resize, so unchanged ones are left alone.
void setStyleSheetIfChanged(QWidget *widget, const QString &styleSheet)
{
    if (widget->styleSheet() != styleSheet)
        widget->setStyleSheet(styleSheet);
}

// The normal and hover states use the active pixmap. The disabled state uses the inactive one, or
// the active one when the inactive pixmap failed to load.
QIcon delayButtonIcon(const QPixmap &active, const QPixmap &inactive)
{
    QIcon icon;
    icon.addPixmap(active, QIcon::Normal, QIcon::Off);
    icon.addPixmap(active, QIcon::Active, QIcon::Off);
    icon.addPixmap(inactive.isNull() ? active : inactive, QIcon::Disabled, QIcon::Off);
    return icon;
}

QPushButton *createStepButton(QWidget *parent, const QIcon &icon, const QString &objectName)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setCursor(Qt::PointingHandCursor);
    // With NoFocus, clicking a step button leaves keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"
                                         "QPushButton:disabled { background: transparent; border: none; }"));
    return button;
}

} // namespace

DelayWidget::DelayWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

DelayWidget::~DelayWidget()
{
    // QWidget's destructor hides the page and deletes the fields after this
    // part of the page is gone; a focused field then still finishes its edit
    // and reports losing focus, which must no longer reach the page.
    for (DelaySlotWidgets &widgets : m_slots) {
        widgets.delayEdit->removeEventFilter(this);
        disconnect(widgets.delayEdit, nullptr, this, nullptr);
    }
}

void DelayWidget::setSelectedKnobKey(int knobKey)
{
    // Selecting a knob redraws every slot, even for an invalid key; those slots then show default
    // delays and are disabled.
    m_store.setSelectedKnobKey(knobKey);
    updateAllSlots();
}

void DelayWidget::setVirtualKeyCount(int knobKey, int count)
{
    m_store.setVirtualKeyCount(knobKey, count);
    // Store writes happen for any knob, but only the selected knob's slots are redrawn.
    refreshAllIfSelected(knobKey);
}

void DelayWidget::setVirtualKeyTexts(int knobKey, const QList<QString> &texts)
{
    m_store.setVirtualKeyTexts(knobKey, texts);
    refreshAllIfSelected(knobKey);
}

void DelayWidget::setDelayForVirtualKey(int knobKey, int slot, int delayMs)
{
    m_store.setDelayForVirtualKey(knobKey, slot, delayMs);
    refreshSlotIfSelected(knobKey, slot);
}

void DelayWidget::resetKnobDelays(int knobKey)
{
    m_store.resetKnobDelays(knobKey);
    refreshAllIfSelected(knobKey);
}

int DelayWidget::delayForVirtualKey(int knobKey, int slot) const
{
    return m_store.delayForVirtualKey(knobKey, slot);
}

void DelayWidget::refreshSlotIfSelected(int knobKey, int slot)
{
    if (isValidKnobKey(knobKey) && knobKey == m_store.selectedKnobKey())
        updateSlotUi(slot);
}

void DelayWidget::refreshAllIfSelected(int knobKey)
{
    if (isValidKnobKey(knobKey) && knobKey == m_store.selectedKnobKey())
        updateAllSlots();
}

void DelayWidget::updateAllSlots()
{
    for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
        updateSlotUi(slot);
}

void DelayWidget::setupUI()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The page can shrink to half the design size; it starts at the full design size.
    setMinimumSize(PageScale::kDesignWidth / 2, PageScale::kDesignHeight / 2);
    resize(PageScale::kDesignWidth, PageScale::kDesignHeight);

    m_backgroundLabel = createPageBackground(this, QStringLiteral(":/asset/delay/background.png"),
                                            "Failed to load delay background");

    // The slot widgets must exist first, because updateScaledLayout dereferences every slot's
    // widgets without checking them.
    setupDelayTags();
    updateScaledLayout();
}

void DelayWidget::setupDelayTags()
{
    const QSize iconSize(kIconSize, kIconSize);
    // Each pixmap is rendered once, and all slots share the two icons built from them.
    const QPixmap minusActive = renderSvgPixmap(QStringLiteral(":/asset/delay/minus_active.svg"), iconSize, this);
    const QPixmap minusInactive = renderSvgPixmap(QStringLiteral(":/asset/delay/minus_inactive.svg"), iconSize, this);
    const QPixmap plusActive = renderSvgPixmap(QStringLiteral(":/asset/delay/plus_active.svg"), iconSize, this);
    const QPixmap plusInactive = renderSvgPixmap(QStringLiteral(":/asset/delay/plus_inactive.svg"), iconSize, this);
    // Only the active pixmaps are checked, because a missing inactive pixmap falls back to the
    // active one.
    if (minusActive.isNull() || plusActive.isNull()) {
        qDebug() << "Delay icon load failed, minus null:" << minusActive.isNull()
                 << "plus null:" << plusActive.isNull();
    }
    const QIcon minusIcon = delayButtonIcon(minusActive, minusInactive);
    const QIcon plusIcon = delayButtonIcon(plusActive, plusInactive);

    for (int slot = 0; slot < kMaxVirtualKeys; ++slot) {
        DelaySlotWidgets &widgets = m_slots[slot];
        const QString index = QString::number(slot);

        widgets.card = new QLabel(this);
        widgets.card->setObjectName(QStringLiteral("delayCard_") + index);
        widgets.card->setStyleSheet(
            QStringLiteral("QLabel {background-color: #1C1C1C;border: none;border-radius: 16px;}"));

        // The controls are a child of the card, so their rectangles are relative to the card.
        widgets.controls = new QLabel(widgets.card);
        widgets.controls->setStyleSheet(QStringLiteral("QLabel {background-color: transparent;border: none;}"));

        widgets.minusButton = createStepButton(widgets.controls, minusIcon, QStringLiteral("delayMinus_") + index);
        widgets.plusButton = createStepButton(widgets.controls, plusIcon, QStringLiteral("delayPlus_") + index);

        widgets.delayEdit = new QLineEdit(widgets.controls);
        widgets.delayEdit->setObjectName(QStringLiteral("delayEdit_") + index);
        widgets.delayEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        widgets.delayEdit->setFrame(false);
        widgets.delayEdit->setMaxLength(7);
        // The validator limits typed input to 0 to 999999; applyDelayInput still clamps the value
        // through DelayStore.
        widgets.delayEdit->setValidator(new QIntValidator(0, 999999, widgets.delayEdit));
        widgets.delayEdit->setProperty(kDelayFieldProperty, slot);
        // This filter is removed again in the destructor.
        widgets.delayEdit->installEventFilter(this);

        widgets.unitLabel = new QLabel(QStringLiteral("ms"), widgets.controls);
        widgets.unitLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        // The label shows the idle text until updateAllSlots fills it in.
        widgets.nameLabel = new QLabel(DelayStore::idleText(), widgets.card);
        widgets.nameLabel->setObjectName(QStringLiteral("delayName_") + index);
        widgets.nameLabel->setAlignment(Qt::AlignCenter);

        // Keeps the card above the background label, which is a sibling created earlier under the
        // same parent.
        widgets.card->raise();

        connect(widgets.minusButton, &QPushButton::clicked, this, [this, slot] { stepDelay(slot, -1); });
        connect(widgets.plusButton, &QPushButton::clicked, this, [this, slot] { stepDelay(slot, +1); });
        // Enter can fire both editingFinished and returnPressed. Each one re-reads the field and
        // stores the same clamped value, so the second call changes nothing.
        connect(widgets.delayEdit, &QLineEdit::editingFinished, this, [this, slot] {
            qDebug() << "editingFinished triggered for slot" << slot << "value:" << m_slots[slot].delayEdit->text();
            applyDelayInput(slot);
        });
        connect(widgets.delayEdit, &QLineEdit::returnPressed, this, [this, slot] {
            qDebug() << "returnPressed triggered for slot" << slot << "value:" << m_slots[slot].delayEdit->text();
            applyDelayInput(slot);
        });
    }

    // Fills every slot from the store once its widgets exist.
    updateAllSlots();
}

void DelayWidget::updateScaledLayout()
{
    const PageScale scale = PageScale::of(this);
    // A radius of 16 at design scale, never below 8.
    const int cardRadius = std::max(8, int(16 * scale.s));
    const int size = textSize(scale);

    if (m_backgroundLabel)
        m_backgroundLabel->setGeometry(rect());

    const QString cardStyle =
        QStringLiteral("QLabel {background-color: #1C1C1C; border: none; border-radius: %1px;}").arg(cardRadius);
    const QString editStyle = QStringLiteral("QLineEdit {background: transparent; border: none; color: #FFFFFF;"
                                             " font-size: %1px; font-weight: 500;}"
                                             "QLineEdit:disabled {color: #A9AAAA;}")
                                  .arg(size);
    const QString unitStyle = QStringLiteral("QLabel {background: transparent; border: none; color: #A9AAAA;"
                                             " font-size: %1px; font-weight: 500;}")
                                  .arg(size);
    // Each axis is scaled on its own, so the icons stretch with the page's aspect ratio.
    const QSize iconSize(scale.x(kIconSize), scale.y(kIconSize));

    for (int slot = 0; slot < kMaxVirtualKeys; ++slot) {
        DelaySlotWidgets &widgets = m_slots[slot];
        const int column = slot % kSlotsPerRow;
        const int row = slot / kSlotsPerRow;
        // Cards are positioned from their column and row; their children use the fixed rectangles,
        // scaled by the same factors.
        widgets.card->setGeometry(scale.x(kCardX + kCardStepX * column), scale.y(kCardY + kCardStepY * row),
                                  scale.x(kCardSize.width()), scale.y(kCardSize.height()));
        widgets.controls->setGeometry(scale.rect(kControlsRect));
        widgets.minusButton->setGeometry(scale.rect(kMinusRect));
        widgets.delayEdit->setGeometry(scale.rect(kEditRect));
        widgets.unitLabel->setGeometry(scale.rect(kUnitRect));
        widgets.plusButton->setGeometry(scale.rect(kPlusRect));
        widgets.nameLabel->setGeometry(scale.rect(kNameRect));
        widgets.minusButton->setIconSize(iconSize);
        widgets.plusButton->setIconSize(iconSize);

        // A full refresh visits every slot, so unchanged sheets are not re-parsed.
        setStyleSheetIfChanged(widgets.card, cardStyle);
        setStyleSheetIfChanged(widgets.delayEdit, editStyle);
        setStyleSheetIfChanged(widgets.unitLabel, unitStyle);
    }
    // Redraws every slot because name eliding depends on the new label widths.
    updateAllSlots();
}

void DelayWidget::updateSlotUi(int slot)
{
    if (slot < 0 || slot >= kMaxVirtualKeys)
        return;
    DelaySlotWidgets &widgets = m_slots[slot];
    // Returns when the slot's card has not been created yet.
    if (!widgets.card)
        return;

    const PageScale scale = PageScale::of(this);
    const int nameRadius = std::max(6, int(8 * scale.s));
    const int size = textSize(scale);

    const int knobKey = m_store.selectedKnobKey();
    // With no valid knob, the field shows the slot's default delay. Slots at or beyond the knob's
    // virtual-key count are shown but disabled.
    const bool selected = isValidKnobKey(knobKey);
    const int delay = selected ? m_store.delayForVirtualKey(knobKey, slot) : DelayStore::defaultDelay(slot);
    const bool active = selected && slot < m_store.virtualKeyCount(knobKey);

    {
        // Blocks the field's signals, so setText's textChanged reaches no listener.
        const QSignalBlocker blocker(widgets.delayEdit);
        widgets.delayEdit->setText(QString::number(delay));
    }
    widgets.delayEdit->setEnabled(active);
    // Minus is disabled at the slot's minimum delay, and plus is disabled at kMaxDelayMs.
    widgets.minusButton->setEnabled(active && delay > DelayStore::minimumDelay(slot));
    widgets.plusButton->setEnabled(active && delay < DelayStore::kMaxDelayMs);

    if (active) {
        setStyleSheetIfChanged(widgets.nameLabel, activeNameStyle(nameRadius, size));
        // The font is given the same pixel size and weight as the style sheet, so the measured
        // width matches the drawn text.
        QFont font = widgets.nameLabel->font();
        font.setPixelSize(size);
        font.setWeight(QFont::Medium);
        const QString text = m_store.virtualKeyText(knobKey, slot);
        widgets.nameLabel->setText(
            QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, widgets.nameLabel->width() - 6)));
    } else {
        setStyleSheetIfChanged(widgets.nameLabel, idleNameStyle(nameRadius, size));
        widgets.nameLabel->setText(DelayStore::idleText());
    }
}

void DelayWidget::stepDelay(int slot, int step)
{
    const int knobKey = m_store.selectedKnobKey();
    if (!isValidKnobKey(knobKey))
        return;
    const int delay = m_store.delayForVirtualKey(knobKey, slot);
    // Minus never goes below the slot's minimum. Plus caps at the maximum: a delay equal to
    // kMaxDelayMs gives (kMaxDelayMs − 1) + 1 = kMaxDelayMs. The slot count is not checked here;
    // the buttons are disabled for inactive slots.
    const int stepped = step < 0 ? std::max(DelayStore::minimumDelay(slot), delay - 1)
                                 : std::min(delay, DelayStore::kMaxDelayMs - 1) + 1;
    m_store.setDelayForVirtualKey(knobKey, slot, stepped);
    updateSlotUi(slot);
}

void DelayWidget::applyDelayInput(int slot)
{
    if (slot < 0 || slot >= kMaxVirtualKeys) {
        qDebug() << "applyDelayInput: invalid slotIndex" << slot;
        return;
    }
    const int knobKey = m_store.selectedKnobKey();
    if (!isValidKnobKey(knobKey)) {
        qDebug() << "applyDelayInput: invalid m_selectedKnobKey" << knobKey;
        return;
    }
    const int count = m_store.virtualKeyCount(knobKey);
    // Slots at or beyond the knob's count are not written, matching their disabled fields.
    if (slot >= count) {
        qDebug() << "applyDelayInput: slotIndex >= virtualCount" << slot << count;
        return;
    }

    bool ok = false;
    // An empty or non-numeric field fails to parse and falls back to the stored delay, so the
    // redraw below restores the field.
    int value = m_slots[slot].delayEdit->text().toInt(&ok, 10);
    if (!ok) {
        qDebug() << "applyDelayInput: parse failed, using stored value";
        value = m_store.delayForVirtualKey(knobKey, slot);
    }
    qDebug() << "applyDelayInput: input value =" << value << "before clamp";
    const int clamped = DelayStore::clampDelay(slot, value);
    qDebug() << "applyDelayInput: clamped value =" << clamped;

    // The value is stored clamped, and the redraw then rewrites the field with that clamped
    // number.
    m_store.setDelayForVirtualKey(knobKey, slot, clamped);
    updateSlotUi(slot);
}

bool DelayWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The validator keeps an empty field from finishing its edit, so without
    // this the field would stay blank after losing focus.
    if (event->type() == QEvent::FocusOut) {
        // Objects without the delay-field property return an invalid variant and are ignored.
        const QVariant slot = watched->property(kDelayFieldProperty);
        auto *edit = qobject_cast<QLineEdit *>(watched);
        // For an unacceptable field, such as an empty one, updateSlotUi rewrites the field with
        // the stored delay.
        if (edit && slot.isValid() && !edit->hasAcceptableInput())
            updateSlotUi(slot.toInt());
    }
    // The event is passed on without being consumed, so the field still handles its own focus-out.
    return QWidget::eventFilter(watched, event);
}

void DelayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // All layout and redrawing on resize happen in updateScaledLayout.
    updateScaledLayout();
}
