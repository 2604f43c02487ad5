#pragma once

#include "device/codec/knob_limits.h"

#include <QList>
#include <QString>

#include <array>

// The delays of every knob key's virtual keys as one plain value, taken on the
// GUI thread and handed to a save that may run on a worker thread.
using DelaySnapshot = std::array<std::array<int, kMaxVirtualKeys>, kKnobKeyCount>;

// Delay in milliseconds before each virtual key of each knob key, with how many
// virtual keys each knob key has and their display texts. The delay page owns
// one and shows the selected knob key's slots.
class DelayStore
{
public:
    static constexpr int kMaxDelayMs = 60000;
    static constexpr int kFirstSlotDefaultMs = 0;
    static constexpr int kOtherSlotDefaultMs = 50;

    DelayStore();

    // The lower bound of a slot: 0 for the first virtual key, 50 for the others.
    static int minimumDelay(int slot);
    static int defaultDelay(int slot) { return minimumDelay(slot); }
    static int clampDelay(int slot, int delayMs);
    static QString idleText();

    // Knob key 1..5, anything else selects none (0).
    void setSelectedKnobKey(int knobKey);
    int selectedKnobKey() const { return m_selectedKnobKey; }

    void setVirtualKeyCount(int knobKey, int count);
    int virtualKeyCount(int knobKey) const;

    void setVirtualKeyTexts(int knobKey, const QList<QString> &texts);
    QString virtualKeyText(int knobKey, int slot) const;

    void setDelayForVirtualKey(int knobKey, int slot, int delayMs);
    void resetKnobDelays(int knobKey);
    // 50 for a knob key or slot out of range.
    int delayForVirtualKey(int knobKey, int slot) const;

    DelaySnapshot snapshot() const { return m_delays; }

private:
    static bool isValidSlot(int slot) { return slot >= 0 && slot < kMaxVirtualKeys; }

    int m_selectedKnobKey = 0;
    DelaySnapshot m_delays{};
    std::array<int, kKnobKeyCount> m_virtualKeyCounts{};
    std::array<std::array<QString, kMaxVirtualKeys>, kKnobKeyCount> m_virtualKeyTexts;
};
