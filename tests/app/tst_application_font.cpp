// The embedded interface faces: which face draws Han and Latin text in the
// families the widgets name, and that every character the window shows is in
// the embedded font, so no system CJK collection is ever loaded.

#include "app/application_font.h"
#include "app/macro_gui.h"
#include "app/ui_platform_config.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QTabWidget>
#include <QTest>
#include <QTextLayout>

namespace {

// The family the embedded faces are registered under; Han text is expected to be drawn from it
// whatever family the widget asks for.
const QString kEmbeddedFamily = QStringLiteral("VORDELMIS Sans SC");
// Han characters only, so laying it out in any of the tested families should need a single face.
const QString kHanText = QStringLiteral("已连接设备组合键延时鼠标还原设置");

// The font files this process has mapped, from /proc/self/maps.
QStringList mappedFontFiles()
{
    // Each line of the maps file ends in the mapped file's path. A line is kept from its first
    // slash whenever it contains a fonts directory. If the file can't be opened, the list is
    // empty.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && line.contains("/fonts/"))
            files << QString::fromLocal8Bit(line.mid(path));
    }
    return files;
}

// The one face that lays out `text` in `font`, as the widgets draw it.
QRawFont drawingFace(const QFont &font, const QString &text)
{
    // Lays the text out as a single line, the way a label draws it. More than one glyph run means
    // several faces share the text. In that case an invalid raw font is returned, so the family
    // comparisons in the callers fail.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1)
        return {};
    return runs.first().rawFont();
}

// Gathers the texts of labels, buttons and tab captions anywhere under root; other widget kinds
// are not looked at.
QStringList widgetTexts(const QWidget &root)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>())
        texts << label->text();
    for (const QAbstractButton *button : root.findChildren<QAbstractButton *>())
        texts << button->text();
    for (const QTabWidget *tabs : root.findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    return texts;
}

} // namespace

class ApplicationFontTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The registered family list becomes the application font's family list, with its first
        // entry as the primary family. Every later slot then lays text out with the same fallback
        // chain as the window.
        m_families = registerApplicationFontFamilies(currentUIPlatformConfig().fontFamily);
        QFont font(m_families.first(), currentUIPlatformConfig().pointSize);
        font.setFamilies(m_families);
        QApplication::setFont(font);
    }

    void embeddedFamilyHasARegularAndABoldFace()
    {
        QVERIFY(m_families.contains(kEmbeddedFamily));
        const QStringList styles = QFontDatabase::styles(kEmbeddedFamily);
        QVERIFY2(styles.contains("Regular") && styles.contains("Bold"), qPrintable(styles.join(',')));
    }

    // Rows for three families: the configured one, a key-cap family the system may lack, and the
    // embedded one. Normal and Medium should both resolve to the Regular face; DemiBold and Bold
    // should resolve to the Bold face.
    void hanTextTakesTheEmbeddedFaceOfItsWeight_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("face");
        for (const QString &family : {currentUIPlatformConfig().fontFamily, QStringLiteral("Microsoft YaHei"),
                                      kEmbeddedFamily}) {
            const QByteArray name = family.toUtf8();
            QTest::newRow(name + " regular") << family << int(QFont::Normal) << QString("Regular");
            QTest::newRow(name + " medium") << family << int(QFont::Medium) << QString("Regular");
            QTest::newRow(name + " demibold") << family << int(QFont::DemiBold) << QString("Bold");
            QTest::newRow(name + " bold") << family << int(QFont::Bold) << QString("Bold");
        }
    }

    void hanTextTakesTheEmbeddedFaceOfItsWeight()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(QString, face);
        QFont font(family);
        font.setPixelSize(16);
        font.setWeight(QFont::Weight(weight));

        const QRawFont han = drawingFace(font, kHanText);
        QCOMPARE(han.familyName(), kEmbeddedFamily);
        QCOMPARE(han.styleName(), face);

        // Drawing Latin and Han text together makes the painter load whatever faces it falls back
        // to. After that, no mapped font file may have CJK in its path.
        QImage image(400, 40, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setFont(font);
        painter.drawText(4, 30, QStringLiteral("Ctrl+F1 ") + kHanText);
        painter.end();
        for (const QString &file : mappedFontFiles())
            QVERIFY2(!file.contains("CJK"), qPrintable(file));
    }

    void latinTextKeepsTheSystemsStandInForAMissingFamily()
    {
        const QString keyCapFamily = QStringLiteral("Microsoft YaHei");
        // Where the family is installed, the system's own face is used anyway, so the check would
        // prove nothing.
        if (QFontDatabase::families().contains(keyCapFamily))
            QSKIP("this system has the key caps' family");
        const QFont font(keyCapFamily);
        // For a family the system lacks, neither the resolved family nor the face that draws Latin
        // key-cap text may be the embedded one.
        QVERIFY(QFontInfo(font).family() != kEmbeddedFamily);
        QVERIFY(drawingFace(font, QStringLiteral("Ctrl")).familyName() != kEmbeddedFamily);
    }

    void everyCharacterTheWindowShowsIsEmbedded()
    {
        MacroGUI window;
        // The embedded Regular face is loaded straight from the resource at 16 pixels. Each
        // distinct non-space character that some widget text uses but the face lacks is collected
        // once, and the failure message prints them.
        const QRawFont embedded(QStringLiteral(":/asset/fonts/VORDELMISSansSC-Regular.otf"), 16);
        QVERIFY(embedded.isValid());
        QString missing;
        for (const QString &text : widgetTexts(window)) {
            for (const QChar c : text) {
                if (!c.isSpace() && !embedded.supportsCharacter(c) && !missing.contains(c))
                    missing += c;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

private:
    QStringList m_families;
};

// QTEST_MAIN creates a QApplication, which the font database, QPainter text and the window all
// need.
QTEST_MAIN(ApplicationFontTest)
#include "tst_application_font.moc"
