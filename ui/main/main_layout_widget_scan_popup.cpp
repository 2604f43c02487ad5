/*
 * The popup is built once and laid out again on every state change, scaled from the view's height
 * alone. A scan resets the scan and connect flags, the row sets and the list, then starts the
 * helper program with a scan command. Device rows arrive one at a time, and the scan's finish
 * switches the popup to its finished layout and preselects the first device row. A connect kills
 * any helper run, drops the current link, hides the popup and starts the helper again to connect
 * to the current row's key. The scan-finished and connecting flags are shared by all these paths;
 * they choose the layout and block a second popup or click while a connect runs.
 */
#include "ui/main/main_layout_widget.h"

#include "device/links/bluetooth_helper_command.h"
#include "device/links/bluetooth_helper_lines.h"
#include "ui/main/bluetooth_radar_widget.h"
#include "ui/pages/render_svg_pixmap.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include <algorithm>
#include <cmath>

// The Bluetooth scan popup: its widgets and layout, the scan run that fills
// its list, the rows, and the connect run for the row the user picks.

namespace {

// Passed to the helper as the --duration argument of a scan.
constexpr int kPopupScanSeconds = 10;

// What a device row keeps besides its widget.
constexpr int kDeviceKeyRole = Qt::UserRole;
// The kind holds "system" or "realtime" and the state "connected" or "cached". The header row
// keeps an empty string under the key role, which is how every loop here tells it from a device
// row.
constexpr int kDeviceKindRole = Qt::UserRole + 1;
constexpr int kDeviceStateRole = Qt::UserRole + 2;
constexpr int kSystemDeviceIdRole = Qt::UserRole + 3;

// A device row's height at design scale; the layout rescales device rows, while the header keeps
// 28.
constexpr int kRowHeight = 58;
constexpr int kHeaderHeight = 28;
constexpr int kRowIconSide = 26;

// Rows are listed only for devices whose name equals this, ignoring case.
const char kProductName[] = "VORDELMIS";
// Holds the row's key on the row widget and on each of its labels, for the view's event filter.
const char kDeviceAddressProperty[] = "bluetoothDeviceAddress";
const char kPopupFontFamily[] = "PingFang SC";

const char kCrowdedAirTip[] =
    "周围蓝牙设备较多的情况下，可能会导致 <span style=\"color:#FFFFFF;font-weight:500;\">【扫描变慢】</span>"
    " 或 <span style=\"color:#FFFFFF;font-weight:500;\">【扫描失败】</span>";
const char kWiredTip[] =
    "有时候 <span style=\"color:#FFFFFF;font-weight:500;\">「有线/2.4G」</span> 也是一种优雅的选择哦";

const char kPopupStyle[] = "QWidget#bluetoothScanPopup { background-color: #202020; border-radius: %1px; }";
const char kCloseButtonStyle[] =
    "QPushButton { background: transparent; color: #BFC3C5; border: 1px solid #BFC3C5; border-radius: 50px; "
    "font-size: 20px; font-weight: 400; }QPushButton:hover { color: #FFFFFF; border-color: #FFFFFF; }";
// The texts whose font follows the scale carry only colours in their style.
const char kWhiteTextStyle[] = "color: #FFFFFF; background: transparent;";
const char kTipTextStyle[] = "color: #6F7476; background: transparent;";
const char kListHintStyle[] =
    "color: #6F7476; font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: 14px; "
    "font-weight: 400; background: transparent;";
// %1 is the border radius and %2 the font size, filled in that order by the layout.
const char kLowerButtonStyle[] =
    "QPushButton { background: transparent; color: #D9D9D9; border: 1px solid #6A6D70; border-radius: %1px; "
    "font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: %2px; font-weight: 400; }"
    "QPushButton:hover { border-color: #8A8E91; }QPushButton:pressed { color: #BFBFBF; }";
const char kConfirmButtonStyle[] =
    "QPushButton { background: #BEF449; color: #202020; border: 1px solid #BEF449; border-radius: %1px; "
    "font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: %2px; font-weight: 500; }"
    "QPushButton:hover { background: #CDF86A; border-color: #CDF86A; }"
    "QPushButton:pressed { background: #A4D33F; border-color: #A4D33F; }"
    "QPushButton:disabled { background: transparent; color: #6F7476; border-color: #4B4F51; }";
// QString::arg fills the lowest number first, wherever it stands in the string. So the layout's
// six arg calls give %1 the radius, %2 the font, %3 the item height, %4 the scroll-bar width, %5
// the handle radius and %6 the handle's minimum height.
const char kDeviceListStyle[] =
    "QListWidget { background: transparent; border: none; outline: none; color: #FFFFFF; "
    "font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: %2px; }"
    "QListWidget::item { height: %3px; padding: 0px; margin: 0px 0px 8px 0px; border-radius: %1px; }"
    "QListWidget::item:hover { background-color: #232323; }"
    "QListWidget::item:selected { background-color: transparent; color: #FFFFFF; }"
    "QScrollBar:vertical { background: transparent; width: %4px; margin: 0px; }"
    "QScrollBar::handle:vertical { background: #5D6366; border-radius: %5px; min-height: %6px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";
const char kRowStyle[] =
    "QWidget#bluetoothDeviceRow { background: transparent; border: 1px solid #5D6366; border-radius: 8px; }";
const char kRowNameStyle[] =
    "color: #FFFFFF; font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: 14px; "
    "font-weight: 500; background: transparent; border: none;";
const char kRowActionStyle[] =
    "color: #96DA00; font-family: 'PingFang SC', 'Microsoft YaHei', Arial, sans-serif; font-size: 12px; "
    "font-weight: 500; background: transparent; border: none;";

// The pixel size is floored at 1, so a very small window never passes 0 or a negative size.
QFont popupFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(kPopupFontFamily));
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(weight);
    return font;
}

