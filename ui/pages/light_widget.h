#pragma once

#include <QColor>
#include <QWidget>

class BrightnessSliderWidget;
class ColorPickerWidget;
class QLabel;
class QPushButton;
class QResizeEvent;
class ToggleSwitchWidget;

// The knob light page: an on/off switch, a brightness slider with a button for
// full brightness, and a colour picker. Every user change is reported at once;
// a state read back from the device is shown without being reported.
class LightWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LightWidget(QWidget *parent = nullptr);
    ~LightWidget() override;

    // Shows a light state without emitting lightSettingsChanged.
    void setLightSettings(const QColor &color, int brightness, bool isOn);

signals:
    void lightSettingsChanged(const QColor &color, int brightness, bool isOn);

public slots:
    void emitSettings();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void updateScaledLayout();
    void updateControlsEnabled(bool isOn);
    void onToggleSwitchToggled();
    void onMaxBrightnessClicked();

    QLabel *m_background = nullptr;
    QWidget *m_panel = nullptr;
    QWidget *m_switchCard = nullptr;
    QWidget *m_brightnessCard = nullptr;
    QWidget *m_colorCard = nullptr;
    QWidget *m_switchTextBox = nullptr;
    QLabel *m_switchTitle = nullptr;
    QLabel *m_switchHint = nullptr;
    QLabel *m_brightnessTitle = nullptr;
    QLabel *m_brightnessHint = nullptr;
    ColorPickerWidget *m_colorPicker = nullptr;
    ToggleSwitchWidget *m_toggleSwitch = nullptr;
    BrightnessSliderWidget *m_brightnessSlider = nullptr;
    QPushButton *m_maxBrightnessButton = nullptr;
};
