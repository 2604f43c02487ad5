// The hidden legacy test panel of the main window: three hidden containers
// made with the window, filled the first time one of them is shown, never
// driven by a timer. It has its own hidapi handle and its own press packet
// (app/legacy_packets.h), apart from the main view's links.

#include "app/macro_gui.h"

#include "device/codec/knob_protocol.h"
#include "device/links/usb_identity.h"
#include "ui/pages/keyboard_widget.h"

#include <QCheckBox>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTime>
#include <QVBoxLayout>

#include <array>
#include <functional>
#include <utility>
#include <vector>

using legacypanel::KeyStroke;

namespace {

// The separator written around each exchange: to the log pane as kRule and to qDebug as the raw
// text.
constexpr char kRuleText[] = "========================================";
const QString kRule = QLatin1String(kRuleText);

// Status label styles for the two connection states, reapplied by showConnectedState and
// showDisconnectedState.
const QString kDisconnectedStyle = QStringLiteral("QLabel { color: red; font-weight: bold; }");
const QString kConnectedStyle = QStringLiteral("QLabel { color: green; font-weight: bold; }");

// The pauses block the GUI thread: the panel is a bench tool that runs each
// exchange to its end within one click, and the pause between press and
// release lets the press stand as a key stroke of its own.
constexpr unsigned long kReleasePauseMs = 100;
// The wait after each empty read while replies are awaited, and the wait after each query's
// reading before the next query is sent.
constexpr unsigned long kEmptyReadPauseMs = 10;
constexpr unsigned long kQueryPauseMs = 50;

// The most reads made for one query. A query that never gets a reply reads 30 times and sleeps 10
// ms after each empty read, about 300 ms in all.
constexpr int kReadAttempts = 30;
// From this attempt on, an empty read ends a query's reading once a reply came.
constexpr int kPatientAttempts = 7;
// Every reply of the first attempts is logged, later only knob-key replies.
constexpr int kAlwaysLoggedAttempts = 3;
// Each logged reply shows only this many characters of its hex text. Sixteen bytes take 48
// characters plus a line feed, so a little under 20 bytes appear.
constexpr int kLoggedReplyChars = 60;
// Size, in wide characters, of the buffer for the manufacturer and product strings.
constexpr std::size_t kDeviceStringLength = 256;

// Sleeps on the calling thread, which is the GUI thread for every caller in this file.
void pause(unsigned long milliseconds)
{
    QThread::msleep(milliseconds);
}

// One button: its caption and the code it adds to the custom sequence.
struct CodeButtonEntry
{
    const char *caption;
    uint16_t keyCode;
};

// One group box of buttons that share a style sheet and minimum sizes.
struct CodeButtonGroupEntry
{
    const char *title;
    std::vector<CodeButtonEntry> buttons;
    const char *style;
    int minimumWidth;  // 0: no minimum width
    int minimumHeight;
};

// The left modifier codes 0xE0 to 0xE3. These buttons add a stroke with mask 0, so one of them
// alone is sent as a lone modifier.
const std::array<CodeButtonEntry, 4> kSingleModifierButtons{{
    {"Ctrl", 0xE0}, {"Shift", 0xE1}, {"Alt", 0xE2}, {"Win", 0xE3},
}};
// Used as the maximum width of each single modifier button.
constexpr int kSingleModifierButtonWidth = 60;

// "静音" carries E2, the left Alt key's code: it is sent and named as that key.
const std::vector<CodeButtonGroupEntry> &multimediaGroups()
{
    // Built once, on the first call. Every code here except 0xE2 is at or above 0x7F, so any of
    // them alone goes out as a consumer packet.
    static const std::vector<CodeButtonGroupEntry> groups{
        {"多媒体控制",
         {{"静音", 0xE2}, {"音量-", 0xEA}, {"音量+", 0xE9}, {"播放/暂停", 0xCD}, {"上一曲", 0xB6},
          {"下一曲", 0xB5}, {"停止", 0xB7}},
         "QPushButton { background-color: #4A90E2; color: white; font-size: 11pt; }", 0, 50},
        {"浏览器控制",
         {{"浏览器主页", 0x223}, {"浏览器搜索", 0x221}, {"浏览器收藏", 0x22A}, {"浏览器前进", 0x225},
          {"浏览器后退", 0x224}, {"打开邮件", 0x18A}},
         "QPushButton { background-color: #50C878; color: white; font-size: 11pt; }", 0, 50},
    };
    return groups;
}

const std::vector<CodeButtonGroupEntry> &mouseGroups()
{
    // Mouse codes above 0x0FFF, where the second hex digit is the modifier nibble and the low byte
    // is the action. So 0x12F1 is the Shift bit with wheel up, and 0x1004 is button mask 04 with
    // no modifier.
    static const std::vector<CodeButtonGroupEntry> groups{
        {"鼠标按键", {{"鼠标左键", 0x1001}, {"鼠标中键", 0x1004}, {"鼠标右键", 0x1002}},
         "QPushButton { background-color: #9B59B6; color: white; font-size: 12pt; }", 120, 60},
        {"鼠标滚轮", {{"鼠标滚轮+", 0x10F1}, {"鼠标滚轮-", 0x10FF}},
         "QPushButton { background-color: #E67E22; color: white; font-size: 12pt; }", 150, 60},
        {"Ctrl + 鼠标滚轮", {{"Ctrl+鼠标向上", 0x11F1}, {"Ctrl+鼠标向下", 0x11FF}},
         "QPushButton { background-color: #3498DB; color: white; font-size: 11pt; }", 0, 50},
        {"Shift + 鼠标滚轮", {{"Shift+鼠标向上", 0x12F1}, {"Shift+鼠标向下", 0x12FF}},
         "QPushButton { background-color: #1ABC9C; color: white; font-size: 11pt; }", 0, 50},
        {"Alt + 鼠标滚轮", {{"Alt+鼠标向上", 0x14F1}, {"Alt+鼠标向下", 0x14FF}},
         "QPushButton { background-color: #E74C3C; color: white; font-size: 11pt; }", 0, 50},
    };
    return groups;
}

// A panel container that runs `fill` once, just before it is first shown:
// nothing shows the panel, so its widgets, its keyboard page with its
// picture among them, cost nothing until someone does.
template <typename Container>
class FilledOnFirstShow : public Container
{
public:
    // If fill is empty, the container behaves just like its base.
    FilledOnFirstShow(QWidget *parent, std::function<void()> fill)
        : Container(parent), m_fill(std::move(fill))
    {
    }

