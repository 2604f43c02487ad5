#pragma once

#include <QWidget>

class QEvent;
class QMouseEvent;
class QPaintEvent;

// A horizontal 0..100 slider whose knob shows the value with a percent sign.
// Its owner places it and sets its drawing scale.
class BrightnessSliderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BrightnessSliderWidget(QWidget *parent = nullptr);
    ~BrightnessSliderWidget() override;

    int value() const { return m_value; }
    // Clamps to 0..100; emits valueChanged only when the value changes.
    void setValue(int value);
    // Each factor is raised to at least 0.1.
    void setScale(double scaleX, double scaleY);
    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }

signals:
    void valueChanged(int value);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateValueFromPos(int x);

    int m_value = 50;
    bool m_dragging = false;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
};
