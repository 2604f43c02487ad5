// Shows each editor page at its design size and at half size in a real window
// and saves a screenshot of each: page_screenshots <output folder>.
#include "app/application_font.h"
#include "app/ui_platform_config.h"
#include "ui/pages/combination_widget.h"
#include "ui/pages/debug_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <QDebug>

#include <functional>
#include <memory>

namespace {

// One page to capture: the name used in its file names, and a factory returning a new widget that
// savePage then owns.
struct PageEntry
{
    const char *name;
    std::function<QWidget *()> create;
};

// Every entry is saved at two sizes, so these nine entries give eighteen files.
const PageEntry kPages[] = {
    // Key cap, keyboard and pickers
    {"keyboard_windows", [] { return new KeyboardWidget; }},
    {"keyboard_mac", [] {
         auto *keyboard = new KeyboardWidget;
         keyboard->setMacLayout(true);
         return keyboard;
     }},
    {"combination", [] { return new CombinationWidget; }},
    {"multimedia", [] { return new MultimediaWidget; }},
    {"mouse", [] { return new MouseWidget; }},
    {"procreate", [] { return new ProcreateWidget; }},
    // Light, delay and debug pages
    {"light", [] { return new LightWidget; }},
    {"delay", [] { return new DelayWidget; }},
    {"debug", [] { return new DebugWidget; }},
};

// Builds a fresh widget for each size and appends a dark background to its own style sheet, so the
// page is grabbed over a fixed backdrop.
bool savePage(const PageEntry &page, const QSize &size, const QString &path)
{
    std::unique_ptr<QWidget> widget(page.create());
    widget->setFixedSize(size);
    widget->setStyleSheet(widget->styleSheet() + QStringLiteral("background-color: #202020;"));
    widget->show();
    widget->activateWindow();
    QApplication::processEvents();
    // A 200 ms local event loop lets layout and painting finish before the grab.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    return widget->grab().save(path);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        qCritical("usage: page_screenshots <output folder>");
        return 2;
    }
    // The first registered family names the font, and setFamilies adds the rest after it.
    const UIPlatformConfig config = currentUIPlatformConfig();
    const QStringList families = registerApplicationFontFamilies(config.fontFamily);
    QFont font(families.first(), config.pointSize);
    font.setFamilies(families);
    QApplication::setFont(font);

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int failures = 0;
    for (const PageEntry &page : kPages) {
        // 1552 x 496 is the design size, and 776 x 248 is half of it in each direction.
        for (const auto &[suffix, size] : {std::pair{"full", QSize(1552, 496)}, std::pair{"half", QSize(776, 248)}}) {
            const QString path = QStringLiteral("%1/%2_%3.png").arg(folder, page.name, suffix);
            if (!savePage(page, size, path)) {
                qCritical() << "could not save" << path;
                ++failures;
            }
        }
    }
    // A page that fails to save does not stop the rest, but it makes the exit status 1.
    return failures == 0 ? 0 : 1;
}