QString itemKey(const QListWidgetItem *item)
{
    // A null item yields an empty key, so callers treat no current item the same as the header.
    return item ? item->data(kDeviceKeyRole).toString().trimmed() : QString();
}

// Rows are as wide as the list's viewport; a list not yet laid out counts as 1.
QSize rowSize(const QListWidget *list, int height)
{
    // A list not yet laid out counts as 1 pixel wide. Because the width is read when called, rows
    // added before the list has a size are corrected by the next layout pass.
    return QSize(std::max(1, list->viewport()->width()), height);
}

} // namespace

// Creates every part hidden or idle; sizes and fonts are left to layoutBluetoothScanPopup. Confirm
// starts disabled. The tip labels do not wrap, so their widths in the layout must hold the whole
// line; the hint label wraps.
void MainLayoutWidget::setupBluetoothScanPopup()
{
    m_bluetoothScanPopup = new QWidget(this);
    m_bluetoothScanPopup->setObjectName(QStringLiteral("bluetoothScanPopup"));
    m_bluetoothScanPopup->hide();

    m_closeScanPopupButton = new QPushButton(QStringLiteral("×"), m_bluetoothScanPopup);
    m_closeScanPopupButton->setCursor(Qt::PointingHandCursor);
    m_closeScanPopupButton->setFocusPolicy(Qt::NoFocus);
    m_closeScanPopupButton->setStyleSheet(QString::fromLatin1(kCloseButtonStyle));
    connect(m_closeScanPopupButton, &QPushButton::clicked, this, &MainLayoutWidget::hideBluetoothScanPopup);

    m_bluetoothScanPane = new QWidget(m_bluetoothScanPopup);
    m_bluetoothScanPane->setAttribute(Qt::WA_TranslucentBackground);

    m_bluetoothRadar = new BluetoothRadarWidget(m_bluetoothScanPane);
    m_bluetoothRadar->setAttribute(Qt::WA_TranslucentBackground);

    m_scanStatusLabel = new QLabel(QStringLiteral("正在扫描蓝牙设备..."), m_bluetoothScanPane);
    m_scanStatusLabel->setAlignment(Qt::AlignCenter);
    m_scanStatusLabel->setStyleSheet(QString::fromLatin1(kWhiteTextStyle));

    m_scanTipLabel1 = new QLabel(m_bluetoothScanPane);
    m_scanTipLabel1->setTextFormat(Qt::RichText);
    m_scanTipLabel1->setText(QString::fromUtf8(kCrowdedAirTip));
    m_scanTipLabel1->setAlignment(Qt::AlignCenter);
    m_scanTipLabel1->setWordWrap(false);
    m_scanTipLabel1->setStyleSheet(QString::fromLatin1(kTipTextStyle));

    m_scanTipLabel2 = new QLabel(m_bluetoothScanPane);
    m_scanTipLabel2->setTextFormat(Qt::RichText);
    m_scanTipLabel2->setText(QString::fromUtf8(kWiredTip));
    m_scanTipLabel2->setAlignment(Qt::AlignCenter);
    m_scanTipLabel2->setWordWrap(false);
    m_scanTipLabel2->setStyleSheet(QString::fromLatin1(kTipTextStyle));

    m_cancelScanButton = new QPushButton(QStringLiteral("取消扫描"), m_bluetoothScanPane);
    m_cancelScanButton->setCursor(Qt::PointingHandCursor);
    m_cancelScanButton->setFocusPolicy(Qt::NoFocus);
    connect(m_cancelScanButton, &QPushButton::clicked, this, &MainLayoutWidget::onBluetoothCancelScanClicked);

    m_confirmDeviceButton = new QPushButton(QStringLiteral("确定"), m_bluetoothScanPopup);
    m_confirmDeviceButton->setCursor(Qt::PointingHandCursor);
    m_confirmDeviceButton->setFocusPolicy(Qt::NoFocus);
    // Stays disabled until the selection moves onto a device row.
    m_confirmDeviceButton->setEnabled(false);
    connect(m_confirmDeviceButton, &QPushButton::clicked, this, &MainLayoutWidget::onBluetoothConfirmClicked);

    m_deviceListTitle = new QLabel(QStringLiteral("附近蓝牙设备"), m_bluetoothScanPopup);
    m_deviceListTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_deviceListTitle->setStyleSheet(QString::fromLatin1(kWhiteTextStyle));
    m_deviceListTitle->hide();

    m_bluetoothDeviceList = new QListWidget(m_bluetoothScanPopup);
    m_bluetoothDeviceList->setFocusPolicy(Qt::NoFocus);
    m_bluetoothDeviceList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_bluetoothDeviceList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_bluetoothDeviceList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a row connects at once; a change of selection only enables or disables confirm.
    connect(m_bluetoothDeviceList, &QListWidget::itemSelectionChanged, this,
            &MainLayoutWidget::onBluetoothDeviceSelectionChanged);
    connect(m_bluetoothDeviceList, &QListWidget::itemClicked, this, &MainLayoutWidget::onBluetoothDeviceItemClicked);

    m_deviceListHint = new QLabel(m_bluetoothScanPopup);
    m_deviceListHint->setTextFormat(Qt::RichText);
    m_deviceListHint->setAlignment(Qt::AlignCenter);
    m_deviceListHint->setWordWrap(true);
    m_deviceListHint->setStyleSheet(QString::fromLatin1(kListHintStyle));
}

