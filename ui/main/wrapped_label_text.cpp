/*
 * Fits text into a word-wrapped label of fixed width. It first adds invisible break points after
 * the '+' signs of names too wide for the label. If the whole text is still too tall, it
 * binary-searches the longest prefix that fits with an ellipsis after it. Every measurement goes
 * through the label's own heightForWidth, so the label is left holding the last text it measured.
 */
#include "ui/main/wrapped_label_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include <algorithm>

namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kEllipsis(0x2026);

// The width the label lays its text out in, inside its border, padding,
// margin and indent.
int textWidth(const QLabel &label, int width)
{
    const QMargins contents = label.contentsMargins();
    // A negative indent is counted as zero here.
    return width - contents.left() - contents.right() - 2 * label.margin() - std::max(0, label.indent());
}

QString withBreaksInWideNames(const QString &text, const QFontMetrics &metrics, int available)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (metrics.horizontalAdvance(word) <= available)
            continue;
        // The scan runs right to left so an insertion after i does not shift the positions still
        // to check. Starting at size - 2 skips a trailing '+', where a break would be useless.
        for (qsizetype i = word.size() - 2; i >= 0; --i) {
            if (word.at(i) == QLatin1Char('+'))
                word.insert(i + 1, kZeroWidthSpace);
        }
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

int setWrappedLabelText(QLabel &label, const QString &text, int width, int maximumHeight)
{
    // Polishing first applies the style sheet's font and margins, so the measurements below use
    // them.
    label.ensurePolished();
    const QString wrappable = withBreaksInWideNames(text, label.fontMetrics(), textWidth(label, width));
    label.setText(wrappable);
    const int wholeHeight = label.heightForWidth(width);
    if (wholeHeight <= maximumHeight)
        return wholeHeight;

    // The longest start of the text that fits with the ellipsis after it.
    const auto cutAt = [&wrappable](qsizetype length) { return wrappable.left(length).trimmed() + kEllipsis; };
    qsizetype fitting = 0;
    qsizetype tooLong = wrappable.size();
    // cutAt(fitting) always fits, since length 0 gives the ellipsis alone, and cutAt(tooLong) does
    // not. Example: for 100 characters the first probe is 50.
    while (tooLong - fitting > 1) {
        const qsizetype middle = (fitting + tooLong) / 2;
        label.setText(cutAt(middle));
        if (label.heightForWidth(width) <= maximumHeight)
            fitting = middle;
        else
            tooLong = middle;
    }
    label.setText(cutAt(fitting));
    // The min covers a label in which even the lone ellipsis is taller than maximumHeight.
    return std::min(maximumHeight, label.heightForWidth(width));
}
