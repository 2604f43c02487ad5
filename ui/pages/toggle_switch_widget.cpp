/*
 * Draws and animates an on/off switch: a dark rounded track with a knob that slides between the
 * left (off) and right (on) edges. A left press or setOn flips m_on, then updateSliderTarget
 * restarts the animation toward 0 or 1, and each animation step goes through setSliderPos, which
 * schedules a repaint. paintEvent scales its fixed geometry by the widget's size and fades the two
 * labels by sliderPos.
 */
#include "ui/pages/toggle_switch_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

// All drawing coordinates assume this 250x64 size and are scaled separately per axis.
constexpr double kDesignWidth = 250.0;
constexpr double kDesignHeight = 64.0;

const QColor kTrackColor(0x0E, 0x0E, 0x0E);
const QColor kKnobColor(0x16, 0x16, 0x16);
const QColor kOnColor(0xBE, 0xF4, 0x49);
const QColor kOffTextColor(0x67, 0x69, 0x6A);

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

} // namespace

ToggleSwitchWidget::ToggleSwitchWidget(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(125, 32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    resize(250, 64);
    setCursor(Qt::PointingHandCursor);
    m_animation = new QPropertyAnimation(this, "sliderPos", this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
}

ToggleSwitchWidget::~ToggleSwitchWidget() = default;

void ToggleSwitchWidget::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    updateSliderTarget();
    emit toggled(m_on);
}

void ToggleSwitchWidget::setSliderPos(double pos)
{
    m_sliderPos = pos;
    update();
}

void ToggleSwitchWidget::updateSliderTarget()
{
    // Restarting from the current position means a toggle during an animation reverses the knob
    // smoothly instead of jumping to an end.
    m_animation->stop();
    m_animation->setStartValue(m_sliderPos);
    m_animation->setEndValue(m_on ? 1.0 : 0.0);
    m_animation->start();
}

void ToggleSwitchWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Unlike setOn, a press always flips the state and emits toggled.
    m_on = !m_on;
    updateSliderTarget();
    emit toggled(m_on);
}

void ToggleSwitchWidget::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    // A zero-sized widget falls back to a scale of 1 rather than 0.
    const double sx = width() < 1 ? 1.0 : w / kDesignWidth;
    const double sy = height() < 1 ? 1.0 : h / kDesignHeight;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTrackColor);
    painter.drawRoundedRect(QRectF(0, 0, w, h), 32 * sy, 32 * sy);

    QFont font = painter.font();
    font.setPixelSize(std::max(int(18 * sx), 10));
    // The off label shows only below 0.9 and fades out as the knob moves right; the on label
    // appears above 0.1.
    if (m_sliderPos < 0.9) {
        painter.setFont(font);
        painter.setPen(withAlpha(kOffTextColor, 1.0 - m_sliderPos));
        painter.drawText(QRectF(w / 2, 0, w / 2, h), Qt::AlignCenter, QStringLiteral("关闭"));
    }

    // At width 250 (sx 1) the 115-wide knob moves from x 6 to x 129, leaving 6 px at each edge; at
    // position 0.5 it sits at 67.5.
    const double knobX = 6 * sx + (w - 115 * sx - 12 * sx) * m_sliderPos;
    if (m_sliderPos > 0.1) {
        QFont boldFont = font;
        boldFont.setWeight(QFont::Bold);
        painter.setFont(boldFont);
        painter.setPen(withAlpha(kOnColor, m_sliderPos));
        painter.drawText(QRectF(0, 0, knobX, h), Qt::AlignCenter, QStringLiteral("开启"));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(kKnobColor);
    painter.drawRoundedRect(QRectF(knobX, 6 * sy, 115 * sx, 52 * sy), 30 * sy, 30 * sy);
    // The dot follows the committed state, so it changes colour at once while the knob is still
    // moving.
    painter.setBrush(m_on ? kOnColor : kTrackColor);
    painter.drawEllipse(QPointF(knobX + 93 * sx, 29 * sy), 3 * sx, 3 * sy);
}
