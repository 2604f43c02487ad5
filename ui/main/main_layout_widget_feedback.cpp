#include "ui/main/main_layout_widget.h"

#include <QDebug>

void MainLayoutWidget::showToast(bool ok, const QString &title, const QString &text)
{
    qDebug() << "[toast]" << ok << title << text;
}

void MainLayoutWidget::updateStatusIcon(bool connected)
{
    qDebug() << "[status]" << connected;
}
