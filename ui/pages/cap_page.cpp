#include "ui/pages/cap_page.h"

#include "ui/pages/page_scale.h"
#include "ui/pages/shared_picture.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

void applyCapFontRange(SimKeyButton *button, qreal factor)
{
    button->setFontPixelSizeRange(std::max(int(11 * factor), 8), std::max(int(16 * factor), 10));
}

void setUpPickerPage(QWidget *page)
{
    page->resize(PageScale::kDesignWidth, PageScale::kDesignHeight);
    page->setMinimumSize(PageScale::kDesignWidth / 2, PageScale::kDesignHeight / 2);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QLabel *createPageBackground(QWidget *page, const QString &path, const char *failureMessage)
{
    auto *label = new QLabel(page);
    const QPixmap picture = sharedPicture(path);
    if (picture.isNull()) {
        qDebug() << failureMessage;
        return label;
    }
    label->setPixmap(picture);
    label->setScaledContents(true);
    label->setGeometry(page->rect());
    label->lower();
    return label;
}

void moveCapSelection(SimKeyButton *&selected, SimKeyButton *clicked)
{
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
