/*
 * Lays out the mouse actions as caps over a background picture, placed from the kRows table on the
 * shared design canvas. forEachDesignRect walks the table once at setup to create a SimKeyButton
 * per name, and again on each resize to rescale the caps, which are found by name through
 * m_buttons. A click moves the page's selection onto that cap and emits the cap's name.
 */
#include "ui/pages/mouse_widget.h"

#include "ui/pages/cap_page.h"
#include "ui/pages/page_background_label.h"
#include "ui/pages/page_scale.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QLabel>
#include <QResizeEvent>

namespace {

// One row of the grid: its design y, the width of every cap in it, and the x distance from one
// cap's left edge to the next.
struct MouseRow
{
    int y;
    int capWidth;
    int step;
    const char *names[4]; // nullptr after the last action
};

// Buttons first; then each wheel row pairs up and down with one swipe.
const MouseRow kRows[] = {
    {84, 374, 382, {"鼠标左键", "鼠标中键", "鼠标右键", "点赞"}},
    {151, 502, 510, {"鼠标滚轮+", "鼠标滚轮-", "向左划屏"}},
    {218, 502, 510, {"Ctrl+鼠标向上", "Ctrl+鼠标向下", "向右划屏"}},
    {285, 502, 510, {"shift+鼠标向上", "shift+鼠标向下", "向上划屏"}},
    {352, 502, 510, {"Alt+鼠标向上", "Alt+鼠标向下", "向下划屏"}},
};

constexpr int kGridX = 16;

} // namespace

MouseWidget::MouseWidget(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
}

MouseWidget::~MouseWidget() = default;

void MouseWidget::clearSelection()
{
    clearCapSelection(m_selectedButton);
}

void MouseWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_background)
        m_background->setGeometry(rect());
    updateButtonLayout();
}

void MouseWidget::setupUI()
{
    setUpPickerPage(this);
    m_background = createPageBackground(this, QStringLiteral(":/asset/mouse/background.png"),
                                        "Failed to load mouse background");
    setupButtons();
    updateButtonLayout();
}

void MouseWidget::setupButtons()
{
    forEachDesignRect([this](const QString &name, const QRect &rect) {
        addMouseButton(rect.x(), rect.y(), rect.width(), rect.height(), name);
    });
}

void MouseWidget::addMouseButton(int x, int y, int width, int height, const QString &mouseKey)
{
    auto *button = new SimKeyButton(mouseKey, this);
    button->setObjectName(mouseKey);
    button->setGeometry(x, y, width, height);
    button->setFontPixelSizeRange(11, 16);
    // The hash is keyed by name, so each name in kRows must be unique for every cap to be found
    // again by the layout pass.
    m_buttons.insert(mouseKey, button);
    connect(button, &SimKeyButton::clicked, this, [this, button, mouseKey] {
        qDebug() << "鼠标按键点击:" << mouseKey;
        moveCapSelection(m_selectedButton, button);
        emit mouseClicked(mouseKey);
    });
}

void MouseWidget::updateButtonLayout()
{
    const PageScale scale = PageScale::of(this);
    // The labels follow the smaller factor, so they fit a page squeezed either way.
    forEachDesignRect([this, &scale](const QString &name, const QRect &rect) {
        SimKeyButton *button = m_buttons.value(name);
        if (!button)
            return;
        applyCapFontRange(button, scale.s);
        button->setGeometry(scale.rect(rect));
    });
}

template <typename Visit>
void MouseWidget::forEachDesignRect(Visit visit)
{
    for (const MouseRow &row : kRows) {
        // A row stops at its first null name or after four; for the first row (step 382, width
        // 374) the caps start at x 16, 398, 780 and 1162, and the last one ends at 1536.
        for (int column = 0; column < 4 && row.names[column]; ++column) {
            visit(QString::fromUtf8(row.names[column]),
                  QRect(kGridX + row.step * column, row.y, row.capWidth, kPickerCapHeight));
        }
    }
}