    // Hiding never runs fill, so the hide() calls made at construction leave the containers empty.
    void setVisible(bool visible) override
    {
        // exchange clears m_fill before calling it, so fill runs at most once, even if it shows
        // this container again while it runs.
        if (visible && m_fill)
            std::exchange(m_fill, nullptr)();
        Container::setVisible(visible);
    }

private:
    // Owns the callback until it has run; after that it holds nothing.
    std::function<void()> m_fill;
};

// Four lower-case hex digits, zero-padded, for the VID and PID in the connection failure message.
QString hex4(uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

} // namespace

// Creates the controls container and its layout, which fillHiddenPanel fills later, so the layout
// must exist before any fill.
void MacroGUI::initHiddenControls()
{
    m_hiddenControlsWidget = new FilledOnFirstShow<QWidget>(this, [this] { fillHiddenPanel(); });
    m_hiddenControlsWidget->setObjectName(QStringLiteral("hiddenControlsWidget"));
    m_hiddenControlsWidget->hide();
    m_hiddenControlsLayout = new QVBoxLayout(m_hiddenControlsWidget);
}

// Must run before anything fills the panel, because fillHiddenPanel writes into all three
// containers made here. All three share one fill lambda, and the guard in fillHiddenPanel lets
// only the first call build.
void MacroGUI::buildHiddenPanel()
{
    initHiddenControls();
    const auto fill = [this] { fillHiddenPanel(); };
    m_hiddenSequenceWidget = new FilledOnFirstShow<QWidget>(this, fill);
    m_hiddenSequenceWidget->setObjectName(QStringLiteral("hiddenSequenceWidget"));
    m_hiddenSequenceWidget->hide();

    m_hiddenKeyTabWidget = new FilledOnFirstShow<QTabWidget>(this, fill);
    m_hiddenKeyTabWidget->setObjectName(QStringLiteral("hiddenKeyTabWidget"));
    m_hiddenKeyTabWidget->hide();
}

// Whichever container is shown first fills all three: the panel's slots
// reach across them.
void MacroGUI::fillHiddenPanel()
{
    // The first build sets m_connectButton, so it marks the panel as filled. Every later call
    // returns here, whether it comes from another container, appendLog, updateStatus or the device
    // checks.
    if (m_connectButton)
        return;
    m_hiddenControlsLayout->addWidget(buildConnectionGroup());
    m_hiddenControlsLayout->addWidget(buildQuickTestGroup());
    m_hiddenControlsLayout->addWidget(buildLogGroup());
    buildSequenceEditor();
    buildKeyTabs();
    // Runs last, because it connects buttons that the builders above create.
    connectCommandButtons();
}

QGroupBox *MacroGUI::buildConnectionGroup()
{
    // The group has no parent until the controls layout adopts it. The disconnect button starts
    // disabled to match the disconnected state.
    auto *group = new QGroupBox(QStringLiteral("设备连接"));
    auto *row = new QHBoxLayout(group);
    m_connectionStatusLabel = new QLabel(QStringLiteral("未连接"));
    m_connectionStatusLabel->setStyleSheet(kDisconnectedStyle);
    row->addWidget(m_connectionStatusLabel);
    row->addStretch();
    m_connectButton = new QPushButton(QStringLiteral("连接设备"));
    row->addWidget(m_connectButton);
    m_disconnectButton = new QPushButton(QStringLiteral("断开连接"));
    m_disconnectButton->setEnabled(false);
    row->addWidget(m_disconnectButton);
    return group;
}

QGroupBox *MacroGUI::buildQuickTestGroup()
{
    // The test and read buttons stay disabled until showConnectedState enables them.
    auto *group = new QGroupBox(QStringLiteral("快速测试"));
    auto *column = new QVBoxLayout(group);
    m_testButton = new QPushButton(QStringLiteral("测试: 发送 H (无延时)"));
    m_testButton->setEnabled(false);
    m_testButton->setMinimumHeight(50);
    m_testButton->setStyleSheet(QStringLiteral("QPushButton { font-size: 14pt; font-weight: bold; }"));
    column->addWidget(m_testButton);
    m_readConfigButton = new QPushButton(QStringLiteral("读取设备配置"));
    m_readConfigButton->setEnabled(false);
    m_readConfigButton->setMinimumHeight(50);
    m_readConfigButton->setStyleSheet(QStringLiteral(
        "QPushButton { font-size: 14pt; font-weight: bold; background-color: #2ECC71; color: white; }"));
    column->addWidget(m_readConfigButton);
    auto *hint = new QLabel(QStringLiteral("点击按钮将发送按键: H (无延时)"));
    hint->setStyleSheet(QStringLiteral("QLabel { color: gray; }"));
    column->addWidget(hint);
    return group;
}

QGroupBox *MacroGUI::buildLogGroup()
{
    auto *group = new QGroupBox(QStringLiteral("日志输出"));
    auto *column = new QVBoxLayout(group);
    // Read-only; lines reach it only through appendLog.
    m_logTextEdit = new QTextEdit;
    m_logTextEdit->setReadOnly(true);
    m_logTextEdit->setStyleSheet(QStringLiteral("QTextEdit { font-family: 'Microsoft YaHei'; font-size: 9pt; }"));
    column->addWidget(m_logTextEdit);
    return group;
}

void MacroGUI::buildSequenceEditor()
{
    // Lays out the custom sequence editor inside its own container, which buildHiddenPanel
    // created.
    auto *containerLayout = new QVBoxLayout(m_hiddenSequenceWidget);

    auto *sequenceGroup = new QGroupBox(QStringLiteral("自定义按键序列"));
    auto *sequenceLayout = new QVBoxLayout(sequenceGroup);
    containerLayout->addWidget(sequenceGroup);

    auto *modifierGroup = new QGroupBox(QStringLiteral("修饰键"));
    auto *modifierLayout = new QVBoxLayout(modifierGroup);
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(new QLabel(QStringLiteral("组合键:")));
    m_ctrlCheckBox = new QCheckBox(QStringLiteral("Ctrl"));
    m_shiftCheckBox = new QCheckBox(QStringLiteral("Shift"));
    m_altCheckBox = new QCheckBox(QStringLiteral("Alt"));
    m_winCheckBox = new QCheckBox(QStringLiteral("Win"));
    // Added in the order Ctrl, Shift, Alt, Win, which is the order checkedModifiers maps to bits 0
    // to 3.
    for (QCheckBox *box : {m_ctrlCheckBox, m_shiftCheckBox, m_altCheckBox, m_winCheckBox})
        checkRow->addWidget(box);
    checkRow->addStretch();
    modifierLayout->addLayout(checkRow);
    auto *singleRow = new QHBoxLayout;
    singleRow->addWidget(new QLabel(QStringLiteral("单独按键:")));
    // Each single modifier button goes through addCodeButton, so its clicks reach
    // onKeyButtonClicked like any other code button.
    for (const CodeButtonEntry &entry : kSingleModifierButtons)
        addCodeButton(singleRow, QString::fromUtf8(entry.caption), entry.keyCode)
            ->setMaximumWidth(kSingleModifierButtonWidth);
    singleRow->addStretch();
    modifierLayout->addLayout(singleRow);
    sequenceLayout->addWidget(modifierGroup);

    auto *delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(QStringLiteral("延时 (ms):")));
    m_delaySpinBox = new QSpinBox;
    // The range matches the uint16_t that the send slot casts the value to, so 65535 is the
    // largest delay.
    m_delaySpinBox->setRange(0, 65535);
    m_delaySpinBox->setValue(0);
    m_delaySpinBox->setSingleStep(50);
    delayRow->addWidget(m_delaySpinBox);
    delayRow->addStretch();
    sequenceLayout->addLayout(delayRow);

