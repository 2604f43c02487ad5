#include "tests/main/page_pick_support.h"
#include "tests/wait_limits.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace {

constexpr QChar kEllipsis(0x2026);
// Where a name too wide for the box may be broken; it draws nothing.
constexpr QChar kZeroWidthSpace(0x200B);

const QStringList kNineBindings{"key:a",       "key:b",          "key:c",
                                "combo:control", "combo:Shift+", "combo:Command",
                                "combo:option",  "key:d",        "key:e"};

// The callout's text as it is shown, without the break opportunities.
QString shownText(const QLabel *box)
{
    return box->text().remove(kZeroWidthSpace);
}

// Where a label draws its text: inside its border and padding (its contents
// rectangle), its margin and, at the left and top for a text aligned there,
// its indent; a negative indent on a label with a frame is half an "x".
QRect textArea(const QLabel *box)
{
    const int margin = box->margin();
    QRect area = box->contentsRect().adjusted(margin, margin, -margin, -margin);
    int indent = box->indent();
    if (indent < 0)
        indent = box->frameWidth() > 0 ? box->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return area.adjusted(indent, indent, 0, 0);
}

// The room the box's text needs when Qt lays it out in the box's own font
// within the width the box draws it in.
QRect neededTextRect(const QLabel *box)
{
    return box->fontMetrics().boundingRect(QRect(0, 0, textArea(box).width(), 100000),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, box->text());
}

// Every line of the box's text, as Qt wraps it there.
QStringList wrappedLines(const QLabel *box)
{
    QTextLayout layout(box->text(), box->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textArea(box).width());
        lines << box->text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Eighteen of the longest names the combination page offers.
QStringList eighteenLongNames()
{
    QStringList names;
    for (int i = 0; i < 9; ++i)
        names << QStringLiteral("Ctrl+Alt+Shift+Win+") << QStringLiteral("Ctrl+Shift+Alt+");
    return names;
}

QStringList combinationPicks(const QStringList &names)
{
    QStringList picks;
    for (const QString &name : names)
        picks << QStringLiteral("combo:") + name;
    return picks;
}

} // namespace

// The callout beside the knob shows every binding of the selected knob key:
// its box is as tall as the text laid out inside its border and padding, and
// a text taller than the view ends in an ellipsis instead of a cut line.
class CalloutTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void calloutShowsAllOfItsText_data();
    void calloutShowsAllOfItsText();
    void calloutTallerThanTheViewEndsInEllipsis_data();
    void calloutTallerThanTheViewEndsInEllipsis();

private:
    QLabel *calloutAfterPicks(const QSize &viewSize, const QStringList &picks);
    void verifyTextFits(const QLabel *box);
    std::unique_ptr<KnobViewFixture> f;
};

void CalloutTextTest::initTestCase()
{
    applyApplicationFont();
}

void CalloutTextTest::init()
{
    f = std::make_unique<KnobViewFixture>();
}

void CalloutTextTest::cleanup()
{
    QVERIFY(f->tearDownCleanly());
    f.reset();
}

// Knob key 1 selected with a press on its label, then the picks made on the
// pages, in a view of the given size.
QLabel *CalloutTextTest::calloutAfterPicks(const QSize &viewSize, const QStringList &picks)
{
    if (!f->showConnected())
        return nullptr;
    f->view->resize(viewSize);
    if (!QTest::qWaitFor([this, viewSize] { return f->view->size() == viewSize; }, kGenerousWaitMs))
        return nullptr;
    click(Probe::knobKeyLabel(*f->view, 1));
    for (const QString &pick : picks) {
        if (!pickCap(*f, pick)) {
            qWarning("cannot pick %s", qPrintable(pick));
            return nullptr;
        }
    }
    QLabel *box = Probe::calloutBox(*f->view);
    return box && box->isVisible() ? box : nullptr;
}

