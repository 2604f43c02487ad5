/*
 * Runs the Bluetooth helper process for connect attempts and reads its output.
 * startDirectBluetoothConnect resets the run's flags and packet list and launches the helper;
 * output is buffered, cut into lines and dispatched by handleBluetoothHelperLine, which collects
 * configuration packets and records whether the helper connected, the query was acknowledged and
 * the hardware is online. When the process ends, leftover output is handled and a connect run is
 * settled by one of three paths chosen from those records; a run that is not a connect run is
 * treated as a scan. At every step a device held over USB wins over the Bluetooth result.
 */
#include "ui/main/main_layout_widget.h"

#include "device/codec/knob_limits.h"
#include "device/links/bluetooth_helper_command.h"
#include "device/links/bluetooth_helper_lines.h"
#include "ui/main/draggable_label.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

// The runs of `pendrel` that go through m_bluetoothHelperProcess: the
// automatic connect, reading the lines of every run and settling a connect
// run when it ends. The scan run and the row connect belong to the popup
// (main_layout_widget_scan_popup.cpp).

namespace {

// Upper bound on the wait after killing a replaced helper run.
constexpr int kHelperStopWaitMs = 500;

} // namespace

void MainLayoutWidget::tryAutoConnectBluetooth()
{
    // Once a device is connected the periodic attempt has nothing to do, so its timer is stopped.
    if (m_deviceConnected) {
        if (m_bluetoothAutoConnectTimer)
            m_bluetoothAutoConnectTimer->stop();
        return;
    }
    // An attempt is skipped while another connect is running, while the scan popup is open, or
    // while the helper process is busy or absent.
    if (m_bluetoothConnecting || m_connectThreadRunning)
        return;
    if (m_bluetoothScanPopup && m_bluetoothScanPopup->isVisible())
        return;
    if (!m_bluetoothHelperProcess || m_bluetoothHelperProcess->state() != QProcess::NotRunning)
        return;
    // false: a failed automatic attempt stays silent and does not reopen the popup.
    startDirectBluetoothConnect(false);
}

void MainLayoutWidget::startDirectBluetoothConnect(bool reopenPopupOnFailure)
{
    if (!m_bluetoothHelperProcess)
        return;
    // The one helper process is reused, so any write session and earlier run are stopped first.
    stopBluetoothWriteSession();
    stopBluetoothHelperRun();
    m_bluetoothHelperBuffer.clear();

    m_bleTimingClock.start();
    m_bleTimingActive = true;
    m_bleFirstOutputLogged = false;
    qDebug() << "[BLE_TIMING] phase=qt_helper_launch elapsed_ms=0";

    // Cleared so that the finish handler judges only this run's packets.
    m_bluetoothConfigPackets.clear();

    m_bluetoothConnecting = true;
    m_bluetoothHelperConnected = false;
    m_bluetoothQueryAcknowledged = false;
    m_bluetoothDeviceOnline = false;
    m_reopenPopupOnConnectFailure = reopenPopupOnFailure;
    // Silent failure is exactly the case where the popup is not reopened.
    m_silentConnectFailure = !reopenPopupOnFailure;
    setBluetoothButtonText(QStringLiteral("连接中..."));

    const BluetoothHelperCommand command = findBluetoothHelperCommand(
        QCoreApplication::applicationDirPath(), bluetoothAutoConnectArguments());
    if (command.found) {
        qDebug() << "启动蓝牙自动查询:" << command.program << command.arguments;
        m_bluetoothHelperProcess->start(command.program, command.arguments);
        return;
    }
    m_bleTimingActive = false;
    // Read before endBluetoothConnectRun, which resets the flag.
    const bool silent = m_silentConnectFailure;
    endBluetoothConnectRun();
    setBluetoothButtonText(QStringLiteral("蓝牙连接"));
    // The automatic attempt repeats every few seconds: a missing helper is
    // logged, not shown each time.
    if (silent)
        qDebug() << "未找到蓝牙连接程序";
    else
        showToast(false, QStringLiteral("连接失败"), QStringLiteral("未找到蓝牙连接程序"));
}