    sequenceLayout->addWidget(new QLabel(QStringLiteral("已选择的按键:")));
    m_selectedKeysList = new QListWidget;
    m_selectedKeysList->setMaximumHeight(120);
    sequenceLayout->addWidget(m_selectedKeysList);

    auto *commandRow = new QHBoxLayout;
    m_clearKeysButton = new QPushButton(QStringLiteral("清空按键"));
    commandRow->addWidget(m_clearKeysButton);
    m_sendCustomButton = new QPushButton(QStringLiteral("发送自定义序列"));
    // appendKeyStroke enables it once a stroke exists while connected; clearing the list disables
    // it again.
    m_sendCustomButton->setEnabled(false);
    m_sendCustomButton->setStyleSheet(QStringLiteral("QPushButton { font-weight: bold; }"));
    commandRow->addWidget(m_sendCustomButton);
    sequenceLayout->addLayout(commandRow);
}

void MacroGUI::buildKeyTabs()
{
    QTabWidget *tabs = m_hiddenKeyTabWidget;

    // A second keyboard page of its own; it stays in the Windows layout.
    auto *keyboard = new KeyboardWidget(this);
    // Clicks on this keyboard always take the checked modifiers, unlike code buttons that carry a
    // modifier key.
    connect(keyboard, &KeyboardWidget::keyClicked, this, &MacroGUI::onKeyboardWidgetKeyClicked);
    tabs->addTab(keyboard, QStringLiteral("基础按键"));

    // Builds one tab from a group table: one box per entry, each button styled and sized from its
    // entry, with a stretch below the boxes.
    const auto addGroupPage = [this, tabs](const std::vector<CodeButtonGroupEntry> &groups, const QString &title) {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        for (const CodeButtonGroupEntry &entry : groups) {
            auto *group = new QGroupBox(QString::fromUtf8(entry.title));
            auto *row = new QHBoxLayout(group);
            for (const CodeButtonEntry &buttonEntry : entry.buttons) {
                QPushButton *button = addCodeButton(row, QString::fromUtf8(buttonEntry.caption), buttonEntry.keyCode);
                button->setStyleSheet(QString::fromUtf8(entry.style));
                button->setMinimumHeight(entry.minimumHeight);
                if (entry.minimumWidth > 0)
                    button->setMinimumWidth(entry.minimumWidth);
            }
            column->addWidget(group);
        }
        column->addStretch();
        tabs->addTab(page, title);
    };
    addGroupPage(multimediaGroups(), QStringLiteral("多媒体/浏览器"));
    addGroupPage(mouseGroups(), QStringLiteral("鼠标按键"));
}

