#pragma once

// Knob keys are numbered 1 to 5 in every argument; 0 means none selected.
constexpr int kKnobKeyCount = 5;
// A knob key holds at most this many virtual keys (bindings).
constexpr int kMaxVirtualKeys = 18;

constexpr bool isValidKnobKey(int knobKey)
{
    return knobKey >= 1 && knobKey <= kKnobKeyCount;
}
