/*
 * Paints the toast's status icon in code rather than from a file: a faint halo disc, a solid inner
 * disc in the success or failure colour, and a check or a cross stroked on top. setSuccess
 * repaints only on a change, and paintEvent reads m_success on every paint.
 */
#include "ui/main/toast_icon_label.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kSuccessColor(0xBE, 0xF4, 0x49);
const QColor kFailureColor(0xC8, 0x59, 0x3B);
const QColor kMarkColor(0x2E, 0x2E, 0x2E);

} // namespace

ToastIconLabel::ToastIconLabel(QWidget *parent)
    : QLabel(parent)
{
}

ToastIconLabel::~ToastIconLabel() = default;

void ToastIconLabel::setSuccess(bool success)
{
    if (m_success == success)
        return;
    m_success = success;
    update();
}

void ToastIconLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal side = std::min(width(), height());
    const QPointF c(width() * 0.5, height() * 0.5);
    // One design unit is a 32nd of the shorter side, so the halo fills the square and the inner
    // disc has a radius of 10 units. At 48 pixels u is 1.5 and the disc radius is 15.
    const qreal u = side / 32.0;
    const QColor colour = m_success ? kSuccessColor : kFailureColor;

    QColor halo = colour;
    halo.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(c, side / 2, side / 2);
    painter.setBrush(colour);
    painter.drawEllipse(c, 10 * u, 10 * u);

    // The stroke is never thinner than 2 pixels, so the mark stays visible on a small icon.
    painter.setPen(QPen(kMarkColor, std::max(2.2 * u, 2.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (m_success) {
        QPainterPath check(QPointF(c.x() - 5.4 * u, c.y() - 0.6 * u));
        check.lineTo(c.x() - 1.4 * u, c.y() + 3.4 * u);
        check.lineTo(c.x() + 6 * u, c.y() - 5 * u);
        painter.drawPath(check);
    } else {
        // Each arm reaches 4.5 units from the centre along both axes, which keeps the cross inside
        // the 10-unit disc.
        const qreal d = 4.5 * u;
        painter.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
        painter.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
    }
}