QPushButton *MacroGUI::addCodeButton(QLayout *row, const QString &caption, uint16_t keyCode)
{
    auto *button = new QPushButton(caption);
    // The code rides on the button as a dynamic property, so every code button can share
    // onKeyButtonClicked, which reads the code back through sender().
    button->setProperty("keyCode", keyCode);
    connect(button, &QPushButton::clicked, this, &MacroGUI::onKeyButtonClicked);
    row->addWidget(button);
    return button;
}

void MacroGUI::connectCommandButtons()
{
    connect(m_connectButton, &QPushButton::clicked, this, &MacroGUI::onConnectButtonClicked);
    connect(m_disconnectButton, &QPushButton::clicked, this, &MacroGUI::onDisconnectButtonClicked);
    connect(m_testButton, &QPushButton::clicked, this, &MacroGUI::onTestButtonClicked);
    connect(m_readConfigButton, &QPushButton::clicked, this, &MacroGUI::onReadConfigButtonClicked);
    connect(m_sendCustomButton, &QPushButton::clicked, this, &MacroGUI::onSendCustomButtonClicked);
    connect(m_clearKeysButton, &QPushButton::clicked, this, &MacroGUI::onClearKeysButtonClicked);
}

// Device handle

bool MacroGUI::connectDevice()
{
    // Already connected: nothing is opened again, and the call counts as success.
    if (m_isConnected)
        return true;
    appendLog(QStringLiteral("正在连接设备..."));
    // Opens the first device that matches the primary VID and PID.
    m_hidDevice = hid_open(kPrimaryUsbIdentity.vendorId, kPrimaryUsbIdentity.productId, nullptr);
    if (!m_hidDevice) {
        appendLog(QStringLiteral("✗ 设备连接失败"));
        return false;
    }
    wchar_t text[kDeviceStringLength] = {};
    // Each string is logged only when hidapi reports success. The last element is forced to a
    // terminator, so even a full buffer ends properly.
    if (hid_get_manufacturer_string(m_hidDevice, text, kDeviceStringLength) == 0) {
        text[kDeviceStringLength - 1] = L'\0';
        appendLog(QStringLiteral("  制造商: %1").arg(QString::fromWCharArray(text)));
    }
    if (hid_get_product_string(m_hidDevice, text, kDeviceStringLength) == 0) {
        text[kDeviceStringLength - 1] = L'\0';
        appendLog(QStringLiteral("  产品名: %1").arg(QString::fromWCharArray(text)));
    }
    // The configuration read polls the handle; a read must never wait.
    hid_set_nonblocking(m_hidDevice, 1);
    m_isConnected = true;
    return true;
}

