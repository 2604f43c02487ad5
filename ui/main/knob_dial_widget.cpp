#include "ui/main/knob_dial_widget.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {

// Device pixels of clear border around the cap, more than smoothing reaches.
constexpr int kCapBorder = 2;

QPixmap borderedPicture(const QPixmap &picture)
{
    if (picture.isNull())
        return QPixmap();
    QImage source = picture.toImage();
    source.setDevicePixelRatio(1.0);
    QImage bordered(source.width() + 2 * kCapBorder, source.height() + 2 * kCapBorder,
                    QImage::Format_ARGB32_Premultiplied);
    bordered.fill(Qt::transparent);
    {
        QPainter painter(&bordered);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(kCapBorder, kCapBorder, source);
    }
    bordered.setDevicePixelRatio(picture.devicePixelRatio());
    return QPixmap::fromImage(bordered);
}

} // namespace

KnobDialWidget::KnobDialWidget(QWidget *parent)
    : QWidget(parent)
{
    // Presses go through to the knob-key labels and the knob picture beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

KnobDialWidget::~KnobDialWidget() = default;

void KnobDialWidget::setDialRotation(double degrees)
{
    m_dialRotation = degrees;
    update();
}

void KnobDialWidget::setDialScale(double scale)
{
    m_dialScale = scale;
    update();
}

void KnobDialWidget::setDialPixmap(const QPixmap &pixmap)
{
    m_dialPixmap = pixmap;
    m_borderedCap = QPixmap();
    m_borderedCap = borderedPicture(pixmap);
    update();
}

void KnobDialWidget::setShadow(double extent, double offsetY, const QColor &color)
{
    m_shadowExtent = extent;
    m_shadowOffsetY = offsetY;
    m_shadowColor = color;
    m_shadowPicture = QPixmap();
    update();
}

void KnobDialWidget::paintShadow(QPainter &painter, double capRadius) const
{
    const double outer = m_shadowExtent + capRadius;
    if (outer <= 0)
        return;
    const QPointF shadowCentre(width() * 0.5, height() * 0.5 + m_shadowOffsetY);
    QRadialGradient gradient(shadowCentre, outer);
    QColor clear = m_shadowColor;
    clear.setAlpha(0);
    gradient.setColorAt(0, m_shadowColor);
    gradient.setColorAt(std::max(0.0, std::min(0.98, capRadius / outer)), m_shadowColor);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(shadowCentre, outer, outer);
}

const QPixmap &KnobDialWidget::shadowPicture(double capRadius)
{
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_shadowPicture.size() != pixels || m_shadowPicture.devicePixelRatio() != dpr
        || m_shadowPictureRadius != capRadius) {
        // Released before the next is drawn, so two never live together.
        m_shadowPicture = QPixmap();
        m_shadowPicture = QPixmap(pixels);
        m_shadowPicture.setDevicePixelRatio(dpr);
        m_shadowPicture.fill(Qt::transparent);
        QPainter painter(&m_shadowPicture);
        painter.setRenderHint(QPainter::Antialiasing);
        paintShadow(painter, capRadius);
        m_shadowPictureRadius = capRadius;
    }
    return m_shadowPicture;
}

void KnobDialWidget::paintEvent(QPaintEvent *)
{
    if (m_dialPixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const double dpr = m_dialPixmap.devicePixelRatio() > 0 ? m_dialPixmap.devicePixelRatio() : 1.0;
    const double lw = m_dialPixmap.width() / dpr;
    const double lh = m_dialPixmap.height() / dpr;
    const QPointF centre(width() * 0.5, height() * 0.5);

    if (m_shadowExtent > 0 && m_shadowColor.alpha() > 0 && !size().isEmpty())
        painter.drawPixmap(0, 0, shadowPicture(std::min(lw, lh) * 0.5 * m_dialScale));

    painter.save();
    painter.translate(centre);
    painter.rotate(m_dialRotation);
    painter.scale(m_dialScale, m_dialScale);
    const double border = kCapBorder / dpr;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPixmap(QRectF(-lw / 2 - border, -lh / 2 - border, lw + 2 * border, lh + 2 * border), m_borderedCap,
                       QRectF(m_borderedCap.rect()));
    painter.restore();
}
