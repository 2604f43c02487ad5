#include "ui/main/main_layout_widget.h"

void MainLayoutWidget::updateKnobKeysDisplay()
{
}

void MainLayoutWidget::updateSingleKnobKeyDisplay(int)
{
}

void MainLayoutWidget::updateKnobKeySelection()
{
}
