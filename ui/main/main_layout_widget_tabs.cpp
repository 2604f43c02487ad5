/*
 * Builds and animates the main view's top controls. The first is a row of tab labels where tab i
 * selects page i of a stacked widget. The second is a two-option switch that flips the keyboard
 * page between Mac and Windows layouts. All sizes and positions are recomputed from the widget's
 * current width through scaledX. computeTabWidths feeds tabRowWidth, tabRectForIndex,
 * layoutTabWidgets and updateTabIcons. setupTabBar, setupSystemSwitch and setupPageStack create
 * the widgets. switchToTab and switchKeyboardSystem start animations held in member pointers;
 * while a pointer is set, later switches and relayouts hold back. Tab and option labels carry
 * their index and icon paths as dynamic properties and route their events through this widget's
 * event filter.
 */
#include "ui/main/main_layout_widget.h"

#include "ui/main/draggable_label.h"
#include "ui/main/draggable_stacked_widget.h"
#include "ui/main/main_view_look.h"
#include "ui/main/tracked_animation.h"
#include "ui/pages/combination_widget.h"
#include "ui/pages/debug_widget.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"
#include "ui/pages/render_svg_pixmap.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QEasingCurve>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace {

// Counts the debug tab too; computeTabWidths uses kTabCount - 1 while it is hidden, so the debug
// entry must stay last in every per-tab array here and in setupPageStack.
constexpr int kTabCount = 8;

// Design widths of the tabs on a main view 1920 wide.
constexpr int kBaseTabWidths[kTabCount] = {110, 120, 112, 100, 100, 100, 127, 86};

// Text and icon name of each tab; tab i shows page i of the stack. The debug
// tab borrows the keyboard's icons.
struct TabEntry
{
    const char *text;
    // Base name only; setup expands it to ":/asset/<icon>_active.svg" and
    // ":/asset/<icon>_inactive.svg".
    const char *icon;
};

// Order must match kBaseTabWidths and the page order in setupPageStack, since the same index picks
// the width, the label and the page.
const TabEntry kTabs[kTabCount] = {
    {"键盘", "keyboard"}, {"组合键", "combo"},  {"多媒体", "multimedia"}, {"灯光", "light"},
    {"鼠标", "mouse"},    {"延时", "delay"},    {"Procreate", "procreate"}, {"调试", "keyboard"},
};

// Shared by the page slide and both highlight slides, so they finish together.
constexpr int kSlideMs = 220;
// Length of each half of the keyboard swap; the whole out-and-back takes twice this.
constexpr int kSwapHalfMs = 120;

// Object names that later findChild lookups depend on; a mismatch makes the lookups return null
// and the styling steps silently skip that child.
const char kTabIconName[] = "tabIconImage";
const char kTabTextName[] = "tabIconText";
const char kSystemIconName[] = "systemIconImage";

const QString kTransparentStyle = QStringLiteral("QLabel { background: transparent; }");
// The current tab never changes under the mouse; the other tabs and the
// switch options darken on hover only while a device can be edited.
const QString kCurrentTabStyle = QStringLiteral(
    "QLabel {  background: transparent;  border-radius: 8px;}QLabel:hover {  background: transparent;}");
const QString kOtherTabConnectedStyle = QStringLiteral(
    "QLabel {  background: transparent;  border-radius: 8px;}QLabel:hover {  background-color: #272A2B;}");
const QString kOtherTabDisconnectedStyle =
    QStringLiteral("QLabel {  background: transparent;  border-radius: 8px;}");
// Filled by two chained arg calls, colour first and pixel size second.
const QString kTabTextStyle = QStringLiteral(
    "QLabel {  background: transparent;  color: %1;  font-family: 'Microsoft YaHei';  font-size: %2px;  "
    "font-weight: 500;}");
const QString kCurrentTabTextColor = QStringLiteral("#BEF449");
const QString kOtherTabTextColor = QStringLiteral("#67696A");

