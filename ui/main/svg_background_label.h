#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QSvgRenderer>

// The window's background: an SVG painted straight onto the window, fitted into
// the label as a label shows a picture (its own shape kept, at the left edge,
// centred top to bottom). No picture of the window's size is kept: the
// drawing is a few flat fills and gradients, cheaper to paint where the window
// changes than to hold at every pixel.
class SvgBackgroundLabel : public QLabel
{
    Q_OBJECT

public:
    explicit SvgBackgroundLabel(QWidget *parent = nullptr);

    // Shows the picture at `path`; false, showing nothing, when it does not load.
    bool showSvg(const QString &path);
    QString svgPath() const { return m_path; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect pictureRect() const;
    void updateOpacity();

    QSvgRenderer m_renderer;
    QString m_path;
};
