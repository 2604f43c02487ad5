#pragma once

// The main view shown offscreen at a chosen size against the fake hidapi,
// for the tests of its widget tree, geometry and feedback.

#include "tests/links/usb_link_fixture.h"
#include "tests/main/main_view_probe.h"

#include <QSize>
#include <QTest>

#include <memory>

using Tree = MainViewProbe::Tree;

class SurfaceViewFixture : public UsbLinkFixture
{
public:
    // With no device on the bus the view stays in the disconnected look.
    MainLayoutWidget &showAt(const QSize &size, bool deviceOnBus = false)
    {
        if (!deviceOnBus)
            fakehid::setInterfaces({});
        MainLayoutWidget &shown = createView();
        shown.resize(size);
        shown.show();
        if (!QTest::qWaitForWindowExposed(&shown))
            qWarning("main view not exposed");
        return shown;
    }
};

// The test's cleanup: ends the fixture before the next one exists, since each
// one owns the log capture; true when it tore down cleanly.
inline bool endSurfaceFixture(std::unique_ptr<SurfaceViewFixture> &fixture)
{
    const bool clean = fixture->tearDownCleanly();
    fixture.reset();
    return clean;
}
