/*
 * Keeps, for each knob key from 1 to kKnobKeyCount, the delay and label of every slot, how many
 * slots are in use, and which knob key is selected. Each accessor checks the knob key and slot and
 * falls back to a default when either is invalid. Every stored delay passes through clampDelay.
 */
#include "device/codec/delay_store.h"

#include <algorithm>

DelayStore::DelayStore()
{
    for (int k = 1; k <= kKnobKeyCount; ++k) {
        resetKnobDelays(k);
        m_virtualKeyTexts[k - 1].fill(idleText());
    }
}

int DelayStore::minimumDelay(int slot)
{
    // The floor of each slot equals its default: kFirstSlotDefaultMs for slot 0,
    // kOtherSlotDefaultMs for the rest.
    return slot == 0 ? kFirstSlotDefaultMs : kOtherSlotDefaultMs;
}

int DelayStore::clampDelay(int slot, int delayMs)
{
    return std::clamp(delayMs, minimumDelay(slot), kMaxDelayMs);
}

QString DelayStore::idleText()
{
    return QStringLiteral("键位");
}

void DelayStore::setSelectedKnobKey(int knobKey)
{
    // 0 means no knob key is selected; any invalid key clears the selection.
    m_selectedKnobKey = isValidKnobKey(knobKey) ? knobKey : 0;
}

void DelayStore::setVirtualKeyCount(int knobKey, int count)
{
    if (isValidKnobKey(knobKey))
        m_virtualKeyCounts[knobKey - 1] = std::clamp(count, 0, kMaxVirtualKeys);
}

int DelayStore::virtualKeyCount(int knobKey) const
{
    return isValidKnobKey(knobKey) ? m_virtualKeyCounts[knobKey - 1] : 0;
}

void DelayStore::setVirtualKeyTexts(int knobKey, const QList<QString> &texts)
{
    if (!isValidKnobKey(knobKey))
        return;
    // Slots past the end of texts get the idle label again, and extra texts are ignored.
    for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
        m_virtualKeyTexts[knobKey - 1][slot] = slot < texts.size() ? texts[slot] : idleText();
}

QString DelayStore::virtualKeyText(int knobKey, int slot) const
{
    if (!isValidKnobKey(knobKey) || !isValidSlot(slot))
        return idleText();
    return m_virtualKeyTexts[knobKey - 1][slot];
}

void DelayStore::setDelayForVirtualKey(int knobKey, int slot, int delayMs)
{
    if (isValidKnobKey(knobKey) && isValidSlot(slot))
        m_delays[knobKey - 1][slot] = clampDelay(slot, delayMs);
}

void DelayStore::resetKnobDelays(int knobKey)
{
    if (!isValidKnobKey(knobKey))
        return;
    for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
        m_delays[knobKey - 1][slot] = defaultDelay(slot);
}

int DelayStore::delayForVirtualKey(int knobKey, int slot) const
{
    // Invalid positions report kOtherSlotDefaultMs.
    if (!isValidKnobKey(knobKey) || !isValidSlot(slot))
        return kOtherSlotDefaultMs;
    return m_delays[knobKey - 1][slot];
}
