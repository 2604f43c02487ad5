// Screenshots of the main window in a real X window, driven the way a person
// uses it: clicks on the knob labels, tabs, switch options and key caps, with a
// simulated knob behind the fake hidapi.
//   main_view_screenshots <output folder> <prefix>
// The window takes its size from the screen (run it under Xvfb with a
// 1920x1080 or 1280x720 screen); each scene is saved as <prefix>_<scene>.png.

#include "app/application_font.h"
#include "app/macro_gui.h"
#include "app/ui_platform_config.h"
#include "tests/main/main_view_probe.h"
#include "tests/sim/fake_hidapi.h"
#include "ui/main/main_layout_widget.h"
#include "ui/pages/combination_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/sim_key_button.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <iostream>
#include <memory>

namespace {

// The first child label of the main view that carries `property` = value.
QLabel *labelWith(QWidget *view, const char *property, const QVariant &value)
{
    for (QLabel *label : view->findChildren<QLabel *>())
        if (label->property(property) == value)
            return label;
    return nullptr;
}

void click(QWidget *widget)
{
    if (!widget) {
        std::cerr << "widget to click not found\n";
        return;
    }
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

class ScreenshotSession
{
public:
    ScreenshotSession(QString folder, QString prefix)
        : m_folder(std::move(folder))
        , m_prefix(std::move(prefix))
        , m_knob(std::make_shared<SimulatedKnobDevice>())
    {
        fakehid::reset(m_knob);
    }

    int run()
    {
        m_window = std::make_unique<MacroGUI>();
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            std::cerr << "the window was not exposed\n";
        view()->setFocus();
        QTest::qWait(1500);
        save("disconnected");

        fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw-simulated")});
        if (!QTest::qWaitFor([this] { return labelWith(view(), "knobKeyIndex", 1)
                                             && labelWith(view(), "knobKeyIndex", 1)->isVisible(); },
                             8000))
            std::cerr << "the simulated knob did not connect\n";
        QTest::qWait(600);
        save("connected");

        click(MainViewProbe::Tree::restoreButton(*view()));
        QTest::qWait(300);
        save("restore_confirmation");
        click(view()->findChild<QPushButton *>(QStringLiteral("restoreConfirmButton")));
        QTest::qWait(300);
        click(MainViewProbe::Tree::saveButton(*view()));
        QTest::qWait(400);
        save("toast_saving");
        if (!QTest::qWaitFor([this] { return MainViewProbe::Tree::toastTitle(*view())->text()
                                             != QStringLiteral("正在保存"); },
                             5000))
            std::cerr << "the save did not finish\n";
        QTest::qWait(400);
        save("toast_saved");
        QTest::qWait(2200);

        click(labelWith(view(), "knobKeyIndex", 4));
        for (const char *key : {"ctrl_left", "shift_left", "f13"})
            click(keyCap(key));
        QTest::qWait(400);
        save("knob_key_4_selected");

        // Knob key 1, emptied, then given nine bindings: the callout wraps
        // them over several lines.
        click(labelWith(view(), "knobKeyIndex", 1));
        click(MainViewProbe::Tree::cleanIcon(*view(), 1));
        for (const char *key : {"a", "b", "c"})
            click(keyCap(key));
        click(labelWith(view(), "tabIndex", 1));
        QTest::qWait(500);
        for (const char *name : {"control", "Shift+", "Command", "option"})
            click(combinationCap(name));
        click(labelWith(view(), "tabIndex", 0));
        QTest::qWait(500);
        for (const char *key : {"d", "e"})
            click(keyCap(key));
        QTest::qWait(400);
        save("callout_nine_bindings");
        std::cout << "callout box " << boxSize(MainViewProbe::Knob::calloutBox(*view())) << "\n";

        click(labelWith(view(), "tabIndex", 2));
        QTest::qWait(500);
        save("multimedia_tab");

        click(labelWith(view(), "tabIndex", 0));
        QTest::qWait(500);
        click(labelWith(view(), "systemIndex", 1));
        QTest::qWait(600);
        save("windows_layout");

        // A save clears the selection, so the unlock presses bind nothing.
        click(MainViewProbe::Tree::saveButton(*view()));
        QTest::qWait(2500);
        for (int i = 0; i < MainViewProbe::Knob::kUnlockClicks; ++i)
            click(keyCap("f13"));
        QTest::qWait(2500);
        save("debug_tab");

        // The scan helper placed next to this program by the script lists two
        // knobs over about four seconds.
        MainViewProbe::Popup::open(*view());
        QTest::qWait(2500);
        save("scan_popup_scanning");
        QTest::qWait(4000);
        save("scan_popup_finished");
        return m_failures;
    }

private:
    MainLayoutWidget *view() const { return m_window->mainLayoutWidget(); }

    QPushButton *keyCap(const char *id) const
    {
        return MainViewProbe::Tree::keyboardPage(*view())->findChild<QPushButton *>(QLatin1String(id));
    }

    QPushButton *combinationCap(const char *name) const
    {
        return MainViewProbe::Tree::combinationPage(*view())->findChild<QPushButton *>(QLatin1String(name));
    }

    // The box's size, its contents rectangle, the height its text needs
    // there in its own font, and the height the label itself asks for.
    static std::string boxSize(const QLabel *box)
    {
        const QRect content = box->contentsRect();
        const int needed = box->fontMetrics()
                               .boundingRect(QRect(0, 0, content.width(), 100000),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, box->text())
                               .height();
        return QStringLiteral("%1 x %2, contents %3 x %4, text needs %5 px there, label asks for %6 px")
            .arg(box->width())
            .arg(box->height())
            .arg(content.width())
            .arg(content.height())
            .arg(needed)
            .arg(box->heightForWidth(box->width()))
            .toStdString();
    }

    void save(const char *scene)
    {
        const QString path = QDir(m_folder).filePath(m_prefix + "_" + scene + ".png");
        if (!m_window->grab().save(path)) {
            std::cerr << "cannot write " << path.toStdString() << "\n";
            ++m_failures;
        }
    }

    QString m_folder;
    QString m_prefix;
    std::shared_ptr<SimulatedKnobDevice> m_knob;
    std::unique_ptr<MacroGUI> m_window;
    int m_failures = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: main_view_screenshots <output folder> <prefix>\n";
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("VORDELMIS"));
    QApplication::setOrganizationName(QStringLiteral("VORDELMIS"));
    setUpApplicationFont(app, currentUIPlatformConfig());

    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    ScreenshotSession session(folder, QString::fromLocal8Bit(argv[2]));
    return session.run() == 0 ? 0 : 1;
}
