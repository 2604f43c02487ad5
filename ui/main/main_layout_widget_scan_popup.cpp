#include "ui/main/main_layout_widget.h"

void MainLayoutWidget::setupBluetoothScanPopup()
{
}

void MainLayoutWidget::layoutBluetoothScanPopup()
{
}

void MainLayoutWidget::onBluetoothButtonClicked()
{
}

void MainLayoutWidget::onBluetoothConfirmClicked()
{
}
