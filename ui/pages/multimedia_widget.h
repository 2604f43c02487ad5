#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QLabel;
class SimKeyButton;

// The multimedia page: the media, volume, display and application functions
// as a grid of caps. A click selects the cap and emits its name.
class MultimediaWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MultimediaWidget(QWidget *parent = nullptr);
    ~MultimediaWidget() override;

    void clearSelection();

signals:
    void multimediaClicked(const QString &mediaKey);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void setupButtons();
    void addMultimediaButton(int x, int y, int width, int height, const QString &mediaKey);
    void updateButtonLayout();

    QLabel *m_background = nullptr;
    SimKeyButton *m_selectedButton = nullptr;
    QHash<QString, SimKeyButton *> m_buttons;
};
