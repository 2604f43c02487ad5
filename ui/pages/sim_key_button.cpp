/*
 * Draws a flat key cap whose whole look comes from a style sheet that updateVisualState rebuilds
 * after every setter, mouse event, resize and change of enabled state. The colour set is chosen by
 * priority: disabled over pressed over selected over hovered over normal. The font size is fitted
 * to the cap's width. An optional SVG icon is painted above the label in paintEvent, and the top
 * padding then pushes the text below it.
 */
#include "ui/pages/sim_key_button.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace {

// Style sheet colour strings for one cap state: fill, label and border.
struct CapColors
{
    const char *background;
    const char *text;
    const char *border;
};

const CapColors kNormalColors{"#1F1E1E", "#D4D4D5", "#363636"};
const CapColors kHoveredColors{"rgba(255, 255, 255, 0.10)", "#D4D4D5", "#67696A"};
const CapColors kSelectedColors{"rgba(255, 255, 255, 0.10)", "#BEF449", "#7E7E7E"};
const CapColors kPressedColors{"#101010", "#D4D4D5", "#272A2B"};
const CapColors kDisabledColors{"#1F1E1E", "#D4D4D5", "#67696A"};

const char kDefaultFontFamily[] = "Microsoft YaHei";

// Caps are drawn for a 59 pixel high key; icon and label spacing scale with
// the real height.
constexpr qreal kDesignCapHeight = 59.0;

qreal heightScale(int height)
{
    return height < 1 ? 1.0 : height / kDesignCapHeight;
}

// std::lround rounds halves away from zero, so 2.5 becomes 3.
int roundHalfAway(qreal value)
{
    return int(std::lround(value));
}

} // namespace

SimKeyButton::SimKeyButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    // Selection is held in m_selected rather than in the checked state, and the cap never takes
    // keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    setFlat(true);
    updateVisualState();
}

SimKeyButton::~SimKeyButton() = default;

void SimKeyButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateVisualState();
}

bool SimKeyButton::isSelected() const
{
    return m_selected;
}

void SimKeyButton::setFontFamily(const QString &family)
{
    m_fontFamily = family;
    updateVisualState();
}

void SimKeyButton::setFontPixelSizeRange(int minPx, int maxPx)
{
    if (minPx < 1 || maxPx < 1)
        return;
    // Sizes below one are ignored; a reversed pair such as (16, 11) is stored as the range 11 to
    // 16.
    m_minFontPx = std::min(minPx, maxPx);
    m_maxFontPx = std::max(minPx, maxPx);
    updateVisualState();
}

void SimKeyButton::setBorderRadius(int px)
{
    if (px < 0)
        return;
    m_borderRadius = px;
    updateVisualState();
}

void SimKeyButton::setBorderWidth(int px)
{
    if (px < 0)
        return;
    m_borderWidth = px;
    updateVisualState();
}

void SimKeyButton::setFixedFontSize(bool fixed)
{
    m_fixedFontSize = fixed;
    updateVisualState();
}

void SimKeyButton::setTopIconSvg(const QString &path)
{
    // An empty path drops the icon; any other path is loaded into the one renderer the button
    // keeps.
    if (path.isEmpty()) {
        delete m_topIcon;
        m_topIcon = nullptr;
        m_topIconPath.clear();
    } else {
        if (!m_topIcon)
            m_topIcon = new QSvgRenderer(this);
        m_topIcon->load(path);
        m_topIconPath = path;
    }
    updateVisualState();
    update();
}