void MainLayoutWidget::stopBluetoothHelperRun()
{
    // Returns at once when no run is active.
    if (m_bluetoothHelperProcess->state() == QProcess::NotRunning)
        return;
    // The replaced run is not settled: its end must not apply its packets.
    const QSignalBlocker blocker(m_bluetoothHelperProcess);
    m_bluetoothHelperProcess->kill();
    // Waits at most kHelperStopWaitMs for the killed run to end.
    m_bluetoothHelperProcess->waitForFinished(kHelperStopWaitMs);
}

void MainLayoutWidget::onBluetoothHelperStarted()
{
    if (m_bleTimingActive)
        writeBleTimingLine("helper_process_started");
}

void MainLayoutWidget::onBluetoothHelperReadyRead()
{
    // Output collects in the buffer; lines are taken from it below, and whatever is left waits for
    // the next read or for onBluetoothHelperFinished.
    m_bluetoothHelperBuffer.append(m_bluetoothHelperProcess->readAll());
    // The first output of a run is timed once, guarded by m_bleFirstOutputLogged.
    if (m_bleTimingActive && !m_bleFirstOutputLogged && !m_bluetoothHelperBuffer.isEmpty()
        && m_bleTimingClock.isValid()) {
        writeBleTimingLine("helper_first_output");
        m_bleFirstOutputLogged = true;
    }
    const BluetoothHelperLines taken = takeBluetoothHelperLines(m_bluetoothHelperBuffer);
    if (taken.droppedBytes > 0)
        qDebug() << "蓝牙助手输出行过长，已丢弃字节数:" << taken.droppedBytes;
    for (const QByteArray &line : taken.lines) {
        qDebug() << "蓝牙助手:" << QString::fromUtf8(line);
        handleBluetoothHelperLine(line);
    }
}

void MainLayoutWidget::handleBluetoothHelperLine(const QByteArray &line)
{
    using Kind = BluetoothHelperMessage::Kind;
    const BluetoothHelperMessage message = parseBluetoothHelperLine(line);
    switch (message.kind) {
    case Kind::Ignored:
        return;
    case Kind::ScanDevice:
        addBluetoothScanRow(message);
        return;
    case Kind::Notify:
        // A notify line without a configuration packet is dropped; the status shows how many
        // packets have arrived so far.
        if (message.configPacket) {
            m_bluetoothConfigPackets.push_back(*message.configPacket);
            setScanStatusText(QStringLiteral("正在读取设备配置...%1").arg(m_bluetoothConfigPackets.size()));
        }
        return;
    case Kind::Connected:
        if (!message.address.isEmpty())
            m_bluetoothAddress = message.address;
        // What the window shows goes once a knob answers, not when the attempt
        // starts: the automatic attempts, every few seconds, that find no knob
        // must not wipe bindings the user has not saved yet.
        if (m_bluetoothConnecting && !m_bluetoothHelperConnected && !usbHoldsDevice()) {
            clearLoadedConfigState();
            for (int knobKey = 1; knobKey <= kKnobKeyCount; ++knobKey)
                updateSingleKnobKeyDisplay(knobKey);
        }
        // Set after the clear test, so the window is cleared only on the first Connected line of a
        // connect run.
        m_bluetoothHelperConnected = true;
        // During a connect run the connected state waits for a hardware probe or for the run's
        // end; only outside a run is it set here.
        if (m_bluetoothConnecting)
            return;
        // USB owns the device, so the Bluetooth address is forgotten and nothing else changes.
        if (usbHoldsDevice()) {
            m_bluetoothAddress.clear();
            return;
        }
        // The knob key selection is reset to none and the tab selections cleared after marking
        // connected.
        markBluetoothConnected();
        m_currentKnobKey = 0;
        updateKnobKeySelection();
        clearAllTabSelections();
        return;
    case Kind::WriteReady:
        setScanStatusText(QStringLiteral("正在读取设备配置..."));
        return;
    case Kind::WriteOk:
        if (message.query)
            m_bluetoothQueryAcknowledged = true;
        setScanStatusText(QStringLiteral("等待设备配置..."));
        return;
    case Kind::HardwareProbe:
        m_bluetoothDeviceOnline = message.online;
        // An online probe during a connect run marks the device connected before any configuration
        // arrives.
        if (message.online && m_bluetoothConnecting && !usbHoldsDevice()) {
            markBluetoothConnected();
            setScanStatusText(QStringLiteral("已连接，正在读取设备配置..."));
        }
        return;
    case Kind::SessionDisconnected:
        m_bluetoothHelperConnected = false;
        m_bluetoothDeviceOnline = false;
        // A drop before any packet came, while the view shows a Bluetooth connection, takes the
        // connected state back.
        if (m_bluetoothConnecting && m_bluetoothConfigPackets.empty() && m_deviceConnected
            && m_bluetoothTransport)
            markBluetoothDisconnected();
        return;
    case Kind::Error:
        // The hint appears only when the device list is empty, as showEmptyDeviceListHint checks.
        if (m_bluetoothConnecting)
            setBluetoothButtonText(QStringLiteral("蓝牙连接"));
        // The hint is rich text; the helper's message is shown as written.
        showEmptyDeviceListHint(message.message.isEmpty() ? QStringLiteral("蓝牙扫描失败")
                                                          : message.message.toHtmlEscaped());
        return;
    }
}

