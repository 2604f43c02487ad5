#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class SimKeyButton;

// The Procreate page: the drawing app's shortcuts as a seven-column grid of
// caps on the page's background. A click selects the cap and emits the
// shortcut's name.
class ProcreateWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProcreateWidget(QWidget *parent = nullptr);
    ~ProcreateWidget() override;

    void clearSelection();

signals:
    void procreateKeyClicked(const QString &keyName);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupUI();
    void updateButtonLayout();

    QLabel *m_background = nullptr;
    QList<SimKeyButton *> m_buttonList;
    SimKeyButton *m_selectedButton = nullptr;
};