void SimKeyButton::updateVisualState()
{
    const CapColors &colors = !isEnabled() ? kDisabledColors
        : m_pressed                        ? kPressedColors
        : m_selected                       ? kSelectedColors
        : m_hovered                        ? kHoveredColors
                                           : kNormalColors;
    const QString family = QStringLiteral("'%1'").arg(
        m_fontFamily.isEmpty() ? QString::fromLatin1(kDefaultFontFamily) : m_fontFamily);

    // The first arg fills %1 to %4 at once, and each later arg fills the lowest placeholder left.
    // So %5 is the font size, %6 the side padding, %7 the radius, %8 the border width and %9 the
    // top padding.
    const QString sheet = QStringLiteral(
        "QPushButton {background-color: %1;color: %2;border: %8px solid %3;"
        "border-radius: %7px;font-family: %4;font-size: %5px;font-weight: 500;"
        "line-height: %5px;padding: %9px %6px 0px %6px;outline: none;}"
        "QPushButton:focus { outline: none; }")
        .arg(QString::fromLatin1(colors.background), QString::fromLatin1(colors.text),
             QString::fromLatin1(colors.border), family)
        .arg(resolvedFontPixelSize())
        .arg(resolvedHorizontalPadding())
        .arg(m_borderRadius)
        .arg(m_borderWidth)
        .arg(resolvedTopPadding());
    setStyleSheet(sheet);
}

int SimKeyButton::resolvedFontPixelSize() const
{
    if (m_fixedFontSize)
        return m_maxFontPx;

    const int h = height();
    // With an icon, the search starts from 14 pixels scaled by height (9 for a 40 pixel cap), but
    // never below the minimum; without an icon it starts at the maximum.
    const int start = m_topIcon
        ? std::max(m_minFontPx, h < 1 ? 14 : roundHalfAway(14.0 * h / kDesignCapHeight))
        : m_maxFontPx;
    const int available = width() - 2 * resolvedHorizontalPadding();
    // When the cap is too narrow to measure, the starting size is used as is.
    if (available < 3)
        return start;
    if (start < m_minFontPx)
        return m_minFontPx;

    QFont measuring = font();
    if (!m_fontFamily.isEmpty())
        measuring.setFamily(m_fontFamily);
    measuring.setWeight(QFont::Medium);
    const QStringList lines = text().split(QLatin1Char('\n'));

    // Steps down one pixel at a time until the widest line fits two pixels inside the padded
    // width; a 211 pixel wide cap allows 197 pixels of text.
    for (int px = start; px >= m_minFontPx; --px) {
        measuring.setPixelSize(px);
        const QFontMetrics metrics(measuring);
        int widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        if (widest <= available - 2)
            return px;
    }
    return m_minFontPx;
}

int SimKeyButton::resolvedHorizontalPadding() const
{
    const int w = width();
    if (w < 63)
        return 2;
    if (w <= 88)
        return 4;
    return 6;
}

int SimKeyButton::resolvedTopPadding() const
{
    if (!m_topIcon)
        return 0;
    const int h = height();
    const int iconSpace = 2 * roundHalfAway(15.0 * heightScale(h));
    // The text sits under the scaled icon space: a 59 pixel cap with a 14 pixel font gets 59 − 14
    // − 30 = 15 pixels of top padding.
    return std::max(0, h - resolvedFontPixelSize() - iconSpace);
}

void SimKeyButton::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    // Only the left button shows the pressed look, while any release clears it.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        updateVisualState();
    }
}

void SimKeyButton::mouseReleaseEvent(QMouseEvent *event)
{
    QPushButton::mouseReleaseEvent(event);
    m_pressed = false;
    updateVisualState();
}

void SimKeyButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    m_hovered = true;
    updateVisualState();
}

void SimKeyButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    m_hovered = false;
    updateVisualState();
}

void SimKeyButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!m_topIcon || !m_topIcon->isValid())
        return;

    const qreal s = heightScale(height());
    // The icon is centred horizontally with its top 10 design pixels down. Its side is 14.45
    // design pixels, or 17 for volume_higher.svg, and a picture without a default size is drawn
    // square.
    const qreal side = (m_topIconPath.contains(QStringLiteral("volume_higher.svg")) ? 17.0 : 14.45) * s;
    QSizeF iconSize = m_topIcon->defaultSize();
    if (iconSize.width() <= 0 || iconSize.height() <= 0)
        iconSize = QSizeF(side, side);
    else
        iconSize.scale(side, side, Qt::KeepAspectRatio);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_topIcon->render(&painter, QRectF(QPointF((width() - iconSize.width()) / 2.0, 10.0 * s), iconSize));
}

void SimKeyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // The font size and paddings depend on the cap's size, so the style sheet is rebuilt.
    updateVisualState();
}

void SimKeyButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        updateVisualState();
}