void MainLayoutWidget::layoutBluetoothScanPopup()
{
    // If any part is missing the whole layout is skipped, so a popup that is only partly built is
    // left as it stands.
    const QWidget *const parts[] = {m_bluetoothScanPopup, m_bluetoothScanPane, m_bluetoothRadar,
                                    m_scanStatusLabel,    m_scanTipLabel1,     m_scanTipLabel2,
                                    m_cancelScanButton,   m_closeScanPopupButton, m_confirmDeviceButton,
                                    m_deviceListTitle,    m_bluetoothDeviceList,  m_deviceListHint};
    if (std::any_of(std::begin(parts), std::end(parts), [](const QWidget *part) { return !part; }))
        return;

    // The popup keeps its proportions: it follows the height alone and rounds
    // to the nearest pixel.
    const double s = height() / 1080.0;
    // Rounds half up. At a height of 720, s is 2/3: R(800) = trunc(533.33 + 0.5) = 533 and R(622)
    // = trunc(414.67 + 0.5) = 415.
    const auto R = [s](double x) { return int(std::trunc(x * s + 0.5)); };
    const int pw = R(800);
    const int ph = R(622);
    // Two layouts share these parts. While scanning, the title and list sit in a right-hand column
    // beside the radar; once finished, the radar moves up and the list sits centred under the
    // status text.
    const bool finished = m_bluetoothScanFinished;

    m_bluetoothScanPopup->setGeometry((width() - pw) / 2, (height() - ph) / 2, pw, ph);
    m_bluetoothScanPopup->setStyleSheet(QString::fromLatin1(kPopupStyle).arg(R(12)));
    m_bluetoothScanPane->setGeometry(0, 0, pw, ph);

    m_closeScanPopupButton->setGeometry(pw - R(48), R(22), R(24), R(24));
    m_closeScanPopupButton->raise();

    const int radarY = finished ? R(95) : R(109);
    m_bluetoothRadar->setGeometry((pw - R(204)) / 2, radarY, R(204), R(204));

    // When finished, the status follows the radar's bottom: at scale 1 that is 95 + 204 + 22 =
    // 321. While scanning it is fixed at 342.
    const int statusY = finished ? radarY + R(204) + R(22) : R(342);
    m_scanStatusLabel->setGeometry(0, statusY, pw, R(30));
    m_scanStatusLabel->setFont(popupFont(R(22)));

    m_scanTipLabel1->setGeometry((pw - R(640)) / 2, finished ? R(421) : R(382), R(640), R(24));
    m_scanTipLabel2->setGeometry((pw - R(420)) / 2, R(582), R(420), R(24));
    for (QLabel *tip : {m_scanTipLabel1, m_scanTipLabel2})
        tip->setFont(popupFont(R(14)));

    if (finished) {
        // When finished, cancel, which now reads as rescan, is centred at x 352 at scale 1, and
        // confirm sits 16 px to its right at 464, with the same size.
        m_cancelScanButton->setGeometry((pw - R(96)) / 2, R(514), R(96), R(44));
        const QRect lower = m_cancelScanButton->geometry();
        m_confirmDeviceButton->setGeometry(lower.x() + R(96) + R(16), lower.y(), lower.width(), lower.height());
        m_confirmDeviceButton->raise();
    } else {
        m_cancelScanButton->setGeometry((pw - R(110)) / 2, R(421), R(110), R(50));
    }
    m_cancelScanButton->setFont(popupFont(R(18)));
    m_cancelScanButton->setStyleSheet(QString::fromLatin1(kLowerButtonStyle).arg(R(8)).arg(R(18)));
    m_confirmDeviceButton->setFont(popupFont(R(18)));
    m_confirmDeviceButton->setStyleSheet(QString::fromLatin1(kConfirmButtonStyle).arg(R(8)).arg(R(18)));

    // The finished title starts 54 px below the status line at scale 1, that is 30 for the status
    // plus a 24 gap.
    if (finished)
        m_deviceListTitle->setGeometry((pw - R(384)) / 2, statusY + R(30) + R(24), R(384), R(24));
    else
        m_deviceListTitle->setGeometry(R(552), R(109), R(198), R(24));
    m_deviceListTitle->setFont(popupFont(R(16), QFont::Medium));

    const QRect title = m_deviceListTitle->geometry();
    // The finished list starts at the title's own top and is 124 high; the finish handler hides
    // the title in that state.
    if (finished)
        m_bluetoothDeviceList->setGeometry(title.x(), title.y(), title.width(), R(124));
    else
        m_bluetoothDeviceList->setGeometry(title.x(), title.y() + R(34), title.width(), R(312));
    m_bluetoothDeviceList->setFont(popupFont(R(14)));
    m_bluetoothDeviceList->setIconSize(QSize(R(26), R(26)));
    m_bluetoothDeviceList->setStyleSheet(QString::fromLatin1(kDeviceListStyle)
                                             .arg(R(8))
                                             .arg(R(14))
                                             .arg(R(58))
                                             .arg(R(4))
                                             .arg(R(2))
                                             .arg(R(24)));

    // When finished, the hint starts 42 px below the status line at scale 1.
    m_deviceListHint->setGeometry((pw - R(680)) / 2, finished ? statusY + R(42) : R(333), R(680), R(52));
    m_deviceListHint->setFont(popupFont(R(14)));

    // The header keeps its own height; device rows follow the scale.
    const QSize deviceRowSize = rowSize(m_bluetoothDeviceList, R(kRowHeight));
    // Only device rows are resized, and both the item's size hint and its row widget are set, so
    // the two stay the same size.
    for (int i = 0; i < m_bluetoothDeviceList->count(); ++i) {
        QListWidgetItem *item = m_bluetoothDeviceList->item(i);
        if (itemKey(item).isEmpty())
            continue;
        item->setSizeHint(deviceRowSize);
        if (QWidget *row = m_bluetoothDeviceList->itemWidget(item))
            row->setFixedSize(deviceRowSize);
    }
}

