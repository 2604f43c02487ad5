#include "ui/main/main_layout_widget.h"

#include "device/codec/binding_vocabulary.h"
#include "device/codec/knob_limits.h"
#include "ui/main/draggable_label.h"
#include "ui/main/knob_dial_widget.h"
#include "ui/main/main_view_look.h"
#include "ui/main/tracked_animation.h"
#include "ui/main/wrapped_label_text.h"

#include <QEasingCurve>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include <algorithm>

namespace {

const QString kKnobKeyFontFamily = QStringLiteral("Microsoft YaHei");
constexpr double kMainViewDesignWidth = 1920.0;

// The dial demonstration: a press sinks the cap to this scale.
constexpr double kDialPressedScale = 0.86;
constexpr int kDialPressMs = 280;
constexpr int kDialTurnMs = 650;
constexpr int kDialHoldMs = 100;
constexpr int kDialReleaseMs = 340;
constexpr int kDialRestMs = 3000;

int scaled(double value, double scale, int minimum)
{
    return std::max(minimum, static_cast<int>(value * scale));
}

// A widget's rectangle in the coordinates of `target`, which need not be
// its parent.
QRect geometryIn(const QWidget *widget, const QWidget *target)
{
    if (widget->parentWidget() == target)
        return widget->geometry();
    return QRect(target->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0))), widget->size());
}

QString joinedDisplayText(const QList<QString> &names, const QString &separator)
{
    return knobcodec::textBoxDisplayText(names.join(separator));
}

// Where the callout of a knob key goes and its measures. The box lies
// beside the knob, on the side of the knob key's label; its height follows
// its text.
struct CalloutLayout
{
    bool rightSide = true;
    QPoint anchor;
    int gap = 0;
    int lineHeight = 0;
    int ringSize = 0;
    int dotSize = 0;
    int margin = 0;
    int fontPx = 0;
    int boxWidth = 0;
    int minimumBoxHeight = 0;
};

CalloutLayout calloutLayout(int knobKey, double sx, const QRect &knob, const QRect &labelInKnob)
{
    CalloutLayout layout;
    layout.rightSide = knobKey != 1 && knobKey != 3;
    layout.gap = scaled(48, sx, 24);
    layout.lineHeight = scaled(2, sx, 1);
    layout.ringSize = scaled(18, sx, 10);
    layout.dotSize = scaled(6, sx, 4);
    const int edgeX = layout.rightSide ? labelInKnob.x() + labelInKnob.width() : labelInKnob.x();
    layout.anchor = QPoint(knob.x() + edgeX, knob.y() + labelInKnob.y() + labelInKnob.height() / 2);
    layout.boxWidth = scaled(154, sx, 100);
    layout.minimumBoxHeight = scaled(90, sx, 60);
    layout.margin = scaled(8, sx, 4);
    layout.fontPx = scaled(16, sx, 10);
    return layout;
}

// The box of the given height centred on the anchor and kept inside the layer.
QRect calloutBox(const CalloutLayout &layout, const QRect &knob, const QSize &layer, int boxHeight)
{
    int x = layout.rightSide ? knob.x() + knob.width() + layout.gap : knob.x() - layout.gap - layout.boxWidth;
    int y = layout.anchor.y() - boxHeight / 2;
    x = std::clamp(x, 0, std::max(0, layer.width() - layout.boxWidth));
    y = std::clamp(y, 0, std::max(0, layer.height() - boxHeight));
    return QRect(x, y, layout.boxWidth, boxHeight);
}

} // namespace

double MainLayoutWidget::knobDrawingScale() const
{
    const int side = m_knobLabel ? m_knobLabel->width() : kKnobDesignSide;
    return side / double(kKnobDesignSide);
}

void MainLayoutWidget::updateKnobKeySelection()
{
    const double s = knobDrawingScale();
    const QString normalStyle = knobKeyNormalStyle(s);
    const QString selectedStyle = knobKeySelectedStyle(s);
    for (int k = 1; k <= kKnobKeyCount; ++k) {
        QLabel *label = m_knobKeyLabels[k - 1];
        if (!label)
            continue;
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        QLabel *cleanIcon = m_cleanIcons[k - 1];
        if (k != m_currentKnobKey) {
            label->setStyleSheet(normalStyle);
            if (cleanIcon)
                cleanIcon->hide();
            continue;
        }
        label->setStyleSheet(selectedStyle);
        // An icon whose picture did not load carries no index: shown, it
        // would be an empty patch catching the presses meant for the label.
        if (cleanIcon && cleanIcon->property("cleanIconIndex").isValid()) {
            const QRect at = geometryIn(label, cleanIcon->parentWidget());
            cleanIcon->move(at.x() + at.width() - cleanIcon->width() / 2, at.y() - cleanIcon->height() / 2);
            cleanIcon->show();
            cleanIcon->raise();
        }
    }
    if (!isValidKnobKey(m_currentKnobKey)) {
        resetKnobDial();
        if (m_knobKeyCalloutLayer)
            m_knobKeyCalloutLayer->hide();
    }
}

void MainLayoutWidget::writeKnobKeyLabelText(int knobKey)
{
    QLabel *label = m_knobKeyLabels[knobKey - 1];
    const knobcodec::KnobBindingList &bindings = m_knobKeyBindings[knobKey - 1];
    const QString text = joinedDisplayText(bindings.names(), QString());

    QFont font(kKnobKeyFontFamily);
    const int currentPx = label->font().pixelSize();
    const int knobSide = m_knobLabel ? m_knobLabel->width() : kKnobDesignSide;
    font.setPixelSize(currentPx > 0 ? currentPx : std::max(8, knobSide * 12 / kKnobDesignSide));
    label->setFont(font);

    if (bindings.isEmpty()) {
        label->setText(QString());
        return;
    }
    const int available = std::max(9, label->width()) - 8;
    const QFontMetrics metrics(font);
    label->setText(metrics.horizontalAdvance(text) <= available
                       ? text
                       : metrics.elidedText(text, Qt::ElideRight, available));
}