void MacroGUI::disconnectDevice()
{
    // Can also be called with no handle open; then it only clears the flag.
    if (m_hidDevice) {
        hid_close(m_hidDevice);
        m_hidDevice = nullptr;
    }
    m_isConnected = false;
}

bool MacroGUI::isDeviceAvailable()
{
    // Opens and closes a handle of its own, so it reports whether the device can be opened,
    // whatever m_hidDevice holds.
    hid_device *probe = hid_open(kPrimaryUsbIdentity.vendorId, kPrimaryUsbIdentity.productId, nullptr);
    if (!probe)
        return false;
    hid_close(probe);
    return true;
}

void MacroGUI::updateStatus(const QString &text)
{
    // Fills the panel first: the device checks can run before any container has been shown, and
    // the label exists only after the fill.
    fillHiddenPanel();
    m_connectionStatusLabel->setText(text);
}

void MacroGUI::showConnectedState()
{
    // The custom send button is not changed here; its slot checks m_isConnected itself.
    updateStatus(QStringLiteral("已连接"));
    m_connectionStatusLabel->setStyleSheet(kConnectedStyle);
    m_connectButton->setEnabled(false);
    m_disconnectButton->setEnabled(true);
    m_testButton->setEnabled(true);
    m_readConfigButton->setEnabled(true);
}

void MacroGUI::showDisconnectedState()
{
    updateStatus(QStringLiteral("未连接"));
    m_connectionStatusLabel->setStyleSheet(kDisconnectedStyle);
    m_connectButton->setEnabled(true);
    m_disconnectButton->setEnabled(false);
    m_testButton->setEnabled(false);
    m_readConfigButton->setEnabled(false);
}

void MacroGUI::onConnectButtonClicked()
{
    if (connectDevice()) {
        showConnectedState();
        appendLog(QStringLiteral("✓ 设备连接成功"));
        return;
    }
    // Shows the VID and PID as four hex digits each, next to the usual causes.
    QMessageBox::critical(this, QStringLiteral("连接失败"),
                          QStringLiteral("无法连接到设备\n\nVID: 0x%1\nPID: 0x%2\n\n请确保:\n1. 设备已连接\n"
                                         "2. 驱动已正确安装\n3. 以管理员身份运行程序")
                              .arg(hex4(kPrimaryUsbIdentity.vendorId), hex4(kPrimaryUsbIdentity.productId)));
}

void MacroGUI::onDisconnectButtonClicked()
{
    disconnectDevice();
    showDisconnectedState();
    appendLog(QStringLiteral("设备已断开连接"));
}

// Records the first presence, so that checkDeviceStatus reacts only to later changes.
void MacroGUI::autoConnectDevice()
{
    fillHiddenPanel();
    appendLog(QStringLiteral("尝试自动连接设备..."));
    if (connectDevice()) {
        showConnectedState();
        appendLog(QStringLiteral("✓ 设备自动连接成功"));
        m_devicePresent = true;
    } else {
        appendLog(QStringLiteral("未检测到设备，等待设备插入..."));
        m_devicePresent = false;
    }
}

void MacroGUI::checkDeviceStatus()
{
    fillHiddenPanel();
    const bool present = isDeviceAvailable();
    // Acts only when presence has changed since the last call. m_devicePresent is updated even
    // when the reconnect fails, so while the device stays present, the next call sees no change.
    if (present == m_devicePresent)
        return;
    // Present while already connected, or absent while not connected, changes nothing but the
    // stored presence.
    if (present && !m_isConnected) {
        appendLog(QStringLiteral("检测到设备插入，正在自动连接..."));
        if (connectDevice()) {
            showConnectedState();
            appendLog(QStringLiteral("✓ 设备自动连接成功"));
        }
    } else if (!present && m_isConnected) {
        appendLog(QStringLiteral("检测到设备拔出，正在断开连接..."));
        disconnectDevice();
        showDisconnectedState();
        appendLog(QStringLiteral("设备已断开"));
    }
    m_devicePresent = present;
}