// Must describe the same font as kTabTextStyle so that measured text widths equal the rendered
// ones.
QFont tabTextFont(int pixelSize)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setWeight(QFont::Medium);
    font.setPixelSize(pixelSize);
    return font;
}

// Used for every non-current tab and for both system options, whose selection is shown by the
// highlight label instead.
QString otherOptionStyle(bool connected)
{
    return connected ? kOtherTabConnectedStyle : kOtherTabDisconnectedStyle;
}

// Builds the animation without starting it; the parent owns it, so adding it to a group or to a
// tracked slot is up to the caller.
QPropertyAnimation *slideAnimation(QObject *target, const QByteArray &property, const QVariant &from,
                                   const QVariant &to, int durationMs, QEasingCurve::Type easing,
                                   QObject *parent)
{
    auto *animation = new QPropertyAnimation(target, property, parent);
    animation->setDuration(durationMs);
    animation->setEasingCurve(easing);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

} // namespace

void MainLayoutWidget::setupTabBar()
{
    m_tabBar = new DraggableLabel(QStringLiteral("TabBar"), this);
    m_tabBar->setScaledContents(false);
    // The fixed 740 width is provisional; resizeTabBarToContent replaces it at the end of setup,
    // and the 52 height is kept.
    m_tabBar->setStyleSheet(tabBarStyle(8));
    m_tabBar->setGeometry(0, 0, 740, 52);

    // The highlight sits lowered beneath the tabs and ignores the mouse, so presses on it reach
    // the tab above.
    m_tabHighlight = new QLabel(m_tabBar);
    m_tabHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tabHighlight->setStyleSheet(tabHighlightStyle(8));
    m_tabHighlight->lower();

    for (int i = 0; i < kTabCount; ++i) {
        auto *tab = new QLabel(m_tabBar);
        tab->setAttribute(Qt::WA_StyledBackground);
        // The index and both icon paths ride on the label; updateTabIcons reads the icon paths
        // back to choose the active or inactive picture.
        tab->setProperty("tabIndex", i);
        tab->setProperty("activeIcon", QStringLiteral(":/asset/%1_active.svg").arg(QLatin1String(kTabs[i].icon)));
        tab->setProperty("inactiveIcon",
                         QStringLiteral(":/asset/%1_inactive.svg").arg(QLatin1String(kTabs[i].icon)));
        tab->installEventFilter(this);
        tab->setCursor(Qt::PointingHandCursor);
        // The debug tab waits for its unlock gesture.
        if (i == kDebugTabIndex)
            tab->hide();

        // 16 is only a start size; updateTabIcons resizes the icon for the current width.
        auto *icon = new QLabel(tab);
        icon->setObjectName(QLatin1String(kTabIconName));
        icon->setFixedSize(16, 16);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setStyleSheet(kTransparentStyle);

        auto *text = new QLabel(QString::fromUtf8(kTabs[i].text), tab);
        text->setObjectName(QLatin1String(kTabTextName));
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(kTransparentStyle);

        // Keeps each tab above the highlight label created before it.
        tab->raise();
        m_tabLabels[i] = tab;
    }

    // Order matters: the bar width must be final before gaps are split, and updateTabIcons centres
    // on the tab sizes that layoutTabWidgets sets.
    resizeTabBarToContent();
    layoutTabWidgets();
    updateTabIcons();
}

int MainLayoutWidget::tabRowWidth() const
{
    // Sum of the visible widths plus a gap before, between and after them; e.g. base widths
    // summing to 769 with a gap of 6 give 769 + 8 × 6 = 817.
    int widths[kTabCount] = {};
    const int n = computeTabWidths(widths);
    const int gap = std::max(4, scaledX(width(), 6));
    return std::accumulate(widths, widths + n, 0) + (n + 1) * gap;
}

void MainLayoutWidget::resizeTabBarToContent()
{
    // Changes only the width; the height stays as set in setup.
    if (m_tabBar)
        m_tabBar->resize(tabRowWidth(), m_tabBar->height());
}

