#include "ui/main/knob_dial_widget.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

KnobDialWidget::KnobDialWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KnobDialWidget::setDialRotation(qreal degrees)
{
    m_dialRotation = degrees;
    update();
}

void KnobDialWidget::setDialScale(qreal scale)
{
    m_dialScale = scale;
    update();
}

void KnobDialWidget::setDialPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void KnobDialWidget::setShadow(qreal extent, qreal offsetY, const QColor &color)
{
    m_shadowExtent = extent;
    m_shadowOffsetY = offsetY;
    m_shadowColor = color;
    update();
}

void KnobDialWidget::paintEvent(QPaintEvent *)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal dpr = m_pixmap.devicePixelRatio() > 0 ? m_pixmap.devicePixelRatio() : 1.0;
    const qreal lw = m_pixmap.width() / dpr;
    const qreal lh = m_pixmap.height() / dpr;
    const QPointF centre(width() * 0.5, height() * 0.5);

    if (m_shadowExtent > 0 && m_shadowColor.alpha() > 0) {
        const qreal r0 = std::min(lw, lh) * 0.5 * m_dialScale;
        const qreal outer = m_shadowExtent + r0;
        if (outer > 0) {
            const QPointF shadowCentre(centre.x(), centre.y() + m_shadowOffsetY);
            QRadialGradient gradient(shadowCentre, outer);
            QColor clear = m_shadowColor;
            clear.setAlpha(0);
            gradient.setColorAt(0, m_shadowColor);
            gradient.setColorAt(std::max(0.0, std::min(0.98, r0 / outer)), m_shadowColor);
            gradient.setColorAt(1, clear);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawEllipse(shadowCentre, outer, outer);
        }
    }

    painter.save();
    painter.translate(centre);
    painter.rotate(m_dialRotation);
    painter.scale(m_dialScale, m_dialScale);
    painter.drawPixmap(QRectF(-lw / 2, -lh / 2, lw, lh), m_pixmap, QRectF(m_pixmap.rect()));
    painter.restore();
}