void MainLayoutWidget::updateSingleKnobKeyDisplay(int knobKey)
{
    if (isValidKnobKey(knobKey) && m_knobKeyLabels[knobKey - 1])
        writeKnobKeyLabelText(knobKey);
}

void MainLayoutWidget::updateKnobKeysDisplay()
{
    const int knobKey = m_currentKnobKey;
    if (!isValidKnobKey(knobKey)) {
        if (m_knobKeyCalloutLayer)
            m_knobKeyCalloutLayer->hide();
        return;
    }
    QLabel *label = m_knobKeyLabels[knobKey - 1];
    if (!label)
        return;
    writeKnobKeyLabelText(knobKey);

    if (!m_knobLabel || !m_knobKeyCalloutLayer || !m_calloutDot || !m_calloutRing || !m_calloutLine
        || !m_calloutTextBox) {
        updateKnobKeysLayout();
        if (m_knobKeyCalloutLayer)
            m_knobKeyCalloutLayer->hide();
        return;
    }

    m_knobKeyCalloutLayer->setGeometry(0, 0, width(), height());
    const QString text = joinedDisplayText(m_knobKeyBindings[knobKey - 1].names(), QStringLiteral(" "));
    const QRect knob = geometryIn(m_knobLabel, this);
    const CalloutLayout layout
        = calloutLayout(knobKey, width() / kMainViewDesignWidth, knob, geometryIn(label, m_knobLabel));

    // The pointer line, ring and dot keep their places for a later look but
    // stay hidden: the box alone is the callout.
    m_calloutLine->setGeometry(layout.anchor.x(), layout.anchor.y() - layout.lineHeight / 2, 0,
                               layout.lineHeight);
    const auto placeRound = [&layout](QLabel *round, int size, const char *style) {
        round->setFixedSize(size, size);
        round->move(layout.anchor.x() - size / 2, layout.anchor.y() - size / 2);
        round->setStyleSheet(QString::fromLatin1(style).arg(size / 2));
    };
    placeRound(m_calloutRing, layout.ringSize,
               "QLabel { background-color: rgba(54, 54, 54, 51); border-radius: %1px; }");
    placeRound(m_calloutDot, layout.dotSize, "QLabel { background-color: #363636; border-radius: %1px; }");
    m_calloutLine->hide();
    m_calloutRing->hide();
    m_calloutDot->hide();

    // The box measures its text itself, after its style sheet has set the
    // font, border and padding it draws with; it may grow to the layer's
    // height.
    m_calloutTextBox->setStyleSheet(calloutTextBoxStyle(layout.margin, layout.fontPx, layout.margin));
    const QSize layer = m_knobKeyCalloutLayer->size();
    const int textHeight = setWrappedLabelText(*m_calloutTextBox, text, layout.boxWidth,
                                               std::max(layout.minimumBoxHeight, layer.height()));
    m_calloutTextBox->setGeometry(
        calloutBox(layout, knob, layer, std::max(layout.minimumBoxHeight, textHeight)));
    m_calloutTextBox->show();
    m_calloutTextBox->raise();
    m_knobKeyCalloutLayer->show();
    m_knobKeyCalloutLayer->raise();
}

void MainLayoutWidget::resetKnobDial()
{
    stopTrackedAnimation(m_knobDialAnimation);
    if (m_knobDial) {
        m_knobDial->setDialRotation(0.0);
        m_knobDial->setDialScale(1.0);
    }
}

// Nobody sees the demonstration while the window is hidden or minimised (a
// minimised window hides its widgets too): it holds where it stands and goes
// on from there when the window is back.
void MainLayoutWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_knobDialAnimation && m_knobDialAnimation->state() == QAbstractAnimation::Running)
        m_knobDialAnimation->pause();
}

void MainLayoutWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_knobDialAnimation && m_knobDialAnimation->state() == QAbstractAnimation::Paused)
        m_knobDialAnimation->resume();
}

// An endless demonstration of what the selected knob key does on the real
// knob: turns to the left or right, presses, or both.
void MainLayoutWidget::playKnobDialAnimation(int knobKey)
{
    if (!m_knobDial || !isValidKnobKey(knobKey))
        return;
    resetKnobDial();

    const bool turns = knobKey != 5;
    const bool presses = knobKey >= 3;
    const double angle = (knobKey == 2 || knobKey == 4) ? 90.0 : -90.0;

    auto *group = new QSequentialAnimationGroup(this);
    const auto step = [this, group](const char *property, double from, double to, int ms,
                                    QEasingCurve::Type easing) {
        auto *animation = new QPropertyAnimation(m_knobDial, property, group);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->setDuration(ms);
        animation->setEasingCurve(easing);
        group->addAnimation(animation);
    };
    if (presses) {
        step("dialScale", 1.0, kDialPressedScale, kDialPressMs, QEasingCurve::OutQuad);
        group->addPause(kDialHoldMs);
    }
    if (turns) {
        step("dialRotation", 0.0, angle, kDialTurnMs, QEasingCurve::OutQuad);
        group->addPause(kDialHoldMs);
        step("dialRotation", angle, 0.0, kDialTurnMs, QEasingCurve::InOutQuad);
    }
    if (presses)
        step("dialScale", kDialPressedScale, 1.0, kDialReleaseMs, QEasingCurve::OutBack);
    group->addPause(kDialRestMs);
    group->setLoopCount(-1);

    startTrackedAnimation(this, group, m_knobDialAnimation);
}
