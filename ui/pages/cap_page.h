#pragma once

#include <QString>

class QWidget;
class SimKeyButton;

// What the pages made of key caps share: the label range of their caps, the
// pickers' size and background panel, and how a cap becomes the page's one
// choice.

constexpr int kPickerCapHeight = 59;

// The label range of a page's caps: 11..16 pixels at the design size, never
// below 8..10.
void applyCapFontRange(SimKeyButton *button, qreal factor);

// Initial size, minimum size and size policy of a picker page.
void setUpPickerPage(QWidget *page);

// Makes `clicked` the page's only selected cap.
void moveCapSelection(SimKeyButton *&selected, SimKeyButton *clicked);
void clearCapSelection(SimKeyButton *&selected);
