#pragma once

#include <QStackedWidget>
#include <QString>

// The page stack: clips its pages to a rounded rectangle of `cornerRadius`
// pixels (no clipping at 0 or less). The layout name is not the object name.
class DraggableStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    DraggableStackedWidget(const QString &name, QWidget *parent);

    int cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(int radius) { m_cornerRadius = radius; }
    void updateMask();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_layoutName;
    int m_cornerRadius = 0;
};