// Returns the bytes hidapi wrote, or -1 when there is no handle or the write failed, and logs each
// outcome.
int MacroGUI::sendPacketWithResult(const std::vector<uint8_t> &packet)
{
    if (!m_hidDevice) {
        appendLog(QStringLiteral("错误: 设备未连接"));
        return -1;
    }
    appendLog(QStringLiteral("正在发送数据包 (%1 字节)...").arg(packet.size()));
    const int written = hid_write(m_hidDevice, packet.data(), packet.size());
    if (written < 0) {
        const wchar_t *error = hid_error(m_hidDevice);
        appendLog(QStringLiteral("发送错误: %1")
                      .arg(error ? QString::fromWCharArray(error) : QStringLiteral("未知错误")));
        return -1;
    }
    appendLog(QStringLiteral("发送完成: %1 字节已写入设备").arg(written));
    return written;
}

// A quieter form used by sendSingleKey: it logs only the hidapi error text, and returns false
// without logging when there is no handle.
bool MacroGUI::sendPacket(const std::vector<uint8_t> &packet)
{
    if (!m_hidDevice)
        return false;
    if (hid_write(m_hidDevice, packet.data(), packet.size()) >= 0)
        return true;
    if (const wchar_t *error = hid_error(m_hidDevice))
        appendLog(QStringLiteral("发送错误: %1").arg(QString::fromWCharArray(error)));
    return false;
}

// Reports to qDebug, not the log pane. It sends a press of one code with no modifiers and no
// delay, waits the release pause, then sends the release only if the press went out.
void MacroGUI::sendSingleKey(uint16_t keyCode)
{
    if (!m_isConnected) {
        qDebug() << "Device not connected";
        return;
    }
    qDebug() << kRuleText;
    qDebug() << "Sending key:" << Qt::hex << keyCode;
    if (!sendPacket(legacypanel::buildMacroPacket(0, {KeyStroke{0, keyCode}}))) {
        qDebug() << "Key press failed";
        return;
    }
    qDebug() << "Key press sent successfully";
    pause(kReleasePauseMs);
    if (sendPacket(legacypanel::releasePacket()))
        qDebug() << "Key release sent successfully";
    qDebug() << kRuleText;
}

// Sending

void MacroGUI::logPacketContent(const DevicePacket &packet)
{
    appendLog(QStringLiteral("数据包内容 (%1 字节):").arg(packet.size()));
    appendLog(legacypanel::packetToHex(packet));
}

MacroGUI::PressRelease MacroGUI::sendPressAndRelease(const DevicePacket &press)
{
    // The release is sent only if the press was written. After a failed press, releaseBytes keeps
    // its initial value, and callers test pressBytes first.
    PressRelease result;
    logPacketContent(press);
    result.pressBytes = sendPacketWithResult(press);
    if (result.pressBytes < 0) {
        appendLog(QStringLiteral("✗ 数据包1发送失败"));
        appendLog(kRule);
        return result;
    }
    appendLog(QStringLiteral("✓ 数据包1发送成功 (已发送 %1 字节)").arg(result.pressBytes));
    pause(kReleasePauseMs);

    appendLog(QStringLiteral("\n[数据包 2] 按键释放"));
    const DevicePacket release = legacypanel::releasePacket();
    logPacketContent(release);
    result.releaseBytes = sendPacketWithResult(release);
    if (result.releaseBytes >= 0)
        appendLog(QStringLiteral("✓ 数据包2发送成功 (已发送 %1 字节)").arg(result.releaseBytes));
    else
        appendLog(QStringLiteral("✗ 数据包2发送失败"));
    appendLog(kRule);
    return result;
}

void MacroGUI::onTestButtonClicked()
{
    if (!m_isConnected) {
        QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("设备未连接"));
        return;
    }
    appendLog(kRule);
    appendLog(QStringLiteral("开始测试: 发送按键序列"));
    appendLog(QStringLiteral("\n[数据包 1] 按键按下 (H, 无延时)"));
    // Usage 0x0B; keyToString names it H because it is 0x04 plus 7.
    constexpr uint16_t kKeyH = 0x0B;
    const PressRelease sent = sendPressAndRelease(legacypanel::buildMacroPacket(0, {KeyStroke{0, kKeyH}}));
    if (sent.pressBytes < 0) {
        QMessageBox::critical(this, QStringLiteral("错误"), QStringLiteral("数据包1发送失败"));
    } else if (sent.releaseBytes < 0) {
        QMessageBox::warning(this, QStringLiteral("部分失败"), QStringLiteral("部分数据包发送失败，请查看日志"));
    } else {
        QMessageBox::information(
            this, QStringLiteral("成功"),
            QStringLiteral("测试完成！\n\n数据包1: 按键按下 (H)\n发送字节数: %1\n\n数据包2: 按键释放\n发送字节数: %2")
                .arg(sent.pressBytes)
                .arg(sent.releaseBytes));
    }
}

