/*
 * Lays out the main view for the current window size from design coordinates passed through
 * scaledX and scaledY, with std::max floors that keep each piece usable in small windows.
 * resizeEvent walks every area in turn, and helpers for the status box, the knob dial, the
 * knob-key labels and their clean icons do the finer work. The knob and dial pictures and the
 * Bluetooth icon are rendered again only when their size no longer matches. The status texts get
 * fonts and sheets only when these differ.
 */
#include "ui/main/main_layout_widget.h"

#include "ui/main/draggable_label.h"
#include "ui/main/draggable_stacked_widget.h"
#include "ui/main/knob_dial_widget.h"
#include "ui/main/main_view_look.h"
#include "ui/main/toast_icon_label.h"
#include "ui/pages/render_svg_pixmap.h"
#include "ui/pages/sim_key_button.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPushButton>
#include <QResizeEvent>
#include <QSvgRenderer>

#include <algorithm>
#include <initializer_list>

namespace {

// The design width of the Bluetooth button while its text reads "connecting".
bool isConnectingText(const QString &text)
{
    return text.contains(QStringLiteral("连接中")) || text.contains(QStringLiteral("Connecting"));
}

// The status box is laid out again whenever the Bluetooth button's text
// changes, twice on every automatic connect run, mostly with nothing else
// changed: restyling re-polishes a widget even for the same sheet.
void setStyleSheetIfChanged(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// Fonts get the same guard for the same repeated status-box layouts.
void setFontIfChanged(QWidget *widget, const QFont &font)
{
    if (widget->font() != font)
        widget->setFont(font);
}

} // namespace

void MainLayoutWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int W = width();
    const int H = height();
    const bool connected = m_deviceConnected;

    if (m_backgroundLabel) {
        m_backgroundLabel->setGeometry(0, 0, W, H);
        m_backgroundLabel->setFixedSize(W, H);
        showConnectionBackground(connected, QSize(W, H));
    }

    // rowH and top define the header row shared by the logo and the restore and save buttons. The
    // logo is centred on that row: rowH 50 and side 120 give y = top + 25 - 60 = top - 35.
    const int rowH = std::max(30, scaledY(H, 50));
    const int top = scaledY(H, 57);
    if (m_logoLabel) {
        const int side = std::max(60, scaledX(W, 120));
        const QPixmap logo = renderSvgPixmap(QStringLiteral(":/asset/Logo.svg"), QSize(side, side), m_logoLabel);
        // A failed render keeps the old picture and fixed size, but the label is still moved.
        if (!logo.isNull()) {
            m_logoLabel->setPixmap(logo);
            m_logoLabel->setFixedSize(side, side);
        }
        m_logoLabel->setGeometry(scaledX(W, 184), top + rowH / 2 - side / 2, side, side);
    }

    layoutStatusBox(connected);

    layoutBluetoothScanPopup();
    if (m_bluetoothScanPopup && m_bluetoothScanPopup->isVisible())
        m_bluetoothScanPopup->raise();

    const int g8 = std::max(4, scaledX(W, 8));
    const int restoreWidth = std::max(60, scaledX(W, 110));
    const int restoreX = scaledX(W, 1441);
    if (m_restoreButton) {
        m_restoreButton->setGeometry(restoreX, top, restoreWidth, rowH);
        m_restoreButton->setBorderRadius(g8);
        m_restoreButton->setBorderWidth(std::max(1, scaledX(W, 1)));
        m_restoreButton->setFontPixelSizeRange(std::max(8, scaledX(W, 11)), std::max(10, scaledX(W, 16)));
    }
    if (m_saveButton) {
        // The save button starts one g8 gap right of the restore button; with the unscaled numbers
        // 1441, 110 and 8 it starts at 1559.
        m_saveButton->setGeometry(restoreX + restoreWidth + g8, top, std::max(90, scaledX(W, 177)), rowH);
        m_saveButton->setStyleSheet(saveButtonStyle(std::max(10, scaledX(W, 16)), g8));
    }

