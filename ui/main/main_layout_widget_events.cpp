#include "ui/main/main_layout_widget.h"

#include <QMouseEvent>

bool MainLayoutWidget::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}

void MainLayoutWidget::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
}
