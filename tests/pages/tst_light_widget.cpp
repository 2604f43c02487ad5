/*
 * Tests the light page as a whole: a LightWidget holding a toggle switch, a brightness slider, a
 * colour picker and a max-brightness button, each found by object name. The slider, picker and
 * button must be enabled only while the switch is on. setLightSettings must update the controls
 * without emitting anything. Each user change must emit lightSettingsChanged exactly once, with
 * the colour, brightness and on state. The last tests pin the layout at the design size of 1552 x
 * 496 and at half that size.
 */
#include "ui/pages/brightness_slider_widget.h"
#include "ui/pages/color_picker_widget.h"
#include "ui/pages/light_widget.h"
#include "ui/pages/toggle_switch_widget.h"

#include "tests/pages/page_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class LightWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationFont(); }

    // init runs before every test function and cleanup after it, so each test gets a fresh page;
    // renaming a child's object name in LightWidget makes these lookups fail.
    void init()
    {
        m_page = new LightWidget;
        m_page->show();
        m_toggle = m_page->findChild<ToggleSwitchWidget *>(QStringLiteral("lightToggleSwitch"));
        m_slider = m_page->findChild<BrightnessSliderWidget *>(QStringLiteral("lightBrightnessSlider"));
        m_picker = m_page->findChild<ColorPickerWidget *>(QStringLiteral("lightColorPicker"));
        m_maxButton = m_page->findChild<QPushButton *>(QStringLiteral("lightMaxBrightnessButton"));
        QVERIFY(m_toggle && m_slider && m_picker && m_maxButton);
    }

    void cleanup() { delete m_page; }

    void thePageStartsOffWithItsControlsDisabled()
    {
        QVERIFY(!m_toggle->isOn());
        QCOMPARE(m_slider->value(), 50);
        QCOMPARE(m_picker->currentColor().rgb(), QColor(Qt::red).rgb());
        QVERIFY(!m_slider->isEnabled());
        QVERIFY(!m_picker->isEnabled());
        QVERIFY(!m_maxButton->isEnabled());
    }

    void oneUserToggleEmitsOnceAfterTheControlsFollowed_data()
    {
        QTest::addColumn<bool>("startOn");
        QTest::newRow("switching on") << false;
        QTest::newRow("switching off") << true;
    }

    void oneUserToggleEmitsOnceAfterTheControlsFollowed()
    {
        QFETCH(bool, startOn);
        m_page->setLightSettings(QColor(Qt::blue), 30, startOn);
        // Starts at the wrong answer, so the final compare fails if the signal never arrives.
        bool enabledAtSignal = startOn;
        // The lambda reads the enabled state at the moment of emission, so the controls must
        // already follow the switch when the signal fires.
        connect(m_page, &LightWidget::lightSettingsChanged, this,
                [&] { enabledAtSignal = m_slider->isEnabled() && m_picker->isEnabled() && m_maxButton->isEnabled(); });
        QSignalSpy changed(m_page, &LightWidget::lightSettingsChanged);
        QTest::mouseClick(m_toggle, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<QColor>().rgb(), QColor(Qt::blue).rgb());
        QCOMPARE(changed.first().at(1).toInt(), 30);
        QCOMPARE(changed.first().at(2).toBool(), !startOn);
        QCOMPARE(enabledAtSignal, !startOn);
    }

    void setLightSettingsEmitsNothing()
    {
        QSignalSpy changed(m_page, &LightWidget::lightSettingsChanged);
        // 255 is out of range and is clamped to 100.
        m_page->setLightSettings(QColor(0, 255, 0), 255, true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_toggle->isOn());
        QCOMPARE(m_picker->currentColor().rgb(), QColor(0, 255, 0).rgb());
        QCOMPARE(m_slider->value(), 100);
        QVERIFY(m_slider->isEnabled() && m_picker->isEnabled() && m_maxButton->isEnabled());

        m_page->setLightSettings(QColor(0, 255, 0), -20, true);
        QCOMPARE(m_slider->value(), 0);
        // Switching off through the setter must disable all three controls as well.
        m_page->setLightSettings(QColor(10, 20, 30), 60, false);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!m_slider->isEnabled() && !m_picker->isEnabled() && !m_maxButton->isEnabled());
    }

    void userChangesAreReportedAfterSetLightSettings()
    {
        m_page->setLightSettings(QColor(0, 255, 0), 80, true);
        QSignalSpy changed(m_page, &LightWidget::lightSettingsChanged);
        // Aims at the slider's left edge: for a 520 px wide slider the centre x is 259 and 520 / 2
        // - 1 is 259, so the click lands at x = 0, in the left margin, and moves brightness from
        // 80 to 0.
        const QPoint left = m_slider->rect().center() - QPoint(m_slider->width() / 2 - 1, 0);
        QTest::mouseClick(m_slider, Qt::LeftButton, Qt::NoModifier, left);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(1).toInt(), 0);
        QCOMPARE(changed.first().at(2).toBool(), true);
    }

    void draggingInTheSquareEmitsOncePerMove()
    {
        m_page->setLightSettings(QColor(Qt::red), 70, true);
        QSignalSpy changed(m_page, &LightWidget::lightSettingsChanged);
        const QPoint start = m_picker->rect().center();
        QTest::mousePress(m_picker, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 3; ++step)
            sendLeftButtonMove(m_picker, start + QPoint(10 * step, 5 * step));
        QTest::mouseRelease(m_picker, Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 15));
        // The press emits once and each of the three moves once, four in all; the release adds
        // none.
        QCOMPARE(changed.count(), 4);
        for (const QList<QVariant> &arguments : changed) {
            // Colour drags must carry the brightness and on state unchanged.
            QCOMPARE(arguments.at(1).toInt(), 70);
            QCOMPARE(arguments.at(2).toBool(), true);
        }
    }

    void maxBrightnessEmitsOnlyWhenItChangesTheValue()
    {
        m_page->setLightSettings(QColor(Qt::white), 40, true);
        QSignalSpy changed(m_page, &LightWidget::lightSettingsChanged);
        QTest::mouseClick(m_maxButton, Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(1).toInt(), 100);
        QTest::mouseClick(m_maxButton, Qt::LeftButton);
        // The value is already 100, so the second click emits nothing.
        QCOMPARE(changed.count(), 1);
    }

    void halfSizeKeepsTheMinimumFonts()
    {
        // Half the design size of 1552 x 496.
        m_page->resize(776, 248);
        const QWidget *panel = m_page->findChild<QWidget *>(QStringLiteral("lightPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->geometry(), QRect(107, 42, 563, 185));
        const QList<QLabel *> labels = panel->findChildren<QLabel *>();
        int titles = 0;
        for (const QLabel *label : labels) {
            // The two title labels are told apart by their text; counting them catches a missing
            // title.
            if (label->text() == QStringLiteral("开关") || label->text() == QStringLiteral("亮度")) {
                // At half size, titles keep an 11 px font and every other label in the panel keeps
                // 10 px.
                QCOMPARE(label->font().pixelSize(), 11);
                ++titles;
            } else {
                QCOMPARE(label->font().pixelSize(), 10);
            }
        }
        QCOMPARE(titles, 2);
        QCOMPARE(m_maxButton->font().pixelSize(), 10);
        // Half the picker's 570 x 371 design size, with 371 / 2 = 185.5 truncated to 185.
        QCOMPARE(m_picker->size(), QSize(285, 185));
    }

    void theHintsAreNeitherClippedNorCovered_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("design size") << QSize(1552, 496);
        QTest::newRow("half size") << QSize(776, 248);
    }

    void theHintsAreNeitherClippedNorCovered()
    {
        QFETCH(QSize, size);
        m_page->resize(size);
        for (const QLabel *label : m_page->findChildren<QLabel *>()) {
            // heightForWidth gives the height the wrapped text needs at the label's width, so a
            // smaller height means clipped lines.
            if (label->wordWrap())
                QVERIFY(label->height() >= label->heightForWidth(label->width()));
        }
        // Maps the point just below the widget's last row into card coordinates, giving its bottom
        // edge there; a label may touch the control below it but not overlap it.
        const auto bottomInCard = [](const QWidget *widget, const QWidget *card) {
            return widget->mapTo(card, QPoint(0, widget->height())).y();
        };
        const QWidget *switchCard = m_toggle->parentWidget();
        const QWidget *brightnessCard = m_slider->parentWidget();
        for (const QLabel *label : switchCard->findChildren<QLabel *>())
            QVERIFY(bottomInCard(label, switchCard) <= m_toggle->y());
        for (const QLabel *label : brightnessCard->findChildren<QLabel *>())
            QVERIFY(bottomInCard(label, brightnessCard) <= m_slider->y());
        // bottom() is the toggle's last row inside it, so it must lie within the card's height.
        QVERIFY(m_toggle->geometry().bottom() < switchCard->height());
        if (size == QSize(1552, 496)) {
            // Exact geometries are pinned only at the design size.
            QCOMPARE(m_toggle->geometry(), QRect(32, 100, 250, 64));
            QCOMPARE(m_slider->geometry(), QRect(10, 95, 520, 28));
        }
    }

private:
    // init creates the page and cleanup deletes it, taking the child controls with it; the other
    // pointers are only looked up.
    LightWidget *m_page = nullptr;
    ToggleSwitchWidget *m_toggle = nullptr;
    BrightnessSliderWidget *m_slider = nullptr;
    ColorPickerWidget *m_picker = nullptr;
    QPushButton *m_maxButton = nullptr;
};

QTEST_MAIN(LightWidgetTest)
#include "tst_light_widget.moc"