    if (m_knobLabel) {
        const int K = std::max(150, scaledX(W, 300));
        // The knob picture is rendered again only when the current one is not a square of side K.
        if (!isSquarePictureOfSide(m_knobLabel->pixmap(), K, m_knobLabel)) {
            const QPixmap knob = squarePicture(QStringLiteral(":/asset/knob2.png"), K, m_knobLabel);
            if (!knob.isNull()) {
                m_knobLabel->setPixmap(knob);
                m_knobLabel->setFixedSize(K, K);
            }
        }
        m_knobLabel->setGeometry(scaledX(W, 810), scaledY(H, 172), K, K);
        // The order matters. The dial and key labels read m_knobLabel->width(), set just above,
        // and updateKnobIconSizes places icons from the labels' new geometry.
        updateKnobDialLayout();
        updateKnobKeysLayout();
        updateKnobIconSizes();
        updateKnobKeySelection();
        updateKnobKeysDisplay();
    }

    const int tabY = scaledY(H, 520);
    const int tabHeight = std::max(26, scaledY(H, 52));
    if (m_tabBar) {
        m_tabBar->setGeometry(scaledX(W, 200), tabY, tabRowWidth(), tabHeight);
        m_tabBar->setStyleSheet(tabBarStyle(g8));
        if (m_tabHighlight)
            m_tabHighlight->setStyleSheet(tabHighlightStyle(g8));
        layoutTabWidgets();
        updateTabIcons();
    }

    const QRect stackRect(scaledX(W, 184), scaledY(H, 504), scaledX(W, 1552), scaledY(H, 496));
    if (m_contentStack) {
        // A new size redraws the mask in the stack's own resize, with the
        // radius already set; only a new radius alone needs it redrawn here.
        const int radius = std::max(6, scaledX(W, 12));
        const bool radiusOnly = radius != m_contentStack->cornerRadius() && stackRect.size() == m_contentStack->size();
        m_contentStack->setCornerRadius(radius);
        m_contentStack->setGeometry(stackRect);
        if (radiusOnly)
            m_contentStack->updateMask();
    }

    if (m_knobKeyCalloutLayer)
        m_knobKeyCalloutLayer->setGeometry(0, 0, W, H);

    if (m_systemSwitch) {
        const int sw = std::max(110, scaledX(W, 220));
        // QRect::right() is x + width - 1, hence the + 1. Without a stack the planned rect gives
        // the same edge: x 184 and width 1552 give 1736.
        const int right = m_contentStack ? m_contentStack->geometry().right() + 1 : stackRect.x() + stackRect.width();
        // The 16 px margin to the stack's edge does not scale.
        m_systemSwitch->setGeometry(right - sw - 16, tabY, sw, tabHeight);
        layoutSystemSwitchWidgets();
        m_systemSwitch->setVisible(m_currentTabIndex == 0);
        updateSystemSwitchIcons();
    }

    if (m_toastContainer && m_toastIcon) {
        m_toastContainer->setFixedSize(std::max(200, scaledX(W, 343)), std::max(40, scaledY(H, 64)));
        const int iconSide = std::max(16, scaledX(W, 32));
        const int margin = scaledX(W, 16);
        m_toastIcon->setFixedSize(iconSide, iconSide);
        m_toastIcon->move(margin, margin);
        // The text column leaves one margin before the icon, one between icon and text, and one at
        // the right. Margin 16, icon 32 and a 343-wide box give textX 64 and textWidth 263.
        const int textX = 2 * margin + iconSide;
        const int textWidth = m_toastContainer->width() - 3 * margin - iconSide;
        if (m_toastTitle) {
            m_toastTitle->setGeometry(textX, scaledY(H, 12), textWidth, scaledY(H, 22));
            m_toastTitle->setStyleSheet(toastTitleStyle(std::max(12, scaledX(W, 17))));
        }
        if (m_toastMessage) {
            m_toastMessage->setGeometry(textX, scaledY(H, 36), textWidth, scaledY(H, 18));
            m_toastMessage->setStyleSheet(toastMessageStyle(std::max(10, scaledX(W, 13))));
        }
    }
}

// The background follows the label's size by itself; only its picture
// changes with the state.
void MainLayoutWidget::showConnectionBackground(bool connected, const QSize &)
{
    // When the state's picture fails to show, the connected picture is tried instead, unless that
    // was the one that failed.
    const QString path = connectionBackgroundPath(connected);
    if (!m_backgroundLabel->showSvg(path) && path != kConnectedBackground)
        m_backgroundLabel->showSvg(kConnectedBackground);
}

QSize MainLayoutWidget::statusBoxSize() const
{
    return {std::max(120, scaledX(width(), 370)), std::max(60, scaledY(height(), 116))};
}

