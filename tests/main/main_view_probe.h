#pragma once

// Read access to the main view's widgets and state for the main view tests.
// MainLayoutWidget names this struct its friend; it adds no behaviour.

#include "ui/main/main_layout_widget.h"

struct MainViewProbe
{
    // Widget tree

    // Geometry

    // Tab bar, page stack and keyboard layout switch

    // Feedback and connection look

    // Knob-key selection, display, page picks and gestures

    // Bluetooth scan popup
};
