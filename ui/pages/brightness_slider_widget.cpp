/*
 * A 0..100 slider driven by presses and drags. The pointer's x is mapped to a value along the
 * track, setValue clamps it and signals a change, and paintEvent draws the track, the fill and the
 * knob from the value and the two scale factors. Both the mapping and the drawing inset the track
 * by half the knob's width at each end. This places the knob's centre at the end of the fill,
 * under the pointer.
 */
#include "ui/pages/brightness_slider_widget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Keeps setScale from storing zero or negative factors; each size drawn also has its own floor.
constexpr double kMinimumScale = 0.1;

int roundHalfAway(double value)
{
    return int(std::lround(value));
}

} // namespace

BrightnessSliderWidget::BrightnessSliderWidget(QWidget *parent)
    : QWidget(parent)
{
    // Without mouse tracking, move events arrive only while a button is held.
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
}

BrightnessSliderWidget::~BrightnessSliderWidget() = default;

void BrightnessSliderWidget::setValue(int value)
{
    const int clamped = std::clamp(value, 0, 100);
    // A repeated value neither repaints nor emits, so small drags within one step are silent.
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    emit valueChanged(m_value);
}

void BrightnessSliderWidget::setScale(double scaleX, double scaleY)
{
    m_scaleX = std::max(scaleX, kMinimumScale);
    m_scaleY = std::max(scaleY, kMinimumScale);
    update();
}

void BrightnessSliderWidget::updateValueFromPos(int x)
{
    // Uses the same half knob width as paintEvent, so the knob's centre lands under the pointer.
    const int half = std::max(int(44 * m_scaleX), 1) / 2;
    const int end = width() - half;
    const int length = end - half;
    int value = 0;
    // A widget no wider than the knob has no track, and the value becomes 0.
    if (length > 0) {
        const int clampedX = std::min(x, end);
        const int distance = clampedX > half ? clampedX - half : 0;
        // Example: width 244 at scale 1 gives half 22 and length 200, and x 122 gives distance 100
        // and value 50. A pointer left of the track gives 0, and one right of it gives 100.
        value = std::clamp(int(double(distance) / length * 100 + 0.5), 0, 100);
    }
    setValue(value);
}

void BrightnessSliderWidget::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // The press itself sets the value, so a click without a drag jumps straight to the pointer.
    updateValueFromPos(roundHalfAway(event->position().x()));
}

void BrightnessSliderWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!isEnabled() || !m_dragging)
        return;
    updateValueFromPos(roundHalfAway(event->position().x()));
}

void BrightnessSliderWidget::mouseReleaseEvent(QMouseEvent *)
{
    // Cleared on every release, enabled or not, so that no later move
    // continues a drag that has ended.
    m_dragging = false;
}

void BrightnessSliderWidget::changeEvent(QEvent *event)
{
    // Clearing the drag when the widget is disabled means that re-enabling it needs a new press
    // before moves count again.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_dragging = false;
    QWidget::changeEvent(event);
}

void BrightnessSliderWidget::paintEvent(QPaintEvent *)
{
    const bool enabled = isEnabled();
    const QColor track = enabled ? QColor(0x33, 0x33, 0x33) : QColor(0x2A, 0x2A, 0x2A);
    const QColor fill = enabled ? QColor(0xBE, 0xF4, 0x49) : QColor(0x5D, 0x68, 0x3A);
    const QColor text = enabled ? QColor(Qt::black) : QColor(0x1A, 0x1A, 0x1A);

    const int trackHeight = std::max(int(12 * m_scaleY), 1);
    const int knobWidth = std::max(int(44 * m_scaleX), 1);
    const int knobHeight = std::max(int(28 * m_scaleY), 1);
    const int knobRadius = std::max(int(14 * m_scaleY), 1);
    const int half = knobWidth / 2;
    const int trackY = (height() - trackHeight) / 2;
    const int trackRadius = trackHeight / 2;
    const int usable = width() - 2 * half;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRect(half, trackY, usable, trackHeight), trackRadius, trackRadius);

    // Truncated: value 50 on a usable width of 200 fills 100 pixels.
    const int fillWidth = int(m_value / 100.0 * usable);
    painter.setBrush(fill);
    if (fillWidth > 0)
        painter.drawRoundedRect(QRect(half, trackY, fillWidth, trackHeight), trackRadius, trackRadius);

    // The clamp keeps the knob inside the widget even when the widget is narrower than the knob.
    const int knobX = std::max(std::min(fillWidth, width() - knobWidth), 0);
    const QRect knob(knobX, (height() - knobHeight) / 2, knobWidth, knobHeight);
    painter.drawRoundedRect(knob, knobRadius, knobRadius);

    QFont font = painter.font();
    font.setPixelSize(std::max(int(12 * m_scaleY), 8));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(knob, Qt::AlignCenter, QString::number(m_value) + QLatin1Char('%'));
}
