// The yardstick of the idle benchmark: a Qt Widgets window of the size the
// main window takes on the same screen, holding one label and nothing else.

#include "app/window_size_rule.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("hello"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello, world"), &window), 0, Qt::AlignCenter);
    window.setFixedSize(mainWindowSizeForArea(QGuiApplication::primaryScreen()->availableGeometry().size()));
    window.show();
    return app.exec();
}