void MainLayoutWidget::onBluetoothHelperFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Captured before the flag is cleared, so the settle path can still write its timing line.
    const bool timed = m_bleTimingActive;
    if (timed)
        writeBleTimingLine("helper_process_finished");
    m_bleTimingActive = false;
    qDebug() << "蓝牙助手结束: exitCode=" << exitCode << "exitStatus=" << exitStatus
             << "配置包数=" << m_bluetoothConfigPackets.size();

    // The last read, split on newlines, catches a final line the helper ended without a newline;
    // blank lines are skipped.
    m_bluetoothHelperBuffer.append(m_bluetoothHelperProcess->readAll());
    const QByteArray rest = m_bluetoothHelperBuffer.trimmed();
    m_bluetoothHelperBuffer.clear();
    for (const QByteArray &line : rest.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            handleBluetoothHelperLine(trimmed);
    }

    // A run with no connect in progress is a scan run.
    if (!m_bluetoothConnecting) {
        onBluetoothScanFinished();
        return;
    }
    // Packets win; without them, a connected helper whose query was acknowledged settles without
    // packets; anything else counts as no configuration.
    if (!m_bluetoothConfigPackets.empty())
        settleConnectRunWithConfig(timed);
    else if (m_bluetoothHelperConnected && m_bluetoothQueryAcknowledged)
        settleConnectRunWithoutPackets();
    else
        settleConnectRunWithoutConfig();
}

void MainLayoutWidget::onBluetoothHelperError(QProcess::ProcessError error)
{
    qDebug() << "蓝牙助手进程错误:" << error << m_bluetoothHelperProcess->errorString();
    const QString notStarted = QStringLiteral("蓝牙扫描程序启动失败");
    showEmptyDeviceListHint(notStarted);
    // A helper that never started sends no finished notice: end the run here,
    // or a connect attempt would pause the USB tick for good and a scan would
    // sweep on with nothing to wait for.
    if (error != QProcess::FailedToStart)
        return;
    if (m_bluetoothConnecting) {
        // Timing stops here because onBluetoothHelperFinished, which otherwise clears it, will not
        // run.
        m_bleTimingActive = false;
        settleConnectRunWithoutConfig();
    } else {
        endBluetoothScanAsFailed(notStarted);
    }
}

void MainLayoutWidget::settleConnectRunWithoutConfig()
{
    setScanStatusText(QStringLiteral("未收到设备配置"));
    // The confirm button is enabled again only when a device row is selected.
    if (m_confirmDeviceButton && m_bluetoothDeviceList && m_bluetoothDeviceList->currentItem())
        m_confirmDeviceButton->setEnabled(true);
    setBluetoothButtonText(QStringLiteral("蓝牙连接"));
    // A device that answered the probe but took no query was marked connected
    // meanwhile; without a configuration the view must not stay connected.
    if (m_deviceConnected && m_bluetoothTransport) {
        markBluetoothDisconnected();
        stopBluetoothWriteSession();
        m_bluetoothAddress.clear();
    }
    // Both flags are read before endBluetoothConnectRun resets them.
    const bool reopenPopup = m_reopenPopupOnConnectFailure;
    const bool silent = m_silentConnectFailure;
    endBluetoothConnectRun();
    // Reopening the popup shows its own hint; a silent failure shows no toast at all.
    if (reopenPopup) {
        showBluetoothScanPopup();
        showToast(false, QStringLiteral("连接失败"),
                  QStringLiteral("未找到系统已连接的设备，请先在 Windows 蓝牙设置中连接"));
    } else if (!silent) {
        showToast(false, QStringLiteral("连接失败"), QStringLiteral("未收到设备配置"));
    }
}

