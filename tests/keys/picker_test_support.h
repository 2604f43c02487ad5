#pragma once

#include "device/codec/binding_vocabulary.h"
#include "tests/codec/page_vocabulary.h"
#include "ui/pages/sim_key_button.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWidget>

// A picker page shown at a given size, as the page stack shows it.
template <typename Page>
struct ShownPage
{
    explicit ShownPage(QSize size = QSize(1552, 496))
    {
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }

    SimKeyButton *cap(const QString &name) const { return page.template findChild<SimKeyButton *>(name); }

    QStringList capNames() const
    {
        QStringList names;
        for (const SimKeyButton *button : page.template findChildren<SimKeyButton *>())
            names << button->objectName();
        return names;
    }

    // Clicks the cap `name` with the left button and returns every name the
    // page emitted through `signal`.
    template <typename Signal>
    QStringList click(const QString &name, Signal signal)
    {
        SimKeyButton *button = cap(name);
        if (!button)
            return {QStringLiteral("<no cap %1>").arg(name)};
        QSignalSpy spy(&page, signal);
        QTest::mouseClick(button, Qt::LeftButton);
        QStringList names;
        for (const QList<QVariant> &arguments : qAsConst(spy))
            names << arguments.at(0).toString();
        return names;
    }

    Page page;
};

// The caps of `page` that show the selected look.
template <typename Page>
QStringList selectedCaps(const ShownPage<Page> &shown)
{
    QStringList names;
    for (const SimKeyButton *button : shown.page.template findChildren<SimKeyButton *>()) {
        if (button->isSelected())
            names << button->objectName();
    }
    return names;
}

// The names a page must offer, in the order the fixture lists them.
template <std::size_t N>
QStringList fixtureNames(const page_vocabulary::ExpectedName (&expected)[N])
{
    QStringList names;
    for (const page_vocabulary::ExpectedName &entry : expected)
        names << QString::fromUtf8(entry.name);
    return names;
}

// Data rows of `expected`, tagged by name, with the entry's index.
template <std::size_t N>
void addFixtureRows(const page_vocabulary::ExpectedName (&expected)[N])
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < N; ++i)
        QTest::newRow(expected[i].name) << int(i);
}

// What the codec makes of an emitted name must be what the page promises.
inline void verifyCodecReading(const QString &emitted, const page_vocabulary::ExpectedName &expected)
{
    QCOMPARE(emitted.toUtf8(), QByteArray(expected.name));
    const uint16_t code = knobcodec::combinationToKeyCode(emitted);
    QCOMPARE(code, expected.keyCode);
    QCOMPARE(knobcodec::combinationToModifierMask(emitted), expected.mask);
    QCOMPARE(int(knobcodec::getKeyType(emitted, code)), int(expected.keyType));
}
