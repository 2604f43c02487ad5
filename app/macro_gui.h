#pragma once

#include <QMainWindow>

class MainLayoutWidget;
class QScreen;

// The one top-level window: fixed-size from its screen, holding the main view.
class MacroGUI : public QMainWindow
{
    Q_OBJECT

public:
    explicit MacroGUI(QWidget *parent = nullptr);
    ~MacroGUI() override;

    MainLayoutWidget *mainLayoutWidget() const { return m_mainLayoutWidget; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void resizeForScreen(QScreen *screen, bool centre);
    void setupScreenAdaptiveResize();

    MainLayoutWidget *m_mainLayoutWidget = nullptr;
};