void MainLayoutWidget::setupSystemSwitch()
{
    m_systemSwitch = new DraggableLabel(QStringLiteral("SystemSwitch"), this);
    m_systemSwitch->setScaledContents(false);
    m_systemSwitch->setStyleSheet(tabBarStyle(8));

    m_systemHighlight = new QLabel(m_systemSwitch);
    m_systemHighlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_systemHighlight->setStyleSheet(tabHighlightStyle(8));
    m_systemHighlight->lower();

    m_windowsOption = new QLabel(m_systemSwitch);
    m_macOption = new QLabel(m_systemSwitch);

    struct OptionEntry
    {
        QLabel *option;
        bool mac;
        const char *icon;
    };
    // Mac is index 0 and Windows 1, the same numbering systemRectForIndex uses.
    const OptionEntry options[] = {{m_macOption, true, "mac"}, {m_windowsOption, false, "win"}};
    for (const OptionEntry &entry : options) {
        QLabel *option = entry.option;
        option->setAttribute(Qt::WA_StyledBackground);
        option->setProperty("systemIndex", entry.mac ? 0 : 1);
        option->setProperty("macLayout", entry.mac);
        option->setProperty("activeIcon",
                            QStringLiteral(":/asset/%1_active.svg").arg(QLatin1String(entry.icon)));
        option->setProperty("inactiveIcon",
                            QStringLiteral(":/asset/%1_inactive.svg").arg(QLatin1String(entry.icon)));
        option->installEventFilter(this);
        option->setCursor(Qt::PointingHandCursor);

        auto *layout = new QHBoxLayout(option);
        // The Mac picture is drawn off-centre; its left margin moves it back.
        layout->setContentsMargins(entry.mac ? scaledX(width(), 16) : 0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setAlignment(Qt::AlignCenter);
        auto *icon = new QLabel(option);
        icon->setObjectName(QLatin1String(kSystemIconName));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setStyleSheet(kTransparentStyle);
        layout->addWidget(icon, 0, Qt::AlignCenter);

        option->raise();
    }

    layoutSystemSwitchWidgets();
    updateSystemSwitchIcons();
}

void MainLayoutWidget::setupPageStack()
{
    m_contentStack = new DraggableStackedWidget(QStringLiteral("ContentStack"), this);
    m_contentStack->setCornerRadius(0);

    m_keyboardWidget = new KeyboardWidget(this);
    // Starts the page on the same layout as m_isMacLayout, so the switch and the keys agree before
    // any swap.
    m_keyboardWidget->setMacLayout(m_isMacLayout);
    m_combinationWidget = new CombinationWidget(this);
    connect(m_combinationWidget, &CombinationWidget::combinationClicked, this,
            &MainLayoutWidget::onCombinationClicked);
    m_multimediaWidget = new MultimediaWidget(this);
    connect(m_multimediaWidget, &MultimediaWidget::multimediaClicked, this,
            &MainLayoutWidget::onMultimediaClicked);
    m_lightWidget = new LightWidget(this);
    // Fires once, 20 ms after each start, into flushPendingLightSettings.
    m_lightSendTimer = new QTimer(this);
    m_lightSendTimer->setSingleShot(true);
    m_lightSendTimer->setInterval(20);
    connect(m_lightSendTimer, &QTimer::timeout, this, &MainLayoutWidget::flushPendingLightSettings);
    connect(m_lightWidget, &LightWidget::lightSettingsChanged, this,
            &MainLayoutWidget::onLightSettingsChanged);
    m_mouseWidget = new MouseWidget(this);
    connect(m_mouseWidget, &MouseWidget::mouseClicked, this, &MainLayoutWidget::onMouseClicked);
    m_delayWidget = new DelayWidget(this);
    m_procreateWidget = new ProcreateWidget(this);
    connect(m_procreateWidget, &ProcreateWidget::procreateKeyClicked, this,
            &MainLayoutWidget::onProcreateKeyClicked);
    m_debugWidget = new DebugWidget(this);
    connect(m_debugWidget, &DebugWidget::sendHexData, this, &MainLayoutWidget::onDebugSendHexData);
    // Leaving debug mode from the page hides its tab again.
    connect(m_debugWidget, &DebugWidget::exitDebugMode, this, &MainLayoutWidget::hideDebugTab);

    // Added in tab order: the stack index of a page is the index of its tab.
    QWidget *const pages[kTabCount] = {m_keyboardWidget, m_combinationWidget, m_multimediaWidget,
                                       m_lightWidget,    m_mouseWidget,       m_delayWidget,
                                       m_procreateWidget, m_debugWidget};
    for (QWidget *page : pages)
        m_contentStack->addWidget(page);
    m_contentStack->setCurrentIndex(0);
}

int MainLayoutWidget::computeTabWidths(int *widths) const
{
    // Each width is the largest of 40, the scaled design width and the text width plus padding.
    // For example, text 48 wide plus padding 30 gives 78, which loses to a scaled base of 110. The
    // array must hold kTabCount entries; the return value is how many are filled.
    const int W = width();
    const int n = m_debugTabVisible ? kTabCount : kTabCount - 1;
    const QFontMetrics metrics(tabTextFont(std::max(10, scaledX(W, 16))));
    // Room around a text: the icon, the gap to it and the side margins.
    const int extra = std::max(8, scaledX(W, 8)) + std::max(4, scaledX(W, 6)) + std::max(12, scaledX(W, 16));
    for (int i = 0; i < n; ++i) {
        int w = std::max(40, scaledX(W, kBaseTabWidths[i]));
        // Before setupTabBar has filled m_tabLabels, only the design widths count.
        if (m_tabLabels[i]) {
            if (const auto *text = m_tabLabels[i]->findChild<QLabel *>(QLatin1String(kTabTextName)))
                w = std::max(w, metrics.horizontalAdvance(text->text()) + extra);
        }
        widths[i] = w;
    }
    return n;
}

QRect MainLayoutWidget::tabRectForIndex(int index) const
{
    if (!m_tabBar)
        return {};
    int widths[kTabCount] = {};
    const int n = computeTabWidths(widths);
    const int tabHeight = std::max(18, scaledX(width(), 36));
    const int y = std::max(0, (m_tabBar->height() - tabHeight) / 2);
    // An index past the visible tabs, such as the hidden debug tab, maps to the last visible one;
    // n is at least seven, so the range is never empty.
    index = std::clamp(index, 0, n - 1);

    // The free room is shared by the n + 1 gaps around and between the tabs;
    // the first gaps take one pixel more each until the remainder is used up.
    const int free = std::max(0, m_tabBar->width() - std::accumulate(widths, widths + n, 0));
    // E.g. a free width of 50 over 8 gaps gives gap 6 and remainder 2. Gaps 0 and 1 are then 7
    // wide, so tab 2 starts at 7 + 110 + 7 + 120 + 6 = 250.
    const int gap = free / (n + 1);
    const int remainder = free % (n + 1);
    int x = 0;
    for (int j = 0; j <= index; ++j) {
        x += gap + (j < remainder ? 1 : 0);
        if (j < index)
            x += widths[j];
    }
    return QRect(x, y, widths[index], tabHeight);
}

void MainLayoutWidget::layoutTabWidgets()
{
    int widths[kTabCount] = {};
    const int n = computeTabWidths(widths);
    // Only visible tabs are placed; the hidden debug tab keeps whatever geometry it last had.
    for (int i = 0; i < n; ++i) {
        if (QLabel *tab = m_tabLabels[i]) {
            tab->setGeometry(tabRectForIndex(i));
            tab->raise();
        }
    }
    // Left alone while its slide runs so a relayout does not fight the animation's geometry
    // writes.
    if (m_tabHighlight && !m_tabHighlightAnimation) {
        m_tabHighlight->setGeometry(tabRectForIndex(m_currentTabIndex));
        m_tabHighlight->lower();
    }
}

void MainLayoutWidget::updateTabIcons()
{
    const int W = width();
    const bool connected = m_deviceConnected;
    const int iconSide = std::max(12, scaledX(W, 16));
    const int textPixels = std::max(10, scaledX(W, 16));
    const QFontMetrics metrics(tabTextFont(textPixels));
    const int iconGap = std::max(4, scaledX(W, 6));

    int widths[kTabCount] = {};
    const int n = computeTabWidths(widths);
    for (int i = 0; i < n; ++i) {
        QLabel *tab = m_tabLabels[i];
        if (!tab)
            continue;
        const bool current = i == m_currentTabIndex;
        // The current tab gets the style that ignores hover; the others darken on hover only while
        // connected.
        tab->setStyleSheet(current ? kCurrentTabStyle : otherOptionStyle(connected));

        auto *icon = tab->findChild<QLabel *>(QLatin1String(kTabIconName));
        if (icon) {
            const QString path = tab->property(current ? "activeIcon" : "inactiveIcon").toString();
            icon->setPixmap(renderSvgPixmap(path, QSize(iconSide, iconSide), icon));
            icon->setFixedSize(iconSide, iconSide);
        }
        auto *text = tab->findChild<QLabel *>(QLatin1String(kTabTextName));
        if (!text)
            continue;
        const int textWidth = metrics.horizontalAdvance(text->text());
        text->setStyleSheet(
            kTabTextStyle.arg(current ? kCurrentTabTextColor : kOtherTabTextColor).arg(textPixels));
        text->setAlignment(Qt::AlignCenter);
        // The text label spans the full tab height so its centre alignment centres it vertically.
        text->setFixedSize(textWidth, tab->height());
        if (icon) {
            // Icon and text are centred together as one row.
            const int x0 = (tab->width() - icon->width() - iconGap - textWidth) / 2;
            icon->move(x0, (tab->height() - icon->height()) / 2);
            text->move(x0 + icon->width() + iconGap, (tab->height() - text->height()) / 2);
        }
    }
}

void MainLayoutWidget::switchToTab(int index)
{
    // Refused while a page slide runs, and for indices outside the stack.
    if (!m_contentStack || index < 0 || index >= m_contentStack->count() || m_pageSlideAnimation)
        return;
    const int old = m_currentTabIndex;
    // Set before anything animates, so a press during the slide is refused.
    m_currentTabIndex = index;

    QWidget *oldPage = m_contentStack->widget(old);
    QWidget *newPage = m_contentStack->widget(index);
    const int w = m_contentStack->width();
    const int h = m_contentStack->height();
    // Without a real size or a change of page, the page is swapped at once without animation.
    if (old != index && oldPage && newPage && w > 0 && h > 0) {
        oldPage->setGeometry(0, 0, w, h);
        newPage->setGeometry(0, 0, w, h);
        // The new page comes in from the side of its tab.
        const int d = index > old ? w : -w;
        oldPage->move(0, 0);
        newPage->move(d, 0);
        oldPage->show();
        newPage->show();
        newPage->raise();

        auto *slide = new QParallelAnimationGroup(this);
        slide->addAnimation(slideAnimation(oldPage, "pos", QPoint(0, 0), QPoint(-d, 0), kSlideMs,
                                           QEasingCurve::InOutCubic, slide));
        slide->addAnimation(slideAnimation(newPage, "pos", QPoint(d, 0), QPoint(0, 0), kSlideMs,
                                           QEasingCurve::InOutCubic, slide));
        // Only once the slide ends does the stack change its current page; both pages are then set
        // back to the origin so the stack shows them in place.
        connect(slide, &QAbstractAnimation::finished, this, [this, index, oldPage, newPage] {
            m_contentStack->setCurrentIndex(index);
            oldPage->move(0, 0);
            newPage->move(0, 0);
        });
        startTrackedAnimation(this, slide, m_pageSlideAnimation);
    } else {
        m_contentStack->setCurrentIndex(index);
    }

    if (m_tabHighlight) {
        const QRect target = tabRectForIndex(index);
        if (old == index) {
            m_tabHighlight->setGeometry(target);
        } else {
            // Any running highlight slide is stopped, and the new one starts from the old tab's
            // rectangle rather than from a mid-flight position.
            stopTrackedAnimation(m_tabHighlightAnimation);
            const QRect start = tabRectForIndex(old);
            m_tabHighlight->setGeometry(start);
            startTrackedAnimation(this,
                         slideAnimation(m_tabHighlight, "geometry", start, target, kSlideMs,
                                        QEasingCurve::InOutCubic, this),
                         m_tabHighlightAnimation);
        }
    }

    updateTabIcons();

    // The layout switch belongs to the keyboard page only.
    if (m_systemSwitch) {
        // The switch is shown only on tab 0 and is relaid out and restyled each time it returns,
        // since the width may have changed while it was hidden.
        m_systemSwitch->setVisible(index == 0);
        if (index == 0) {
            layoutSystemSwitchWidgets();
            updateSystemSwitchIcons();
            m_systemSwitch->raise();
        }
    }

    qDebug() << "Switched to tab:" << index;
}

QRect MainLayoutWidget::systemRectForIndex(int index) const
{
    if (!m_systemSwitch)
        return {};
    const int W = width();
    const int macWidth = std::max(40, scaledX(W, 81));
    const int windowsWidth = std::max(60, scaledX(W, 115));
    const int height = std::max(20, scaledX(W, 36));
    const int gap = std::max(4, scaledX(W, 8));
    // The two options are centred as a pair. E.g. widths 81 and 115 with gap 8 take 204; in a
    // switch 260 wide x0 is 28 and Windows starts at 117.
    const int x0 = std::max(0, (m_systemSwitch->width() - (macWidth + windowsWidth + gap)) / 2);
    const int y = std::max(0, (m_systemSwitch->height() - height) / 2);
    // Any index of 0 or less is Mac; any other is Windows.
    if (index <= 0)
        return QRect(x0, y, macWidth, height);
    return QRect(x0 + macWidth + gap, y, windowsWidth, height);
}

void MainLayoutWidget::layoutSystemSwitchWidgets()
{
    if (!m_systemSwitch)
        return;
    if (m_macOption) {
        m_macOption->setGeometry(systemRectForIndex(0));
        m_macOption->raise();
        if (auto *layout = qobject_cast<QHBoxLayout *>(m_macOption->layout()))
            layout->setContentsMargins(scaledX(width(), 16), 0, 0, 0);
    }
    if (m_windowsOption) {
        m_windowsOption->setGeometry(systemRectForIndex(1));
        m_windowsOption->raise();
    }
    // Skipped while the switch highlight is sliding, as with the tab highlight.
    if (m_systemHighlight && !m_systemHighlightAnimation) {
        m_systemHighlight->setGeometry(systemRectForIndex(m_isMacLayout ? 0 : 1));
        m_systemHighlight->lower();
    }
}

void MainLayoutWidget::updateSystemSwitchIcons()
{
    const int W = width();
    const bool connected = m_deviceConnected;
    const QSize iconSize(std::max(42, scaledX(W, 83)), std::max(10, scaledX(W, 20)));
    for (QLabel *option : {m_macOption, m_windowsOption}) {
        if (!option)
            continue;
        option->setStyleSheet(otherOptionStyle(connected));
        // With no device connected the options keep the arrow cursor and get no hover style.
        option->setCursor(connected ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto *icon = option->findChild<QLabel *>(QLatin1String(kSystemIconName));
        if (!icon)
            continue;
        // The Mac option is chosen when the Mac layout is on, the Windows option when it is off.
        const bool chosen = (option == m_macOption) == m_isMacLayout;
        const QPixmap picture =
            renderSvgPixmap(option->property(chosen ? "activeIcon" : "inactiveIcon").toString(), iconSize, icon);
        icon->setPixmap(picture);
        // A failed render leaves the icon label's size untouched.
        if (!picture.isNull())
            icon->setFixedSize(iconSize);
    }
}

void MainLayoutWidget::switchKeyboardSystem(bool mac)
{
    // Choosing the layout already shown does nothing, and it starts no animation.
    if (mac == m_isMacLayout)
        return;

    QWidget *layer = m_keyboardWidget ? m_keyboardWidget->keyLayer() : nullptr;
    // A swap still running is finished first, so that the new one starts
    // from the layer's home and no layout is left half applied.
    if (m_keyboardSwapAnimation && m_keyboardWidget) {
        // The group's first child is the slide-out, whose start value is the layer's home
        // position.
        const auto *slideOut = qobject_cast<QPropertyAnimation *>(m_keyboardSwapAnimation->animationAt(0));
        const QPoint home = slideOut ? slideOut->startValue().toPoint() : QPoint();
        stopTrackedAnimation(m_keyboardSwapAnimation);
        // m_isMacLayout already holds the interrupted swap's target, so its labels are applied
        // before the layer returns home.
        m_keyboardWidget->setMacLayout(m_isMacLayout);
        if (layer && slideOut)
            layer->move(home);
    }
    const bool wasMac = m_isMacLayout;
    m_isMacLayout = mac;

    if (layer) {
        const QPoint home = layer->pos();
        // The keys leave to the left for Windows and to the right for Mac, and
        // come back from the other side.
        const int dir = mac ? -1 : 1;
        // E.g. a layer 800 wide travels 80 pixels; anything 560 wide or narrower travels 56.
        const int dist = std::max(56, layer->width() / 10);
        const QPoint away(home.x() - dir * dist, home.y());
        const QPoint back(home.x() + dir * dist, home.y());

        auto *swap = new QSequentialAnimationGroup(this);
        auto *slideOut = slideAnimation(layer, "pos", home, away, kSwapHalfMs, QEasingCurve::InCubic, swap);
        auto *slideIn = slideAnimation(layer, "pos", back, home, kSwapHalfMs, QEasingCurve::OutCubic, swap);
        swap->addAnimation(slideOut);
        swap->addAnimation(slideIn);
        // Halfway, with the keys out of sight, they take their new labels;
        // relabelling lays the layer out at home, so it jumps to the far side.
        connect(swap, &QSequentialAnimationGroup::currentAnimationChanged, this,
                [this, layer, slideIn, mac, back](QAbstractAnimation *current) {
                    if (current != slideIn)
                        return;
                    m_keyboardWidget->setMacLayout(mac);
                    layer->move(back);
                });
        startTrackedAnimation(this, swap, m_keyboardSwapAnimation);
    } else if (m_keyboardWidget) {
        m_keyboardWidget->setMacLayout(mac);
    }

    if (m_systemHighlight) {
        stopTrackedAnimation(m_systemHighlightAnimation);
        // The highlight slides from the previous option's rectangle to the new one, replacing any
        // slide still running.
        const QRect start = systemRectForIndex(wasMac ? 0 : 1);
        m_systemHighlight->setGeometry(start);
        startTrackedAnimation(this,
                     slideAnimation(m_systemHighlight, "geometry", start, systemRectForIndex(mac ? 0 : 1),
                                    kSlideMs, QEasingCurve::InOutCubic, this),
                     m_systemHighlightAnimation);
    }

    updateSystemSwitchIcons();
}

void MainLayoutWidget::clearAllTabSelections()
{
    // Clears the keyboard, combination, multimedia, mouse and Procreate pages; the light, delay
    // and debug pages are not touched. The restore button is deselected and loses focus as well.
    if (m_keyboardWidget)
        m_keyboardWidget->clearSelection();
    if (m_combinationWidget)
        m_combinationWidget->clearSelection();
    if (m_multimediaWidget)
        m_multimediaWidget->clearSelection();
    if (m_mouseWidget)
        m_mouseWidget->clearSelection();
    if (m_procreateWidget)
        m_procreateWidget->clearSelection();
    if (m_restoreButton) {
        m_restoreButton->setSelected(false);
        m_restoreButton->clearFocus();
    }
}
