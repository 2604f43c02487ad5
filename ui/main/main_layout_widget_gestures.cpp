#include "ui/main/main_layout_widget.h"

void MainLayoutWidget::hideDebugTab()
{
}
