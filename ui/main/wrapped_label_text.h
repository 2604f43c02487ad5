#pragma once

#include <QString>

class QLabel;

// Puts `text` on a word-wrapped plain-text label that is `width` wide and
// returns the height the label needs to show all of it. The label measures
// itself: its own font, border, padding and margins, as its style sheet
// left them, so the height is the one it draws with.
//
// A name wider than the label gets break opportunities after its '+' signs,
// which draw nothing, so that it wraps instead of running past the border.
// A text that would need more than `maximumHeight` is cut so that it ends in
// an ellipsis within that height.
int setWrappedLabelText(QLabel &label, const QString &text, int width, int maximumHeight);