void CalloutTextTest::verifyTextFits(const QLabel *box)
{
    const QRect needed = neededTextRect(box);
    const QRect area = textArea(box);
    QVERIFY2(needed.height() <= area.height(),
             qPrintable(QStringLiteral("box %1 x %2: the text needs %3 px, the box gives it %4 px")
                            .arg(box->width())
                            .arg(box->height())
                            .arg(needed.height())
                            .arg(area.height())));
    QVERIFY2(box->heightForWidth(box->width()) <= box->height(),
             qPrintable(QStringLiteral("the box of %1 x %2 needs %3 px")
                            .arg(box->width())
                            .arg(box->height())
                            .arg(box->heightForWidth(box->width()))));
    for (const QString &line : wrappedLines(box))
        QVERIFY2(box->fontMetrics().horizontalAdvance(line.trimmed()) <= area.width(), qPrintable(line));
    QVERIFY(QRect(QPoint(0, 0), Probe::calloutLayer(*f->view)->size()).contains(box->geometry()));
}

void CalloutTextTest::calloutShowsAllOfItsText_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimumHeight");

    const QString nine = QStringLiteral("A B C control Shift+ Command option D E");
    const QString twelveCombos = QStringList(12, QStringLiteral("Ctrl+Shift+")).join(QLatin1Char(' '));
    const QString tooWide = QStringLiteral("Ctrl+Alt+Shift+Win+ F13 Ctrl+Alt+Shift+Win+");
    const QStringList tooWidePicks{"combo:Ctrl+Alt+Shift+Win+", "combo:F13", "combo:Ctrl+Alt+Shift+Win+"};

    const struct
    {
        const char *name;
        QSize size;
        int minimumHeight;
    } sizes[] = {{"1920 x 1080", {1920, 1080}, 90}, {"1280 x 720", {1280, 720}, 60}};
    for (const auto &size : sizes) {
        const auto row = [&size](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(size.name), QLatin1String(what))));
        };
        row("one short name") << size.size << QStringList{"key:a"} << QStringLiteral("A") << size.minimumHeight;
        row("nine bindings") << size.size << kNineBindings << nine << size.minimumHeight;
        row("18 long names") << size.size << combinationPicks(eighteenLongNames())
                             << eighteenLongNames().join(QLatin1Char(' '))
                             << size.minimumHeight;
        row("twelve combinations") << size.size << QStringList(12, QStringLiteral("combo:Ctrl+Shift+"))
                                   << twelveCombos << size.minimumHeight;
        row("names wider than the box") << size.size << tooWidePicks << tooWide << size.minimumHeight;
    }
}

void CalloutTextTest::calloutShowsAllOfItsText()
{
    QFETCH(QSize, viewSize);
    QFETCH(QStringList, picks);
    QFETCH(QString, text);
    QFETCH(int, minimumHeight);
    QLabel *box = calloutAfterPicks(viewSize, picks);
    QVERIFY(box);
    QCOMPARE(shownText(box), text);
    verifyTextFits(box);
    // No taller than the text needs, unless held at its minimum.
    if (box->height() > minimumHeight)
        QCOMPARE(box->height(), box->heightForWidth(box->width()));
    else
        QCOMPARE(box->height(), minimumHeight);
}

void CalloutTextTest::calloutTallerThanTheViewEndsInEllipsis_data()
{
    QTest::addColumn<QSize>("viewSize");
    // Eighteen long names need more height than these views have.
    QTest::newRow("1920 wide, 300 high") << QSize(1920, 300);
    QTest::newRow("1280 wide, 200 high") << QSize(1280, 200);
}

void CalloutTextTest::calloutTallerThanTheViewEndsInEllipsis()
{
    QFETCH(QSize, viewSize);
    QLabel *box = calloutAfterPicks(viewSize, combinationPicks(eighteenLongNames()));
    QVERIFY(box);
    const QString full = eighteenLongNames().join(QLatin1Char(' '));
    const QString shown = shownText(box);
    QVERIFY2(shown.endsWith(kEllipsis), qPrintable(shown));
    QVERIFY(shown.size() > 1);
    QVERIFY(full.startsWith(shown.chopped(1)));
    // As tall as the view allows, short of less than one more line.
    QCOMPARE(box->y(), 0);
    QVERIFY(box->height() <= viewSize.height());
    QVERIFY(box->height() + box->fontMetrics().lineSpacing() > viewSize.height());
    verifyTextFits(box);
}

QTEST_MAIN(CalloutTextTest)
#include "tst_callout_text.moc"