void MainLayoutWidget::onBluetoothButtonClicked()
{
    showBluetoothScanPopup();
}

void MainLayoutWidget::showBluetoothScanPopup()
{
    // No popup opens while a connect is running.
    if (m_bluetoothConnecting || !m_bluetoothScanPopup)
        return;
    setBluetoothButtonText(QStringLiteral("蓝牙连接"));
    // Laid out before the scan starts, so the popup is sized correctly even when the scan returns
    // early because a part is missing.
    layoutBluetoothScanPopup();
    startBluetoothDeviceScan(kPopupScanSeconds);
    m_bluetoothScanPopup->raise();
    m_bluetoothScanPopup->show();
}

void MainLayoutWidget::hideBluetoothScanPopup()
{
    // Not awaited: the scan's end still arrives and settles the popup's state.
    if (m_bluetoothHelperProcess && m_bluetoothHelperProcess->state() != QProcess::NotRunning)
        m_bluetoothHelperProcess->kill();
    if (m_bluetoothScanPopup)
        m_bluetoothScanPopup->hide();
}

void MainLayoutWidget::onBluetoothCancelScanClicked()
{
    // The same button reads as cancel while scanning and as rescan afterwards; its action follows
    // the finished flag.
    if (m_bluetoothScanFinished)
        startBluetoothDeviceScan(kPopupScanSeconds);
    else
        hideBluetoothScanPopup();
}

