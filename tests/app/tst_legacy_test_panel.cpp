// The main window's hidden legacy test panel against the fake hidapi and the
// simulated knob: what stays hidden, and what its buttons write and log.

#include "tests/app/macro_gui_probe.h"
#include "tests/app/packet_hex.h"
#include "tests/sim/fake_hidapi.h"
#include "ui/main/main_layout_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/sim_key_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <thread>

namespace {

using Packet = SimulatedKnobDevice::Packet;

// The three panel containers. Each is created empty and hidden, and all three are built together
// the first time any of them is shown.
const QStringList kContainerNames{"hiddenControlsWidget", "hiddenSequenceWidget", "hiddenKeyTabWidget"};

// An interface of the primary identity without a path: the main view's scans
// skip it, while hid_open by VID and PID reaches it, so the panel has the
// simulated knob to itself.
fakehid::Interface panelInterface()
{
    return fakehid::knobInterface(std::string());
}

// What the catcher saw of one message box, taken before it is closed.
struct ShownBox
{
    QMessageBox::Icon icon;
    QString title;
    QString text;
};

// Answers every message box the panel opens, as a user pressing OK, and
// keeps what it showed.
class MessageBoxCatcher : public QObject
{
public:
    MessageBoxCatcher()
    {
        // A message box runs its own nested event loop, so this timer keeps firing while the
        // panel's code waits on it. done() closes the box and lets that code carry on as if OK had
        // been pressed.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (box && box->isVisible()) {
                    boxes.append({box->icon(), box->windowTitle(), box->text()});
                    box->done(QMessageBox::Ok);
                }
            }
        });
        // The catcher polls every 5 milliseconds from construction on, so boxes are answered
        // during the whole life of the owning fixture.
        m_timer.start(5);
    }

    QList<ShownBox> boxes;

private:
    QTimer m_timer;
};

// A message handler is a plain function, so what it collects has to live in a global. Each slot
// that uses it clears it first and removes the handler afterwards.
QStringList g_messages;

void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

class PanelFixture
{
public:
    // The simulated knob is handed to the fake hidapi and its interface is set before the window
    // exists, so the window's start-up sees them.
    PanelFixture() : knob(std::make_shared<SimulatedKnobDevice>())
    {
        fakehid::reset(knob);
        fakehid::setInterfaces({panelInterface()});
        window = std::make_unique<MacroGUI>();
        // The panel is filled the first time one of its containers is shown.
        QWidget *controls = container("hiddenControlsWidget");
        // Showing and hiding again leaves the container built but explicitly hidden, which the
        // visibility checks rely on.
        controls->show();
        controls->hide();
    }

    // Panel widgets live outside the central widget, which holds the main view.
    template <typename T>
    T *panelWidget(const QString &text) const
    {
        // The search skips anything under the central widget, where the main view may carry the
        // same text. It returns null when nothing matches or when more than one panel widget does,
        // so an ambiguous caption fails loudly instead of clicking the wrong widget.
        T *found = nullptr;
        int matches = 0;
        for (T *widget : window->findChildren<T *>()) {
            if (widget->text() == text && !window->centralWidget()->isAncestorOf(widget)) {
                found = widget;
                ++matches;
            }
        }
        return matches == 1 ? found : nullptr;
    }
    QPushButton *button(const QString &text) const { return panelWidget<QPushButton>(text); }
    QWidget *container(const QString &name) const { return window->findChild<QWidget *>(name); }
    KeyboardWidget *keyboard() const { return container("hiddenKeyTabWidget")->findChild<KeyboardWidget *>(); }
    // The search covers only the panel keyboard inside the key tab container and returns the first
    // cap with that label.
    SimKeyButton *keyCap(const QString &text) const
    {
        for (SimKeyButton *cap : keyboard()->findChildren<SimKeyButton *>()) {
            if (cap->text() == text)
                return cap;
        }
        return nullptr;
    }
    // Each of these takes the first list or spin box in the sequence container; the panel builds
    // one of each.
    QListWidget *selectedKeys() const { return container("hiddenSequenceWidget")->findChild<QListWidget *>(); }
    QSpinBox *delaySpinBox() const { return container("hiddenSequenceWidget")->findChild<QSpinBox *>(); }

    // Clicks a code button by caption, or a keyboard cap as "key:<label>".
    bool click(const QString &caption) const
    {
        // A "key:" prefix is stripped with mid(4), so "key:Ctrl L" looks up the cap labelled "Ctrl
        // L". A missing target returns false, so callers can QVERIFY the click.
        QAbstractButton *target = caption.startsWith("key:") ? static_cast<QAbstractButton *>(keyCap(caption.mid(4)))
                                                             : button(caption);
        if (!target)
            return false;
        target->click();
        return true;
    }

    bool connectPanel()
    {
        // The button is looked up by caption each time, and the connection state is read back
        // through the probe.
        button("连接设备")->click();
        return MacroGUIProbe::isConnected(*window);
    }

    // The panel's log without the time stamps.
    QStringList logLines() const
    {
        // Only a leading "[hh:mm:ss] " is removed; the pattern is compiled once for all calls.
        static const QRegularExpression stamp("^\\[\\d\\d:\\d\\d:\\d\\d\\] ");
        QStringList lines = MacroGUIProbe::logText(*window).split('\n');
        for (QString &line : lines)
            line.remove(stamp);
        return lines;
    }

    // Every line of `expected` appears in the log, in this order.
    bool logHasInOrder(const QStringList &expected) const
    {
        // Each match moves the search past the matched line, so repeated expected lines such as
        // the rule must appear as separate log lines. An empty list always passes.
        const QStringList lines = logLines();
        qsizetype at = 0;
        for (const QString &line : expected) {
            at = lines.indexOf(line, at);
            if (at < 0) {
                qWarning() << "missing in the panel log:" << line << "\nlog:" << lines;
                return false;
            }
            ++at;
        }
        return true;
    }

    std::vector<Packet> writtenSince(size_t from) const
    {
        const std::vector<Packet> all = knob->writtenPackets();
        // A start index past the end is clamped, which yields an empty list instead of an invalid
        // range.
        return std::vector<Packet>(all.begin() + std::min(from, all.size()), all.end());
    }

    // Members are destroyed in reverse order, so the catcher's timer stops first, then the window
    // closes its handles, and the knob goes last.
    std::shared_ptr<SimulatedKnobDevice> knob;
    std::unique_ptr<MacroGUI> window;
    MessageBoxCatcher boxes;
};

