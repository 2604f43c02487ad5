#include "ui/main/draggable_label.h"

DraggableLabel::DraggableLabel(const QString &name, QWidget *parent)
    : QLabel(parent)
    , m_layoutName(name)
{
}