void MainLayoutWidget::onBluetoothDeviceSelectionChanged()
{
    // The button is enabled only while the current item has a key, so the header never enables it.
    if (m_confirmDeviceButton && m_bluetoothDeviceList)
        m_confirmDeviceButton->setEnabled(!itemKey(m_bluetoothDeviceList->currentItem()).isEmpty());
}

void MainLayoutWidget::onBluetoothDeviceItemClicked(QListWidgetItem *item)
{
    // Header clicks and clicks during a connect are ignored. The connect itself reads the list's
    // current item.
    if (!itemKey(item).isEmpty() && !m_bluetoothConnecting)
        onBluetoothConfirmClicked();
}

void MainLayoutWidget::startBluetoothDeviceScan(int seconds)
{
    // A missing helper process, list or hint leaves the popup in whatever state it had before.
    if (!m_bluetoothHelperProcess || !m_bluetoothDeviceList || !m_deviceListHint)
        return;
    // The previous helper run is stopped before the buffers are cleared, so the reset below starts
    // from no run.
    stopBluetoothHelperRun();

    m_bluetoothHelperBuffer.clear();
    m_bluetoothConfigPackets.clear();
    m_bluetoothConnecting = false;
    m_bluetoothHelperConnected = false;
    m_bluetoothQueryAcknowledged = false;
    m_bluetoothDeviceOnline = false;
    // Clearing the finished flag gives the scanning layout on the next layout pass.
    m_bluetoothScanFinished = false;

    if (m_bluetoothRadar)
        m_bluetoothRadar->setActive(true);
    // The key sets are cleared along with the list, so a device seen in the last scan gets a row
    // again, and the header is added afresh.
    m_listedDeviceKeys.clear();
    m_systemDeviceKeys.clear();
    m_realtimeHeaderAdded = false;
    m_bluetoothDeviceList->clear();
    m_bluetoothDeviceList->hide();
    if (m_confirmDeviceButton) {
        m_confirmDeviceButton->setEnabled(false);
        m_confirmDeviceButton->hide();
    }
    if (m_deviceListTitle)
        m_deviceListTitle->hide();
    if (m_cancelScanButton)
        m_cancelScanButton->setText(QStringLiteral("取消扫描"));
    for (QLabel *tip : {m_scanTipLabel1, m_scanTipLabel2}) {
        if (tip)
            tip->show();
    }
    setScanStatusText(QStringLiteral("正在扫描蓝牙设备..."));
    m_deviceListHint->clear();
    m_deviceListHint->hide();
    layoutBluetoothScanPopup();

    // The helper is looked up from the application's folder with the arguments scan --duration and
    // the number of seconds. When none is found, the scan ends at once as failed and gives a
    // reason.
    const BluetoothHelperCommand command = findBluetoothHelperCommand(
        QCoreApplication::applicationDirPath(),
        {QStringLiteral("scan"), QStringLiteral("--duration"), QString::number(seconds)});
    if (command.found) {
        m_bluetoothHelperProcess->start(command.program, command.arguments);
        return;
    }
    endBluetoothScanAsFailed(QStringLiteral("未找到蓝牙扫描程序"));
}

