/*
 * Builds the lighting page: a background, and a panel with three cards for the on/off switch,
 * brightness and colour. Every position comes from a rectangle on the design canvas, mapped
 * through PageScale again on each resize. Each user change emits lightSettingsChanged with colour,
 * brightness and on state read back from the controls. setLightSettings loads outside values with
 * the controls' signals blocked, so loading emits nothing. When the switch is off, the colour,
 * brightness and max-brightness controls are disabled.
 */
#include "ui/pages/light_widget.h"

#include "ui/pages/brightness_slider_widget.h"
#include "ui/pages/color_picker_widget.h"
#include "ui/pages/page_background_label.h"
#include "ui/pages/page_scale.h"
#include "ui/pages/toggle_switch_widget.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The page's fonts are of the family "Microsoft YaHei"; where that family is
// missing the application's own families follow, so Chinese still renders.
QFont scaledFont(int pixelSize)
{
    // The wanted family comes first in the list, and the application's families follow it as
    // fallbacks.
    QFont font(QStringLiteral("Microsoft YaHei"));
    QStringList families{QStringLiteral("Microsoft YaHei")};
    families += QApplication::font().families();
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

// Near the minimum page size the hints' minimum font wraps to two lines that
// are taller than the scaled box: the label then grows downwards, and the
// caller moves the control below it out of the way. Returns the label's bottom.
int setHintGeometry(QLabel *label, const QRect &rect)
{
    // The hint labels wrap words, so this is the height the text needs at this width. A smaller
    // value than the box leaves the box as is.
    const int needed = label->heightForWidth(rect.width());
    label->setGeometry(rect.x(), rect.y(), rect.width(), std::max(rect.height(), needed));
    // The bottom is in the label's parent's coordinates. The switch hint's parent is the text box,
    // which is why its caller adds the box's y.
    return label->geometry().y() + label->height();
}

const char kCardStyle[] = "background-color: #1C1C1C; border-radius: 8px;";
const char kTitleStyle[] = "color: #FFFFFF; background: transparent;";

} // namespace

LightWidget::LightWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

LightWidget::~LightWidget() = default;

