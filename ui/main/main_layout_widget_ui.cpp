/*
 * Builds the main window's whole widget tree once, sized to the background picture's design size
 * and the parent's current size, and leaves it in the disconnected look. Widgets are created in
 * stacking order: background, status box, Bluetooth popup and helper processes, logo, knob picture
 * with its five key labels and clean icons, the callout layer, the restore and save buttons, then
 * the tab bar, system switch and page stack. Many geometries here are design-size values placed by
 * later layout code. The final applyConnectionVisualState call runs only after every widget it may
 * touch exists.
 */
#include "ui/main/main_layout_widget.h"

#include "ui/main/draggable_label.h"
#include "ui/main/knob_dial_widget.h"
#include "ui/main/main_view_look.h"
#include "ui/main/toast_icon_label.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/render_svg_pixmap.h"
#include "ui/pages/sim_key_button.h"

#include <QDebug>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>

#include <algorithm>
#include <initializer_list>

namespace {

// White semibold title and grey regular hint share a font stack and a transparent background, so
// the status box's own picture shows behind them.
const QString kStatusTitleStyle = QStringLiteral(
    "color: #FFFFFF; font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: 16px; "
    "font-weight: 600; background: transparent;");
const QString kStatusHintStyle = QStringLiteral(
    "color: #A9AAAA; font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: 16px; "
    "font-weight: 400; background: transparent;");
// Until the first layout gives the labels their scaled look.
const QString kKnobKeyStartStyle = QStringLiteral(
    "QLabel {   background-color: rgba(20, 20, 20, 15);   border-radius: 4px;   color: #272A2B;   "
    "font-family: 'Microsoft YaHei';   font-size: 9pt; } QLabel:hover {   background-color: rgba(20, 20, 20, 31);   "
    "color: #272A2B; } QLabel:disabled {   background-color: rgba(20, 20, 20, 15);   color: #272A2B; }");

// Where the five knob-key labels sit on the knob picture's 300 x 300 design:
// the four corners 16 from the edges, knob key 5 in the middle.
constexpr QPoint kKnobKeyPositions[5] = {{16, 16}, {210, 16}, {16, 255}, {210, 255}, {113, 135}};
// Each knob-key label is 74 x 29 in the 300 x 300 design. The right column at x 210 ends at 284,
// 16 from the edge, and the bottom row at y 255 also ends at 284. Knob key 5 is centred: (300 -
// 74) / 2 = 113 and (300 - 29) / 2 rounds down to 135.
constexpr QSize kKnobKeyDesignSize(74, 29);

} // namespace

