#pragma once

#include "device/codec/device_packet.h"
#include "device/codec/config_decoder.h"
#include "device/codec/knob_bindings.h"
#include "device/codec/save_flow.h"
#include "device/links/bluetooth_batch_write.h"
#include "device/links/link_clock.h"
#include "device/links/usb_handle.h"
#include "device/links/usb_scan_inbox.h"
#include "device/links/worker_tracker.h"
#include "ui/main/svg_background_label.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

#include <hidapi.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class BluetoothRadarWidget;
struct BluetoothHelperMessage;
class CombinationWidget;
class DebugWidget;
class DelayWidget;
class DraggableLabel;
class DraggableStackedWidget;
class KeyboardWidget;
class KnobDialWidget;
class LightWidget;
class MouseWidget;
class MultimediaWidget;
class ProcreateWidget;
class QLabel;
class QListWidget;
class QParallelAnimationGroup;
class QProcess;
class QPropertyAnimation;
class QPushButton;
class QSequentialAnimationGroup;
class QTimer;
class SimKeyButton;
class ToastIconLabel;

// The main view and the one stateful object of the application: binding lists
// of the five knob keys, the USB and Bluetooth link state, the pages, the
// animations and the toast. Its definitions are spread over several source
// files by concern; this header declares the whole class.
class MainLayoutWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MainLayoutWidget(QWidget *parent = nullptr);
    // `launcher` starts the worker threads of the device links; the default
    // constructor uses one detached thread per worker.
    MainLayoutWidget(QWidget *parent, std::shared_ptr<WorkerLauncher> launcher);
    ~MainLayoutWidget() override;

    // Starts `job` as a tracked worker thread. Returns false when no thread could
    // be started or teardown has begun; the caller then undoes what it claimed.
    bool startWorker(std::function<void()> job);
    // Shared with every worker so that a worker can tell that teardown began.
    const std::shared_ptr<WorkerTracker> &workerTracker() const { return m_workerTracker; }

signals:
    void keyClicked(uint16_t keyCode);

public:
    // Binding lists, save flow and configuration decoding
    // Appending keeps the 18-binding limit and the device's capacity, and
    // warns when either would be passed; the selected knob key is the
    // target, or the one named.
    void addSelectedKey(quint16 keyCode);
    void addSelectedCombination(const QString &combination);
    bool addKeyToKnobKey(int knobKey, quint16 keyCode);
    bool addCombinationToKnobKey(int knobKey, const QString &combination);
    // Restores the default binding of every knob key; sends nothing.
    void clearSelectedKeys();
    QString keyCodeToString(quint16 keyCode) const;
    QString modifierKeyCodeToCombination(quint16 keyCode) const;
    quint16 combinationToKeyCode(const QString &combination) const;
    quint8 combinationToModifierMask(const QString &combination) const;
    int getKeyType(const QString &combination, quint16 keyCode) const;
    quint8 getCommandCodeForSelectedKey() const;
    quint8 getLegacyCommandCodeForSelectedKey() const;
    QString packetToHex(const DevicePacket &packet) const;
    bool sendStandardKey(int knobKey, quint8 key, quint8 modifierMask);
    bool sendMouseKey(int knobKey, const QString &mouseKey);
    bool sendMultimediaKey(int knobKey, quint16 usage);
    bool sendLightKey(int knobKey, quint16 lightCode);
    bool sendProcreateKey(int knobKey, const QString &keyName);
    bool sendSingleKey(quint16 keyCode);
    // What a save writes, copied on the GUI thread: bindings, delays and
    // whether the link pauses between writes.
    knobcodec::SaveInput saveInputSnapshot() const;
    // The save over the connected link, run on the GUI thread (Bluetooth
    // collects the packets and sends them in one helper run).
    bool sendSelectedKeysToHardware();
    void applyReadConfigPackets(const PacketList &packets);
    void applyReadConfigPacket(const DevicePacket &packet);
    void applyStandardKeyConfigPacket(int knobKey, const DevicePacket &packet);
    void applyMultimediaConfigPacket(int knobKey, const DevicePacket &packet);
    void applyMouseConfigPacket(int knobKey, const DevicePacket &packet);
    void applyProcreateConfigPacket(int knobKey, const DevicePacket &packet);
    QString standardCombinationFromPacket(quint8 modifierMask, quint8 key) const;
    QString multimediaCombinationFromPacket(quint8 usageLowByte) const;
    QString mouseCombinationFromPacket(const DevicePacket &packet) const;
    int knobKeyIndexForCommand(quint8 command) const;
    bool isConfigReadEndPacket(const DevicePacket &packet) const;
    // Empties every knob key's bindings and delay slots; refreshes nothing.
    void clearLoadedConfigState();
    void syncDelayWidgetForCurrentKnob();
    void updateKnobKeysDisplay();
    void updateSingleKnobKeyDisplay(int knobKey);
    void updateKnobKeySelection();
    void updateKnobKeysLayout();
    const knobcodec::KnobBindingList &knobKeyBindings(int knobKey) const;
    // One helper run for the whole list; true when it succeeded.
    bool sendBluetoothPacketsFast(const PacketList &packets);

