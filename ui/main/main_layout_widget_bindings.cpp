/*
 * Keeps each knob key's binding list and its views in step. An addition is built on a copy of the
 * stored list and replaces it only after the copy passes the count and packet-capacity checks;
 * then labels, selection and the delay widget are refreshed from the stored lists. Restore gives
 * every knob key a single default combination and resets its delays. Clearing a loaded
 * configuration empties the lists and the delay widget's entries but leaves the labels for the
 * caller. The remaining methods pass conversions between key codes, names and combinations on to
 * knobcodec, adding the Mac layout flag where it matters.
 */
#include "ui/main/main_layout_widget.h"

#include "device/codec/binding_vocabulary.h"
#include "device/codec/knob_limits.h"
#include "ui/pages/delay_widget.h"

#include <QDebug>
#include <QLabel>
#include <QMessageBox>

namespace {

// What a restore gives knob keys 1..5: the multimedia functions of the
// device as it leaves the factory.
const QString &defaultBindingName(int knobKey)
{
    // The index is knobKey - 1, so knobKey must lie in 1..kKnobKeyCount; the only callers are the
    // loops of clearSelectedKeys, which stay in that range.
    static const QString kDefaults[kKnobKeyCount] = {
        QStringLiteral("音量-"), QStringLiteral("音量+"), QStringLiteral("屏幕亮度-"),
        QStringLiteral("屏幕亮度+"), QStringLiteral("静音"),
    };
    return kDefaults[knobKey - 1];
}

} // namespace

void MainLayoutWidget::addSelectedKey(quint16 keyCode)
{
    // m_currentKnobKey is 0 when no knob key is selected; addKeyToKnobKey then rejects it and
    // nothing changes.
    addKeyToKnobKey(m_currentKnobKey, keyCode);
}

void MainLayoutWidget::addSelectedCombination(const QString &combination)
{
    addCombinationToKnobKey(m_currentKnobKey, combination);
}

bool MainLayoutWidget::addKeyToKnobKey(int knobKey, quint16 keyCode)
{
    if (!isValidKnobKey(knobKey))
        return false;
    // A copy, not a reference: the stored list stays untouched unless appendIfItFits accepts the
    // extended one.
    knobcodec::KnobBindingList extended = m_knobKeyBindings[knobKey - 1];
    // The display name comes from the current layout flag, so the same key code can carry a
    // different name on a Mac layout.
    extended.appendKey(keyCode, keyCodeToString(keyCode));
    return appendIfItFits(knobKey, extended);
}

bool MainLayoutWidget::addCombinationToKnobKey(int knobKey, const QString &combination)
{
    if (!isValidKnobKey(knobKey))
        return false;
    knobcodec::KnobBindingList extended = m_knobKeyBindings[knobKey - 1];
    extended.appendCombination(combination);
    return appendIfItFits(knobKey, extended);
}

// `extended` is the knob key's list with one more binding. A shifted symbol
// or a combination takes several entries of the one packet that stores the
// knob key, so 18 bindings can need more than the packet holds; the save
// would have to refuse them, so the pick is refused here.
bool MainLayoutWidget::appendIfItFits(int knobKey, const knobcodec::KnobBindingList &extended)
{
    // The count limit is tested on the stored list, before the addition, so a full list gets the
    // count warning rather than the capacity one.
    if (m_knobKeyBindings[knobKey - 1].isFull()) {
        QMessageBox::warning(this, QStringLiteral("提示"),
                             QStringLiteral("每个实体按键最多绑定18个虚拟按键"));
        return false;
    }
    if (!knobcodec::fitsInKeyBindingPacket(extended)) {
        QMessageBox::warning(this, QStringLiteral("提示"),
                             QStringLiteral("该实体按键已达到设备容量上限"));
        return false;
    }
    // The list is stored before the refreshes because all three read m_knobKeyBindings.
    m_knobKeyBindings[knobKey - 1] = extended;
    updateKnobKeysDisplay();
    updateKnobKeySelection();
    syncDelayWidgetForCurrentKnob();
    qDebug() << "按键" << knobKey << "已选择按键数量:" << extended.count();
    return true;
}

