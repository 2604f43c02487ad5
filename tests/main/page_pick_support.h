#pragma once

// Picks as a user makes them: open the page's tab, click the cap. A pick is
// written "page:cap", with the page one of key, combo, media, mouse,
// procreate and the cap its object name on that page ("key:ctrl_left",
// "combo:Ctrl+Shift+", "media:音量+").

#include "tests/main/knob_view_fixture.h"

#include "ui/pages/combination_widget.h"
#include "ui/pages/keyboard_widget.h"
#include "ui/pages/mouse_widget.h"
#include "ui/pages/multimedia_widget.h"
#include "ui/pages/procreate_widget.h"
#include "tests/wait_limits.h"

#include <QParallelAnimationGroup>

// Tab index of each page that offers caps.
inline int tabOfPage(const QString &page)
{
    static const QHash<QString, int> tabs{
        {QStringLiteral("key"), 0},   {QStringLiteral("combo"), 1},     {QStringLiteral("media"), 2},
        {QStringLiteral("mouse"), 4}, {QStringLiteral("procreate"), 6},
    };
    return tabs.value(page, -1);
}

inline SimKeyButton *capOnPage(const KnobViewFixture &f, const QString &page, const QString &name)
{
    if (page == QLatin1String("key"))
        return f.cap<KeyboardWidget>(name);
    if (page == QLatin1String("combo"))
        return f.cap<CombinationWidget>(name);
    if (page == QLatin1String("media"))
        return f.cap<MultimediaWidget>(name);
    if (page == QLatin1String("mouse"))
        return f.cap<MouseWidget>(name);
    if (page == QLatin1String("procreate"))
        return f.cap<ProcreateWidget>(name);
    return nullptr;
}

// Shows the tab through a press on its label and waits for the slide.
inline bool openTab(MainLayoutWidget &view, int index)
{
    if (Probe::currentTab(view) != index) {
        QLabel *tab = Probe::tab(view, index);
        if (!tab)
            return false;
        click(tab);
    }
    return QTest::qWaitFor([&view] { return !Probe::pageSlide(view); }, kGenerousWaitMs)
        && Probe::currentTab(view) == index;
}

// The same pick `times` times.
inline QStringList repeated(const QString &pick, int times)
{
    QStringList picks;
    for (int i = 0; i < times; ++i)
        picks << pick;
    return picks;
}

// Makes the pick; false when its tab or cap cannot be reached.
inline bool pickCap(KnobViewFixture &f, const QString &pick)
{
    const QString page = pick.section(QLatin1Char(':'), 0, 0);
    const QString name = pick.section(QLatin1Char(':'), 1);
    if (!openTab(*f.view, tabOfPage(page)))
        return false;
    SimKeyButton *cap = capOnPage(f, page, name);
    if (!cap || !cap->isVisible())
        return false;
    click(cap);
    return true;
}

// Makes the picks in order; the test fails at the first that cannot be
// reached.
inline void pickAll(KnobViewFixture &f, const QStringList &picks)
{
    for (const QString &pick : picks)
        QVERIFY2(pickCap(f, pick), qPrintable(pick));
}