void MainLayoutWidget::onBluetoothScanFinished()
{
    if (!m_bluetoothDeviceList || !m_deviceListHint)
        return;
    m_bluetoothScanFinished = true;
    if (m_bluetoothRadar)
        m_bluetoothRadar->setActive(false);
    if (m_scanTipLabel1)
        m_scanTipLabel1->hide();
    if (m_cancelScanButton)
        m_cancelScanButton->setText(QStringLiteral("重新扫描"));

    // The header counts as an item, so a count of 0 means no rows of any kind arrived.
    if (m_bluetoothDeviceList->count() == 0) {
        setScanStatusText(QStringLiteral("未发现设备"));
        m_bluetoothDeviceList->hide();
        if (m_deviceListTitle)
            m_deviceListTitle->hide();
        m_deviceListHint->setText(QString::fromUtf8(kCrowdedAirTip));
        m_deviceListHint->show();
    } else {
        setScanStatusText(QStringLiteral("发现的设备"));
        if (m_deviceListTitle)
            m_deviceListTitle->hide();
        m_deviceListHint->hide();
        m_bluetoothDeviceList->show();
        // A row that is already current is kept; otherwise the first item with a key, never the
        // header, becomes current.
        if (!m_bluetoothDeviceList->currentItem()) {
            for (int i = 0; i < m_bluetoothDeviceList->count(); ++i) {
                QListWidgetItem *item = m_bluetoothDeviceList->item(i);
                if (!itemKey(item).isEmpty()) {
                    m_bluetoothDeviceList->setCurrentItem(item);
                    break;
                }
            }
        }
    }
    // Rows are picked by clicking them; the button only follows the selection.
    if (m_confirmDeviceButton) {
        // Confirm ends hidden and disabled in both cases; only a later change of selection enables
        // it.
        m_confirmDeviceButton->hide();
        m_confirmDeviceButton->setEnabled(false);
    }
    layoutBluetoothScanPopup();

    // The reopen request is cleared at every finish, used or not, so it brings the popup back at
    // most once. It is ignored while a connect runs.
    if (m_reopenPopupOnConnectFailure && !m_bluetoothConnecting && m_bluetoothScanPopup) {
        m_bluetoothScanPopup->raise();
        m_bluetoothScanPopup->show();
    }
    m_reopenPopupOnConnectFailure = false;
}

