#pragma once

#include <QColor>
#include <QPixmap>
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

private:
    // The shadow only changes with the scale, the size and its own settings,
    // not with the rotation: it is drawn once into a picture of the widget's
    // size and that picture is reused while a turn animates.
    const QPixmap &shadowPicture(double capRadius);
    void paintShadow(QPainter &painter, double capRadius) const;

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
    QPixmap m_shadowPicture;
    double m_shadowPictureRadius = -1.0;
};
