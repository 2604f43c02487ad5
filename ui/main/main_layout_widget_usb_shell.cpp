#include "ui/main/main_layout_widget.h"

#include <QDebug>

// Minimal forms of main view operations that the USB link calls, until the
// status area, the toast and the tab bar have their own code.

void MainLayoutWidget::showToast(bool ok, const QString &title, const QString &text)
{
    qDebug() << "[toast]" << ok << title << text;
}

void MainLayoutWidget::updateStatusIcon(bool connected)
{
    qDebug() << "[status]" << connected;
}

void MainLayoutWidget::clearAllTabSelections()
{
}
