#include "app/application_font.h"
#include "app/log_handler.h"
#include "app/macro_gui.h"
#include "app/ui_platform_config.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VORDELMIS"));
    QApplication::setOrganizationName(QStringLiteral("VORDELMIS"));
    installFileMessageHandler();

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/asset/VL_logo.ico")));

    const UIPlatformConfig config = currentUIPlatformConfig();
    const QStringList families = registerApplicationFontFamilies(config.fontFamily);
    QFont font(families.first(), config.pointSize);
    font.setFamilies(families);
    QApplication::setFont(font);
    app.setStyleSheet(QStringLiteral("QWidget { font-family: '%1'; }").arg(families.first()));

    qDebug() << "UI platform:" << config.platformName << ", font:" << families.first();

    MacroGUI window;
    window.show();
    return app.exec();
}