void MainLayoutWidget::endBluetoothScanAsFailed(const QString &reason)
{
    // The normal finish sets up the finished layout first; the reason is shown after it.
    onBluetoothScanFinished();
    showEmptyDeviceListHint(reason);
}

void MainLayoutWidget::addBluetoothScanRow(const BluetoothHelperMessage &device)
{
    if (!m_bluetoothDeviceList)
        return;

    // Only the product is listed; other peripherals nearby are of no use here.
    const QString &name = device.name;
    if (name.compare(QLatin1String(kProductName), Qt::CaseInsensitive) != 0)
        return;
    const QString &address = device.address;
    // The key is the address in upper case, for example aa:bb:cc:dd:ee:ff becomes
    // AA:BB:CC:DD:EE:FF. When there is no address, the name itself is the key.
    const QString key = address.isEmpty() ? name : address.toUpper();
    // The key becomes the device of the connect run.
    if (!isBluetoothDeviceArgument(key)) {
        qDebug() << "蓝牙扫描结果地址无效，已忽略:" << key;
        return;
    }

    const bool systemRow = device.systemDevice;
    // A system row is dropped if its key is in either set, but a realtime row only if its key is
    // already listed as realtime. So a device seen first as a system device can appear twice, once
    // under each kind.
    if (systemRow) {
        if (m_listedDeviceKeys.contains(key) || m_systemDeviceKeys.contains(key))
            return;
        m_systemDeviceKeys.insert(key);
    } else {
        if (m_listedDeviceKeys.contains(key))
            return;
        m_listedDeviceKeys.insert(key);
        // The header goes in once per scan, just above the first realtime row. System rows get no
        // header and are placed in the order they arrive.
        if (!m_realtimeHeaderAdded) {
            auto *header = new QListWidgetItem(QStringLiteral("实时发现"));
            // The empty key marks the header for every key lookup. No item flags make it
            // unselectable and unclickable for selection.
            header->setData(kDeviceKeyRole, QString());
            header->setFlags(Qt::NoItemFlags);
            header->setForeground(QColor(QStringLiteral("#6F7476")));
            header->setFont(popupFont(12, QFont::Medium));
            header->setSizeHint(QSize(0, kHeaderHeight));
            m_bluetoothDeviceList->addItem(header);
            m_realtimeHeaderAdded = true;
        }
    }

    const QString action = QStringLiteral("连接设备");
    auto *item = new QListWidgetItem;
    item->setData(kDeviceKeyRole, key);
    item->setData(kDeviceKindRole, systemRow ? QStringLiteral("system") : QStringLiteral("realtime"));
    item->setData(kDeviceStateRole, device.connected ? QStringLiteral("connected") : QStringLiteral("cached"));
    item->setData(kSystemDeviceIdRole, device.systemDeviceId);
    QString toolTip = QStringLiteral("%1  %2").arg(name, action);
    if (!address.isEmpty())
        toolTip += QLatin1Char('\n') + address;
    item->setToolTip(toolTip);
    // The row starts at design height 58 and the viewport's current width; the next layout pass
    // rescales it.
    const QSize size = rowSize(m_bluetoothDeviceList, kRowHeight);
    item->setSizeHint(size);
    m_bluetoothDeviceList->addItem(item);

    auto *row = new QWidget(m_bluetoothDeviceList);
    row->setObjectName(QStringLiteral("bluetoothDeviceRow"));
    row->setStyleSheet(QString::fromLatin1(kRowStyle));
    row->setFixedSize(size);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(10);

    auto *icon = new QLabel(row);
    icon->setFixedSize(kRowIconSide, kRowIconSide);
    icon->setScaledContents(true);
    // The icon is rendered at its fixed side of 26 and scaled into its label.
    icon->setPixmap(renderSvgPixmap(QStringLiteral(":/asset/qz_logo.svg"), QSize(kRowIconSide, kRowIconSide), icon));
    layout->addWidget(icon);

    auto *nameLabel = new QLabel(name, row);
    nameLabel->setStyleSheet(QString::fromLatin1(kRowNameStyle));
    layout->addWidget(nameLabel, 1);

    auto *actionLabel = new QLabel(action, row);
    actionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    actionLabel->setCursor(Qt::PointingHandCursor);
    actionLabel->setStyleSheet(QString::fromLatin1(kRowActionStyle));
    layout->addWidget(actionLabel);

    // A press anywhere on the row connects, so the row and each of its labels
    // carry the key and report to the main view.
    for (QWidget *watched : {row, static_cast<QWidget *>(icon), static_cast<QWidget *>(nameLabel),
                             static_cast<QWidget *>(actionLabel)}) {
        watched->setProperty(kDeviceAddressProperty, key);
        watched->installEventFilter(this);
    }
    // The row widget is drawn over the item; the item still holds the key and roles that the
    // connect reads.
    m_bluetoothDeviceList->setItemWidget(item, row);
    m_deviceListHint->hide();
}

