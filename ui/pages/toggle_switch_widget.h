#pragma once

#include <QWidget>

class QMouseEvent;
class QPaintEvent;
class QPropertyAnimation;

// An animated on/off switch labelled "开启" / "关闭". It reacts on a left press.
class ToggleSwitchWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double sliderPos READ sliderPos WRITE setSliderPos)

public:
    explicit ToggleSwitchWidget(QWidget *parent = nullptr);
    ~ToggleSwitchWidget() override;

    bool isOn() const { return m_on; }
    // Emits toggled only when the state changes.
    void setOn(bool on);

    // Drawn knob position, 0 (off, left) to 1 (on, right); animated.
    double sliderPos() const { return m_sliderPos; }
    void setSliderPos(double pos);

signals:
    void toggled(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateSliderTarget();

    bool m_on = false;
    double m_sliderPos = 0.0;
    QPropertyAnimation *m_animation = nullptr;
};