private:
    bool appendIfItFits(int knobKey, const knobcodec::KnobBindingList &extended);
    void applyKnobKeyConfig(int knobKey, const knobcodec::KnobKeyConfig &config);

private:
    // Tests read the widget tree through this (tests/main/main_view_probe.h).
    friend struct MainViewProbe;

    // Construction: the widget tree (main_layout_widget_ui.cpp)
    void setupUI();

    // Geometry (main_layout_widget_geometry.cpp)
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The status box's size for the current window size.
    QSize statusBoxSize() const;
    // Sizes and places the status box and gives it the connection state's
    // picture or widgets.
    void layoutStatusBox(bool connected);
    void showConnectionBackground(bool connected, const QSize &size);
    // Lays out the disconnected status widgets for a status box of that size.
    void layoutStatusWidgets(const QSize &boxSize);
    void updateKnobDialLayout();
    void updateKnobIconSizes();

    // Tab bar, page stack and keyboard layout switch (main_layout_widget_tabs.cpp)
    void setupTabBar();
    void setupSystemSwitch();
    void setupPageStack();
    int computeTabWidths(int *widths) const;
    QRect tabRectForIndex(int index) const;
    void layoutTabWidgets();
    void updateTabIcons();
    void switchToTab(int index);
    QRect systemRectForIndex(int index) const;
    void layoutSystemSwitchWidgets();
    void updateSystemSwitchIcons();
    void switchKeyboardSystem(bool mac);
    void clearAllTabSelections();
    // Width of the tab bar for the tabs in use (seven, or eight with the
    // debug tab) and their gaps; the bar resized to it at its height.
    int tabRowWidth() const;
    void resizeTabBarToContent();

    // Presses on the main view and its watched children (main_layout_widget_events.cpp)
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void connectBluetoothRow(const QString &deviceKey);
    // Empties one knob key's bindings and keeps its delays.
    void clearKnobKeyBindings(int knobKey);
    void selectKnobKey(int knobKey);

    // Feedback and connection look (main_layout_widget_feedback.cpp)
    void updateStatusIcon(bool connected);
    // Dims and locks the editing surface while no device is connected.
    void applyConnectionVisualState(bool connected);
    void onToastTimerTimeout();

    // Knob-key selection and display (main_layout_widget_knob_display.cpp)
    // The knob picture's width over its design side of 300.
    double knobDrawingScale() const;
    void writeKnobKeyLabelText(int knobKey);
    void playKnobDialAnimation(int knobKey);
    // Stops the demonstration and puts the dial back at rest.
    void resetKnobDial();

    // Page picks and restore (main_layout_widget_page_picks.cpp)
    void onCombinationClicked(const QString &combination);
    void onMultimediaClicked(const QString &mediaKey);
    void onMouseClicked(const QString &mouseKey);
    void onProcreateKeyClicked(const QString &keyName);
    void onKeyboardWidgetKeyClicked(uint16_t keyCode);
    void onRestoreButtonClicked();
    void onRestoreConfirmed();
    void replaceSelectedBindingsWith(const QString &name);

    // Hidden gestures (main_layout_widget_gestures.cpp)
    // F13 reveals the debug tab: it is on both keyboard layouts under the
    // same code, and no one presses it seven times by chance. The count stays
    // below 18 because each click also binds to a selected knob key.
    static constexpr uint16_t kDebugUnlockKeyCode = 0x68;
    static constexpr int kDebugUnlockClicks = 7;
    static constexpr int kUsbIdentitySwitchPresses = 5;
    // The debug page's tab, hidden until the unlock gesture reveals it.
    static constexpr int kDebugTabIndex = 7;
    void onKeyboardKeyClicked(uint16_t keyCode);
    void showDebugTab();
    void hideDebugTab();
    void finishPageSlide();
    void countLogoPress(const QPoint &pos);

    // Bluetooth scan popup (main_layout_widget_scan_popup.cpp)
    void setupBluetoothScanPopup();
    void layoutBluetoothScanPopup();
    void onBluetoothButtonClicked();
    void onBluetoothConfirmClicked();
    void showBluetoothScanPopup();
    void hideBluetoothScanPopup();
    void onBluetoothCancelScanClicked();
    void onBluetoothDeviceSelectionChanged();
    void onBluetoothDeviceItemClicked(class QListWidgetItem *item);
    void startBluetoothDeviceScan(int seconds);
    void onBluetoothScanFinished();
    // A scan whose helper is missing or never started: it ends at once like
    // one that found nothing, with `reason` in the hint.
    void endBluetoothScanAsFailed(const QString &reason);
    // A device line of a scan run: one row per product device.
    void addBluetoothScanRow(const BluetoothHelperMessage &device);
    // Errors of a run show in the popup's hint while no device is listed.
    void showEmptyDeviceListHint(const QString &text);

    // USB link
