#include "ui/main/draggable_label.h"

#include "ui/main/paint_in_bands.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

DraggableLabel::DraggableLabel(const QString &name, QWidget *parent)
    : QLabel(parent)
    , m_layoutName(name)
{
}

// A plain picture is drawn as QLabel draws it, only in bands: the knob picture
// lies under the dial, whose animation repaints part of it many times a second.
void DraggableLabel::paintEvent(QPaintEvent *event)
{
    const QPixmap picture = pixmap();
    if (picture.isNull() || !text().isEmpty() || hasScaledContents() || !isEnabled() || frameWidth() != 0) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int align = QStyle::visualAlignment(layoutDirection(), alignment());
    paintInBands(painter, event->rect(), devicePixelRatioF(),
                 [&] { style()->drawItemPixmap(&painter, area, align, picture); });
}
