#include "app/application_font.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <utility>
#include <vector>

namespace {

// The regular and bold faces of one family: bold text keeps its own face
// instead of taking a bold one from the system.
const char *const kEmbeddedFontPaths[] = {
    ":/asset/fonts/VORDELMISSansSC-Regular.otf",
    ":/asset/fonts/VORDELMISSansSC-Bold.otf",
};

// The key caps, tabs and knob-key labels name this family in their style
// sheets besides the platform family.
const char kKeyCapFamily[] = "Microsoft YaHei";

// For each named family the system lacks, the face it gives Latin text
// instead. Asked before the embedded fonts are added: adding a font empties
// the font cache, so no font resolved here outlives the substitutions.
std::vector<std::pair<QString, QString>> latinStandIns(const QStringList &namedFamilies)
{
    const QStringList installed = QFontDatabase::families();
    std::vector<std::pair<QString, QString>> standIns;
    for (const QString &family : namedFamilies) {
        if (!installed.contains(family))
            standIns.emplace_back(family, QFontInfo(QFont(family)).family());
    }
    return standIns;
}

} // namespace

QStringList registerApplicationFontFamilies(const QString &platformFamily)
{
    const std::vector<std::pair<QString, QString>> standIns =
        latinStandIns({platformFamily, QString::fromLatin1(kKeyCapFamily)});

    QStringList families;
    if (QFontDatabase::families().contains(platformFamily))
        families << platformFamily;

    QStringList embedded;
    for (const char *path : kEmbeddedFontPaths) {
        const int fontId = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        for (const QString &family : QFontDatabase::applicationFontFamilies(fontId)) {
            if (!embedded.contains(family))
                embedded << family;
        }
    }
    if (embedded.isEmpty()) {
        qDebug() << "内嵌字体加载失败，将使用系统字体";
    } else {
        qDebug() << "已加载内嵌字体:" << embedded;
        for (const QString &family : embedded) {
            if (!families.contains(family))
                families << family;
        }
        // Without these, Han text in a family the system lacks goes to
        // whatever CJK face the system sorts first (mapping a whole system
        // collection, often with Japanese glyph forms); Latin text keeps the
        // system's choice.
        for (const auto &[family, latin] : standIns)
            QFont::insertSubstitutions(family, {latin, embedded.first()});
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