void MainLayoutWidget::layoutStatusBox(bool connected)
{
    if (m_statusLabel) {
        const QSize box = statusBoxSize();
        m_statusLabel->setFixedSize(box);
        // The box is centred horizontally. The connected state shows one picture; the disconnected
        // state clears it and places the dot, title, hint and button inside.
        m_statusLabel->setGeometry((width() - box.width()) / 2, scaledY(height(), 24), box.width(), box.height());
        if (connected) {
            const QPixmap status = renderSvgPixmap(QStringLiteral(":/asset/Status1.svg"), box, m_statusLabel);
            if (!status.isNull())
                m_statusLabel->setPixmap(status);
        } else {
            m_statusLabel->clear();
            layoutStatusWidgets(box);
        }
    }
    for (QWidget *w : {static_cast<QWidget *>(m_statusDot), static_cast<QWidget *>(m_statusTitleLabel)})
        if (w)
            w->setVisible(!connected);
    // The hint and the Bluetooth button are laid out but shown in neither state.
    for (QWidget *w : {static_cast<QWidget *>(m_statusHintLabel), static_cast<QWidget *>(m_bluetoothButton)})
        if (w)
            w->hide();
}

void MainLayoutWidget::layoutStatusWidgets(const QSize &boxSize)
{
    if (!m_statusLabel || !m_statusDot || !m_statusTitleLabel || !m_statusHintLabel || !m_bluetoothButton)
        return;
    // The status box is drawn for a height of 116; everything inside follows it.
    const double t = boxSize.height() / 116.0;
    const auto r = [t](int v) { return int(v * t + 0.5); };
    const int boxWidth = boxSize.width();

    QFont titleFont(QStringLiteral("PingFang SC"));
    titleFont.setPixelSize(r(16));
    titleFont.setWeight(QFont::DemiBold);
    setFontIfChanged(m_statusTitleLabel, titleFont);
    setStyleSheetIfChanged(m_statusTitleLabel, QStringLiteral("color: #FFFFFF; background: transparent;"));
    const int tw = QFontMetrics(titleFont).horizontalAdvance(m_statusTitleLabel->text());
    const int g4 = r(4);
    const int ds = r(16);
    const int g = r(8);

    // x1 centres the first row, made of dot, gap g, title and g4. A 370-wide box with ds 16, g 8,
    // tw 60 and g4 4 gives (370 - 24 - 64) / 2 = 141. Dot and title are both centred on the line
    // at r(45).
    const int x1 = (boxWidth - (ds + g) - (tw + g4)) / 2;
    m_statusDot->setGeometry(x1, r(45) - ds / 2, ds, ds);
    setStyleSheetIfChanged(m_statusDot, QStringLiteral("background-color: #9A9A9A; border-radius: %1px;").arg(ds / 2));
    m_statusTitleLabel->setGeometry(x1 + ds + g, r(45) - r(14), tw + g4, r(28));

    QFont hintFont(QStringLiteral("PingFang SC"));
    hintFont.setPixelSize(ds);
    hintFont.setWeight(QFont::Normal);
    setFontIfChanged(m_statusHintLabel, hintFont);
    setStyleSheetIfChanged(m_statusHintLabel, QStringLiteral("color: #A9AAAA; background: transparent;"));
    const int nt = QFontMetrics(hintFont).horizontalAdvance(m_statusHintLabel->text());

    QFont buttonFont(QStringLiteral("PingFang SC"));
    buttonFont.setPixelSize(r(14));
    buttonFont.setWeight(QFont::Medium);
    setFontIfChanged(m_bluetoothButton, buttonFont);
    // The width follows the text state at design height 116 and is scaled and rounded the same way
    // as r.
    const int designWidth = isConnectingText(m_bluetoothButton->text()) ? 118 : 97;
    const int bt = int(designWidth * t + 0.5);
    const QSize iconSize(r(18), r(18));
    const QSize iconPixels = (QSizeF(iconSize) * m_bluetoothButton->devicePixelRatioF()).toSize();
    // The icon is rebuilt unless it has the logical size and holds exactly one pixmap of the
    // device-pixel size. For example, 18 px at ratio 1.5 must be 27 px.
    if (m_bluetoothButton->iconSize() != iconSize || m_bluetoothButton->icon().availableSizes() != QList{iconPixels}) {
        m_bluetoothButton->setIcon(
            QIcon(renderSvgPixmap(QStringLiteral(":/asset/bluetooth.svg"), iconSize, m_bluetoothButton)));
        m_bluetoothButton->setIconSize(iconSize);
    }
    setStyleSheetIfChanged(m_bluetoothButton, bluetoothButtonStyle(g, r(14)));

    // x2 centres the second row, made of hint plus g4, gap g and button, with both centred on the
    // line at r(86).
    const int x2 = (boxWidth - g - (nt + g4) - bt) / 2;
    m_statusHintLabel->setGeometry(x2, r(86) - r(24) / 2, nt + g4, r(24));
    m_bluetoothButton->setGeometry(x2 + nt + g4 + g, r(86) - r(38) / 2, bt, r(38));
}

