#pragma once

#include <QPushButton>
#include <QString>

class QSvgRenderer;

// The key cap of every page: a flat push button whose whole look is a style
// sheet rebuilt from its state (hovered, pressed, selected, disabled), its size
// and a few appearance settings. It can carry a small SVG icon centred near its
// top edge, with the label pushed down below it. Pages use `clicked()`.
class SimKeyButton : public QPushButton
{
    Q_OBJECT

public:
    explicit SimKeyButton(const QString &text, QWidget *parent = nullptr);
    ~SimKeyButton() override;

    void setSelected(bool selected);
    bool isSelected() const;

    void setFontFamily(const QString &family);
    void setFontPixelSizeRange(int minPx, int maxPx);
    void setBorderRadius(int px);
    void setBorderWidth(int px);
    void setFixedFontSize(bool fixed);
    void setTopIconSvg(const QString &path);

    void updateVisualState();
    int resolvedFontPixelSize() const;
    int resolvedHorizontalPadding() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int resolvedTopPadding() const;

    bool m_hovered = false;
    bool m_pressed = false;
    bool m_selected = false;
    QString m_fontFamily;
    int m_minFontPx = 11;
    int m_maxFontPx = 16;
    int m_borderRadius = 8;
    int m_borderWidth = 1;
    bool m_fixedFontSize = false;
    QSvgRenderer *m_topIcon = nullptr;
    QString m_topIconPath;
};
