/*
 * Shows every multimedia function from the codec vocabulary as a cap in a seven-column grid over a
 * background picture. The vocabulary list is walked in order both at setup and on each resize, so
 * a cap's place follows from its index, and the cap itself is found by name in m_buttons. A click
 * moves the selection onto that cap and emits its name.
 */
#include "ui/pages/multimedia_widget.h"

#include "device/codec/binding_vocabulary.h"
#include "ui/pages/cap_page.h"
#include "ui/pages/page_background_label.h"
#include "ui/pages/page_scale.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QLabel>
#include <QResizeEvent>

namespace {

// The functions fill seven columns, row by row, in the vocabulary's order.
constexpr int kColumns = 7;
constexpr int kGridX = 16;
constexpr int kGridY = 84;
constexpr int kColumnStep = 219;
constexpr int kRowStep = 67;
constexpr int kCapWidth = 211;

// Maps an index to its design rectangle: index 9 lands in column 2, row 1, so x is 16 + 2·219 =
// 454 and y is 84 + 67 = 151.
QRect designRect(int index)
{
    return QRect(kGridX + kColumnStep * (index % kColumns), kGridY + kRowStep * (index / kColumns), kCapWidth,
                 kPickerCapHeight);
}

} // namespace

MultimediaWidget::MultimediaWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

MultimediaWidget::~MultimediaWidget() = default;

void MultimediaWidget::clearSelection()
{
    clearCapSelection(m_selectedButton);
}

void MultimediaWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_background)
        m_background->setGeometry(rect());
    updateButtonLayout();
}

void MultimediaWidget::setupUI()
{
    setUpPickerPage(this);
    m_background = createPageBackground(this, QStringLiteral(":/asset/multimedia/background.png"),
                                        "Failed to load multimedia background");
    setupButtons();
    updateButtonLayout();
}

void MultimediaWidget::setupButtons()
{
    const QList<knobcodec::MultimediaKey> &keys = knobcodec::multimediaKeys();
    for (int i = 0; i < keys.size(); ++i) {
        const QRect rect = designRect(i);
        addMultimediaButton(rect.x(), rect.y(), rect.width(), rect.height(), keys.at(i).name);
    }
}

void MultimediaWidget::addMultimediaButton(int x, int y, int width, int height, const QString &mediaKey)
{
    auto *button = new SimKeyButton(mediaKey, this);
    button->setObjectName(mediaKey);
    button->setGeometry(x, y, width, height);
    button->setFontPixelSizeRange(11, 16);
    // Names key the hash: a repeated name would replace the earlier entry and leave that cap
    // outside the layout pass.
    m_buttons.insert(mediaKey, button);
    connect(button, &SimKeyButton::clicked, this, [this, button, mediaKey] {
        qDebug() << "多媒体按键点击:" << mediaKey;
        moveCapSelection(m_selectedButton, button);
        emit multimediaClicked(mediaKey);
    });
}

void MultimediaWidget::updateButtonLayout()
{
    const PageScale scale = PageScale::of(this);
    const QList<knobcodec::MultimediaKey> &keys = knobcodec::multimediaKeys();
    for (int i = 0; i < keys.size(); ++i) {
        SimKeyButton *button = m_buttons.value(keys.at(i).name);
        if (!button)
            continue;
        // Unlike the mouse page, label sizes here follow the width ratio alone.
        applyCapFontRange(button, scale.sx);
        button->setGeometry(scale.rect(designRect(i)));
    }
}
