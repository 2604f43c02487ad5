/*
 * Helpers shared by the key-cap pages: the scaled label font range, the size setup of picker
 * pages, and a single selection kept through a pointer the page owns and passes in by reference.
 */
#include "ui/pages/cap_page.h"

#include "ui/pages/page_scale.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>

#include <algorithm>

void applyCapFontRange(SimKeyButton *button, qreal factor)
{
    button->setFontPixelSizeRange(std::max(int(11 * factor), 8), std::max(int(16 * factor), 10));
}

void setUpPickerPage(QWidget *page)
{
    page->resize(PageScale::kDesignWidth, PageScale::kDesignHeight);
    // A page can shrink to half its design size in each direction.
    page->setMinimumSize(PageScale::kDesignWidth / 2, PageScale::kDesignHeight / 2);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void moveCapSelection(SimKeyButton *&selected, SimKeyButton *clicked)
{
    // Clicking the already selected cap clears it and then sets it again, so it stays selected.
    if (selected)
        selected->setSelected(false);
    clicked->setSelected(true);
    selected = clicked;
}

void clearCapSelection(SimKeyButton *&selected)
{
    if (!selected)
        return;
    selected->setSelected(false);
    selected = nullptr;
}
