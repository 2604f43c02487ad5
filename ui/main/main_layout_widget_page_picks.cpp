#include "ui/main/main_layout_widget.h"

void MainLayoutWidget::onCombinationClicked(const QString &)
{
}

void MainLayoutWidget::onMultimediaClicked(const QString &)
{
}

void MainLayoutWidget::onMouseClicked(const QString &)
{
}

void MainLayoutWidget::onProcreateKeyClicked(const QString &)
{
}

void MainLayoutWidget::onKeyboardWidgetKeyClicked(uint16_t)
{
}

void MainLayoutWidget::onRestoreButtonClicked()
{
}

void MainLayoutWidget::onRestoreConfirmed()
{
}