void LightWidget::setupUI()
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The page can shrink to half its design size, where the hint fonts reach their minimum sizes.
    setMinimumSize(PageScale::kDesignWidth / 2, PageScale::kDesignHeight / 2);
    // The page starts at design size, so the first updateScaledLayout at the end of setupUI lays
    // out at scale 1.
    resize(PageScale::kDesignWidth, PageScale::kDesignHeight);

    m_background = createPageBackground(this, QStringLiteral(":/asset/light/background.png"),
                                       "Failed to load light background");
    m_background->setStyleSheet(QStringLiteral("border: none; background: transparent;"));

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("lightPanel"));
    m_panel->setStyleSheet(QStringLiteral("background-color: #202020; border: none;"));

    m_switchCard = new QWidget(m_panel);
    m_switchCard->setStyleSheet(QStringLiteral("background-color: #1C1C1C; border: none; border-radius: 8px;"));
    m_switchTextBox = new QWidget(m_switchCard);
    m_switchTextBox->setStyleSheet(QStringLiteral("background-color: transparent;"));
    m_switchTitle = new QLabel(QStringLiteral("开关"), m_switchTextBox);
    m_switchTitle->setStyleSheet(QString::fromLatin1(kTitleStyle));
    m_switchHint = new QLabel(m_switchTextBox);
    m_switchHint->setTextFormat(Qt::RichText);
    m_switchHint->setWordWrap(true);
    m_switchHint->setStyleSheet(QStringLiteral("background: transparent;"));
    m_switchHint->setText(QStringLiteral("<span style='color:#67696A;'>开启RGB灯光对电量消耗较大，建议</span>"
                                         "<span style='color:#A9AAAA;'>「有线模式」</span>"
                                         "<span style='color:#67696A;'>下体验更好~</span>"));

    // Toggling both updates the enabled state and emits the new settings.
    m_toggleSwitch = new ToggleSwitchWidget(m_switchCard);
    m_toggleSwitch->setObjectName(QStringLiteral("lightToggleSwitch"));
    connect(m_toggleSwitch, &ToggleSwitchWidget::toggled, this, &LightWidget::onToggleSwitchToggled);

    m_brightnessCard = new QWidget(m_panel);
    m_brightnessCard->setStyleSheet(QString::fromLatin1(kCardStyle));
    m_brightnessTitle = new QLabel(QStringLiteral("亮度"), m_brightnessCard);
    m_brightnessTitle->setStyleSheet(QString::fromLatin1(kTitleStyle));
    m_brightnessHint = new QLabel(QStringLiteral("根据喜好调整旋钮明暗变化，可一键设置到最高亮度"), m_brightnessCard);
    m_brightnessHint->setWordWrap(true);
    m_brightnessHint->setStyleSheet(QStringLiteral("color: #67696A; background: transparent;"));
    m_maxBrightnessButton = new QPushButton(QStringLiteral("一键最高亮度"), m_brightnessCard);
    m_maxBrightnessButton->setObjectName(QStringLiteral("lightMaxBrightnessButton"));
    m_maxBrightnessButton->setStyleSheet(QStringLiteral(
        "QPushButton {  background-color: transparent;  color: #FFFFFF;  border: 1px solid #67696A;"
        "  border-radius: 8px;}"
        "QPushButton:hover {  background-color: rgba(255, 255, 255, 0.05);}"
        "QPushButton:pressed {  background-color: rgba(255, 255, 255, 0.1);}"
        "QPushButton:disabled {  background-color: transparent;  color: #67696A;  border: 1px solid #3A3A3A;}"));

    m_brightnessSlider = new BrightnessSliderWidget(m_brightnessCard);
    m_brightnessSlider->setObjectName(QStringLiteral("lightBrightnessSlider"));
    connect(m_brightnessSlider, &BrightnessSliderWidget::valueChanged, this, &LightWidget::emitSettings);
    connect(m_maxBrightnessButton, &QPushButton::clicked, this, &LightWidget::onMaxBrightnessClicked);

    m_colorCard = new QWidget(m_panel);
    m_colorCard->setStyleSheet(QString::fromLatin1(kCardStyle));
    m_colorPicker = new ColorPickerWidget(m_colorCard);
    m_colorPicker->setObjectName(QStringLiteral("lightColorPicker"));
    connect(m_colorPicker, &ColorPickerWidget::colorChanged, this, &LightWidget::emitSettings);

    // The initial enabled state is taken from the switch as created.
    updateControlsEnabled(m_toggleSwitch->isOn());
    updateScaledLayout();
}

void LightWidget::updateControlsEnabled(bool isOn)
{
    m_colorPicker->setEnabled(isOn);
    m_brightnessSlider->setEnabled(isOn);
    m_maxBrightnessButton->setEnabled(isOn);
}

void LightWidget::onToggleSwitchToggled()
{
    updateControlsEnabled(m_toggleSwitch->isOn());
    emitSettings();
}

void LightWidget::onMaxBrightnessClicked()
{
    // No settings are emitted here; they go out only if the slider's setValue raises valueChanged.
    m_brightnessSlider->setValue(100);
}

void LightWidget::emitSettings()
{
    emit lightSettingsChanged(m_colorPicker->currentColor(), m_brightnessSlider->value(), m_toggleSwitch->isOn());
}

void LightWidget::setLightSettings(const QColor &color, int brightness, bool isOn)
{
    if (!m_colorPicker || !m_toggleSwitch || !m_brightnessSlider || !m_maxBrightnessButton)
        return;

    // Blocking keeps loading from emitting lightSettingsChanged; the blockers release when the
    // function returns.
    const QSignalBlocker switchBlocker(m_toggleSwitch);
    const QSignalBlocker pickerBlocker(m_colorPicker);
    const QSignalBlocker sliderBlocker(m_brightnessSlider);
    m_toggleSwitch->setOn(isOn);
    m_colorPicker->setColor(color);
    // Out-of-range brightness is clamped, for example 150 to 100 and -5 to 0.
    m_brightnessSlider->setValue(std::clamp(brightness, 0, 100));
    // Called directly, because the blocked switch will not report the change.
    updateControlsEnabled(isOn);
}

