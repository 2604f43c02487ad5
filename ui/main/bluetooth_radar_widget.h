#pragma once

#include <QWidget>

class QSvgRenderer;
class QTimer;

// The radar of the Bluetooth scan popup: rings, a cross and, while a scan
// runs, a sweep that turns 3 degrees every 30 ms while the radar is shown.
class BluetoothRadarWidget : public QWidget
{
public:
    explicit BluetoothRadarWidget(QWidget *parent = nullptr);

    // A scan start turns the sweep on, its end turns it off; both repaint.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    double sweepAngle() const { return m_sweepAngle; }
    // One tick of the sweep timer.
    void advanceSweep();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateSweepTimer();

    QTimer *m_sweepTimer = nullptr;
    double m_sweepAngle = 0.0;
    bool m_active = true;
    // Loaded once: the picture is drawn on every tick of the sweep.
    QSvgRenderer *m_logoRenderer = nullptr;
};
