#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class SimKeyButton;

// The mouse page: mouse buttons, wheel steps with modifiers and swipe
// gestures as a grid of caps. A click selects the cap and emits its name.
class MouseWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MouseWidget(QWidget *parent = nullptr);
    ~MouseWidget() override;

    void clearSelection();

signals:
    void mouseClicked(const QString &mouseKey);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void setupButtons();
    void addMouseButton(int x, int y, int width, int height, const QString &mouseKey);
    void updateButtonLayout();

    template <typename Visit>
    static void forEachDesignRect(Visit visit);

    QLabel *m_background = nullptr;
    SimKeyButton *m_selectedButton = nullptr;
    QHash<QString, SimKeyButton *> m_buttons;
};