void LightWidget::updateScaledLayout()
{
    const PageScale scale = PageScale::of(this);

    if (m_background)
        m_background->setGeometry(rect());
    // The cards tile the panel with 16-unit gaps. The brightness card starts at 180 + 16 and ends
    // at 371. The colour card starts at 540 + 16.
    m_panel->setGeometry(scale.rect(QRect(214, 84, 1126, 371)));
    m_switchCard->setGeometry(scale.rect(QRect(0, 0, 540, 180)));
    m_brightnessCard->setGeometry(scale.rect(QRect(0, 196, 540, 175)));
    m_colorCard->setGeometry(scale.rect(QRect(556, 0, 570, 371)));
    m_switchTextBox->setGeometry(scale.rect(QRect(32, 24, 476, 132)));
    m_switchTitle->setGeometry(scale.rect(QRect(0, 0, 120, 20)));
    m_brightnessTitle->setGeometry(scale.rect(QRect(32, 16, 120, 20)));
    m_colorPicker->setGeometry(scale.rect(QRect(0, 0, 570, 371)));

    // Scaled font sizes have floors: 11 for titles and 10 for hints and the button.
    const QFont titleFont = scaledFont(std::max(scale.x(16), 11));
    const QFont hintFont = scaledFont(std::max(scale.x(12), 10));
    m_switchTitle->setFont(titleFont);
    m_brightnessTitle->setFont(titleFont);
    m_switchHint->setFont(hintFont);
    m_brightnessHint->setFont(hintFont);
    m_maxBrightnessButton->setFont(scaledFont(std::max(scale.x(13), 10)));

    const int cardWidth = m_brightnessCard->width();
    const int right = cardWidth - scale.x(32);
    // The button fits its text plus 24 units and is right-aligned 32 units in from the card's
    // edge. At scale 1 its right edge is at 540 - 32 = 508.
    const int buttonWidth = scale.x(24) + m_maxBrightnessButton->sizeHint().width();
    const int buttonX = right - buttonWidth;
    m_maxBrightnessButton->setGeometry(buttonX, scale.y(16), buttonWidth, scale.y(44));
    // A fixed width makes the wrap height that setHintGeometry measures match this width.
    m_switchHint->setFixedWidth(scale.x(476));
    // Converted to switch-card coordinates. At scale 1 this gives 24 + 24 + 40 = 88, above the
    // toggle's 100, so the toggle stays where it is.
    const int switchHintBottom =
        m_switchTextBox->y() + setHintGeometry(m_switchHint, scale.rect(QRect(0, 24, 476, 40)));
    const QRect toggleRect = scale.rect(QRect(32, 100, 250, 64));
    // The toggle moves down only by as much as the hint overruns its top; it never moves up.
    m_toggleSwitch->setGeometry(toggleRect.translated(0, std::max(0, switchHintBottom - toggleRect.y())));

    // The brightness hint stops 8 units short of the button.
    const int brightnessHintBottom = setHintGeometry(
        m_brightnessHint, QRect(scale.x(32), scale.y(40), buttonX - scale.x(8) - scale.x(32), scale.y(40)));
    m_brightnessSlider->setScale(scale.sx, scale.sy);
    // The slider reaches 22 units past both side margins. At scale 1 it runs from x 10 with width
    // 508 + 22 - 10 = 520. It sits at y 95, or below the hint if the hint has grown past that.
    const int sliderX = scale.x(32) - scale.x(22);
    m_brightnessSlider->setGeometry(sliderX, std::max(scale.y(95), brightnessHintBottom),
                                    right + scale.x(22) - sliderX, scale.y(28));
}

void LightWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateScaledLayout();
}
