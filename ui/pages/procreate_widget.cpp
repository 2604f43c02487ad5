/*
 * Builds one cap per Procreate shortcut as a child of the page background and arranges the caps in
 * a seven-column grid sized from the background's own width and height. Caps get no geometry in
 * setupUI; only updateButtonLayout places them, and it runs on every resize and show, so the grid
 * follows the background's current size. A click moves the selection onto that cap and emits the
 * shortcut's name.
 */
#include "ui/pages/procreate_widget.h"

#include "device/codec/procreate_shortcuts.h"
#include "ui/pages/cap_page.h"
#include "ui/pages/page_background_label.h"
#include "ui/pages/page_scale.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int kColumns = 7;
const char kProcreateFontFamily[] = "Microsoft YaHei";

} // namespace

ProcreateWidget::ProcreateWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

ProcreateWidget::~ProcreateWidget() = default;

void ProcreateWidget::clearSelection()
{
    clearCapSelection(m_selectedButton);
}

void ProcreateWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_background)
        m_background->setGeometry(rect());
    updateButtonLayout();
}

void ProcreateWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateButtonLayout();
}

void ProcreateWidget::setupUI()
{
    setUpPickerPage(this);
    // The caps live on the background, so it must exist with or without its picture.
    m_background = createPageBackground(this, QStringLiteral(":/asset/procreate/background.png"),
                                        "Failed to load procreate background");
    for (const knobcodec::ProcreateShortcut &shortcut : knobcodec::procreateShortcuts()) {
        auto *button = new SimKeyButton(shortcut.name, m_background);
        button->setObjectName(shortcut.name);
        button->setFontFamily(QString::fromLatin1(kProcreateFontFamily));
        m_buttonList.append(button);
        const QString keyName = shortcut.name;
        connect(button, &SimKeyButton::clicked, this, [this, button, keyName] {
            qDebug() << "Procreate按键被点击:" << keyName;
            moveCapSelection(m_selectedButton, button);
            emit procreateKeyClicked(keyName);
        });
    }
    qDebug() << "ProcreateWidget initialized with" << m_buttonList.size() << "buttons";
}

void ProcreateWidget::updateButtonLayout()
{
    // There is nothing to place before setup has made the caps, or while the background has no
    // area.
    if (m_buttonList.isEmpty() || !m_background)
        return;
    const int w = m_background->width();
    const int h = m_background->height();
    if (w < 1 || h < 1)
        return;

    const qreal sx = qreal(w) / PageScale::kDesignWidth;
    const qreal sy = qreal(h) / PageScale::kDesignHeight;
    // Each size is scaled and truncated on its own, then held at a floor. At the 1552 x 496 design
    // size this gives 210 x 59 caps, gaps of 8 and 16 pixels and a largest font of 14. At half
    // width the caps are 105 wide and the font stays at its floor of 8.
    const int capWidth = std::max(int(210 * sx), 50);
    const int capHeight = std::max(int(59 * sy), 20);
    const int gapX = std::max(int(8 * sx), 2);
    const int gapY = std::max(int(16 * sy), 4);
    const int largestFont = std::max(int(14 * sx), 8);
    const int originX = int(16 * sx);
    const int originY = int(84 * sy);

    for (int i = 0; i < m_buttonList.size(); ++i) {
        SimKeyButton *button = m_buttonList.at(i);
        // Positions step by the truncated cap size plus the gap, so at design size the columns sit
        // 218 pixels apart and the rows 75.
        const int column = i % kColumns;
        const int row = i / kColumns;
        button->setGeometry(originX + column * (capWidth + gapX), originY + row * (capHeight + gapY), capWidth,
                            capHeight);
        button->setFontPixelSizeRange(8, largestFont);
        button->show();
    }
    qDebug() << "ProcreateWidget layout updated: bgSize=" << w << "x" << h << "buttonSize=" << capWidth << "x"
             << capHeight << "gap=" << gapX << "x" << gapY;
}