void MainLayoutWidget::setupUI()
{
    const QString backgroundPath = QStringLiteral(":/asset/Background.svg");
    const QSvgRenderer backgroundSvg(backgroundPath);
    // With an unreadable background the design size falls back to 1920 x 1080, and the background
    // label is then left unsized.
    const QSize designSize = backgroundSvg.isValid() ? backgroundSvg.defaultSize() : QSize(1920, 1080);

    // Without a parent the widget starts at 1280 x 720. W and H taken here size the callout layer
    // further down.
    resize(parentWidget() ? parentWidget()->size() : QSize(1280, 720));
    // A 1 x 1 minimum lets the parent shrink this widget freely instead of being held at its start
    // size.
    setMinimumSize(1, 1);
    const int W = width();
    const int H = height();

    m_backgroundLabel = new SvgBackgroundLabel(this);
    // Lowered so every sibling created after it draws above the background.
    m_backgroundLabel->lower();
    // Sized here, drawn once by the disconnected look at the end of set-up.
    if (backgroundSvg.isValid()) {
        m_backgroundLabel->setFixedSize(designSize);
        m_backgroundLabel->setGeometry(0, 0, designSize.width(), designSize.height());
    }

    m_statusLabel = new DraggableLabel(QStringLiteral("Status"), this);
    m_statusLabel->setScaledContents(false);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setAttribute(Qt::WA_TranslucentBackground);
    // The dot, title, hint and button are children of the status label, so they move with it.
    // layoutStatusWidgets places them inside the box size computed below.
    m_statusDot = new QLabel(m_statusLabel);
    m_statusDot->setStyleSheet(QStringLiteral("background-color: #9A9A9A; border-radius: 8px;"));
    m_statusTitleLabel = new QLabel(QStringLiteral("未连接"), m_statusLabel);
    m_statusTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_statusTitleLabel->setStyleSheet(kStatusTitleStyle);
    m_statusHintLabel = new QLabel(QStringLiteral("使用有线/2.4G连接  或使用"), m_statusLabel);
    m_statusHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_statusHintLabel->setStyleSheet(kStatusHintStyle);
    m_bluetoothButton = new QPushButton(QStringLiteral("蓝牙连接"), m_statusLabel);
    m_bluetoothButton->setCursor(Qt::PointingHandCursor);
    m_bluetoothButton->setFocusPolicy(Qt::NoFocus);
    m_bluetoothButton->setStyleSheet(bluetoothButtonStyle(8, 14));
    // The hint and the button are kept for the Bluetooth code's texts but are
    // shown in no connection state.
    m_statusHintLabel->hide();
    m_bluetoothButton->hide();
    const QSize statusSize = statusBoxSize();
    m_statusLabel->setFixedSize(statusSize);
    layoutStatusWidgets(statusSize);
    connect(m_bluetoothButton, &QPushButton::clicked, this, &MainLayoutWidget::onBluetoothButtonClicked);

    // The popup is created before its layout call further down. The helper process's signals are
    // connected in between.
    setupBluetoothScanPopup();

    // Nothing starts the write session yet, so its output has no reader.
    m_bluetoothWriteSession = new QProcess(this);
    m_bluetoothWriteSession->setProcessChannelMode(QProcess::MergedChannels);
    // Merged channels send the helper's error output through readyReadStandardOutput too, so
    // onBluetoothHelperReadyRead sees both streams.
    m_bluetoothHelperProcess = new QProcess(this);
    m_bluetoothHelperProcess->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_bluetoothHelperProcess, &QProcess::readyReadStandardOutput, this,
            &MainLayoutWidget::onBluetoothHelperReadyRead);
    connect(m_bluetoothHelperProcess, &QProcess::finished, this,
            &MainLayoutWidget::onBluetoothHelperFinished);
    connect(m_bluetoothHelperProcess, &QProcess::errorOccurred, this,
            &MainLayoutWidget::onBluetoothHelperError);
    connect(m_bluetoothHelperProcess, &QProcess::started, this,
            &MainLayoutWidget::onBluetoothHelperStarted);
    layoutBluetoothScanPopup();

    m_logoLabel = new DraggableLabel(QStringLiteral("Logo"), this);
    m_logoLabel->setScaledContents(false);
    const QString logoPath = QStringLiteral(":/asset/Logo.svg");
    const QSvgRenderer logoSvg(logoPath);
    if (logoSvg.isValid()) {
        // An empty size renders the logo at its own default size, and the label is fixed to that
        // same size. If the SVG is invalid, the label keeps no picture and its default size.
        m_logoLabel->setPixmap(renderSvgPixmap(logoPath, QSize(), m_logoLabel));
        m_logoLabel->setFixedSize(logoSvg.defaultSize());
    }

    m_knobLabel = new DraggableLabel(QStringLiteral("Knob"), this);
    m_knobLabel->setScaledContents(false);
    const QPixmap knob = squarePicture(QStringLiteral(":/asset/knob2.png"), kKnobDesignSide, m_knobLabel);
    if (!knob.isNull())
        m_knobLabel->setPixmap(knob);
    // The label is fixed to the design side even when the picture failed to load, so the key
    // positions below still fit.
    m_knobLabel->setFixedSize(kKnobDesignSide, kKnobDesignSide);

    // The dial is a child of the knob label and is laid out against it. The knob label is then
    // raised above the background.
    m_knobDial = new KnobDialWidget(m_knobLabel);
    updateKnobDialLayout();
    m_knobLabel->raise();

    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(m_knobLabel);
        label->setFixedSize(kKnobKeyDesignSize);
        label->setCursor(Qt::PointingHandCursor);
        label->setAlignment(Qt::AlignCenter);
        // Each label's events go through this widget's event filter, and its 1-based number (1 to
        // 5) travels in the knobKeyIndex property.
        label->installEventFilter(this);
        label->setProperty("knobKeyIndex", i + 1);
        label->setStyleSheet(kKnobKeyStartStyle);
        label->move(kKnobKeyPositions[i]);
        m_knobKeyLabels[i] = label;
    }

    const QString cleanPath = QStringLiteral(":/asset/clean.svg");
    const QSvgRenderer cleanSvg(cleanPath);
    // The picture is rendered only for a valid SVG with a positive size. Otherwise cleanPicture
    // stays null and every icon below stays hidden.
    const QSize cleanSize = cleanSvg.defaultSize();
    QPixmap cleanPicture;
    if (cleanSvg.isValid() && cleanSize.width() > 0 && cleanSize.height() > 0)
        cleanPicture = renderSvgPixmap(cleanPath, cleanSize, m_knobLabel);
    else
        qDebug() << "Failed to load clean.svg";
    for (int i = 0; i < 5; ++i) {
        auto *icon = new QLabel(m_knobLabel);
        m_cleanIcons[i] = icon;
        // An icon without its picture would be an invisible patch over the
        // label's corner that still takes presses: keep it hidden.
        icon->hide();
        if (cleanPicture.isNull())
            continue;
        const QLabel *label = m_knobKeyLabels[i];
        icon->setPixmap(cleanPicture);
        icon->setFixedSize(cleanSize);
        icon->setProperty("svgPath", cleanPath);
        // Centres the icon on its label's top-right corner. For knob key 2 at (210, 16), width 74,
        // a 16 x 16 picture would go to (210 + 74 - 8, 16 - 8) = (276, 8).
        icon->move(label->x() + label->width() - cleanSize.width() / 2, label->y() - cleanSize.height() / 2);
        // The icon takes presses itself, and they reach the event filter tagged with
        // cleanIconIndex (1 to 5).
        icon->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        icon->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
        icon->setCursor(Qt::PointingHandCursor);
        icon->installEventFilter(this);
        icon->setProperty("cleanIconIndex", i + 1);
    }
    // Raised only after all icons exist, so every icon sits above every key label, including the
    // corner labels it overlaps.
    for (QLabel *icon : m_cleanIcons)
        icon->raise();
    // Each label also stores its design position and size as properties, apart from the geometry
    // that later layout may change.
    for (int i = 0; i < 5; ++i) {
        m_knobKeyLabels[i]->setProperty("origX", kKnobKeyPositions[i].x());
        m_knobKeyLabels[i]->setProperty("origY", kKnobKeyPositions[i].y());
        m_knobKeyLabels[i]->setProperty("origW", kKnobKeyDesignSize.width());
        m_knobKeyLabels[i]->setProperty("origH", kKnobKeyDesignSize.height());
    }

    m_knobKeyCalloutLayer = new QWidget(this);
    // The layer covers the whole widget at its start size. Being transparent to mouse events, the
    // callout never blocks clicks on the widgets beneath it.
    m_knobKeyCalloutLayer->setGeometry(0, 0, W, H);
    m_knobKeyCalloutLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_knobKeyCalloutLayer->setStyleSheet(QStringLiteral("QWidget { background: transparent; }"));
    m_calloutRing = new QLabel(m_knobKeyCalloutLayer);
    m_calloutRing->setFixedSize(18, 18);
    m_calloutRing->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgba(54, 54, 54, 51); border-radius: 9px; }"));
    m_calloutDot = new QLabel(m_knobKeyCalloutLayer);
    m_calloutDot->setFixedSize(6, 6);
    m_calloutDot->setStyleSheet(QStringLiteral("QLabel { background-color: #363636; border-radius: 3px; }"));
    m_calloutLine = new QLabel(m_knobKeyCalloutLayer);
    m_calloutLine->resize(162, 2);
    m_calloutLine->setStyleSheet(QStringLiteral("QLabel { background-color: #1C1C1C; border: none; }"));
    m_calloutTextBox = new QLabel(m_knobKeyCalloutLayer);
    m_calloutTextBox->setTextFormat(Qt::PlainText);
    m_calloutTextBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_calloutTextBox->setWordWrap(true);
    // Text inside the border and padding and nowhere else: with a frame, a
    // label would add an indent of its own.
    m_calloutTextBox->setIndent(0);
    m_calloutTextBox->setStyleSheet(calloutTextBoxStyle(8, 16, 8));
    // All callout parts and the layer itself start hidden.
    for (QLabel *part : {m_calloutRing, m_calloutDot, m_calloutLine, m_calloutTextBox})
        part->hide();
    m_knobKeyCalloutLayer->hide();

    m_restoreButton = new SimKeyButton(QStringLiteral("还原设置"), this);
    // Placed at the origin with only its design size. Both buttons are positioned elsewhere.
    m_restoreButton->setGeometry(0, 0, 110, 50);
    connect(m_restoreButton, &SimKeyButton::clicked, this, &MainLayoutWidget::onRestoreButtonClicked);

    m_saveButton = new QPushButton(QStringLiteral("保存设置"), this);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setFocusPolicy(Qt::NoFocus);
    m_saveButton->setGeometry(0, 0, 177, 50);
    m_saveButton->setStyleSheet(saveButtonStyle(16, 8));
    connect(m_saveButton, &QPushButton::clicked, this, &MainLayoutWidget::onSaveButtonClicked);

    setupTabBar();
    setupSystemSwitch();
    setupPageStack();

    // Each raise puts that widget on top, so the system switch ends topmost of these. Null entries
    // are skipped.
    for (QWidget *w : std::initializer_list<QWidget *>{m_statusLabel, m_logoLabel, m_knobLabel, m_restoreButton,
                                                      m_saveButton, m_tabBar, m_systemSwitch})
        if (w)
            w->raise();

    // m_keyboardWidget is used only after setupTabBar, setupSystemSwitch and setupPageStack have
    // all run.
    connect(m_keyboardWidget, &KeyboardWidget::keyClicked, this,
            &MainLayoutWidget::onKeyboardWidgetKeyClicked);

    m_toastContainer = new QLabel(this);
    m_toastContainer->setObjectName(QStringLiteral("toastContainer"));
    m_toastContainer->setFixedSize(343, 64);
    m_toastContainer->setAttribute(Qt::WA_StyledBackground);
    m_toastContainer->setStyleSheet(
        QStringLiteral("QLabel#toastContainer { background-color: #2E2E2E; border-radius: 8px; }"));
    m_toastIcon = new ToastIconLabel(m_toastContainer);
    m_toastIcon->setAttribute(Qt::WA_TranslucentBackground);
    m_toastIcon->setAutoFillBackground(false);
    m_toastIcon->setFixedSize(32, 32);
    // Inside the 343 x 64 toast, the 32 x 32 icon at y 16 is centred vertically: (64 - 32) / 2 =
    // 16. The text starts at x 64, which is 16 + 32 + 16.
    m_toastIcon->move(16, 16);
    m_toastIcon->setStyleSheet(QStringLiteral("QLabel { background-color: transparent; border: none; }"));
    m_toastTitle = new QLabel(QStringLiteral("保存成功"), m_toastContainer);
    m_toastTitle->setGeometry(64, 12, 260, 22);
    m_toastTitle->setStyleSheet(toastTitleStyle(17));
    m_toastMessage = new QLabel(QStringLiteral("所有设置已成功保存"), m_toastContainer);
    m_toastMessage->setGeometry(64, 36, 260, 18);
    m_toastMessage->setStyleSheet(toastMessageStyle(13));
    m_toastContainer->hide();
    // Raised after everything else so a shown toast covers all other widgets. The single-shot
    // timer ends each showing through onToastTimerTimeout.
    m_toastContainer->raise();
    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &QTimer::timeout, this, &MainLayoutWidget::onToastTimerTimeout);

    applyConnectionVisualState(false);
    qDebug() << "Main layout setup complete";
}