void MainLayoutWidget::onBluetoothConfirmClicked()
{
    if (!m_bluetoothHelperProcess || !m_bluetoothDeviceList || !m_scanStatusLabel)
        return;
    // A connect started here drops any earlier request to reopen the popup.
    m_reopenPopupOnConnectFailure = false;
    const QString key = itemKey(m_bluetoothDeviceList->currentItem());
    if (key.isEmpty())
        return;

    // The current link is torn down before the new connect: the helper run, the write session, the
    // connected and transport flags, the liveness count and the buffers.
    stopBluetoothHelperRun();
    stopBluetoothWriteSession();
    m_deviceConnected = false;
    m_bluetoothTransport = false;
    m_livenessTicks = 0;
    m_bluetoothHelperBuffer.clear();
    m_bluetoothConfigPackets.clear();

    m_bluetoothConnecting = true;
    m_bluetoothHelperConnected = false;
    m_bluetoothQueryAcknowledged = false;
    m_bluetoothDeviceOnline = false;
    // Remembers the key being connected.
    m_bluetoothAddress = key;
    if (m_bluetoothScanPopup)
        m_bluetoothScanPopup->hide();
    setBluetoothButtonText(QStringLiteral("连接中..."));

    // The helper is started with the arguments connect, the key and --query.
    const BluetoothHelperCommand command = findBluetoothHelperCommand(
        QCoreApplication::applicationDirPath(), {QStringLiteral("connect"), key, QStringLiteral("--query")});
    if (command.found) {
        m_bluetoothHelperProcess->start(command.program, command.arguments);
        return;
    }
    // Without a helper, the connecting flag is cleared and the button text restored, so the popup
    // can be opened again; showBluetoothScanPopup refuses to open while a connect runs.
    setScanStatusText(QStringLiteral("未找到蓝牙连接程序"));
    m_bluetoothConnecting = false;
    setBluetoothButtonText(QStringLiteral("蓝牙连接"));
    showToast(false, QStringLiteral("连接失败"), QStringLiteral("未找到蓝牙连接程序"));
}
