#pragma once

#include <QLabel>
#include <QString>

// A label that carries the name of the layout slot it fills ("Status", "Logo",
// "Knob", "TabBar", "SystemSwitch"). The name is not the object name; it does
// no dragging and handles no mouse events of its own.
class DraggableLabel : public QLabel
{
    Q_OBJECT

public:
    DraggableLabel(const QString &name, QWidget *parent);

    const QString &layoutName() const { return m_layoutName; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_layoutName;
};