void MainLayoutWidget::settleConnectRunWithoutPackets()
{
    // With USB holding the device, the run just ends and the Bluetooth state is left as it is.
    if (usbHoldsDevice()) {
        endBluetoothConnectRun();
        return;
    }
    // Only the last hardware probe decides; a helper connection and acknowledged query alone do
    // not make the device count as connected.
    const bool online = m_bluetoothDeviceOnline;
    m_deviceConnected = online;
    m_bluetoothTransport = online;
    m_bluetoothHelperConnected = online;
    m_deviceAvailable = online;
    updateStatusIcon(online);
    setScanStatusText(online ? QStringLiteral("已连接，未收到设备配置") : QStringLiteral("未收到设备响应"));
    setBluetoothButtonText(QStringLiteral("蓝牙连接"));
    if (!online) {
        stopBluetoothWriteSession();
        m_bluetoothAddress.clear();
    }
    endBluetoothConnectRun();
}

void MainLayoutWidget::settleConnectRunWithConfig(bool timed)
{
    // USB holds the device: the configuration is discarded with the address and write session.
    if (usbHoldsDevice()) {
        endBluetoothConnectRun();
        m_bluetoothAddress.clear();
        stopBluetoothWriteSession();
        return;
    }
    // Connected state is set before the packets are applied; the current knob key is then reset to
    // 0, which deselects it in the delay widget.
    markBluetoothConnected();
    applyReadConfigPackets(m_bluetoothConfigPackets);
    m_currentKnobKey = 0;
    updateKnobKeySelection();
    syncDelayWidgetForCurrentKnob();
    setScanStatusText(QStringLiteral("设备配置读取完成"));
    if (m_bluetoothScanPopup)
        m_bluetoothScanPopup->hide();
    setBluetoothButtonText(QStringLiteral("蓝牙连接"));
    if (timed)
        writeBleTimingLine("ui_config_applied");
    showToast(true, QStringLiteral("连接成功"), QStringLiteral("已成功连接当前蓝牙设备"));
    endBluetoothConnectRun();
}

bool MainLayoutWidget::usbHoldsDevice() const
{
    // A connected device that is not on Bluetooth transport is taken to be on USB.
    return m_deviceConnected && !m_bluetoothTransport;
}

void MainLayoutWidget::markBluetoothConnected()
{
    m_deviceConnected = true;
    m_bluetoothTransport = true;
    m_deviceAvailable = true;
    // Reset so liveness counting starts fresh with the new connection.
    m_livenessTicks = 0;
    updateStatusIcon(true);
}

void MainLayoutWidget::markBluetoothDisconnected()
{
    m_deviceConnected = false;
    m_bluetoothTransport = false;
    m_deviceAvailable = false;
    updateStatusIcon(false);
}

void MainLayoutWidget::endBluetoothConnectRun()
{
    m_bluetoothConnecting = false;
    m_reopenPopupOnConnectFailure = false;
    m_silentConnectFailure = false;
}

void MainLayoutWidget::setBluetoothButtonText(const QString &text)
{
    if (!m_bluetoothButton)
        return;
    m_bluetoothButton->setText(text);
    // The button is enabled again whatever text it is given.
    m_bluetoothButton->setEnabled(true);
    // The button's width follows its text; the status box keeps its size.
    if (m_statusLabel)
        layoutStatusWidgets(m_statusLabel->size());
}

void MainLayoutWidget::setScanStatusText(const QString &text)
{
    if (m_scanStatusLabel)
        m_scanStatusLabel->setText(text);
}

void MainLayoutWidget::showEmptyDeviceListHint(const QString &text)
{
    // The hint is shown only while the device list has no rows.
    if (!m_bluetoothDeviceList || !m_deviceListHint || m_bluetoothDeviceList->count() > 0)
        return;
    m_deviceListHint->setText(text);
    m_deviceListHint->show();
}

void MainLayoutWidget::writeBleTimingLine(const char *phase)
{
    // The clock is invalid until the first connect attempt starts it.
    if (!m_bleTimingClock.isValid())
        return;
    qDebug().noquote() << QStringLiteral("[BLE_TIMING] phase=%1 elapsed_ms=").arg(QLatin1String(phase))
                       << m_bleTimingClock.elapsed();
}