public:
    // The pages' signals and the save button reach these through setupUI's
    // connections; the link tests drive them directly.
    int sendPacketWithResult(const std::vector<uint8_t> &packet, int knobKey);
    void checkDeviceStatus();
    void autoConnectDevice();
    void disconnectDevice();
    bool connectDevice();
    bool isDeviceAvailable();
    void onDeviceNodeChanged();
    void checkConnectedDeviceAlive();
    void startAsyncDeviceConfigRead();
    void onLightSettingsChanged(const QColor &color, int brightness, bool isOn);
    void queueLightSettings(const QColor &color, int brightness, bool isOn);
    void flushPendingLightSettings();
    // `bluetooth` is the link as the GUI thread saw it when the send began.
    bool sendLightSettings(const QColor &color, int brightness, bool isOn,
                           const BluetoothWriteTarget &bluetooth);
    void onSaveButtonClicked();
    void onDebugSendHexData(const QString &hexString);
    void showToast(bool ok, const QString &title, const QString &text);
    // The clock of the configuration read's time windows.
    void setLinkClock(std::shared_ptr<const LinkClock> clock);

private:
    // Ends the Bluetooth write session when the USB link takes over.
    void stopBluetoothWriteSession();

    void startUsbScanWorker(UsbScanMode mode);
    void installConnectedDevice(const UsbScanResult &result);
    void takeUsbScanResults();
    void installUsbHandle(hid_device *handle);
    bool isInstalledHandle(const UsbHandleCapture &capture) const;
    bool requestDeviceConfigPackets(const UsbHandleCapture &capture, const LinkClock &clock, bool &received);
    void onConfigReadFinished(const UsbHandleCapture &capture, bool result, bool received);
    void onLightSendFinished(bool ok);
    void startUsbSave();
    void onUsbSaveFinished(bool ok);
    void reportSaveResult(bool ok);
    void startDebugResponseReader();
    UsbDeviceState usbDeviceState();

    // Bluetooth link
    void tryAutoConnectBluetooth();
    void startDirectBluetoothConnect(bool reopenPopupOnFailure);
    void onBluetoothHelperStarted();
    void onBluetoothHelperReadyRead();
    void onBluetoothHelperFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onBluetoothHelperError(QProcess::ProcessError error);
    void handleBluetoothHelperLine(const QByteArray &line);
    void stopBluetoothHelperRun();
    bool usbHoldsDevice() const;
    void markBluetoothConnected();
    void markBluetoothDisconnected();
    void endBluetoothConnectRun();
    void settleConnectRunWithoutConfig();
    void settleConnectRunWithoutPackets();
    void settleConnectRunWithConfig(bool timed);
    void setBluetoothButtonText(const QString &text);
    void setScanStatusText(const QString &text);
    void writeBleTimingLine(const char *phase);
    // Writes (GUI thread): the link's snapshot for a run, the batch run, one
    // packet (collected during a Bluetooth save) and a transport send list.
    BluetoothWriteTarget bluetoothWriteTarget() const;
    int sendBluetoothPacketsBatchWithResult(const PacketList &packets);
    int sendBluetoothPacketWithResult(const DevicePacket &packet);
    int sendBluetoothSendList(const PacketList &sendList);

    // Status area and Bluetooth scan popup
    SvgBackgroundLabel *m_backgroundLabel = nullptr;
    DraggableLabel *m_statusLabel = nullptr;
    QLabel *m_statusDot = nullptr;
    QLabel *m_statusTitleLabel = nullptr;
    QLabel *m_statusHintLabel = nullptr;
    QPushButton *m_bluetoothButton = nullptr;
    QWidget *m_bluetoothScanPopup = nullptr;
    QWidget *m_bluetoothScanPane = nullptr;
    BluetoothRadarWidget *m_bluetoothRadar = nullptr;
    QLabel *m_scanStatusLabel = nullptr;
    QLabel *m_scanTipLabel1 = nullptr;
    QLabel *m_scanTipLabel2 = nullptr;
    QPushButton *m_cancelScanButton = nullptr;
    QPushButton *m_closeScanPopupButton = nullptr;
    QPushButton *m_confirmDeviceButton = nullptr;
    QLabel *m_deviceListTitle = nullptr;
    QListWidget *m_bluetoothDeviceList = nullptr;
    QLabel *m_deviceListHint = nullptr;

    // Bluetooth scans and connects (pendrel runs)
    QProcess *m_bluetoothHelperProcess = nullptr;
    QElapsedTimer m_bleTimingClock;
    bool m_bleTimingActive = false;
    bool m_bleFirstOutputLogged = false;
    QByteArray m_bluetoothHelperBuffer;
    PacketList m_bluetoothConfigPackets;
    bool m_bluetoothConnecting = false;
    bool m_bluetoothHelperConnected = false;
    bool m_bluetoothQueryAcknowledged = false;
    bool m_bluetoothDeviceOnline = false;
    bool m_bluetoothScanFinished = false;
    bool m_reopenPopupOnConnectFailure = false;
    bool m_silentConnectFailure = false;
    QTimer *m_bluetoothAutoConnectTimer = nullptr;
    QString m_bluetoothAddress;
    QSet<QString> m_listedDeviceKeys;
    QSet<QString> m_systemDeviceKeys;
    bool m_realtimeHeaderAdded = false;

    // Bluetooth writes
    std::atomic<bool> m_bluetoothBatchMode{false};
    PacketList m_bluetoothBatchPackets;
    QProcess *m_bluetoothWriteSession = nullptr;
    QByteArray m_writeSessionBuffer;
    bool m_writeSessionReady = false;
    bool m_lastBluetoothWriteWasLight = false;
    bool m_bluetoothSaveReportPending = false;
    QList<QString> m_bluetoothWriteQueue;

    // Knob and knob keys
    DraggableLabel *m_logoLabel = nullptr;
    DraggableLabel *m_knobLabel = nullptr;
    KnobDialWidget *m_knobDial = nullptr;
    QSequentialAnimationGroup *m_knobDialAnimation = nullptr;
    QLabel *m_knobKeyLabels[5] = {};
    int m_currentKnobKey = 0;
    QWidget *m_knobKeyCalloutLayer = nullptr;
    QLabel *m_calloutDot = nullptr;
    QLabel *m_calloutRing = nullptr;
    QLabel *m_calloutLine = nullptr;
    QLabel *m_calloutTextBox = nullptr;
    QLabel *m_cleanIcons[5] = {};

    // Buttons, tab bar and Mac/Windows switch
    SimKeyButton *m_restoreButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    DraggableLabel *m_tabBar = nullptr;
    QLabel *m_tabHighlight = nullptr;
    QPropertyAnimation *m_tabHighlightAnimation = nullptr;
    QParallelAnimationGroup *m_pageSlideAnimation = nullptr;
    DraggableLabel *m_systemSwitch = nullptr;
    QLabel *m_systemHighlight = nullptr;
    QPropertyAnimation *m_systemHighlightAnimation = nullptr;
    QSequentialAnimationGroup *m_keyboardSwapAnimation = nullptr;
    QLabel *m_windowsOption = nullptr;
    QLabel *m_macOption = nullptr;
    bool m_isMacLayout = true;
    QLabel *m_tabLabels[8] = {};

    // Page stack, pages and light sending
    DraggableStackedWidget *m_contentStack = nullptr;
    KeyboardWidget *m_keyboardWidget = nullptr;
    CombinationWidget *m_combinationWidget = nullptr;
    MultimediaWidget *m_multimediaWidget = nullptr;
    MouseWidget *m_mouseWidget = nullptr;
    DelayWidget *m_delayWidget = nullptr;
    LightWidget *m_lightWidget = nullptr;
    QTimer *m_lightSendTimer = nullptr;
    bool m_lightSendInFlight = false;
    bool m_lightSendPending = false;
    QColor m_pendingLightColor = Qt::white;
    int m_pendingLightBrightness = 100;
    bool m_pendingLightOn = false;
    ProcreateWidget *m_procreateWidget = nullptr;
    DebugWidget *m_debugWidget = nullptr;
    int m_debugUnlockCount = 0;
    bool m_debugTabVisible = false;
    int m_currentTabIndex = 0;

    // USB link
    std::atomic<hid_device *> m_device{nullptr};
    std::mutex m_deviceMutex;
    std::atomic<uint64_t> m_deviceGeneration{0};
    std::atomic<bool> m_connectAttemptActive{false};
    std::atomic<bool> m_deviceConnected{false};
    std::atomic<bool> m_bluetoothTransport{false};
    bool m_connectThreadRunning = false;
    bool m_configReadInProgress = false;
    bool m_deviceAvailable = false;
    int m_connectSkipTicks = 0;
    int m_connectPollTicks = 0;
    int m_fastConnectAttempts = 0;
    int m_livenessTicks = 0;
    QTimer *m_deviceStatusTimer = nullptr;
    std::shared_ptr<const LinkClock> m_linkClock = std::make_shared<SteadyLinkClock>();
    // Scan results whose queued hand-off may not run before teardown.
    std::shared_ptr<UsbScanInbox> m_usbScanInbox = std::make_shared<UsbScanInbox>();
    // USB configuration read workers still reading; debug readers wait for them.
    std::atomic<int> m_usbConfigReadsActive{0};
    // One USB save at a time; a click during it queues one follow-up.
    bool m_usbSaveRunning = false;
    bool m_usbSaveQueued = false;

    // Binding lists (index k-1 for knob key k); codes(), combinations() and
    // names() give the three views of each.
    knobcodec::KnobBindingList m_knobKeyBindings[5];

    // Toast and USB identity
    QLabel *m_toastContainer = nullptr;
    ToastIconLabel *m_toastIcon = nullptr;
    QLabel *m_toastTitle = nullptr;
    QLabel *m_toastMessage = nullptr;
    QTimer *m_toastTimer = nullptr;
    bool m_usePrimaryVidPid = true;
    int m_logoClickCount = 0;

    // Worker threads of the device links
    std::shared_ptr<WorkerLauncher> m_workerLauncher;
    std::shared_ptr<WorkerTracker> m_workerTracker;
};
