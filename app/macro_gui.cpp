/*
 * Builds the single top-level window and keeps it fitted to its screen. The constructor fixes the
 * size from the primary screen's available area, or a default size when there is no screen,
 * centres the window there, and sets up a later re-fit whenever the native window moves to another
 * screen. It then fills a dark central widget with the main view and builds the hidden panel last.
 */
#include "app/macro_gui.h"

#include "app/ui_platform_config.h"
#include "app/window_size_rule.h"
#include "ui/main/main_layout_widget.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

void moveWindowInsideScreen(QWidget *window, QScreen *screen, bool centre)
{
    if (!screen || !window)
        return;
    const QRect area = screen->availableGeometry();
    const int w = window->width();
    const int h = window->height();

    int x = window->pos().x();
    int y = window->pos().y();
    if (centre) {
        // Centring comes before the clamp, so a window larger than the area still ends up pinned
        // to the area's top-left corner.
        x = area.left() + (area.width() - w) / 2;
        y = area.top() + (area.height() - h) / 2;
    }
    // The inner max keeps the right bound from falling below the left edge: with the area starting
    // at 0 and 1000 wide, a 1200-wide window gives max(0, -200) = 0, so x becomes 0.
    x = std::max(area.left(), std::min(x, std::max(area.left(), area.left() + area.width() - w)));
    y = std::max(area.top(), std::min(y, std::max(area.top(), area.top() + area.height() - h)));
    window->move(x, y);
}

} // namespace

MacroGUI::MacroGUI(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(currentUIPlatformConfig().windowTitle);
    // The size is fixed, so maximising is turned off to match.
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    QScreen *primary = QGuiApplication::primaryScreen();
    setFixedSize(primary ? mainWindowSizeForArea(primary->availableGeometry().size())
                         : kMainWindowSizeWithoutScreen);
    moveWindowInsideScreen(this, primary, true);
    setupScreenAdaptiveResize();

    auto *centralWidget = new QWidget(this);
    setCentralWidget(centralWidget);
    centralWidget->setStyleSheet(QStringLiteral("QWidget#centralWidget {     background-color: #1a1a1a; }"));
    // The style sheet selects by this object name, so only this widget gets the dark background
    // and its children keep theirs.
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    auto *layout = new QVBoxLayout(centralWidget);
    layout->setContentsMargins(0, 0, 0, 0);

    m_mainLayoutWidget = new MainLayoutWidget(this);
    layout->addWidget(m_mainLayoutWidget);

    buildHiddenPanel();
}

MacroGUI::~MacroGUI()
{
    // The panel's handle goes before the children: the main view's teardown
    // shuts hidapi down.
    disconnectDevice();
}

void MacroGUI::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

void MacroGUI::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
}

bool MacroGUI::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    return QMainWindow::nativeEvent(eventType, message, result);
}

void MacroGUI::resizeForScreen(QScreen *screen, bool centre)
{
    // A maximised or full-screen window keeps its state instead of being given the fixed size.
    if (!screen || isMaximized() || isFullScreen())
        return;
    const QSize size = mainWindowSizeForArea(screen->availableGeometry().size());
    // The fixed size is only reset when it differs, but the window is moved back inside the area
    // either way.
    if (size.width() >= 0 && size.height() >= 0 && size != this->size())
        setFixedSize(size);
    moveWindowInsideScreen(this, screen, centre);
}

void MacroGUI::setupScreenAdaptiveResize()
{
    // Deferred to the event loop because windowHandle() can be null until the window has been
    // shown.
    QTimer::singleShot(0, this, [this] {
        if (QWindow *window = windowHandle())
            connect(window, &QWindow::screenChanged, this,
                    [this](QScreen *newScreen) { resizeForScreen(newScreen, false); });
    });
}
