#include "ui/main/main_layout_widget.h"

// Minimal forms of the knob-key display refreshes that the bindings, the
// restore and the read-back call, until the main view's knob-key display has
// its own code.

void MainLayoutWidget::updateKnobKeysDisplay()
{
}

void MainLayoutWidget::updateSingleKnobKeyDisplay(int)
{
}

void MainLayoutWidget::updateKnobKeySelection()
{
}

void MainLayoutWidget::updateKnobKeysLayout()
{
}