void MacroGUI::onSendCustomButtonClicked()
{
    if (!m_isConnected) {
        QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("设备未连接"));
        return;
    }
    if (m_customKeys.empty()) {
        QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("请先选择按键"));
        return;
    }
    // The spin box range keeps this cast lossless.
    const auto delay = static_cast<uint16_t>(m_delaySpinBox->value());
    appendLog(kRule);
    appendLog(QStringLiteral("开始发送自定义按键序列"));
    appendLog(QStringLiteral("按键数量: %1, 延时: %2ms").arg(m_customKeys.size()).arg(delay));
    appendLog(QStringLiteral("\n[数据包 1] 按键按下"));

    const legacypanel::CustomPacket chosen = legacypanel::chooseCustomPacket(delay, m_customKeys);
    // This switch only logs which form was chosen; the keys form has no log line of its own.
    switch (chosen.form) {
    case legacypanel::CustomPacketForm::Mouse:
        appendLog(QStringLiteral("检测到鼠标按键，使用鼠标模式"));
        break;
    case legacypanel::CustomPacketForm::LoneModifier:
        appendLog(QStringLiteral("检测到单独修饰键，使用修饰键掩码格式"));
        break;
    case legacypanel::CustomPacketForm::Consumer:
        appendLog(QStringLiteral("检测到多媒体/浏览器键，使用 Consumer Page 格式"));
        // In the consumer form, chooseCustomPacket has already dropped every stroke after the
        // first.
        if (m_customKeys.size() > 1)
            appendLog(QStringLiteral("警告: 多媒体键不支持组合，只发送第一个按键"));
        break;
    case legacypanel::CustomPacketForm::Keys:
        break;
    }

    const PressRelease sent = sendPressAndRelease(chosen.packet);
    if (sent.pressBytes < 0) {
        QMessageBox::critical(this, QStringLiteral("错误"), QStringLiteral("数据包1发送失败"));
    } else if (sent.releaseBytes < 0) {
        QMessageBox::warning(this, QStringLiteral("部分失败"), QStringLiteral("部分数据包发送失败，请查看日志"));
    } else {
        // Mouse sequences fail isStandardKeySequence, so they get the multimedia label; a lone
        // modifier counts as standard.
        const QString type = legacypanel::isStandardKeySequence(m_customKeys) ? QStringLiteral("标准按键")
                                                                              : QStringLiteral("多媒体按键");
        QMessageBox::information(
            this, QStringLiteral("成功"),
            QStringLiteral("自定义序列发送完成！\n\n类型: %1\n按键数量: %2\n延时: %3ms\n\n数据包1: %4 字节\n"
                           "数据包2: %5 字节")
                .arg(type)
                .arg(m_customKeys.size())
                .arg(delay)
                .arg(sent.pressBytes)
                .arg(sent.releaseBytes));
    }
}

// Sequence editing

uint8_t MacroGUI::checkedModifiers() const
{
    // Check box i sets bit i, so Ctrl and Alt checked give 0x05.
    uint8_t mask = 0;
    const std::array<QCheckBox *, 4> boxes{m_ctrlCheckBox, m_shiftCheckBox, m_altCheckBox, m_winCheckBox};
    for (std::size_t bit = 0; bit < boxes.size(); ++bit) {
        if (boxes[bit]->isChecked())
            mask = static_cast<uint8_t>(mask | (1u << bit));
    }
    return mask;
}

void MacroGUI::onKeyButtonClicked()
{
    // There is no sender when the slot is called directly, and other senders have no such
    // property; in both cases nothing is added.
    const QVariant code = sender() ? sender()->property("keyCode") : QVariant();
    if (!code.isValid())
        return;
    const auto keyCode = static_cast<uint16_t>(code.toUInt());
    // A modifier key stands alone; the check boxes apply to the other keys.
    const uint8_t mask = legacypanel::isModifierKeyCode(keyCode) ? 0 : checkedModifiers();
    appendKeyStroke(KeyStroke{mask, keyCode});
}

void MacroGUI::onKeyboardWidgetKeyClicked(uint16_t keyCode)
{
    appendKeyStroke(KeyStroke{checkedModifiers(), keyCode});
}

// Every path that adds a stroke ends here, so the list widget and the log stay in step with
// m_customKeys.
void MacroGUI::appendKeyStroke(KeyStroke stroke)
{
    m_customKeys.push_back(stroke);
    updateSelectedKeysList();
    // Enables sending only while connected; the send slot checks again anyway.
    if (!m_customKeys.empty() && m_isConnected)
        m_sendCustomButton->setEnabled(true);
    appendLog(QStringLiteral("添加按键: %1%2")
                  .arg(legacypanel::modToString(stroke.modifiers), legacypanel::keyToString(stroke.keyCode)));
}

void MacroGUI::onClearKeysButtonClicked()
{
    m_customKeys.clear();
    updateSelectedKeysList();
    m_sendCustomButton->setEnabled(false);
    appendLog(QStringLiteral("已清空按键列表"));
}

