#pragma once

// The main view at its design size (1920 x 1080, knob picture side 300),
// shown offscreen against the simulated knob on the fake hidapi, and the
// presses and look-ups the knob interaction tests share.

#include "tests/links/usb_link_fixture.h"
#include "tests/main/main_view_probe.h"
#include "tests/pages/page_test_support.h"
#include "ui/main/draggable_label.h"
#include "ui/main/knob_dial_widget.h"
#include "ui/pages/sim_key_button.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using Probe = MainViewProbe::Knob;

class KnobViewFixture : public UsbLinkFixture
{
public:
    // With no device on the bus the view stays disconnected.
    MainLayoutWidget &showView(bool deviceOnBus)
    {
        if (!deviceOnBus)
            fakehid::setInterfaces({});
        MainLayoutWidget &shown = createView();
        shown.resize(1920, 1080);
        shown.show();
        if (!QTest::qWaitForWindowExposed(&shown))
            qWarning("main view not exposed");
        return shown;
    }

    bool showConnected()
    {
        showView(true);
        return connect() && Probe::isConnected(*view);
    }

    // A cap of the page of type `Page`, found by its object name.
    template <typename Page>
    SimKeyButton *cap(const QString &name) const
    {
        auto *page = view->findChild<Page *>();
        return page ? page->template findChild<SimKeyButton *>(name) : nullptr;
    }

    // The title and message of the toast box.
    QStringList toastTexts() const
    {
        QStringList texts;
        auto *box = view->findChild<QLabel *>(QStringLiteral("toastContainer"));
        if (!box)
            return texts;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }
};

inline void click(QWidget *widget, QPoint pos = QPoint())
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

// True when a press on `widget` is swallowed before any widget handles it:
// an unfiltered press is ignored by the labels and the main view, and ends
// up not accepted.
inline bool pressIsSwallowed(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    return press.isAccepted();
}

// Runs `action`, closing every modal box it opens; returns the texts of the
// boxes in the order they came.
template <typename Action>
QStringList closingMessageBoxes(Action action)
{
    QStringList texts;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&texts] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->windowTitle() + QLatin1Char('|') + box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start();
    action();
    closer.stop();
    return texts;
}
