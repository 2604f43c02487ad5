/*
 * Starts the application: names it, routes its log output, sets the icon and font, then shows the
 * main window.
 */
#include "app/application_font.h"
#include "app/log_handler.h"
#include "app/macro_gui.h"
#include "app/ui_platform_config.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORDELMIS"));
    QApplication::setOrganizationName(QStringLiteral("VORDELMIS"));
    // The handler comes after the names because the log folder is taken from the application data
    // location those names decide.
    installFileMessageHandler();

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/asset/VL_logo.ico")));

    const UIPlatformConfig config = currentUIPlatformConfig();
    const QString fontFamily = setUpApplicationFont(app, config);

    qDebug() << "UI platform:" << config.platformName << ", font:" << fontFamily;

    MacroGUI window;
    window.show();
    return app.exec();
}
