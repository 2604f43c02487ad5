/*
 * Clips the page stack to a rounded rectangle whose corner radius is held in a field. The mask is
 * rebuilt on each resize. After setCornerRadius, updateMask has to be called before the new radius
 * takes effect.
 */
#include "ui/main/draggable_stacked_widget.h"

#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QResizeEvent>
#include <QTransform>

DraggableStackedWidget::DraggableStackedWidget(const QString &name, QWidget *parent)
    : QStackedWidget(parent)
    , m_layoutName(name)
{
}

void DraggableStackedWidget::updateMask()
{
    // A zero or negative radius, or an empty widget, clears the mask instead of building one.
    if (m_cornerRadius <= 0 || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), m_cornerRadius, m_cornerRadius, Qt::AbsoluteSize);
    // QRegion needs integer points, so the curved path is flattened to a polygon and rounded.
    const QPolygon outline = path.toFillPolygon(QTransform()).toPolygon();
    setMask(QRegion(outline, Qt::OddEvenFill));
}

void DraggableStackedWidget::resizeEvent(QResizeEvent *event)
{
    // The base class resizes the stack first; the mask is then rebuilt for the new size.
    QStackedWidget::resizeEvent(event);
    updateMask();
}