void MainLayoutWidget::clearSelectedKeys()
{
    // The first pass empties every list and label before the defaults go in, so no earlier binding
    // survives a restore.
    for (int k = 1; k <= kKnobKeyCount; ++k) {
        m_knobKeyBindings[k - 1].clear();
        if (m_knobKeyLabels[k - 1])
            m_knobKeyLabels[k - 1]->setText(QString());
    }
    clearAllTabSelections();
    // Each knob key ends with exactly one binding: its default name, added as a combination.
    for (int k = 1; k <= kKnobKeyCount; ++k)
        m_knobKeyBindings[k - 1].appendCombination(defaultBindingName(k));
    for (int k = 1; k <= kKnobKeyCount; ++k) {
        if (m_knobKeyLabels[k - 1])
            m_knobKeyLabels[k - 1]->setText(
                knobcodec::textBoxDisplayText(m_knobKeyBindings[k - 1].names().join(QString())));
    }
    updateKnobKeysLayout();
    if (m_knobKeyCalloutLayer)
        m_knobKeyCalloutLayer->hide();
    updateKnobKeySelection();
    if (m_delayWidget) {
        for (int k = 1; k <= kKnobKeyCount; ++k) {
            // The delay widget gets one entry per knob key matching the default, and its delays
            // are reset.
            m_delayWidget->setVirtualKeyCount(k, 1);
            m_delayWidget->setVirtualKeyTexts(k, {defaultBindingName(k)});
            m_delayWidget->resetKnobDelays(k);
        }
    }
    // This runs after the loop, so the current knob key's entry is rewritten in display form by
    // the sync.
    syncDelayWidgetForCurrentKnob();
    updateKnobKeysDisplay();
    qDebug() << "已还原到默认设置：音量-、音量+、屏幕亮度-、屏幕亮度+、静音";
}

void MainLayoutWidget::clearLoadedConfigState()
{
    // Labels are not touched here; the Connected handler redraws each knob key right after calling
    // this.
    for (int k = 1; k <= kKnobKeyCount; ++k) {
        m_knobKeyBindings[k - 1].clear();
        if (m_delayWidget) {
            m_delayWidget->setVirtualKeyCount(k, 0);
            m_delayWidget->setVirtualKeyTexts(k, {});
            m_delayWidget->resetKnobDelays(k);
        }
    }
}

void MainLayoutWidget::syncDelayWidgetForCurrentKnob()
{
    if (!m_delayWidget)
        return;
    // An invalid current key, such as the 0 set after a connect, leaves the delay widget with no
    // knob key selected.
    if (!isValidKnobKey(m_currentKnobKey)) {
        m_delayWidget->setSelectedKnobKey(0);
        return;
    }
    // Only the first kMaxVirtualKeys names reach the delay widget, even if the list holds more.
    const QList<QString> names = m_knobKeyBindings[m_currentKnobKey - 1].names().mid(0, kMaxVirtualKeys);
    QList<QString> texts;
    for (const QString &name : names)
        texts.append(knobcodec::textBoxDisplayText(name));
    m_delayWidget->setSelectedKnobKey(m_currentKnobKey);
    m_delayWidget->setVirtualKeyCount(m_currentKnobKey, static_cast<int>(texts.size()));
    m_delayWidget->setVirtualKeyTexts(m_currentKnobKey, texts);
}

const knobcodec::KnobBindingList &MainLayoutWidget::knobKeyBindings(int knobKey) const
{
    // An out-of-range key gets this static empty list, so callers always receive a valid
    // reference.
    static const knobcodec::KnobBindingList kNone;
    return isValidKnobKey(knobKey) ? m_knobKeyBindings[knobKey - 1] : kNone;
}

QString MainLayoutWidget::keyCodeToString(quint16 keyCode) const
{
    // The shown name of a key code depends on m_isMacLayout; combination parsing below does not.
    return knobcodec::keyCodeToString(keyCode, m_isMacLayout);
}

QString MainLayoutWidget::modifierKeyCodeToCombination(quint16 keyCode) const
{
    return knobcodec::modifierKeyCodeToCombination(keyCode, m_isMacLayout);
}

quint16 MainLayoutWidget::combinationToKeyCode(const QString &combination) const
{
    return knobcodec::combinationToKeyCode(combination);
}

quint8 MainLayoutWidget::combinationToModifierMask(const QString &combination) const
{
    return knobcodec::combinationToModifierMask(combination);
}

int MainLayoutWidget::getKeyType(const QString &combination, quint16 keyCode) const
{
    return static_cast<int>(knobcodec::getKeyType(combination, keyCode));
}