void MainLayoutWidget::updateKnobDialLayout()
{
    if (!m_knobLabel || !m_knobDial)
        return;
    // With K 300 the dial is int(201.9) = 201 wide, with shadow extent 12 and offset 3. The box is
    // then 201 + 2 * int(16) = 233, placed at (300 - 233) / 2 = 33 on both axes.
    const int K = m_knobLabel->width();
    const int dialSide = std::max(1, int(K * 0.673));
    const double shadowExtent = K * 0.04;
    const double shadowOffset = K * 0.01;
    // The dial's box leaves room for the shadow around and below the cap.
    const int box = dialSide + 2 * int(shadowOffset + shadowExtent + 1.0);
    m_knobDial->setGeometry((K - box) / 2, (K - box) / 2, box, box);

    if (!isSquarePictureOfSide(m_knobDial->dialPixmap(), dialSide, m_knobLabel)) {
        const QPixmap dial = squarePicture(QStringLiteral(":/asset/knob1.png"), dialSide, m_knobLabel);
        if (!dial.isNull())
            m_knobDial->setDialPixmap(dial);
    }
    m_knobDial->setShadow(shadowExtent, shadowOffset, QColor(0, 0, 0, 40));
    // lower() puts the dial beneath its sibling widgets, so anything sharing its parent draws over
    // it.
    m_knobDial->lower();
}

void MainLayoutWidget::updateKnobKeysLayout()
{
    if (!m_knobLabel)
        return;
    const int K = m_knobLabel->width();
    // s is the knob's size against its design side, and each label size and margin is truncated
    // after scaling.
    const double s = double(K) / kKnobDesignSide;
    const QString style = knobKeyNormalStyle(s);
    const int lw = int(74 * s);
    const int lh = int(29 * s);
    const int mg = int(16 * s);
    // Indices 0 to 3 are the top-left, top-right, bottom-left and bottom-right corners, each mg in
    // from the edges; index 4 is centred.
    const QPoint positions[5] = {
        {mg, mg},
        {K - mg - lw, mg},
        {mg, K - lh - mg},
        {K - mg - lw, K - lh - mg},
        {(K - lw) / 2, (K - lh) / 2},
    };
    for (int i = 0; i < 5; ++i) {
        QLabel *label = m_knobKeyLabels[i];
        if (!label)
            continue;
        // This sheet replaces any sheet the label had, including the one set for the connection
        // state.
        label->setStyleSheet(style);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedSize(lw, lh);
        label->move(positions[i]);
    }
}

void MainLayoutWidget::updateKnobIconSizes()
{
    if (!m_knobLabel)
        return;
    // Each clean icon takes its SVG's default size scaled by s and is centred on its label's
    // top-right corner, so this must run after updateKnobKeysLayout. An icon keeps its old state
    // when its label is missing, it has no svgPath, or its SVG is unreadable or has an empty
    // default size.
    const double s = double(m_knobLabel->width()) / kKnobDesignSide;
    for (int i = 0; i < 5; ++i) {
        QLabel *label = m_knobKeyLabels[i];
        QLabel *icon = m_cleanIcons[i];
        if (!label || !icon)
            continue;
        const QString path = icon->property("svgPath").toString();
        if (path.isEmpty())
            continue;
        const QSvgRenderer renderer(path);
        const QSize designSize = renderer.defaultSize();
        if (!renderer.isValid() || designSize.isEmpty())
            continue;
        const QSize size(int(designSize.width() * s), int(designSize.height() * s));
        icon->setPixmap(renderSvgPixmap(path, size, m_knobLabel));
        icon->setFixedSize(size);
        // Example: a 20 by 20 icon at s 1 on a 74-wide label at (16, 16) lands at (80, 6).
        icon->move(label->x() + label->width() - size.width() / 2, label->y() - size.height() / 2);
    }
}
