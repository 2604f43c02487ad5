#pragma once

#include <QLabel>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>

// One clickable area of the keyboard picture, in the picture's own units.
struct KeyHotspot
{
    QRectF rect;
    quint16 keyCode = 0;
    QString name;
};

// The keyboard page's picture: an SVG drawn sharply at each size it is shown
// at (and at no other), that turns a left click on the picture into a key code through its hit map.
class KeyboardLabel : public QLabel
{
    Q_OBJECT

public:
    explicit KeyboardLabel(QWidget *parent = nullptr);

    void loadSvgImage(const QString &path);
    void setHotspots(const QList<KeyHotspot> &hotspots);
    QPointF mapToSvgCoordinates(const QPoint &pos) const;
    QSize sizeHint() const override;

signals:
    void keyClicked(uint16_t keyCode);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void drawAtSize(const QSize &size);

    QList<KeyHotspot> m_hotspots;
    QPointF m_pressPos;
    QSizeF m_svgSize{1552, 496};
    QString m_svgPath;
};