// Every recorded hidapi violation is printed before returning. The result is true only with no
// violations and no open handle, so callers reset the window before asking.
bool teardownIsClean()
{
    const std::vector<std::string> violations = fakehid::violations();
    for (const std::string &violation : violations)
        qWarning("fake hidapi: %s", violation.c_str());
    return violations.empty() && fakehid::openHandleCount() == 0;
}

// The separator line the panel writes around each command's log block and also prints through
// qDebug.
const QString kRule = QStringLiteral("========================================");

} // namespace

class LegacyTestPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void panelIsFilledOnlyWhenFirstShown()
    {
        // This slot uses no fixture, because the fixture would already have built the panel.
        fakehid::reset();
        MacroGUI window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto capsOutsideMainView = [&window] {
            qsizetype count = 0;
            for (SimKeyButton *cap : window.findChildren<SimKeyButton *>())
                count += window.centralWidget()->isAncestorOf(cap) ? 0 : 1;
            return count;
        };
        // At start-up only the main view has key caps and one keyboard, and every container is
        // still empty.
        QCOMPARE(capsOutsideMainView(), 0);
        for (const QString &name : kContainerNames) {
            QWidget *container = window.findChild<QWidget *>(name);
            QVERIFY2(container && container->isHidden(), qPrintable(name));
            if (auto *tabs = qobject_cast<QTabWidget *>(container))
                QCOMPARE(tabs->count(), 0);
            else
                QVERIFY(container->findChildren<QWidget *>().isEmpty());
        }
        QCOMPARE(window.findChildren<KeyboardWidget *>().size(), 1);

        auto *tabs = window.findChild<QTabWidget *>("hiddenKeyTabWidget");
        // The tab widget gets the window's size so its first page can actually become visible.
        tabs->setGeometry(window.rect());
        tabs->show();
        QVERIFY(tabs->isVisible());
        QCOMPARE(tabs->count(), 3);
        QVERIFY(tabs->widget(0)->isVisible());
        // Showing one container builds all three, which adds the panel's keyboard as the second
        // KeyboardWidget.
        QCOMPARE(window.findChildren<KeyboardWidget *>().size(), 2);
        QVERIFY(capsOutsideMainView() > 0);
        // All three were filled; the other two stay hidden.
        for (const char *name : {"hiddenControlsWidget", "hiddenSequenceWidget"}) {
            QWidget *container = window.findChild<QWidget *>(name);
            QVERIFY(container->isHidden());
            QVERIFY(!container->findChildren<QWidget *>().isEmpty());
        }
        // Shown again, nothing is built twice.
        tabs->hide();
        // A later show of another container must build nothing again: still two keyboards and
        // three tabs.
        window.findChild<QWidget *>("hiddenSequenceWidget")->show();
        QCOMPARE(window.findChildren<KeyboardWidget *>().size(), 2);
        QCOMPARE(tabs->count(), 3);
    }

    void nothingOfThePanelIsVisible()
    {
        PanelFixture fixture;
        fixture.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
        QCoreApplication::processEvents();

        for (const QString &name : kContainerNames) {
            QWidget *container = fixture.container(name);
            QVERIFY2(container, qPrintable(name));
            QCOMPARE(container->parentWidget(), fixture.window.get());
            // isHidden is true only for a widget hidden by its own hide call, while isVisible
            // alone would also be false merely because the window is not shown.
            QVERIFY(container->isHidden());  // hidden explicitly, not only by its parent
            QVERIFY(!container->isVisible());
            const QList<QWidget *> descendants = container->findChildren<QWidget *>();
            QVERIFY(!descendants.isEmpty());
            for (QWidget *widget : descendants)
                QVERIFY2(!widget->isVisible(), qPrintable(widget->metaObject()->className()));
        }
        QCOMPARE(MacroGUIProbe::hiddenControlsWidget(*fixture.window), fixture.container("hiddenControlsWidget"));
        // The central widget holds the main view alone.
        QCOMPARE(fixture.window->centralWidget()->layout()->count(), 1);
        QCOMPARE(fixture.window->centralWidget()->layout()->itemAt(0)->widget(),
                 fixture.window->mainLayoutWidget());
    }

    void panelLayout()
    {
        PanelFixture fixture;
        QWidget *controls = fixture.container("hiddenControlsWidget");
        QStringList groups;
        for (QGroupBox *group : controls->findChildren<QGroupBox *>())
            groups << group->title();
        // The three group titles of the controls container, compared as findChildren returns them.
        QCOMPARE(groups, QStringList({"设备连接", "快速测试", "日志输出"}));

        QLabel *status = fixture.panelWidget<QLabel>("未连接");
        QVERIFY(status);
        QCOMPARE(status->styleSheet(), QString("QLabel { color: red; font-weight: bold; }"));
        QVERIFY(fixture.button("连接设备")->isEnabled());
        // Before a connection only connect and clear are enabled; the device commands and the send
        // button stay off.
        for (const char *text : {"断开连接", "测试: 发送 H (无延时)", "读取设备配置", "发送自定义序列"})
            QVERIFY2(!fixture.button(text)->isEnabled(), qPrintable(text));
        QVERIFY(fixture.button("清空按键")->isEnabled());
        QVERIFY(fixture.panelWidget<QLabel>("点击按钮将发送按键: H (无延时)"));

        QSpinBox *delay = fixture.delaySpinBox();
        // The delay range matches the two-byte delay field of the custom packet, stepping by 50.
        QCOMPARE(delay->minimum(), 0);
        QCOMPARE(delay->maximum(), 65535);
        QCOMPARE(delay->singleStep(), 50);
        QCOMPARE(delay->value(), 0);
        QCOMPARE(fixture.selectedKeys()->maximumHeight(), 120);
        for (const char *text : {"Ctrl", "Shift", "Alt", "Win"})
            QVERIFY2(fixture.panelWidget<QCheckBox>(text), qPrintable(text));

        auto *tabs = qobject_cast<QTabWidget *>(fixture.container("hiddenKeyTabWidget"));
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QString("基础按键"));
        QCOMPARE(tabs->tabText(1), QString("多媒体/浏览器"));
        QCOMPARE(tabs->tabText(2), QString("鼠标按键"));
        QCOMPARE(tabs->widget(0), fixture.keyboard());
        // The panel's keyboard stays in the Windows layout: no fn cap shown.
        QVERIFY(fixture.keyCap("Ctrl L"));
        QVERIFY(fixture.keyCap("Print"));
        QVERIFY(!fixture.keyCap("command"));
    }

    void codeButtonsCarryTheirKeyCodes_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<QString>("group");
        // Each code button's caption, the key code in its "keyCode" property, and the title of the
        // group box it sits in. Each row is named after its caption.
        const struct
        {
            const char *group;
            QList<QPair<const char *, int>> buttons;
        } groups[] = {
            {"修饰键", {{"Ctrl", 0xE0}, {"Shift", 0xE1}, {"Alt", 0xE2}, {"Win", 0xE3}}},
            {"多媒体控制",
             {{"静音", 0xE2}, {"音量-", 0xEA}, {"音量+", 0xE9}, {"播放/暂停", 0xCD}, {"上一曲", 0xB6},
              {"下一曲", 0xB5}, {"停止", 0xB7}}},
            {"浏览器控制",
             {{"浏览器主页", 0x223}, {"浏览器搜索", 0x221}, {"浏览器收藏", 0x22A}, {"浏览器前进", 0x225},
              {"浏览器后退", 0x224}, {"打开邮件", 0x18A}}},
            {"鼠标按键", {{"鼠标左键", 0x1001}, {"鼠标中键", 0x1004}, {"鼠标右键", 0x1002}}},
            {"鼠标滚轮", {{"鼠标滚轮+", 0x10F1}, {"鼠标滚轮-", 0x10FF}}},
            {"Ctrl + 鼠标滚轮", {{"Ctrl+鼠标向上", 0x11F1}, {"Ctrl+鼠标向下", 0x11FF}}},
            {"Shift + 鼠标滚轮", {{"Shift+鼠标向上", 0x12F1}, {"Shift+鼠标向下", 0x12FF}}},
            {"Alt + 鼠标滚轮", {{"Alt+鼠标向上", 0x14F1}, {"Alt+鼠标向下", 0x14FF}}},
        };
        for (const auto &group : groups) {
            for (const auto &button : group.buttons)
                QTest::newRow(button.first) << QString(button.first) << button.second << QString(group.group);
        }
    }

    void codeButtonsCarryTheirKeyCodes()
    {
        QFETCH(QString, caption);
        QFETCH(int, keyCode);
        QFETCH(QString, group);
        PanelFixture fixture;
        QPushButton *button = fixture.button(caption);
        QVERIFY(button);
        QCOMPARE(button->property("keyCode").toInt(), keyCode);
        auto *box = qobject_cast<QGroupBox *>(button->parentWidget());
        QVERIFY(box);
        QCOMPARE(box->title(), group);
        // Size rules depend on the group title. Only "鼠标按键" and "鼠标滚轮" start with the mouse prefix
        // and need a height of 60. The modifier-plus-wheel groups start with a modifier name and
        // fall under the default of 50.
        if (group == "修饰键")
            QCOMPARE(button->maximumWidth(), 60);
        else if (group.startsWith("鼠标"))
            QCOMPARE(button->minimumHeight(), 60);
        else
            QCOMPARE(button->minimumHeight(), 50);
    }

    void windowLooksTheSameWithThePanel()
    {
        PanelFixture fixture;
        MacroGUI &window = *fixture.window;

        // The same window without the panel, built right after it so that both
        // main views are as old: central widget and main view alone.
        QMainWindow twin;
        // The twin copies the size, the style sheet and the object name, since a style sheet can
        // select by name. It also uses zero margins, so the one difference left is the panel.
        twin.setFixedSize(window.size());
        auto *central = new QWidget(&twin);
        twin.setCentralWidget(central);
        central->setStyleSheet(window.centralWidget()->styleSheet());
        central->setObjectName(window.centralWidget()->objectName());
        auto *layout = new QVBoxLayout(central);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new MainLayoutWidget(&twin);
        layout->addWidget(view);

        window.show();
        twin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QTest::qWaitForWindowExposed(&twin));
        QCoreApplication::processEvents();

        QCOMPARE(window.mainLayoutWidget()->geometry(), view->geometry());
        const QImage withPanel = window.grab().toImage();
        // A pixel-exact grab comparison: the hidden panel must leave no trace in the window's
        // drawing.
        QCOMPARE(withPanel, twin.grab().toImage());

        // The comparison does see a panel container once it is shown.
        QWidget *controls = fixture.container("hiddenControlsWidget");
        controls->setGeometry(window.rect());
        controls->show();
        QCoreApplication::processEvents();
        // Showing a container must change the grab, which proves the comparison above is able to
        // see the panel.
        QVERIFY(window.grab().toImage() != withPanel);
    }

    void panelsKeyboardPageIsBuiltWhenThePanelIsFirstShown()
    {
        // This line is logged once per keyboard that gets built, so counting it counts keyboards.
        const QString line = QStringLiteral("Key layer initialized with 6 rows");
        fakehid::reset();
        g_messages.clear();
        qInstallMessageHandler(collectMessages);
        {
            // A lone main view gives the baseline count of keyboards outside the panel.
            MainLayoutWidget view;
        }
        const qsizetype withoutPanel = g_messages.count(line);
        g_messages.clear();
        qsizetype atStartUp = 0;
        {
            MacroGUI window;
            atStartUp = g_messages.count(line);
            window.findChild<QWidget *>("hiddenSequenceWidget")->show();
        }
        const qsizetype afterShowing = g_messages.count(line);
        qInstallMessageHandler(nullptr);
        // Start-up logs as many as the baseline, and showing the panel adds exactly one more: the
        // panel's keyboard.
        QCOMPARE(atStartUp, withoutPanel);
        QCOMPARE(afterShowing - withoutPanel, 1);
    }

    void connectAndDisconnect()
    {
        PanelFixture fixture;
        QLabel *status = fixture.panelWidget<QLabel>("未连接");
        QVERIFY(fixture.connectPanel());
        // A connection holds exactly one hidapi handle and flips the status label to green.
        QCOMPARE(fakehid::openHandleCount(), 1);
        QCOMPARE(status->text(), QString("已连接"));
        QCOMPARE(status->styleSheet(), QString("QLabel { color: green; font-weight: bold; }"));
        QVERIFY(!fixture.button("连接设备")->isEnabled());
        for (const char *text : {"断开连接", "测试: 发送 H (无延时)", "读取设备配置"})
            QVERIFY2(fixture.button(text)->isEnabled(), qPrintable(text));
        QVERIFY(fixture.logHasInOrder({"正在连接设备...", "  制造商: VORDELMIS", "  产品名: Knob", "✓ 设备连接成功"}));
        QVERIFY(fixture.boxes.boxes.isEmpty());
        // Connecting writes nothing to the knob.
        QVERIFY(fixture.knob->writtenPackets().empty());  // connecting writes nothing

        fixture.button("断开连接")->click();
        QCOMPARE(fakehid::openHandleCount(), 0);
        QVERIFY(!MacroGUIProbe::isConnected(*fixture.window));
        // A disconnect closes the handle, clears the device pointer and turns the label red again.
        QCOMPARE(MacroGUIProbe::device(*fixture.window), nullptr);
        QCOMPARE(status->text(), QString("未连接"));
        QCOMPARE(status->styleSheet(), QString("QLabel { color: red; font-weight: bold; }"));
        QVERIFY(fixture.button("连接设备")->isEnabled());
        for (const char *text : {"断开连接", "测试: 发送 H (无延时)", "读取设备配置"})
            QVERIFY2(!fixture.button(text)->isEnabled(), qPrintable(text));
        QVERIFY(fixture.logHasInOrder({"设备已断开连接"}));
        // The window is reset first, so its teardown counts toward the clean check.
        fixture.window.reset();
        QVERIFY(teardownIsClean());
    }

    void deviceStringsAreLoggedAsPlainText()
    {
        PanelFixture fixture;
        fakehid::Interface markup = panelInterface();
        // Markup in the device strings must come back in the log as the same literal characters.
        markup.manufacturer = L"<b>Knob & Co</b>";
        markup.product = L"<img src=x>";
        fakehid::setInterfaces({markup});
        QVERIFY(fixture.connectPanel());
        QVERIFY(fixture.logHasInOrder({"  制造商: <b>Knob & Co</b>", "  产品名: <img src=x>"}));
    }

    void connectFailureShowsWhatToCheck()
    {
        PanelFixture fixture;
        // No interface at all makes the open fail, which gives exactly one critical box with the
        // checklist text. The label and the connect button stay as they were.
        fakehid::setInterfaces({});
        QVERIFY(!fixture.connectPanel());
        QCOMPARE(fixture.boxes.boxes.size(), 1);
        const ShownBox box = fixture.boxes.boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QString("连接失败"));
        QCOMPARE(box.text, QString("无法连接到设备\n\nVID: 0x05ac\nPID: 0x022c\n\n请确保:\n1. 设备已连接\n"
                                   "2. 驱动已正确安装\n3. 以管理员身份运行程序"));
        QVERIFY(fixture.logHasInOrder({"正在连接设备...", "✗ 设备连接失败"}));
        QVERIFY(fixture.panelWidget<QLabel>("未连接"));
        QVERIFY(fixture.button("连接设备")->isEnabled());
    }

    void destructorClosesThePanelHandleBeforeHidapiShutsDown()
    {
        {
            // Leaving this scope destroys the connected window.
            PanelFixture fixture;
            QVERIFY(fixture.connectPanel());
            QCOMPARE(fakehid::openHandleCount(), 1);
        }
        // Exactly one close is made, and hidapi is shut down by the time the scope ends.
        QCOMPARE(fakehid::callCount(fakehid::Call::Close), 1);
        QVERIFY(!fakehid::initialised());  // the main view's teardown ran after it
        QVERIFY(teardownIsClean());
    }

    void quickTestSendsHAndItsRelease()
    {
        PanelFixture fixture;
        QVERIFY(fixture.connectPanel());
        fixture.button("测试: 发送 H (无延时)")->click();

        const std::vector<Packet> written = fixture.writtenSince(0);
        // The quick test writes the press and then the release; the knob sees exactly one end
        // packet.
        QCOMPARE(written.size(), size_t(2));
        QCOMPARE(hexOf(written[0]), hexOf(packetOf("03 fd 11 01 01 00 00 00 00 00 01 00 0b")));
        QCOMPARE(hexOf(written[1]), hexOf(packetOf("03 fd fe ff")));
        QCOMPARE(fixture.knob->endPacketCount(), 1);

        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(fixture.boxes.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(fixture.boxes.boxes[0].title, QString("成功"));
        QCOMPARE(fixture.boxes.boxes[0].text,
                 QString("测试完成！\n\n数据包1: 按键按下 (H)\n发送字节数: 65\n\n数据包2: 按键释放\n发送字节数: 65"));
        // The log dumps each packet, and its first line holds only the first 16 bytes in hex,
        // followed by the send and result lines.
        QVERIFY(fixture.logHasInOrder({
            kRule, "开始测试: 发送按键序列", "", "[数据包 1] 按键按下 (H, 无延时)", "数据包内容 (65 字节):",
            "03 fd 11 01 01 00 00 00 00 00 01 00 0b 00 00 00 ", "正在发送数据包 (65 字节)...",
            "发送完成: 65 字节已写入设备", "✓ 数据包1发送成功 (已发送 65 字节)", "", "[数据包 2] 按键释放",
            "数据包内容 (65 字节):", "03 fd fe ff 00 00 00 00 00 00 00 00 00 00 00 00 ", "正在发送数据包 (65 字节)...",
            "发送完成: 65 字节已写入设备", "✓ 数据包2发送成功 (已发送 65 字节)", kRule,
        }));
    }

    void quickTestFailures_data()
    {
        QTest::addColumn<bool>("refuseRelease");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("log");
        // The write rule's result accepts or refuses a write, and a refused write logs "Invalid
        // argument". With refuseRelease false every write is refused, so nothing is written. With
        // it true, only the report whose byte 2 is 0xFE (the release) is refused, so the press
        // alone gets through.
        QTest::newRow("press refused")
            << false << 0 << int(QMessageBox::Critical) << QString("错误") << QString("数据包1发送失败")
            << QStringList{"发送错误: Invalid argument", "✗ 数据包1发送失败", kRule};
        QTest::newRow("release refused")
            << true << 1 << int(QMessageBox::Warning) << QString("部分失败")
            << QString("部分数据包发送失败，请查看日志")
            << QStringList{"✓ 数据包1发送成功 (已发送 65 字节)", "[数据包 2] 按键释放", "发送错误: Invalid argument",
                           "✗ 数据包2发送失败", kRule};
    }

    void quickTestFailures()
    {
        QFETCH(bool, refuseRelease);
        QFETCH(int, written);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QStringList, log);
        PanelFixture fixture;
        QVERIFY(fixture.connectPanel());
        fakehid::setWriteRule([refuseRelease](const Packet &report) {
            return refuseRelease && report[2] != 0xFE;
        });
        fixture.button("测试: 发送 H (无延时)")->click();
        QCOMPARE(int(fixture.writtenSince(0).size()), written);
        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(int(fixture.boxes.boxes[0].icon), icon);
        QCOMPARE(fixture.boxes.boxes[0].title, title);
        QCOMPARE(fixture.boxes.boxes[0].text, text);
        QVERIFY(fixture.logHasInOrder(log));
        if (!refuseRelease)
            QVERIFY(!fixture.logLines().contains("✓ 数据包1发送成功 (已发送 65 字节)"));
    }

    void commandsWithoutAConnectionOnlyWarn_data()
    {
        QTest::addColumn<QString>("command");
        // Slots are invoked by name, so these names must stay invokable.
        QTest::newRow("quick test") << QString("onTestButtonClicked");
        QTest::newRow("custom sequence") << QString("onSendCustomButtonClicked");
        QTest::newRow("configuration read") << QString("onReadConfigButtonClicked");
    }

    void commandsWithoutAConnectionOnlyWarn()
    {
        QFETCH(QString, command);
        PanelFixture fixture;
        // A key is added first, so the custom-sequence command has something to send and gets as
        // far as the connection check.
        QVERIFY(fixture.click("key:H"));
        QVERIFY(QMetaObject::invokeMethod(fixture.window.get(), command.toLatin1().constData()));
        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(fixture.boxes.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(fixture.boxes.boxes[0].title, QString("错误"));
        QCOMPARE(fixture.boxes.boxes[0].text, QString("设备未连接"));
        // Without a connection, each command only shows the warning box: nothing reaches the knob
        // and hidapi is never opened.
        QVERIFY(fixture.knob->history().empty());
        QCOMPARE(fakehid::callCount(fakehid::Call::Open), 0);
    }

    void customSequenceThroughTheButtons_data()
    {
        // Clicks are code-button captions or "key:" cap labels; checked names the modifier boxes
        // ticked beforehand.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<int>("delay");
        // formLines are the log lines expected right after the press header, and type is the
        // packet kind the success box reports.
        QTest::addColumn<QStringList>("formLines");
        QTest::addColumn<QByteArray>("press");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("items");

        QTest::newRow("鼠标滚轮-")
            << QStringList{"鼠标滚轮-"} << QStringList{} << 0 << QStringList{"检测到鼠标按键，使用鼠标模式"}
            << QByteArray("03 fd 11 01 03 00 00 00 00 00 01 00 00 00 00 ff") << QString("多媒体按键")
            << QStringList{"1. Key(0x10ff)"};
        QTest::newRow("Alt+鼠标向上")
            << QStringList{"Alt+鼠标向上"} << QStringList{} << 0 << QStringList{"检测到鼠标按键，使用鼠标模式"}
            << QByteArray("03 fd 11 01 03 00 00 00 00 00 01 04 00 00 00 01") << QString("多媒体按键")
            << QStringList{"1. Key(0x14f1)"};
        QTest::newRow("鼠标左键")
            << QStringList{"鼠标左键"} << QStringList{} << 0 << QStringList{"检测到鼠标按键，使用鼠标模式"}
            << QByteArray("03 fd 11 01 03 00 00 00 00 00 01 00 01") << QString("多媒体按键")
            << QStringList{"1. Key(0x1001)"};
        // The Ctrl code button's item shows no Shift, so the checked box does not travel with a
        // code button. The stroke then goes as a lone modifier, with bit 01 in byte 11.
        QTest::newRow("the Ctrl button alone, Shift checked")
            << QStringList{"Ctrl"} << QStringList{"Shift"} << 0
            << QStringList{"检测到单独修饰键，使用修饰键掩码格式"}
            << QByteArray("03 fd 11 01 01 00 00 00 00 00 00 01") << QString("标准按键")
            << QStringList{"1. Left Ctrl"};
        // The mute button carries 0xE2, so it also goes as a lone modifier, with bit 1 << 2 = 04.
        QTest::newRow("静音 goes as the left Alt key")
            << QStringList{"静音"} << QStringList{} << 0 << QStringList{"检测到单独修饰键，使用修饰键掩码格式"}
            << QByteArray("03 fd 11 01 01 00 00 00 00 00 00 04") << QString("标准按键")
            << QStringList{"1. Left Alt"};
        QTest::newRow("浏览器主页")
            << QStringList{"浏览器主页"} << QStringList{} << 0
            << QStringList{"检测到多媒体/浏览器键，使用 Consumer Page 格式"}
            << QByteArray("03 fd 11 01 02 00 00 00 00 00 02 23 02") << QString("多媒体按键")
            << QStringList{"1. 浏览器主页"};
        // A consumer code picks the consumer form and only the first stroke (e9 00) is sent. A
        // stays in the list, but the log warns that it is dropped.
        QTest::newRow("音量+ then A: the first only")
            << QStringList{"音量+", "key:A"} << QStringList{} << 0
            << QStringList{"检测到多媒体/浏览器键，使用 Consumer Page 格式", "警告: 多媒体键不支持组合，只发送第一个按键"}
            << QByteArray("03 fd 11 01 02 00 00 00 00 00 02 e9 00") << QString("多媒体按键")
            << QStringList{"1. 音量+", "2. A"};
        // The checked Ctrl gives mask 01. The delay of 300 is 0x012C, which makes byte 4 05 and
        // bytes 5 and 6 2c 01.
        QTest::newRow("Ctrl+H with a delay of 300")
            << QStringList{"key:H"} << QStringList{"Ctrl"} << 300 << QStringList{}
            << QByteArray("03 fd 11 01 05 2c 01 00 00 00 01 01 0b") << QString("标准按键")
            << QStringList{"1. Ctrl+H"};
        QTest::newRow("A and the keyboard's left Ctrl")
            << QStringList{"key:A", "key:Ctrl L"} << QStringList{} << 0 << QStringList{}
            << QByteArray("03 fd 11 01 01 00 00 00 00 00 02 00 04 00 e0") << QString("标准按键")
            << QStringList{"1. A", "2. Left Ctrl"};
        // A keyboard cap does take the checked mask, so the left Ctrl cap with Alt checked goes as
        // the pair 04 e0.
        QTest::newRow("the keyboard's left Ctrl with Alt checked is a key")
            << QStringList{"key:Ctrl L"} << QStringList{"Alt"} << 0 << QStringList{}
            << QByteArray("03 fd 11 01 01 00 00 00 00 00 01 04 e0") << QString("标准按键")
            << QStringList{"1. Alt+Left Ctrl"};
        // Shift (02) and Alt (04) checked give mask 06 on every A. Of the 30 clicks only the first
        // 27 pairs fit into the packet.
        QByteArray first27 = "03 fd 11 01 01 00 00 00 00 00 1b";
        for (int i = 0; i < 27; ++i)
            first27 += " 06 04";
        QStringList items;
        for (int i = 1; i <= 30; ++i)
            items << QString("%1. Shift+Alt+A").arg(i);
        QTest::newRow("30 clicks on A: 27 pairs")
            << QStringList(30, "key:A") << QStringList{"Shift", "Alt"} << 0 << QStringList{} << first27
            << QString("标准按键") << items;
    }

    void customSequenceThroughTheButtons()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, checked);
        QFETCH(int, delay);
        QFETCH(QStringList, formLines);
        QFETCH(QByteArray, press);
        QFETCH(QString, type);
        QFETCH(QStringList, items);

        PanelFixture fixture;
        QVERIFY(fixture.connectPanel());
        for (const QString &box : checked)
            fixture.panelWidget<QCheckBox>(box)->setChecked(true);
        fixture.delaySpinBox()->setValue(delay);
        QPushButton *send = fixture.button("发送自定义序列");
        // The send button stays disabled until a key is added while connected.
        QVERIFY(!send->isEnabled());
        for (const QString &caption : clicks)
            QVERIFY2(fixture.click(caption), qPrintable(caption));
        QVERIFY(send->isEnabled());
        QStringList shown;
        for (int i = 0; i < fixture.selectedKeys()->count(); ++i)
            shown << fixture.selectedKeys()->item(i)->text();
        QCOMPARE(shown, items);
        // Each add is logged with the item's text minus its "N. " prefix.
        QVERIFY(fixture.logLines().contains("添加按键: " + items.first().section(". ", 1)));

        send->click();
        const std::vector<Packet> written = fixture.writtenSince(0);
        QCOMPARE(written.size(), size_t(2));
        QCOMPARE(hexOf(written[0]), hexOf(packetOf(press)));
        QCOMPARE(hexOf(written[1]), hexOf(packetOf("03 fd fe ff")));

        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(fixture.boxes.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(fixture.boxes.boxes[0].title, QString("成功"));
        // The box reports the number of keys in the list, including any the packet dropped, and
        // the delay from the spin box.
        QCOMPARE(fixture.boxes.boxes[0].text,
                 QString("自定义序列发送完成！\n\n类型: %1\n按键数量: %2\n延时: %3ms\n\n数据包1: 65 字节\n数据包2: 65 字节")
                     .arg(type)
                     .arg(clicks.size())
                     .arg(delay));
        QVERIFY(fixture.logHasInOrder(QStringList{kRule, "开始发送自定义按键序列",
                                                  QString("按键数量: %1, 延时: %2ms").arg(clicks.size()).arg(delay),
                                                  "", "[数据包 1] 按键按下"}
                                      + formLines
                                      + QStringList{"数据包内容 (65 字节):", "✓ 数据包1发送成功 (已发送 65 字节)",
                                                    "[数据包 2] 按键释放", "✓ 数据包2发送成功 (已发送 65 字节)", kRule}));
        // Only rows with a second form line, the multi-key consumer case, may log the warning.
        if (formLines.size() < 2)
            QVERIFY(!fixture.logLines().contains("警告: 多媒体键不支持组合，只发送第一个按键"));
    }

    void sequenceEditing()
    {
        PanelFixture fixture;
        QPushButton *send = fixture.button("发送自定义序列");
        // Keys added before a connection leave the send button disabled.
        QVERIFY(fixture.click("key:B"));
        QVERIFY(!send->isEnabled());
        QCOMPARE(fixture.selectedKeys()->count(), 1);

        QVERIFY(fixture.connectPanel());
        // Clearing empties both the stored keys and the list, logs it, and disables the send
        // button.
        fixture.button("清空按键")->click();
        QCOMPARE(MacroGUIProbe::customKeyCount(*fixture.window), size_t(0));
        QCOMPARE(fixture.selectedKeys()->count(), 0);
        QVERIFY(!send->isEnabled());
        QVERIFY(fixture.logHasInOrder({"添加按键: B", "已清空按键列表"}));

        // An empty sequence is refused with a box and sends nothing.
        QMetaObject::invokeMethod(fixture.window.get(), "onSendCustomButtonClicked");
        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(fixture.boxes.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(fixture.boxes.boxes[0].title, QString("错误"));
        QCOMPARE(fixture.boxes.boxes[0].text, QString("请先选择按键"));
        QVERIFY(fixture.knob->history().empty());
    }

    void configurationReadQueriesThreeTimes()
    {
        PanelFixture fixture;
        QVERIFY(fixture.connectPanel());
        // The knob answers query 1 with two replies and query 2 with one.
        const std::shared_ptr<SimulatedKnobDevice> knob = fixture.knob;
        // Replies are queued only when a query is written. The rule spots queries by 0xFA in byte
        // 1 and reads the query index from byte 4.
        fakehid::setWriteRule([knob](const Packet &report) {
            if (report[1] == 0xFA && report[4] == 1) {
                knob->queueInputReport(packetOf("03 fa 02 00 00 00 00 00 00 0b"));
                knob->queueInputReport(packetOf("03 fa 10 00 00 00 00 00 00 e9"));
            } else if (report[1] == 0xFA && report[4] == 2) {
                knob->queueInputReport(packetOf("03 fa 06 00 00 00 00 00 00 46"), 30);
            }
            return true;
        });
        fixture.button("读取设备配置")->click();

        const std::vector<Packet> written = fixture.writtenSince(0);
        // All three queries are written even when the third gets no reply.
        QCOMPARE(written.size(), size_t(3));
        for (uint8_t query = 1; query <= 3; ++query)
            QCOMPARE(hexOf(written[query - 1]), hexOf(packetOf("03 fa 19 00 0" + QByteArray::number(query) + " 06")));

        // Each reply is logged with its first 16 bytes. The tallies are per query and in total,
        // and then each reply is described through describeConfigReply.
        QVERIFY(fixture.logHasInOrder({
            kRule, "开始读取设备配置（正确协议）", "发送查询命令: 03 FA 19 00 [序号] 06 ...",
            "", "[查询 1/3] 发送查询包", "正在发送数据包 (65 字节)...", "✓ 查询包 1 发送成功，等待响应...",
            "  响应 #1: 03 fa 02 00 00 00 00 00 00 0b 00 00 00 00 00 00 ", "  响应 #2: 03 fa 10 00 00 00 00 00 00 e9 00 00 00 00 00 00 ",
            "✓ 收到 2 个响应包",
            "", "[查询 2/3] 发送查询包", "✓ 查询包 2 发送成功，等待响应...", "✓ 收到 1 个响应包",
            "", "[查询 3/3] 发送查询包", "✓ 查询包 3 发送成功，等待响应...", "✓ 收到 0 个响应包",
            "", kRule, "总共收到 3 个响应包", "", kRule, "解析旋钮按键配置:", kRule,
            "按键 左上 (1): 键值 = 0x0b (H)", "多媒体键配置 (序号 0x10): 键值 = 0xe9",
            "按键 右下 (5): 键值 = 0x46 (Key(0x46))", kRule,
        }));
        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(fixture.boxes.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(fixture.boxes.boxes[0].title, QString("配置读取完成"));
        QCOMPARE(fixture.boxes.boxes[0].text,
                 QString("成功读取设备配置！\n\n收到 3 个响应包\n已解析按键配置\n\n详细信息请查看日志"));
    }

    void configurationReadLogsLateRepliesOfKnobKeysOnly()
    {
        PanelFixture fixture;
        QVERIFY(fixture.connectPanel());
        // Replies from the fourth attempt on: a knob-key reply is logged, a
        // multimedia one only counted.
        const std::shared_ptr<SimulatedKnobDevice> knob = fixture.knob;
        // Query 1 gets five replies: three of type 0x11, one of 0x12 and one of knob-key type
        // 0x04.
        fakehid::setWriteRule([knob](const Packet &report) {
            if (report[1] == 0xFA && report[4] == 1) {
                for (int i = 0; i < 3; ++i)
                    knob->queueInputReport(packetOf("03 fa 11 00 00 00 00 00 00 01"));
                knob->queueInputReport(packetOf("03 fa 12 00 00 00 00 00 00 02"));
                knob->queueInputReport(packetOf("03 fa 04 00 00 00 00 00 00 04"));
            }
            return true;
        });
        fixture.button("读取设备配置")->click();
        const QStringList lines = fixture.logLines();
        // From the fourth reply on, a multimedia reply is only counted, while a knob-key reply is
        // still dumped.
        QVERIFY(lines.contains("  响应 #3: 03 fa 11 00 00 00 00 00 00 01 00 00 00 00 00 00 "));
        QVERIFY(!lines.contains("  响应 #4: 03 fa 12 00 00 00 00 00 00 02 00 00 00 00 00 00 "));
        QVERIFY(lines.contains("  响应 #5: 03 fa 04 00 00 00 00 00 00 04 00 00 00 00 00 00 "));
        // Every reply is counted and parsed whether or not its bytes were dumped.
        QVERIFY(fixture.logHasInOrder({"✓ 收到 5 个响应包", "总共收到 5 个响应包", "多媒体键配置 (序号 0x11): 键值 = 0x01",
                                       "多媒体键配置 (序号 0x12): 键值 = 0x02", "按键 右上 (3): 键值 = 0x04 (A)"}));
    }

    void configurationReadGoesOnAfterAFailedQuery()
    {
        PanelFixture fixture;
        QVERIFY(fixture.connectPanel());
        const std::shared_ptr<SimulatedKnobDevice> knob = fixture.knob;
        // The write of query 2 is refused and only query 3 gets a reply, so two queries reach the
        // knob.
        fakehid::setWriteRule([knob](const Packet &report) {
            if (report[1] == 0xFA && report[4] == 3)
                knob->queueInputReport({0x03, 0xFA, 0x05, 0, 0, 0, 0, 0, 0, 0x28});
            return report[4] != 2;
        });
        fixture.button("读取设备配置")->click();
        QCOMPARE(fixture.writtenSince(0).size(), size_t(2));
        QVERIFY(fixture.logHasInOrder({"[查询 2/3] 发送查询包", "发送错误: Invalid argument", "✗ 查询包 2 发送失败",
                                       "[查询 3/3] 发送查询包", "✓ 收到 1 个响应包", "总共收到 1 个响应包",
                                       "按键 左下 (4): 键值 = 0x28 (回车)"}));
        // A failed query logs its error and the read moves on to the next query; the box still
        // reports success with one reply.
        QVERIFY(!fixture.logLines().contains("✓ 查询包 2 发送成功，等待响应..."));
        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(fixture.boxes.boxes[0].text,
                 QString("成功读取设备配置！\n\n收到 1 个响应包\n已解析按键配置\n\n详细信息请查看日志"));
    }

    void configurationReadStopsReadingAtAReadError()
    {
        PanelFixture fixture;
        QVERIFY(fixture.connectPanel());
        const std::shared_ptr<SimulatedKnobDevice> knob = fixture.knob;
        fakehid::setWriteRule([knob](const Packet &report) {
            if (report[1] == 0xFA && report[4] == 1)
                knob->queueInputReport(packetOf("03 fa 03 00 00 00 00 00 00 0b"));
            return true;
        });
        // The knob is pulled out while the panel waits for its second read.
        fakehid::armGate(fakehid::Call::Read, 1);
        std::thread unplugger([knob] {
            // The ten-second wait keeps the thread from blocking forever if the read never reaches
            // the gate.
            if (fakehid::waitUntilHeld(fakehid::Call::Read, std::chrono::seconds(10)))
                knob->unplug();
            fakehid::releaseGate(fakehid::Call::Read);
        });
        fixture.button("读取设备配置")->click();
        // The thread is joined before any check, so the unplug has settled by then.
        unplugger.join();

        QCOMPARE(fakehid::callCount(fakehid::Call::Read), 2);  // the error ended the reading at once
        // After the unplug, queries 2 and 3 both fail to send, and the reply already received is
        // still parsed.
        QVERIFY(fixture.logHasInOrder({"✓ 查询包 1 发送成功，等待响应...", "✓ 收到 1 个响应包",
                                       "[查询 2/3] 发送查询包", "发送错误: Device disconnected", "✗ 查询包 2 发送失败",
                                       "✗ 查询包 3 发送失败", "总共收到 1 个响应包", "按键 中间 (2): 键值 = 0x0b (H)"}));
        QCOMPARE(fixture.boxes.boxes.size(), 1);
        QCOMPARE(fixture.boxes.boxes[0].title, QString("配置读取完成"));
    }

    void presencePollFollowsPlugAndUnplug()
    {
        PanelFixture fixture;
        MacroGUI *window = fixture.window.get();
        QLabel *status = fixture.panelWidget<QLabel>("未连接");

        // The first poll, with the knob present and no connection, connects automatically. The
        // handle the check opens is closed again, leaving one.
        QVERIFY(QMetaObject::invokeMethod(window, "checkDeviceStatus"));
        QVERIFY(MacroGUIProbe::isConnected(*window));
        QCOMPARE(status->text(), QString("已连接"));
        QCOMPARE(fakehid::openHandleCount(), 1);  // the probe handle was closed again
        QVERIFY(fixture.logHasInOrder({"检测到设备插入，正在自动连接...", "正在连接设备...", "✓ 设备自动连接成功"}));

        // No change: nothing happens.
        const qsizetype linesBefore = fixture.logLines().size();
        // A poll that finds nothing changed adds no log line.
        QVERIFY(QMetaObject::invokeMethod(window, "checkDeviceStatus"));
        QCOMPARE(fixture.logLines().size(), linesBefore);

        fixture.knob->unplug();
        // After an unplug, the poll disconnects, closes the handle and re-enables the connect
        // button.
        QVERIFY(QMetaObject::invokeMethod(window, "checkDeviceStatus"));
        QVERIFY(!MacroGUIProbe::isConnected(*window));
        QCOMPARE(fakehid::openHandleCount(), 0);
        QCOMPARE(status->text(), QString("未连接"));
        QVERIFY(fixture.button("连接设备")->isEnabled());
        QVERIFY(fixture.logHasInOrder({"检测到设备拔出，正在断开连接...", "设备已断开"}));

        fixture.knob->plug();
        // Plugging back in lets the next poll reconnect.
        QVERIFY(QMetaObject::invokeMethod(window, "checkDeviceStatus"));
        QVERIFY(MacroGUIProbe::isConnected(*window));
        fixture.window.reset();
        QVERIFY(teardownIsClean());
    }

    void automaticConnect()
    {
        PanelFixture fixture;
        MacroGUI *window = fixture.window.get();
        fakehid::setInterfaces({});
        // An automatic connect that fails only logs and waits, with no message box, unlike the
        // connect button.
        QVERIFY(QMetaObject::invokeMethod(window, "autoConnectDevice"));
        QVERIFY(!MacroGUIProbe::isConnected(*window));
        QVERIFY(fixture.logHasInOrder({"尝试自动连接设备...", "✗ 设备连接失败", "未检测到设备，等待设备插入..."}));
        QVERIFY(fixture.boxes.boxes.isEmpty());

        fakehid::setInterfaces({panelInterface()});
        QVERIFY(QMetaObject::invokeMethod(window, "autoConnectDevice"));
        QVERIFY(MacroGUIProbe::isConnected(*window));
        QVERIFY(fixture.panelWidget<QLabel>("已连接"));
        QVERIFY(fixture.logHasInOrder({"尝试自动连接设备...", "✓ 设备自动连接成功"}));
        // Present already: the poll changes nothing.
        const qsizetype linesBefore = fixture.logLines().size();
        QVERIFY(QMetaObject::invokeMethod(window, "checkDeviceStatus"));
        QCOMPARE(fixture.logLines().size(), linesBefore);
        // Connected already: a second connect opens nothing.
        QVERIFY(QMetaObject::invokeMethod(window, "autoConnectDevice"));
        QCOMPARE(fakehid::openHandleCount(), 1);
    }

    void singleKeyAndPlainSends()
    {
        PanelFixture fixture;
        MacroGUI &window = *fixture.window;
        g_messages.clear();
        qInstallMessageHandler(collectMessages);
        MacroGUIProbe::sendSingleKey(window, 0x04);
        // Without a handle, the send that reports a result returns -1 and the plain send returns
        // false.
        QCOMPARE(MacroGUIProbe::sendPacketWithResult(window, legacypanel::releasePacket()), -1);
        QVERIFY(!MacroGUIProbe::sendPacket(window, legacypanel::releasePacket()));
        QVERIFY(fixture.connectPanel());
        MacroGUIProbe::sendSingleKey(window, 0x04);
        // Refusing every write makes the second press fail, so no release follows it.
        fakehid::setWriteRule([](const Packet &) { return false; });
        MacroGUIProbe::sendSingleKey(window, 0x05);
        QVERIFY(!MacroGUIProbe::sendPacket(window, legacypanel::releasePacket()));
        qInstallMessageHandler(nullptr);

        // Only the lines with these prefixes, and the rule lines, are kept from qDebug. The first
        // key reports a missing device; the second logs both sends; the third stops after the
        // failed press.
        QCOMPARE(g_messages.filter(QRegularExpression("^(Device not connected|Sending key|Key press|Key release|=+$)")),
                 QStringList({"Device not connected", kRule, "Sending key: 4", "Key press sent successfully",
                              "Key release sent successfully", kRule, kRule, "Sending key: 5", "Key press failed"}));
        const std::vector<Packet> written = fixture.writtenSince(0);
        // Only the successful press and its release reach the knob.
        QCOMPARE(written.size(), size_t(2));
        QCOMPARE(hexOf(written[0]), hexOf(packetOf("03 fd 11 01 01 00 00 00 00 00 01 00 04")));
        QCOMPARE(hexOf(written[1]), hexOf(packetOf("03 fd fe ff")));
        // Without a handle the full send logs; the plain send only fails. With
        // one, the plain send logs the hidapi error of a refused write.
        QVERIFY(fixture.logHasInOrder({"错误: 设备未连接", "✓ 设备连接成功", "发送错误: Invalid argument",
                                       "发送错误: Invalid argument"}));
        QCOMPARE(fixture.logLines().filter("错误: 设备未连接").size(), 1);
    }

    void statusTextCanBeSetAlone()
    {
        PanelFixture fixture;
        QLabel *status = fixture.panelWidget<QLabel>("未连接");
        // updateStatus changes the text alone and leaves the red style that connecting would
        // replace.
        MacroGUIProbe::updateStatus(*fixture.window, "已连接");
        QCOMPARE(status->text(), QString("已连接"));
        QCOMPARE(status->styleSheet(), QString("QLabel { color: red; font-weight: bold; }"));
    }
};

// The panel and its message boxes need a full QApplication.
QTEST_MAIN(LegacyTestPanelTest)
#include "tst_legacy_test_panel.moc"
