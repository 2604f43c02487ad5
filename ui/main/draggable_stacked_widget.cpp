#include "ui/main/draggable_stacked_widget.h"

#include <QResizeEvent>

DraggableStackedWidget::DraggableStackedWidget(const QString &name, QWidget *parent)
    : QStackedWidget(parent)
    , m_layoutName(name)
{
}

void DraggableStackedWidget::updateMask()
{
}

void DraggableStackedWidget::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    updateMask();
}
