#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

// The dial cap drawn on the knob picture: its picture rotated and scaled about
// the widget's centre over a soft round shadow. The two properties are what the
// knob-key demonstration animates.
class KnobDialWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double dialRotation READ dialRotation WRITE setDialRotation)
    Q_PROPERTY(double dialScale READ dialScale WRITE setDialScale)

public:
    explicit KnobDialWidget(QWidget *parent = nullptr);
    ~KnobDialWidget() override;

    double dialRotation() const { return m_dialRotation; }
    void setDialRotation(double degrees);
    double dialScale() const { return m_dialScale; }
    void setDialScale(double scale);

    const QPixmap &dialPixmap() const { return m_dialPixmap; }
    void setDialPixmap(const QPixmap &pixmap);
    // A shadow `extent` pixels beyond the cap's edge, `offsetY` pixels lower.
    void setShadow(double extent, double offsetY, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onFrameTimerTimeout();

private:
    void repaintFrame(const QRect &area);
    // The shadow only changes with the scale, the size and its own settings,
    // not with the rotation: it is drawn once into a picture of the widget's
    // size and that picture is reused while a turn animates.
    const QImage &shadowPicture(double capRadius);
    void paintShadow(QPainter &painter, double capRadius) const;
    double pictureRatio() const;
    double scaledCapRadius(double scale) const;
    bool drawsShadow() const;
    // What the cap covers at `scale`, at any rotation; and that with its shadow.
    QRect capRect(double scale) const;
    QRect paintedRect(double scale) const;

    QPixmap m_dialPixmap;
    double m_dialRotation = 0.0;
    double m_dialScale = 1.0;
    double m_shadowExtent = 0.0;
    double m_shadowOffsetY = 0.0;
    QColor m_shadowColor = QColor(0, 0, 0, 0);
    // The cap inside a transparent border: turned, its square's edges fall on
    // clear pixels, so they need no antialiasing, and unsmoothed edges let the
    // painter fill the turned cap in one pass on the GUI thread.
    QPixmap m_borderedCap;
    // The distance from the cap's centre to its farthest visible pixel, at scale 1.
    double m_capReach = 0.0;
    QImage m_shadowPicture;
    double m_shadowPictureRadius = -1.0;
    // Frames of a running demonstration: the area the next one repaints, and
    // the interval that must pass before it.
    QRect m_frameArea;
    QTimer m_frameTimer;
};
