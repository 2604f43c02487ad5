#include "app/application_font.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>

namespace {
const char kEmbeddedFontPath[] = ":/asset/fonts/NotoSansSC-VORDELMIS.otf";
}

QStringList registerApplicationFontFamilies(const QString &platformFamily)
{
    QStringList families;
    if (QFontDatabase::families().contains(platformFamily))
        families << platformFamily;

    const int fontId = QFontDatabase::addApplicationFont(QString::fromLatin1(kEmbeddedFontPath));
    if (fontId < 0) {
        qDebug() << "内嵌字体加载失败，将使用系统字体";
    } else {
        const QStringList embedded = QFontDatabase::applicationFontFamilies(fontId);
        qDebug() << "已加载内嵌字体:" << embedded;
        for (const QString &family : embedded) {
            if (!families.contains(family))
                families << family;
        }
    }
    if (families.isEmpty())
        families << platformFamily;
    return families;
}

QString setUpApplicationFont(QApplication &app, const UIPlatformConfig &config)
{
    const QStringList families = registerApplicationFontFamilies(config.fontFamily);
    QFont font(families.first(), config.pointSize);
    font.setFamilies(families);
    QApplication::setFont(font);
    app.setStyleSheet(QStringLiteral("QWidget { font-family: '%1'; }").arg(families.first()));
    return families.first();
}
