#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

class QEvent;
class QMouseEvent;
class QPaintEvent;

// A hue / saturation-value colour picker: a square of saturation across and
// value down, beside a vertical hue bar. Only mouse input emits colorChanged.
class ColorPickerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ColorPickerWidget(QWidget *parent = nullptr);
    ~ColorPickerWidget() override;

    QColor currentColor() const;
    // Shows `color` without emitting colorChanged; greys get hue 0.
    void setColor(const QColor &color);

signals:
    void colorChanged(const QColor &color);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum DragMode { NoDrag = 0, SquareDrag = 1, HueDrag = 2 };

    struct Geometry
    {
        QRect square;
        QRect hueBar;
        int radius = 3;
        int ringWidth = 2;
        int squareMarkerDiameter = 12;
        int hueMarkerDiameter = 10;
    };

    Geometry geometry() const;
    void emitColor();
    void updateColorFromSv(const QPoint &pos);
    void updateHueFromPos(const QPoint &pos);
    void rebuildSvImage();

    double m_hue = 0.0;
    double m_sat = 1.0;
    double m_val = 1.0;
    QImage m_svImage;
    bool m_svDirty = true;
    int m_dragMode = NoDrag;
};