void MacroGUI::updateSelectedKeysList()
{
    // Rebuilt in full from m_customKeys and numbered from 1, as in "2. Ctrl+Shift+A".
    m_selectedKeysList->clear();
    for (std::size_t i = 0; i < m_customKeys.size(); ++i) {
        m_selectedKeysList->addItem(QStringLiteral("%1. %2%3")
                                        .arg(i + 1)
                                        .arg(legacypanel::modToString(m_customKeys[i].modifiers),
                                             legacypanel::keyToString(m_customKeys[i].keyCode)));
    }
}

// Configuration read

int MacroGUI::readConfigReplies(std::vector<DevicePacket> &replies)
{
    // Appends to the caller's vector, so the replies of all queries collect there, and returns
    // only the count from this call.
    int count = 0;
    for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
        DevicePacket reply(knobcodec::kPacketSize, 0x00);
        const int length = hid_read(m_hidDevice, reply.data(), reply.size());
        // A read error ends this query's reading at once.
        if (length < 0)
            break;
        if (length == 0) {
            // Before attempt 7, or while nothing has arrived, an empty read waits 10 ms and tries
            // again. From attempt 7 on, an empty read after any reply ends the reading.
            if (attempt >= kPatientAttempts && count > 0)
                break;
            pause(kEmptyReadPauseMs);
            continue;
        }
        // Trimmed to the bytes actually read, so describeConfigReply sees the true length.
        reply.resize(static_cast<std::size_t>(length));
        ++count;
        // Byte 2 from 2 to 6 marks a knob-key reply, the types that describeConfigReply names by
        // position.
        const bool knobKeyReply = reply.size() > 2 && reply[2] >= 0x02 && reply[2] <= 0x06;
        if (attempt <= kAlwaysLoggedAttempts || knobKeyReply) {
            appendLog(QStringLiteral("  响应 #%1: %2")
                          .arg(attempt)
                          .arg(legacypanel::packetToHex(reply).left(kLoggedReplyChars)));
        }
        replies.push_back(std::move(reply));
    }
    return count;
}

void MacroGUI::onReadConfigButtonClicked()
{
    if (!m_isConnected) {
        QMessageBox::warning(this, QStringLiteral("错误"), QStringLiteral("设备未连接"));
        return;
    }
    appendLog(kRule);
    appendLog(QStringLiteral("开始读取设备配置（正确协议）"));
    appendLog(QStringLiteral("发送查询命令: 03 FA 19 00 [序号] 06 ..."));

    std::vector<DevicePacket> replies;
    // Queries 1 to 3, each followed by its own reading. A query that fails to send is skipped
    // without any reading.
    for (int query = 1; query <= legacypanel::kConfigQueryCount; ++query) {
        appendLog(QStringLiteral("\n[查询 %1/%2] 发送查询包").arg(query).arg(legacypanel::kConfigQueryCount));
        if (sendPacketWithResult(legacypanel::configQueryPacket(static_cast<uint8_t>(query))) < 0) {
            appendLog(QStringLiteral("✗ 查询包 %1 发送失败").arg(query));
            continue;
        }
        appendLog(QStringLiteral("✓ 查询包 %1 发送成功，等待响应...").arg(query));
        const int received = readConfigReplies(replies);
        appendLog(QStringLiteral("✓ 收到 %1 个响应包").arg(received));
        pause(kQueryPauseMs);
    }

    appendLog(QStringLiteral("\n") + kRule);
    appendLog(QStringLiteral("总共收到 %1 个响应包").arg(replies.size()));
    appendLog(QStringLiteral("\n") + kRule);
    appendLog(QStringLiteral("解析旋钮按键配置:"));
    appendLog(kRule);
    // Replies are described only after all queries have run. Replies that describeConfigReply does
    // not interpret are left out here but were counted above.
    for (const DevicePacket &reply : replies) {
        if (const std::optional<QString> line = legacypanel::describeConfigReply(reply))
            appendLog(*line);
    }
    appendLog(kRule);
    // The completion box appears whatever the count, even with zero replies.
    QMessageBox::information(
        this, QStringLiteral("配置读取完成"),
        QStringLiteral("成功读取设备配置！\n\n收到 %1 个响应包\n已解析按键配置\n\n详细信息请查看日志").arg(replies.size()));
}

// Log

void MacroGUI::appendLog(const QString &text)
{
    // Also reached from the slots no panel widget calls.
    fillHiddenPanel();
    // Plain text: device strings and error texts must not be read as markup.
    QTextCursor cursor(m_logTextEdit->document());
    // Starts a new block unless the document is empty, so the first line has no blank line above
    // it. Each line is stamped with the current time as hh:mm:ss.
    cursor.movePosition(QTextCursor::End);
    if (!m_logTextEdit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(QStringLiteral("[%1] %2").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")), text));
}
