/*
 * Drives one SimKeyButton inside a real, exposed window and reads its state from the generated
 * stylesheet. colorsOf cuts out the colour block, so each visual state can be compared with one
 * constant. The slots cover the default look, which state wins when several hold at once, which
 * mouse buttons press and release, setters that refuse bad values, padding steps by width, font
 * fitting to the widest line, and the room reserved for a top icon and where that icon is drawn.
 */
#include "ui/pages/sim_key_button.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Returns the slice from "background-color: " up to "border-radius", which holds the three
// state-dependent declarations (background, text colour and border) in the same form as the
// constants below.
QString colorsOf(const SimKeyButton &button)
{
    const QString sheet = button.styleSheet();
    const int start = sheet.indexOf(QStringLiteral("background-color: "));
    const int end = sheet.indexOf(QStringLiteral("border-radius"));
    return sheet.mid(start, end - start);
}

// Expected colour slices, one per visual state.
const QString kNormal = QStringLiteral("background-color: #1F1E1E;color: #D4D4D5;border: 1px solid #363636;");
const QString kHovered =
    QStringLiteral("background-color: rgba(255, 255, 255, 0.10);color: #D4D4D5;border: 1px solid #67696A;");
const QString kSelected =
    QStringLiteral("background-color: rgba(255, 255, 255, 0.10);color: #BEF449;border: 1px solid #7E7E7E;");
const QString kPressed = QStringLiteral("background-color: #101010;color: #D4D4D5;border: 1px solid #272A2B;");
const QString kDisabled = QStringLiteral("background-color: #1F1E1E;color: #D4D4D5;border: 1px solid #67696A;");

// Gives each slot a fresh button at (10, 10) in a shown 400 x 200 window. window is declared
// first, so it exists when button takes it as parent, and it is destroyed after button.
struct ShownCap
{
    explicit ShownCap(const QString &text, QSize size = QSize(59, 59))
        : button(text, &window)
    {
        button.setGeometry(QRect(QPoint(10, 10), size));
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void hover(bool inside)
    {
        if (inside) {
            // Sends enter and leave straight to the button, so hover state does not depend on
            // where the real cursor is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&button, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&button, &leave);
        }
    }

    QWidget window;
    SimKeyButton button;
};

} // namespace

class SimKeyButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void aNewCapHasTheNormalLook()
    {
        ShownCap cap(QStringLiteral("Q"));
        QCOMPARE(cap.button.styleSheet(),
                 QStringLiteral("QPushButton {background-color: #1F1E1E;color: #D4D4D5;border: 1px solid #363636;"
                                "border-radius: 8px;font-family: 'Microsoft YaHei';font-size: 16px;font-weight: 500;"
                                "line-height: 16px;padding: 0px 2px 0px 2px;outline: none;}"
                                "QPushButton:focus { outline: none; }"));
        QCOMPARE(cap.button.focusPolicy(), Qt::NoFocus);
        QCOMPARE(cap.button.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(cap.button.isFlat());
        QVERIFY(!cap.button.isCheckable());
    }

    void statesHaveAnOrder()
    {
        ShownCap cap(QStringLiteral("Q"));
        cap.hover(true);
        QCOMPARE(colorsOf(cap.button), kHovered);
        // Selection outranks hover.
        cap.button.setSelected(true);
        QCOMPARE(colorsOf(cap.button), kSelected);

        // Pressing outranks selection, and releasing returns to the selected look.
        QTest::mousePress(&cap.button, Qt::LeftButton);
        QCOMPARE(colorsOf(cap.button), kPressed);
        QTest::mouseRelease(&cap.button, Qt::LeftButton);
        QCOMPARE(colorsOf(cap.button), kSelected);

        // Disabled outranks selection.
        cap.button.setEnabled(false);
        QCOMPARE(colorsOf(cap.button), kDisabled);
        // Getting back to the normal look takes all three steps: enable, leave and deselect.
        cap.button.setEnabled(true);
        cap.hover(false);
        cap.button.setSelected(false);
        QCOMPARE(colorsOf(cap.button), kNormal);
    }

    void onlyTheLeftButtonPressesButAnyReleaseClears()
    {
        ShownCap cap(QStringLiteral("Q"));
        // A right press leaves the look unchanged.
        QTest::mousePress(&cap.button, Qt::RightButton);
        QCOMPARE(colorsOf(cap.button), kNormal);
        QTest::mouseRelease(&cap.button, Qt::RightButton);

        QTest::mousePress(&cap.button, Qt::LeftButton);
        QCOMPARE(colorsOf(cap.button), kPressed);
        // A middle-button release with no buttons held still clears the pressed look that the left
        // press set.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(15, 15), Qt::MiddleButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&cap.button, &release);
        QCOMPARE(colorsOf(cap.button), kNormal);
    }

    void aReleaseInsideClicks()
    {
        ShownCap cap(QStringLiteral("Q"));
        QSignalSpy spy(&cap.button, &SimKeyButton::clicked);
        // mouseClick presses and releases at the centre of the button, so the release is inside
        // and clicked fires once.
        QTest::mouseClick(&cap.button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    }

    void settersIgnoreBadValues()
    {
        ShownCap cap(QStringLiteral("Q"));
        // "Q" always fits, so the resolved size shows the range's first value. (16, 11) gives 16,
        // (0, 12) is refused and leaves 16, and (12, 9) is taken and gives 12.
        cap.button.setFontPixelSizeRange(16, 11);
        QCOMPARE(cap.button.resolvedFontPixelSize(), 16);
        cap.button.setFontPixelSizeRange(0, 12);
        QCOMPARE(cap.button.resolvedFontPixelSize(), 16);
        cap.button.setFontPixelSizeRange(12, 9);
        QCOMPARE(cap.button.resolvedFontPixelSize(), 12);

        // A negative radius keeps the current 8 px, while zero is accepted.
        cap.button.setBorderRadius(-1);
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("border-radius: 8px;")));
        cap.button.setBorderRadius(0);
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("border-radius: 0px;")));
        // A negative width is ignored, so the 1 px border stays.
        cap.button.setBorderWidth(-3);
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("border: 1px solid")));
        cap.button.setBorderWidth(2);
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("border: 2px solid")));

        cap.button.setFontFamily(QStringLiteral("Noto Sans"));
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("font-family: 'Noto Sans';")));
        // An empty family falls back to the default font.
        cap.button.setFontFamily(QString());
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("font-family: 'Microsoft YaHei';")));
    }

    void paddingFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("padding");
        // Rows sit on each side of the two steps: up to 62 px wide pads 2, 63 to 88 pads 4, and 89
        // or more pads 6.
        QTest::newRow("62") << 62 << 2;
        QTest::newRow("63") << 63 << 4;
        QTest::newRow("88") << 88 << 4;
        QTest::newRow("89") << 89 << 6;
    }

    void paddingFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, padding);
        ShownCap cap(QStringLiteral("Q"), QSize(width, 59));
        QCOMPARE(cap.button.resolvedHorizontalPadding(), padding);
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("padding: 0px %1px 0px %1px;").arg(padding)));
    }

    void theWidestLineIsFitted()
    {
        // The size is fitted to the widest line, so adding a short first line gives the same size
        // as the long line alone, and that line is too wide for 16 px in a 59 px cap.
        ShownCap cap(QStringLiteral("~\nWWWWWWW"));
        const int twoLines = cap.button.resolvedFontPixelSize();
        cap.button.setText(QStringLiteral("WWWWWWW"));
        QCOMPARE(cap.button.resolvedFontPixelSize(), twoLines);
        QVERIFY(twoLines < 16);

        cap.button.setText(QStringLiteral("a label that fits at no size at all"));
        // Text that never fits resolves to the 11 px floor. With a fixed font size, fitting is
        // skipped and the result is 16.
        QCOMPARE(cap.button.resolvedFontPixelSize(), 11);
        cap.button.setFixedFontSize(true);
        QCOMPARE(cap.button.resolvedFontPixelSize(), 16);
    }

    void aTopIconPushesTheLabelDown()
    {
        ShownCap cap(QStringLiteral("F1"));
        cap.button.setTopIconSvg(QStringLiteral(":/asset/key/brightness_down.svg"));
        // The icon drops the font to 14 px and adds 15 px of top padding.
        QCOMPARE(cap.button.resolvedFontPixelSize(), 14);
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("font-size: 14px;")));
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("padding: 15px 2px 0px 2px;")));

        // A path that does not load still reserves the icon's room.
        cap.button.setTopIconSvg(QStringLiteral(":/asset/key/no_such_icon.svg"));
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("padding: 15px 2px 0px 2px;")));

        // An empty path removes the reserved room and restores 16 px.
        cap.button.setTopIconSvg(QString());
        QVERIFY(cap.button.styleSheet().contains(QStringLiteral("padding: 0px 2px 0px 2px;")));
        QCOMPARE(cap.button.resolvedFontPixelSize(), 16);
    }

    void theIconIsDrawnCentredNearTheTop()
    {
        ShownCap cap(QStringLiteral("F12"));
        cap.button.setTopIconSvg(QStringLiteral(":/asset/key/volume_higher.svg"));
        const QImage image = cap.button.grab().toImage();
        // The volume icon fills a 17 px square from y = 10; nothing of it above.
        int top = image.height();
        // Scans rows from the top across x 20 to 39, the centre band of the 59 px button, for the
        // first bright pixel. The outer condition stops once one is found.
        for (int y = 0; y < 30 && top == image.height(); ++y) {
            for (int x = 20; x < 40; ++x) {
                if (qGray(image.pixel(x, y)) > 150) {
                    top = y;
                    break;
                }
            }
        }
        QVERIFY2(top >= 10 && top <= 16, qPrintable(QString::number(top)));
    }
};

QTEST_MAIN(SimKeyButtonTest)
#include "tst_sim_key_button.moc"
