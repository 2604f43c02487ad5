/*
 * Unit tests for the three light controls on their own: the colour picker, the toggle switch and
 * the brightness slider. Each test builds a fresh widget and drives it through its setters or
 * through synthetic mouse events. A QSignalSpy then records each emission of the widget's change
 * signal. Setter tests check clamping and when a change is reported. Mouse tests pin the hit areas
 * and the position-to-value mapping, and check that a drag ends when the widget is disabled.
 */
#include "ui/pages/brightness_slider_widget.h"
#include "ui/pages/color_picker_widget.h"
#include "ui/pages/toggle_switch_widget.h"

#include "tests/pages/page_test_support.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The picker at its design size: the square at (24, 24) 480 x 323, the hue bar
// at (528, 24) 18 x 323.
constexpr QRect kSquare(24, 24, 480, 323);
constexpr QRect kHueBar(528, 24, 18, 323);

// Reads the colour carried by the index-th recorded colorChanged emission; QSignalSpy stores each
// emission as a list of its arguments, and the colour is argument 0.
QColor spiedColor(const QSignalSpy &spy, int index = 0)
{
    return spy.at(index).at(0).value<QColor>();
}

} // namespace

class LightControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationFont(); }

    // Colour picker

    void aNewPickerIsPureRed()
    {
        ColorPickerWidget picker;
        // rgba() includes alpha, so the initial red must also be fully opaque.
        QCOMPARE(picker.currentColor().rgba(), QColor(Qt::red).rgba());
    }

    // The rows mix primaries, greys with no hue of their own, and colours with channels at or next
    // to 0 and 255, so the round trip is checked at the ends of each channel's range as well as in
    // the middle.
    void aSetColourReadsBackUnchanged_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("red") << QColor(255, 0, 0);
        QTest::newRow("green") << QColor(0, 255, 0);
        QTest::newRow("blue") << QColor(0, 0, 255);
        QTest::newRow("black") << QColor(0, 0, 0);
        QTest::newRow("white") << QColor(255, 255, 255);
        QTest::newRow("grey") << QColor(128, 128, 128);
        QTest::newRow("orange") << QColor(255, 128, 0);
        QTest::newRow("dull teal") << QColor(17, 99, 87);
        QTest::newRow("near magenta") << QColor(254, 1, 253);
        QTest::newRow("dark") << QColor(3, 2, 1);
    }

    void aSetColourReadsBackUnchanged()
    {
        QFETCH(QColor, color);
        ColorPickerWidget picker;
        QSignalSpy changed(&picker, &ColorPickerWidget::colorChanged);
        picker.setColor(color);
        // rgb() leaves alpha out of the comparison.
        QCOMPARE(picker.currentColor().rgb(), color.rgb());
        // Setting the colour from code must not report a change; only user input emits
        // colorChanged.
        QCOMPARE(changed.count(), 0);
    }

    void greysTakeHueZero()
    {
        ColorPickerWidget picker;
        // Blue first leaves a hue of 240 in the picker, so the grey that follows must not keep it.
        picker.setColor(QColor(0, 0, 255));
        picker.setColor(QColor(90, 90, 90));
        QCOMPARE(picker.currentColor().hsvHue(), 0);
    }

    // Rows with emits false leave the channel columns at zero, unread. In the square, x sets
    // saturation and y sets value: pixel (24, 24) gives saturation 0 and value 255, pixel (503,
    // 346) gives 255 and 0. The bar runs from hue 0 at its top to 359 at its bottom, keeping the
    // starting red's full saturation and value. Its left edge is x = 528, so a press at 525 still
    // hits it and one at 523 does not; its right edge is 545, and 549 still hits.
    void pressesPickFromTheSquareAndTheWidenedHueBar_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("emits");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("value");
        QTest::newRow("square top left") << kSquare.topLeft() << true << 0 << 0 << 255;
        QTest::newRow("square bottom right") << kSquare.bottomRight() << true << 0 << 255 << 0;
        QTest::newRow("hue bar top") << QPoint(kHueBar.center().x(), kHueBar.top()) << true << 0 << 255 << 255;
        QTest::newRow("hue bar bottom") << QPoint(kHueBar.center().x(), kHueBar.bottom()) << true << 359 << 255 << 255;
        QTest::newRow("3 px left of the bar") << QPoint(kHueBar.left() - 3, kHueBar.top()) << true << 0 << 255 << 255;
        QTest::newRow("5 px left of the bar") << QPoint(kHueBar.left() - 5, kHueBar.top()) << false << 0 << 0 << 0;
        QTest::newRow("4 px right of the bar")
            << QPoint(kHueBar.right() + 4, kHueBar.bottom()) << true << 359 << 255 << 255;
        QTest::newRow("above the square") << QPoint(100, 10) << false << 0 << 0 << 0;
    }

    void pressesPickFromTheSquareAndTheWidenedHueBar()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, emits);
        QFETCH(int, hue);
        QFETCH(int, saturation);
        QFETCH(int, value);
        ColorPickerWidget picker;
        picker.show();
        // The rectangles above only hold at this size: 570 = 24 + 480 + 24 + 18 + 24 and 371 = 24
        // + 323 + 24.
        QCOMPARE(picker.size(), QSize(570, 371));
        QSignalSpy changed(&picker, &ColorPickerWidget::colorChanged);
        // mouseClick sends a press and a release, and exactly one emission is expected, so the
        // release must not emit again.
        QTest::mouseClick(&picker, Qt::LeftButton, Qt::NoModifier, pos);
        QCOMPARE(changed.count(), emits ? 1 : 0);
        if (!emits)
            return;
        const QColor color = spiedColor(changed);
        QCOMPARE(color.hsvHue(), hue);
        QCOMPARE(color.hsvSaturation(), saturation);
        QCOMPARE(color.value(), value);
    }

    void draggingOutOfTheSquareKeepsEmittingTheEdge()
    {
        ColorPickerWidget picker;
        picker.show();
        QSignalSpy changed(&picker, &ColorPickerWidget::colorChanged);
        // The press at the centre is emission 0; each move after it emits once, clamped to the
        // nearest edge of the square.
        QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, kSquare.center());
        // x = -50 lies left of the square, so saturation is clamped to 0.
        sendLeftButtonMove(&picker, QPoint(-50, kSquare.center().y()));
        // y = 900 lies below the square, so value is clamped to 0.
        sendLeftButtonMove(&picker, QPoint(kSquare.center().x(), 900));
        QTest::mouseRelease(&picker, Qt::LeftButton, Qt::NoModifier, QPoint(kSquare.center().x(), 900));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(spiedColor(changed, 1).hsvSaturationF(), 0.0f);
        QCOMPARE(spiedColor(changed, 2).valueF(), 0.0f);
    }

    void otherButtonsAndADisabledPickerDoNothing()
    {
        ColorPickerWidget picker;
        picker.show();
        QSignalSpy changed(&picker, &ColorPickerWidget::colorChanged);
        // The right button is ignored even while enabled, and the left click after
        // setEnabled(false) is ignored too.
        QTest::mouseClick(&picker, Qt::RightButton, Qt::NoModifier, kSquare.center());
        picker.setEnabled(false);
        QTest::mouseClick(&picker, Qt::LeftButton, Qt::NoModifier, kSquare.center());
        QCOMPARE(changed.count(), 0);
    }

    // A drag that ended while the picker was disabled must not be continued
    // by a later move.
    void aDragEndsWhenThePickerIsDisabled_data()
    {
        QTest::addColumn<bool>("releasedWhileDisabled");
        QTest::newRow("released while disabled") << true;
        QTest::newRow("not released") << false;
    }

    void aDragEndsWhenThePickerIsDisabled()
    {
        // The "not released" row checks that disabling alone ends the drag, with no release
        // reaching the picker.
        QFETCH(bool, releasedWhileDisabled);
        ColorPickerWidget picker;
        picker.show();
        QSignalSpy changed(&picker, &ColorPickerWidget::colorChanged);
        QTest::mousePress(&picker, Qt::LeftButton, Qt::NoModifier, kSquare.center());
        QCOMPARE(changed.count(), 1);
        picker.setEnabled(false);
        if (releasedWhileDisabled)
            QTest::mouseRelease(&picker, Qt::LeftButton, Qt::NoModifier, kSquare.center());
        picker.setEnabled(true);
        // A move to the top-left would emit if the drag were still running.
        sendLeftButtonMove(&picker, kSquare.topLeft());
        QCOMPARE(changed.count(), 1);
    }

    // Switch

    void setOnEmitsOnlyOnAChange()
    {
        ToggleSwitchWidget toggle;
        QSignalSpy toggled(&toggle, &ToggleSwitchWidget::toggled);
        // Unlike the picker's setColor, setOn does emit, but only on a change: the repeated call
        // is dropped.
        toggle.setOn(true);
        toggle.setOn(true);
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.first().first().toBool(), true);
        toggle.setOn(false);
        QCOMPARE(toggled.count(), 2);
    }

    void aLeftClickTogglesOnceAndOtherButtonsNever()
    {
        ToggleSwitchWidget toggle;
        toggle.show();
        QSignalSpy toggled(&toggle, &ToggleSwitchWidget::toggled);
        QTest::mouseClick(&toggle, Qt::RightButton);
        QCOMPARE(toggled.count(), 0);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QCOMPARE(toggled.count(), 1);
        QVERIFY(toggle.isOn());
        // isOn flips at once while the knob position catches up over time, so QTRY_COMPARE polls
        // until it reaches 1.0 or the default timeout runs out.
        QTRY_COMPARE(toggle.sliderPos(), 1.0);
    }

    void aReversalSlidesBackFromWhereTheKnobIs()
    {
        ToggleSwitchWidget toggle;
        toggle.setOn(true);
        // Puts the knob mid-travel, as if a slide toward on were still running.
        toggle.setSliderPos(0.4);
        toggle.setOn(false);
        // The slide back must start from 0.4, not from the fully-on end.
        QVERIFY(toggle.sliderPos() <= 0.4);
        QTRY_COMPARE(toggle.sliderPos(), 0.0);
    }

    // Slider

    void setValueClampsAndEmitsOnlyOnAChange()
    {
        BrightnessSliderWidget slider;
        QCOMPARE(slider.value(), 50);
        QSignalSpy changed(&slider, &BrightnessSliderWidget::valueChanged);
        slider.setValue(50);
        QCOMPARE(changed.count(), 0);
        slider.setValue(150);
        QCOMPARE(slider.value(), 100);
        slider.setValue(-5);
        QCOMPARE(slider.value(), 0);
        // Only the two clamped changes, to 100 and to 0, were emitted.
        QCOMPARE(changed.count(), 2);
    }

    void setScaleHasAFloor()
    {
        BrightnessSliderWidget slider;
        // A horizontal scale below the floor is raised to 0.1, while 2 is kept.
        slider.setScale(0.05, 2);
        QCOMPARE(slider.scaleX(), 0.1);
        QCOMPARE(slider.scaleY(), 2.0);
    }

    void aPressJumpsToItsPosition_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("value");
        // 244 px wide at scale 1: the margins are 22 px, the usable length 200.
        QTest::newRow("far left") << 0 << 0;
        QTest::newRow("left margin") << 22 << 0;
        QTest::newRow("midway") << 122 << 50;
        QTest::newRow("right margin") << 222 << 100;
        QTest::newRow("far right") << 243 << 100;
        QTest::newRow("a quarter") << 72 << 25;
    }

    void aPressJumpsToItsPosition()
    {
        QFETCH(int, x);
        QFETCH(int, value);
        BrightnessSliderWidget slider;
        slider.resize(244, 28);
        // The start value always differs from the expected one (10 when 50 is expected, else 50),
        // so the press must change the value and emit exactly once.
        slider.setValue(value == 50 ? 10 : 50);
        slider.show();
        QSignalSpy changed(&slider, &BrightnessSliderWidget::valueChanged);
        QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 14));
        QCOMPARE(slider.value(), value);
        QCOMPARE(changed.count(), 1);
    }

    void aDragEndsWhenTheSliderIsDisabled()
    {
        BrightnessSliderWidget slider;
        slider.resize(244, 28);
        slider.show();
        // The press at x = 72 sets the value to 25 before the drag is cut off.
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(72, 14));
        slider.setEnabled(false);
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(72, 14));
        slider.setEnabled(true);
        // The spy is made only now, so the press's own emission is not counted.
        QSignalSpy changed(&slider, &BrightnessSliderWidget::valueChanged);
        // A move to x = 222 would set 100 if the drag had survived the disable.
        sendLeftButtonMove(&slider, QPoint(222, 14));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(slider.value(), 25);
    }
};

// Expands to a main() that runs every private slot as a test; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(LightControlsTest)
#include "tst_light_controls.moc"
