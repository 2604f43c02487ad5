#pragma once

#include "app/legacy_packets.h"
#include "device/codec/device_packet.h"

#include <QMainWindow>

#include <hidapi.h>

#include <cstdint>
#include <vector>

class MainLayoutWidget;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScreen;
class QSpinBox;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;

// The one top-level window: fixed-size from its screen, holding the main view.
// It also carries an older test panel (legacy_test_panel.cpp) that nothing
// shows, filled the first time one of its hidden containers is shown:
// connection controls, a quick test, a log view and a custom key sequence
// editor, talking to the device through a handle and a packet format of its
// own.
class MacroGUI : public QMainWindow
{
    Q_OBJECT

public:
    explicit MacroGUI(QWidget *parent = nullptr);
    ~MacroGUI() override;

    MainLayoutWidget *mainLayoutWidget() const { return m_mainLayoutWidget; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private slots:
    void onTestButtonClicked();
    void onConnectButtonClicked();
    void onDisconnectButtonClicked();
    void autoConnectDevice();
    void checkDeviceStatus();
    void onKeyButtonClicked();
    void onSendCustomButtonClicked();
    void onClearKeysButtonClicked();
    void onReadConfigButtonClicked();

private:
    // Tests reach the panel through this (tests/app/macro_gui_probe.h).
    friend struct MacroGUIProbe;

    void resizeForScreen(QScreen *screen, bool centre);
    void setupScreenAdaptiveResize();

    // The hidden legacy test panel (legacy_test_panel.cpp)
    void initHiddenControls();
    void buildHiddenPanel();
    void fillHiddenPanel();
    QGroupBox *buildConnectionGroup();
    QGroupBox *buildQuickTestGroup();
    QGroupBox *buildLogGroup();
    void buildSequenceEditor();
    void buildKeyTabs();
    QPushButton *addCodeButton(QLayout *row, const QString &caption, uint16_t keyCode);
    void connectCommandButtons();
    void onKeyboardWidgetKeyClicked(uint16_t keyCode);
    void appendKeyStroke(legacypanel::KeyStroke stroke);
    uint8_t checkedModifiers() const;
    void appendLog(const QString &text);
    int sendPacketWithResult(const std::vector<uint8_t> &packet);
    bool sendPacket(const std::vector<uint8_t> &packet);
    bool connectDevice();
    void disconnectDevice();
    bool isDeviceAvailable();
    void updateStatus(const QString &text);
    void showConnectedState();
    void showDisconnectedState();
    void updateSelectedKeysList();
    void sendSingleKey(uint16_t keyCode);
    // Logs and sends a press packet, then after a pause the release packet.
    // The bytes written of each, -1 for a write that failed or never ran.
    struct PressRelease
    {
        int pressBytes = -1;
        int releaseBytes = -1;
    };
    PressRelease sendPressAndRelease(const DevicePacket &press);
    void logPacketContent(const DevicePacket &packet);
    // Reads the replies of one configuration query into `replies`; returns
    // how many arrived.
    int readConfigReplies(std::vector<DevicePacket> &replies);

    MainLayoutWidget *m_mainLayoutWidget = nullptr;

    QWidget *m_hiddenControlsWidget = nullptr;
    QVBoxLayout *m_hiddenControlsLayout = nullptr;
    QWidget *m_hiddenSequenceWidget = nullptr;
    QTabWidget *m_hiddenKeyTabWidget = nullptr;
    QPushButton *m_testButton = nullptr;
    QPushButton *m_readConfigButton = nullptr;
    QPushButton *m_connectButton = nullptr;
    QPushButton *m_disconnectButton = nullptr;
    QTextEdit *m_logTextEdit = nullptr;
    QLabel *m_connectionStatusLabel = nullptr;
    QCheckBox *m_ctrlCheckBox = nullptr;
    QCheckBox *m_shiftCheckBox = nullptr;
    QCheckBox *m_altCheckBox = nullptr;
    QCheckBox *m_winCheckBox = nullptr;
    QSpinBox *m_delaySpinBox = nullptr;
    QListWidget *m_selectedKeysList = nullptr;
    QPushButton *m_sendCustomButton = nullptr;
    QPushButton *m_clearKeysButton = nullptr;
    hid_device *m_hidDevice = nullptr;
    bool m_isConnected = false;
    bool m_devicePresent = false;
    std::vector<legacypanel::KeyStroke> m_customKeys;
};
