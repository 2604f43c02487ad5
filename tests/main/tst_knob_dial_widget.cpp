#include "ui/main/knob_dial_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kBox = 234;
constexpr int kCapSide = 202;
constexpr double kShadowExtent = 12.0;
constexpr double kShadowOffset = 3.0;
const QColor kShadowColor(0, 0, 0, 40);

// The dial drawn the plain way, every part straight onto the target with
// smoothing: what the widget's faster drawing has to look like.
QImage plainDial(const QPixmap &cap, double rotation, double scale)
{
    QImage image(kBox, kBox, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double r0 = kCapSide * 0.5 * scale;
    const double outer = kShadowExtent + r0;
    const QPointF shadowCentre(kBox * 0.5, kBox * 0.5 + kShadowOffset);
    QRadialGradient gradient(shadowCentre, outer);
    QColor clear = kShadowColor;
    clear.setAlpha(0);
    gradient.setColorAt(0, kShadowColor);
    gradient.setColorAt(std::min(0.98, r0 / outer), kShadowColor);
    gradient.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(shadowCentre, outer, outer);
    painter.translate(kBox * 0.5, kBox * 0.5);
    painter.rotate(rotation);
    painter.scale(scale, scale);
    painter.drawPixmap(QRectF(-kCapSide / 2.0, -kCapSide / 2.0, kCapSide, kCapSide), cap, QRectF(cap.rect()));
    return image;
}

QImage paintedDial(KnobDialWidget &dial)
{
    QImage image(kBox, kBox, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    dial.render(&image);
    return image;
}

// Pixels whose channels differ by more than `tolerance`.
int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            count += most > tolerance;
        }
    }
    return count;
}

// The dial on screen, keeping what each of its repaints covered.
class RecordingDial : public KnobDialWidget
{
public:
    QRegion repainted;
    double paintedRotation = 0.0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        repainted += event->region();
        paintedRotation = dialRotation();
        KnobDialWidget::paintEvent(event);
    }
};

// Pixels that differ between the two pictures lie inside `region`.
bool changesLieInside(const QImage &before, const QImage &after, const QRegion &region)
{
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !region.contains(QPoint(x, y)))
                return false;
    return true;
}

} // namespace

class KnobDialWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_cap = QPixmap(QStringLiteral(":/asset/knob1.png"))
                    .scaled(kCapSide, kCapSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(!m_cap.isNull());
        m_dial = std::make_unique<KnobDialWidget>();
        m_dial->resize(kBox, kBox);
        m_dial->setDialPixmap(m_cap);
        m_dial->setShadow(kShadowExtent, kShadowOffset, kShadowColor);
    }

    void theDialAtRestLooksExactlyAsDrawnThePlainWay()
    {
        QCOMPARE(paintedDial(*m_dial), plainDial(m_cap, 0.0, 1.0));
    }

    void theTurnedAndPressedDialLooksAsDrawnThePlainWay_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("scale");
        QTest::newRow("a quarter turn") << 90.0 << 1.0;
        QTest::newRow("pressed and half turned") << -45.0 << 0.86;
        QTest::newRow("pressed, a little turned") << 17.0 << 0.86;
    }

    void theTurnedAndPressedDialLooksAsDrawnThePlainWay()
    {
        QFETCH(double, rotation);
        QFETCH(double, scale);
        m_dial->setDialRotation(rotation);
        m_dial->setDialScale(scale);
        // Only pixels on the cap's rim, under one in a hundred, may differ, and
        // none by more than 24 of 255 in any channel.
        const QImage painted = paintedDial(*m_dial);
        const QImage plain = plainDial(m_cap, rotation, scale);
        QVERIFY(differingPixels(painted, plain, 1) < kBox * kBox / 100);
        QCOMPARE(differingPixels(painted, plain, 24), 0);
    }

    void theShadowFollowsTheScaleBackAndForth()
    {
        m_dial->setDialScale(0.86);
        paintedDial(*m_dial);
        m_dial->setDialScale(1.0);
        QCOMPARE(paintedDial(*m_dial), plainDial(m_cap, 0.0, 1.0));
    }

    // A frame of the demonstration repaints what changed and not the labels
    // and picture around the cap: a turn only the cap's circle, a press the
    // cap and its shadow at both scales. `side` is the most the repainted
    // square may measure: the circle or the shadow, and a few pixels that
    // smoothing and rounding reach.
    void eachFrameRepaintsOnlyWhatItChanges_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("side");
        const int margin = 10;
        QTest::newRow("a turn") << 30.0 << 1.0 << kCapSide + margin;
        QTest::newRow("a turn while pressed") << -60.0 << 0.86 << int(kCapSide * 0.86) + margin;
        QTest::newRow("a press") << 0.0 << 0.86 << kCapSide + 2 * int(kShadowExtent) + margin;
    }

    void eachFrameRepaintsOnlyWhatItChanges()
    {
        QFETCH(double, rotation);
        QFETCH(double, scale);
        QFETCH(int, side);
        const bool turns = rotation != 0.0;
        RecordingDial dial;
        if (turns)
            dial.setDialScale(scale);
        showSettled(dial);
        if (QTest::currentTestFailed())
            return;
        const QImage before = paintedDial(dial);
        dial.repainted = QRegion();

        if (turns)
            dial.setDialRotation(rotation);
        else
            dial.setDialScale(scale);
        QTRY_VERIFY(!dial.repainted.isEmpty());
        const QRegion repainted = dial.repainted;
        QVERIFY(changesLieInside(before, paintedDial(dial), repainted));
        const QRect bounds = repainted.boundingRect();
        QVERIFY2(bounds.width() <= side && bounds.height() <= side,
                 qPrintable(QStringLiteral("repainted %1 x %2").arg(bounds.width()).arg(bounds.height())));
    }

    // A demonstration writes faster than the dial shows frames; whatever it
    // skips, the last frame shows the last values written.
    void theLastFrameShowsTheLastWrite()
    {
        RecordingDial dial;
        showSettled(dial);
        if (QTest::currentTestFailed())
            return;
        for (int step = 1; step <= 20; ++step) {
            dial.setDialRotation(step * 4.5);
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(dial.paintedRotation, 90.0);
    }

private:
    // The dial shown on its own, past its first paints.
    void showSettled(RecordingDial &dial)
    {
        dial.resize(kBox, kBox);
        dial.setDialPixmap(m_cap);
        dial.setShadow(kShadowExtent, kShadowOffset, kShadowColor);
        dial.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dial));
        QTRY_VERIFY(!dial.repainted.isEmpty());
        do {
            dial.repainted = QRegion();
            QTest::qWait(50);
        } while (!dial.repainted.isEmpty());
    }

    QPixmap m_cap;
    std::unique_ptr<KnobDialWidget> m_dial;
};

QTEST_MAIN(KnobDialWidgetTest)
#include "tst_knob_dial_widget.moc"
