/*
 * Drives the main view's Bluetooth scan popup through a per-test fixture that builds the view and
 * replaces the helper with a shell script. Each test writes the scan branch of that script from
 * JSON lines built by the namespace helpers: device, system_device, error, timing and finished
 * lines. Every other helper run is handed to the simulator through $SIM. The probe's Popup
 * accessors reach the popup's widgets and slots, so a test opens the popup, waits for the scan to
 * finish, and then checks layout, rows, texts and later helper runs. Scans that must be watched in
 * progress poll for a release file that the test creates. Every run logs its arguments, which
 * runArguments reads back.
 */
#include "tests/bluetooth/bluetooth_link_fixture.h"
#include "tests/main/main_view_probe.h"

#include "ui/main/bluetooth_radar_widget.h"
#include "tests/wait_limits.h"

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

// The Bluetooth scan popup of the main view, offscreen, against helper
// scripts and the simulated helper (pendrel-sim) placed as `pendrel` next to
// the test executable: its layout, the scan run and its rows, rescans and
// cancels, and the connect run that a press on a row starts.

using Popup = MainViewProbe::Popup;

namespace {

// Upper-case form of the address that the scans print in lower case or padded with spaces. The
// expectations show that rows are keyed by this normalised form.
const QString kRowAddress = QStringLiteral("C0:FF:EE:00:00:02");

// Shell lines that print one helper line each.
QByteArray printLine(const QJsonObject &line)
{
    // The compact JSON keeps the whole object on one line, so the popup gets one message per
    // output line. The single quotes stop the shell from expanding anything inside it.
    return "printf '%s\\n' '" + QJsonDocument(line).toJson(QJsonDocument::Compact) + "'\n";
}

// For example, pause(0.1) yields "sleep 0.1", because QByteArray::number writes the fraction as
// is.
QByteArray pause(double seconds)
{
    return "sleep " + QByteArray::number(seconds) + "\n";
}

// Waits in short steps, so that a killed script leaves no sleeping child
// behind for long; the wait ends early once the file `until` exists.
QByteArray pauseInSteps(int steps, const QByteArray &until = {})
{
    // With `until` set, the loop condition first checks that the file is still absent, so creating
    // it ends the wait at the next 50 ms step. With `until` empty, only the counter bounds the
    // loop.
    const QByteArray early = until.isEmpty() ? QByteArray() : "[ ! -e '" + until + "' ] && ";
    // Each step is its own 0.05 s sleep. For example, pauseInSteps(4) waits at most 4 × 0.05 = 0.2
    // s, and a killed shell leaves at most one 50 ms sleep running.
    return "i=0; while " + early + "[ $i -lt " + QByteArray::number(steps) + " ]; do sleep 0.05; i=$((i+1)); done\n";
}

QJsonObject deviceLine(const QString &name, const QString &address, const QJsonObject &extra = {})
{
    // A realtime device line with a fixed rssi of -50. The keys of `extra` are written afterwards,
    // so they add fields or override these defaults.
    QJsonObject line{{"type", "device"}, {"name", name}, {"address", address}, {"rssi", -50}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        line[it.key()] = it.value();
    return line;
}

QJsonObject systemLine(const QString &name, const QString &address, const QJsonObject &extra = {})
{
    // A system device line, marked cached and paired, with a null rssi. As in deviceLine, `extra`
    // adds or overrides keys, for example {"connected", true} or an "id".
    QJsonObject line{{"type", "system_device"}, {"name", name}, {"address", address},
                     {"rssi", QJsonValue::Null}, {"cached", true}, {"paired", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        line[it.key()] = it.value();
    return line;
}

QJsonObject finishedLine(int count)
{
    // Ends the scan. Its count is what the script claims; these tests never match it against the
    // rows the popup keeps, for example 6 printed against 3 device rows.
    return {{"type", "finished"}, {"count", count}};
}

// One expected list row. An empty key marks the header row, whose other fields go unchecked.
struct RowExpectation
{
    // Compared with item data at Qt::UserRole. The next three fields go to UserRole + 1 to + 3 in
    // order.
    QString key;
    QString kind;
    QString state;
    QString systemId;
    // The text of the row's name label. The item tool tip is expected as name, two spaces, action,
    // then the address as printed.
    QString name;
    QString toolTip;
};

QColor pixelAt(const QImage &image, QPointF at)
{
    // toPoint rounds the point to whole pixels before sampling.
    return image.pixelColor(at.toPoint());
}

bool isAccent(const QColor &color)
{
    // QColor::rgb takes alpha as opaque, so only the three colour channels must match the accent
    // exactly.
    return color.rgb() == QColor(0x96, 0xDA, 0x00).rgb();
}

// Mostly the accent green, as an antialiased line of it is.
bool isGreenish(const QColor &color)
{
    // Green above 150 and blue below 80 still accept an accent line blended into the dark
    // backdrop. The #202020 backdrop itself, with green at 32, fails.
    return color.green() > 150 && color.blue() < 80;
}

} // namespace

// Qt Test runs each private slot as a test and feeds each _data slot's rows to its namesake. init
// and cleanup wrap every test, so no script, log or view carries over between tests.
class ScanPopupTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void popupIsBuiltHidden();
    void popupTakesItsPlace_data();
    void popupTakesItsPlace();
    void childrenFollowTheScanState_data();
    void childrenFollowTheScanState();
    void scanListsTheProductRowsInOrder();
    void headerCannotBeChosenAndKeepsItsHeight();
    void radarSweepsDuringTheScanOnly();
    void radarTimerStopsWhileThePopupIsHidden();
    void radarSweepWrapsToZero();
    void radarPaintsWithAndWithoutItsSweep();
    void rescanClearsTheListAndScansAgain();
    void closingDuringTheScanKillsItAndHides_data();
    void closingDuringTheScanKillsItAndHides();
    void scanWithoutRowsShowsTheTip_data();
    void scanWithoutRowsShowsTheTip();
    void scanErrorShowsInTheHintWhileTheListIsEmpty();
    void confirmFollowsTheSelection();
    void helperThatCannotRunEndsTheScan_data();
    void helperThatCannotRunEndsTheScan();
    void rowConnectWithoutTheHelperEndsAtOnce();
    void pressOnARowNameConnectsToItsDevice();
    void pressDuringAConnectRunDoesNothing();
    void popupDoesNotOpenDuringAConnectRun();
    void failedConnectEndsAsItsCallerAsked_data();
    void failedConnectEndsAsItsCallerAsked();

private:
    // 1920 × 1080 is the design size; the popup's geometry scales from its height, as
    // popupTakesItsPlace shows.
    MainLayoutWidget &createView(int width = 1920, int height = 1080);
    // The helper: scan runs print `scanBody`, every other run is pendrel-sim;
    // every run's arguments are appended to args.log.
    bool installScanScript(const QByteArray &scanBody);
    // pendrel-sim for every run, with a scan of `scanSeconds`; the
    // arguments are logged as above.
    bool installSimulatedHelperWithShortScan(double scanSeconds = 0.3);
    // One entry per helper run, with its arguments joined by spaces. The result is empty while no
    // run has created the log.
    QStringList runArguments() const;
    // Returns false if the scan does not finish within kGenerousWaitMs, so callers wrap it in
    // QVERIFY.
    bool openPopupAndWaitForTheScan();
    // Shell lines that hold a scan until releaseTheScan(), a minute at most:
    // a pause of fixed length can be over before a loaded machine lets the
    // test look at the scan going on.
    QByteArray holdUntilReleased() const;
    // Creates the file that holdUntilReleased polls for; the held scan then prints whatever
    // follows the hold.
    void releaseTheScan() const;
    // Returns nullptr for rows without a widget, such as the header, or when the index is past the
    // labels.
    QLabel *rowLabel(int row, int index) const;

    // Recreated in init and destroyed in cleanup, so each test starts from a fresh helper
    // directory and log.
    std::unique_ptr<BluetoothLinkFixture> f;
    // Points into the fixture's view and owns nothing. createView sets it, and cleanup clears it
    // before the fixture goes.
    MainLayoutWidget *view = nullptr;
};

void ScanPopupTest::init()
{
    f = std::make_unique<BluetoothLinkFixture>();
}

void ScanPopupTest::cleanup()
{
    // The view belongs to the fixture's side, so the pointer is dropped before the fixture is torn
    // down.
    view = nullptr;
    // The teardown result is checked only after reset, so the fixture is destroyed even when
    // teardown reports a problem.
    const bool clean = f->tearDown();
    f.reset();
    QVERIFY(clean);
}

MainLayoutWidget &ScanPopupTest::createView(int width, int height)
{
    // The automatic connection stays out of the way: its first try finds the
    // popup open or a run going on, and its timer does not come round.
    view = &f->createView(600000);
    // Resized before show, so the first layout already happens at the requested size.
    view->resize(width, height);
    view->show();
    return *view;
}

bool ScanPopupTest::installScanScript(const QByteArray &scanBody)
{
    // The log lives in the fixture's device directory. It is passed as local 8-bit bytes because
    // it goes into the shell text.
    const QByteArray log = f->device.path(QStringLiteral("args.log")).toLocal8Bit();
    // "$*" logs all arguments joined by spaces. A scan runs `scanBody` and then exits 0, so a body
    // that runs to its end ends the scan with a normal exit. Any other command execs the simulator
    // with the same arguments, so the popup's process becomes the simulator itself.
    return f->installHelperScript("echo \"$*\" >> '" + log + "'\n"
                                  "if [ \"$1\" = scan ]; then\n" + scanBody + "exit 0\nfi\n"
                                  "exec \"$SIM\" \"$@\"");
}

bool ScanPopupTest::installSimulatedHelperWithShortScan(double scanSeconds)
{
    // The popup's own scan arguments are logged but not passed on. The simulator gets only its own
    // duration, for example "scan --duration 0.3" by default.
    return installScanScript("exec \"$SIM\" scan --duration " + QByteArray::number(scanSeconds) + "\n");
}

QStringList ScanPopupTest::runArguments() const
{
    QFile file(f->device.path(QStringLiteral("args.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the log's final newline, so N runs give exactly N
    // entries.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ScanPopupTest::openPopupAndWaitForTheScan()
{
    Popup::open(*view);
    // qWaitFor keeps processing events while it polls, which lets the popup read the helper's
    // output and finish the scan.
    return QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs);
}

QByteArray ScanPopupTest::holdUntilReleased() const
{
    // kGenerousWaitMs / 50 steps of 50 ms bound the hold by the same generous wait that the tests
    // use when polling.
    return pauseInSteps(kGenerousWaitMs / 50, f->device.path(QStringLiteral("scan.release")).toLocal8Bit());
}

void ScanPopupTest::releaseTheScan() const
{
    // Opening for writing creates the empty file; the file's presence alone ends the held loop.
    // The file closes when `release` goes out of scope.
    QFile release(f->device.path(QStringLiteral("scan.release")));
    // A failure here records the test as failed but returns only from this helper.
    QVERIFY(release.open(QIODevice::WriteOnly));
}

// Label `index` (0 icon, 1 name, 2 action) of the widget of list row `row`.
QLabel *ScanPopupTest::rowLabel(int row, int index) const
{
    QListWidget *list = Popup::list(*view);
    // itemWidget is null for the header item, which is drawn from its own text and has no row
    // widget.
    QWidget *widget = list->itemWidget(list->item(row));
    if (!widget)
        return nullptr;
    // The index relies on findChildren returning the row's direct label children in the order the
    // row created them.
    const QList<QLabel *> labels = widget->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    return index < labels.size() ? labels[index] : nullptr;
}

void ScanPopupTest::popupIsBuiltHidden()
{
    // The popup is built with the view and shown only by Popup::open, so no helper has run at this
    // point.
    createView();
    QWidget *popup = Popup::popup(*view);
    QVERIFY(popup);
    QCOMPARE(popup->objectName(), QStringLiteral("bluetoothScanPopup"));
    // Hidden and parented to the view, so it lies over the view rather than in a window of its
    // own.
    QVERIFY(popup->isHidden());
    QCOMPARE(popup->parentWidget(), view);
    QCOMPARE(Popup::status(*view)->text(), utf8("正在扫描蓝牙设备..."));
    QCOMPARE(Popup::lowerButton(*view)->text(), utf8("取消扫描"));
    QCOMPARE(Popup::closeButton(*view)->text(), utf8("×"));
    QCOMPARE(Popup::confirmButton(*view)->text(), utf8("确定"));
    // The confirm button starts disabled because there is no current row yet.
    QVERIFY(!Popup::confirmButton(*view)->isEnabled());
    QCOMPARE(Popup::listTitle(*view)->text(), utf8("附近蓝牙设备"));
    QVERIFY(Popup::listTitle(*view)->isHidden());
    // The tips are rich text, while the hint wraps and starts empty; the hint is filled only by
    // errors or empty scans.
    QCOMPARE(Popup::tip1(*view)->textFormat(), Qt::RichText);
    QVERIFY(Popup::tip1(*view)->text().contains(utf8("【扫描变慢】")));
    QVERIFY(Popup::tip2(*view)->text().contains(utf8("「有线/2.4G」")));
    QVERIFY(Popup::hint(*view)->text().isEmpty());
    QVERIFY(Popup::hint(*view)->wordWrap());
    // None of the popup's three buttons takes keyboard focus, and each shows the pointing-hand
    // cursor.
    for (QPushButton *button : {Popup::lowerButton(*view), Popup::closeButton(*view), Popup::confirmButton(*view)}) {
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }
    QCOMPARE(Popup::list(*view)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(Popup::list(*view)->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    // The radar is sweeping from its creation, but its timer waits until
    // the popup is on screen.
    QVERIFY(Popup::radar(*view)->isActive());
    // The radar's only timer drives the sweep in 30 ms ticks. It runs only while the radar is
    // shown, even though the radar counts as active from its creation.
    const QList<QTimer *> timers = Popup::radar(*view)->findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first()->interval(), 30);
    QVERIFY(!timers.first()->isActive());
}

void ScanPopupTest::popupTakesItsPlace_data()
{
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("popup");
    QTest::addColumn<QString>("radius");
    // At the design size an 800 × 622 popup is centred: (1920 − 800) / 2 = 560 and (1080 − 622) /
    // 2 = 229.
    QTest::newRow("design size") << QSize(1920, 1080) << QRect(560, 229, 800, 622) << "border-radius: 12px;";
    // The popup follows the height alone and rounds: 800 x 2/3 = 533.3.
    QTest::newRow("two thirds") << QSize(1280, 720) << QRect(373, 152, 533, 415) << "border-radius: 8px;";
    // The extra width changes only the centring: (1920 − 533) / 2 = 693. The size still follows
    // the 720 height.
    QTest::newRow("wide and low") << QSize(1920, 720) << QRect(693, 152, 533, 415) << "border-radius: 8px;";
}

void ScanPopupTest::popupTakesItsPlace()
{
    QFETCH(QSize, viewSize);
    QFETCH(QRect, popup);
    QFETCH(QString, radius);
    createView(viewSize.width(), viewSize.height());
    // The popup is never opened here, so its layout is run directly at the view's size.
    Popup::layout(*view);
    QCOMPARE(Popup::popup(*view)->geometry(), popup);
    // The pane fills the popup exactly, from its own origin.
    QCOMPARE(Popup::pane(*view)->geometry(), QRect(QPoint(0, 0), popup.size()));
    QVERIFY(Popup::popup(*view)->styleSheet().contains(radius));
}

void ScanPopupTest::childrenFollowTheScanState_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QList<QRect>>("geometries");
    // Close button, radar, status, tip 1, tip 2, lower button, list title,
    // list, hint; then the confirm button when the scan has finished.
    QTest::newRow("scanning") << false
                              << QList<QRect>{{752, 22, 24, 24},   {298, 109, 204, 204}, {0, 342, 800, 30},
                                              {80, 382, 640, 24},  {190, 582, 420, 24},  {345, 421, 110, 50},
                                              {552, 109, 198, 24}, {552, 143, 198, 312}, {60, 333, 680, 52}};
    // When the scan finishes, the radar rises from 109 to 95 and the status moves up with it. The
    // list title and list move under the status in a centred column, and the lower button shrinks
    // to 96 × 44. The confirm button appears 16 px to its right.
    QTest::newRow("finished") << true
                              << QList<QRect>{{752, 22, 24, 24},   {298, 95, 204, 204},  {0, 321, 800, 30},
                                              {80, 421, 640, 24},  {190, 582, 420, 24},  {352, 514, 96, 44},
                                              {208, 375, 384, 24}, {208, 375, 384, 124}, {60, 363, 680, 52},
                                              {464, 514, 96, 44}};
}

void ScanPopupTest::childrenFollowTheScanState()
{
    QFETCH(bool, finished);
    QFETCH(QList<QRect>, geometries);
    // The script reports only an empty finish, so the finished layout comes without rows or a hint
    // from errors.
    QVERIFY(installScanScript(printLine(finishedLine(0))));
    createView();
    // The scanning row needs no run: the popup starts in the scanning state, so laying it out is
    // enough.
    if (finished)
        QVERIFY(openPopupAndWaitForTheScan());
    else
        Popup::layout(*view);
    const QList<QWidget *> widgets{Popup::closeButton(*view), Popup::radar(*view),     Popup::status(*view),
                                   Popup::tip1(*view),        Popup::tip2(*view),      Popup::lowerButton(*view),
                                   Popup::listTitle(*view),   Popup::list(*view),      Popup::hint(*view),
                                   Popup::confirmButton(*view)};
    // The loop bound follows the expected list, so the nine scanning rectangles leave the confirm
    // button unchecked.
    for (int i = 0; i < geometries.size(); ++i)
        QCOMPARE(widgets[i]->geometry(), geometries[i]);
    QCOMPARE(Popup::status(*view)->font().pixelSize(), 22);
    QCOMPARE(Popup::lowerButton(*view)->font().pixelSize(), 18);
    QVERIFY(Popup::lowerButton(*view)->styleSheet().contains(QLatin1String("border-radius: 8px;")));
    QVERIFY(Popup::list(*view)->styleSheet().contains(QLatin1String("QListWidget::item { height: 58px;")));
}

void ScanPopupTest::scanListsTheProductRowsInOrder()
{
    QByteArray scan;
    // A timing line carries no device and must not add a row.
    scan += printLine({{"type", "timing"}, {"phase", "helper_ready"}, {"elapsed_ms", 0.0}});
    // A connected system device whose id has padding; the expectations show the id trimmed to
    // "dev-1" and the state "connected".
    scan += printLine(systemLine("VORDELMIS", "aa:bb:cc:dd:ee:01", {{"connected", true}, {"id", " dev-1 "}}));
    scan += pause(0.1);
    // Not the product's name, so it adds no row.
    scan += printLine(deviceLine("Headphones", "11:22:33:44:55:66"));
    // The product's name in lower case with padding still matches. The row keeps the trimmed name
    // as shown, while its key is upper-cased to kRowAddress.
    scan += printLine(deviceLine(" vordelmis ", "c0:ff:ee:00:00:02"));
    scan += pause(0.1);
    // The same device again, a name that only begins like the product's, the
    // realtime device once more as a system device, and an address that the
    // helper would read as an option.
    scan += printLine(deviceLine("VORDELMIS", " C0:FF:EE:00:00:02 "));
    scan += printLine(deviceLine("VORDELMIS Pro", "c0:ff:ee:00:00:03"));
    scan += printLine(systemLine("VORDELMIS", "C0:FF:EE:00:00:02"));
    scan += printLine(deviceLine("VORDELMIS", "--write-packet"));
    // A product line with no address but marked cached. The expectations show it kept as a system
    // row keyed by the product's name, with no address in its tool tip.
    scan += printLine(deviceLine("VORDELMIS", "", {{"cached", true}}));
    // The test sees the rows gather before the end.
    scan += holdUntilReleased();
    // The claimed count of 6 differs from the rows kept; this test does not compare the two.
    scan += printLine(finishedLine(6));
    QVERIFY(installScanScript(scan));
    createView();

    Popup::open(*view);
    // Opening shows the popup at once in its scanning state: the radar is sweeping, and the list
    // and confirm button are hidden.
    QVERIFY(Popup::popup(*view)->isVisible());
    QVERIFY(Popup::radar(*view)->isActive());
    QVERIFY(Popup::list(*view)->isHidden());
    QVERIFY(Popup::confirmButton(*view)->isHidden());
    QVERIFY(Popup::tip1(*view)->isVisible());
    QCOMPARE(Popup::status(*view)->text(), utf8("正在扫描蓝牙设备..."));
    QCOMPARE(Popup::bluetoothButton(*view)->text(), utf8("蓝牙连接"));
    // Rows gather in the hidden list while the scan runs.
    QVERIFY(QTest::qWaitFor([&] { return Popup::list(*view)->count() >= 1; }, kGenerousWaitMs));
    // The hold keeps the scan open while rows are already listed, so the hidden list can be
    // checked mid-scan.
    QVERIFY(!Popup::scanFinished(*view));
    QVERIFY(Popup::list(*view)->isHidden());
    releaseTheScan();
    QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs));

    // The popup starts exactly one helper run, a ten-second scan.
    QCOMPARE(runArguments(), QStringList{QStringLiteral("scan --duration 10")});
    QCOMPARE(Popup::status(*view)->text(), utf8("发现的设备"));
    QCOMPARE(Popup::lowerButton(*view)->text(), utf8("重新扫描"));
    QVERIFY(Popup::popup(*view)->isVisible());
    QVERIFY(Popup::list(*view)->isVisible());
    QVERIFY(Popup::tip1(*view)->isHidden());
    QVERIFY(Popup::tip2(*view)->isVisible());
    QVERIFY(Popup::hint(*view)->isHidden());
    // With rows found, the list title and confirm button stay hidden; only the list replaces the
    // first tip.
    QVERIFY(Popup::listTitle(*view)->isHidden());
    QVERIFY(Popup::confirmButton(*view)->isHidden());
    QVERIFY(!Popup::confirmButton(*view)->isEnabled());

    const QString action = utf8("连接设备");
    // Expected order: the connected system row, then the header, then the realtime row, then the
    // address-less row. The second realtime line for kRowAddress added no row, and the system line
    // for the same address turned the realtime row's state to cached. The realtime row keeps its
    // first name and the address as first printed.
    const QList<RowExpectation> rows{
        {"AA:BB:CC:DD:EE:01", "system", "connected", "dev-1", "VORDELMIS",
         "VORDELMIS  " + action + "\naa:bb:cc:dd:ee:01"},
        {QString(), QString(), QString(), QString(), QString(), QString()},
        {kRowAddress, "realtime", "cached", "", "vordelmis", "vordelmis  " + action + "\nc0:ff:ee:00:00:02"},
        {"VORDELMIS", "system", "cached", "", "VORDELMIS", "VORDELMIS  " + action},
    };
    QListWidget *list = Popup::list(*view);
    QCOMPARE(list->count(), rows.size());
    // The first device row becomes the current one.
    QCOMPARE(list->currentRow(), 0);
    // Rows are sized to the viewport width, so the expected size hints are taken from it after
    // layout.
    const int rowWidth = list->viewport()->width();
    QVERIFY(rowWidth > 1);
    for (int i = 0; i < rows.size(); ++i) {
        QListWidgetItem *item = list->item(i);
        const RowExpectation &expected = rows[i];
        // The header row has an empty UserRole key, no flags, smaller text and a fixed 28 px
        // height, and it carries no widget.
        if (expected.key.isEmpty()) {
            QCOMPARE(item->text(), utf8("实时发现"));
            QVERIFY(item->data(Qt::UserRole).toString().isEmpty());
            QCOMPARE(item->flags(), Qt::NoItemFlags);
            QCOMPARE(item->foreground().color(), QColor(0x6F, 0x74, 0x76));
            QCOMPARE(item->font().pixelSize(), 12);
            QCOMPARE(item->font().weight(), QFont::Medium);
            QCOMPARE(item->sizeHint(), QSize(0, 28));
            QVERIFY(!list->itemWidget(item));
            continue;
        }
        QCOMPARE(item->data(Qt::UserRole).toString(), expected.key);
        QCOMPARE(item->data(Qt::UserRole + 1).toString(), expected.kind);
        QCOMPARE(item->data(Qt::UserRole + 2).toString(), expected.state);
        QCOMPARE(item->data(Qt::UserRole + 3).toString(), expected.systemId);
        QCOMPARE(item->toolTip(), expected.toolTip);
        QCOMPARE(item->sizeHint(), QSize(rowWidth, 58));

        QWidget *row = list->itemWidget(item);
        QVERIFY(row);
        QCOMPARE(row->objectName(), QStringLiteral("bluetoothDeviceRow"));
        // The row widget and each of its labels carry the row's key as a property.
        QCOMPARE(row->property("bluetoothDeviceAddress").toString(), expected.key);
        QCOMPARE(row->size(), QSize(rowWidth, 58));
        QLabel *icon = rowLabel(i, 0);
        QLabel *name = rowLabel(i, 1);
        QLabel *actionLabel = rowLabel(i, 2);
        QVERIFY(icon && name && actionLabel);
        QCOMPARE(icon->size(), QSize(26, 26));
        QVERIFY(icon->hasScaledContents());
        QCOMPARE(name->text(), expected.name);
        QCOMPARE(actionLabel->text(), action);
        QCOMPARE(actionLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(actionLabel->cursor().shape(), Qt::PointingHandCursor);
        for (QLabel *label : {icon, name, actionLabel})
            QCOMPARE(label->property("bluetoothDeviceAddress").toString(), expected.key);
        // The name takes the room between icon and action.
        QVERIFY(name->width() > actionLabel->width());
        // The action label stays clear of a 14 px right margin inside the row.
        QVERIFY(actionLabel->geometry().right() <= row->width() - 14);
    }
    // The "--write-packet" address is rejected with this log line instead of becoming a row.
    QVERIFY(f->usb.log.contains(utf8("蓝牙扫描结果地址无效，已忽略:")));
}

void ScanPopupTest::headerCannotBeChosenAndKeepsItsHeight()
{
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kRowAddress)) + printLine(finishedLine(1))));
    createView(1280, 720);
    QVERIFY(openPopupAndWaitForTheScan());
    QListWidget *list = Popup::list(*view);
    // The header plus the one realtime row.
    QCOMPARE(list->count(), 2);
    QListWidgetItem *header = list->item(0);
    QListWidgetItem *row = list->item(1);
    // The first device row becomes current, not the header above it.
    QCOMPARE(list->currentItem(), row);

    // Laid out again at two thirds: rows scale (58 -> 39), the header does not.
    view->resize(1280, 720);
    Popup::layout(*view);
    QCOMPARE(header->sizeHint(), QSize(0, 28));
    // 58 × 2/3 = 38.7 rounds to 39 for both the item's hint and its widget, while the header stays
    // at 28.
    QCOMPARE(row->sizeHint().height(), 39);
    QCOMPARE(list->itemWidget(row)->height(), 39);

    // A real click on the header neither selects it nor moves the current row away from the device
    // row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(header).center());
    QVERIFY(!header->isSelected());
    QCOMPARE(list->currentItem(), row);
    Popup::itemClicked(*view, header);
    // The 200 ms wait gives any run wrongly started by the header time to show. A single logged
    // run means only the scan ran.
    QTest::qWait(200);
    QVERIFY(!Popup::connecting(*view));
    QCOMPARE(runArguments().size(), 1);
    QVERIFY(Popup::popup(*view)->isVisible());
}

void ScanPopupTest::radarSweepsDuringTheScanOnly()
{
    // The scan is held open so that the sweep can be seen while scanning.
    QVERIFY(installScanScript(holdUntilReleased() + printLine(finishedLine(0))));
    createView();
    Popup::open(*view);
    BluetoothRadarWidget *radar = Popup::radar(*view);
    QTimer *sweep = radar->findChild<QTimer *>();
    QVERIFY(radar->isActive());
    QVERIFY(sweep->isActive());
    const double before = radar->sweepAngle();
    // The angle moves only through the sweep timer, so a change proves the timer is running.
    QTRY_VERIFY_WITH_TIMEOUT(radar->sweepAngle() != before, kGenerousWaitMs);
    releaseTheScan();

    QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs));
    // The radar stays in sight above the result, its sweep stopped.
    QVERIFY(radar->isVisible());
    // The finished layout puts the radar at y 95, as childrenFollowTheScanState lists.
    QCOMPARE(radar->y(), 95);
    QVERIFY(!radar->isActive());
    QVERIFY(!sweep->isActive());
    const double stopped = radar->sweepAngle();
    // 150 ms is five 30 ms ticks, so an unchanged angle shows that the sweep timer is stopped.
    QTest::qWait(150);
    QCOMPARE(radar->sweepAngle(), stopped);

    // A new scan sets it sweeping again.
    QTest::mouseClick(Popup::lowerButton(*view), Qt::LeftButton);
    QVERIFY(radar->isActive());
    QVERIFY(sweep->isActive());
    QCOMPARE(sweep->interval(), 30);
}

void ScanPopupTest::radarTimerStopsWhileThePopupIsHidden()
{
    QVERIFY(installScanScript(holdUntilReleased() + printLine(finishedLine(0))));
    createView();
    QTimer *sweep = Popup::radar(*view)->findChild<QTimer *>();
    Popup::open(*view);
    QVERIFY(sweep->isActive());
    // Closing hides the popup, and hiding the radar stops its timer even though the scan is still
    // held.
    QTest::mouseClick(Popup::closeButton(*view), Qt::LeftButton);
    QVERIFY(Popup::popup(*view)->isHidden());
    QVERIFY(!sweep->isActive());

    // Hidden and shown again, an active radar sweeps on from where it stood.
    BluetoothRadarWidget radar;
    QTimer *ownSweep = radar.findChild<QTimer *>();
    QVERIFY(!ownSweep->isActive());
    radar.show();
    QVERIFY(ownSweep->isActive());
    // One tick advances the angle by 3 degrees, so the angle after showing again is 3, not 0.
    radar.advanceSweep();
    radar.hide();
    QVERIFY(!ownSweep->isActive());
    radar.show();
    QVERIFY(ownSweep->isActive());
    // A reshow neither resets the angle nor advances it.
    QCOMPARE(radar.sweepAngle(), 3.0);
}

void ScanPopupTest::radarSweepWrapsToZero()
{
    BluetoothRadarWidget radar;
    // 119 ticks of 3 degrees reach 357. The 120th would reach 360, which wraps to 0.
    for (int tick = 0; tick < 119; ++tick)
        radar.advanceSweep();
    QCOMPARE(radar.sweepAngle(), 357.0);
    radar.advanceSweep();
    QCOMPARE(radar.sweepAngle(), 0.0);
    radar.advanceSweep();
    QCOMPARE(radar.sweepAngle(), 3.0);
}

void ScanPopupTest::radarPaintsWithAndWithoutItsSweep()
{
    QWidget backdrop;
    // A dark backdrop behind the radar lets isGreenish tell sweep pixels from the background.
    backdrop.setStyleSheet(QStringLiteral("background: #202020;"));
    backdrop.resize(204, 204);
    // Owned by the backdrop through Qt parenting, so it is deleted with it at the end of the test.
    auto *radar = new BluetoothRadarWidget(&backdrop);
    radar->setGeometry(0, 0, 204, 204);
    backdrop.show();
    // Along angle 0, between the centre and the rim, lies the sweep line.
    const QPointF centre(102, 102);
    // 60 px right of the centre on the horizontal through it, which lies on the sweep line at
    // angle 0.
    const QPointF onSweep(102 + 60, 102);

    // grab renders the widgets into a pixmap, so the paint is checked even offscreen.
    QImage active = backdrop.grab().toImage();
    QVERIFY(isAccent(pixelAt(active, centre)));
    QVERIFY(isGreenish(pixelAt(active, onSweep)));

    // An inactive radar still draws its accent centre but no sweep line.
    radar->setActive(false);
    QImage idle = backdrop.grab().toImage();
    QVERIFY(isAccent(pixelAt(idle, centre)));
    QVERIFY(!isGreenish(pixelAt(idle, onSweep)));
}

void ScanPopupTest::rescanClearsTheListAndScansAgain()
{
    // The second scan keeps running for up to 0.2 s after its row, so the rescan's first state can
    // be seen before it finishes.
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kRowAddress)) + pauseInSteps(4)
                              + printLine(finishedLine(1))));
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    QCOMPARE(Popup::list(*view)->count(), 2);
    QCOMPARE(Popup::lowerButton(*view)->text(), utf8("重新扫描"));

    // In the finished state the lower button rescans at once. The list is cleared and the scanning
    // texts return before any new output arrives.
    QTest::mouseClick(Popup::lowerButton(*view), Qt::LeftButton);
    QVERIFY(Popup::popup(*view)->isVisible());
    QVERIFY(!Popup::scanFinished(*view));
    QCOMPARE(Popup::list(*view)->count(), 0);
    QVERIFY(Popup::list(*view)->isHidden());
    QCOMPARE(Popup::lowerButton(*view)->text(), utf8("取消扫描"));
    QCOMPARE(Popup::status(*view)->text(), utf8("正在扫描蓝牙设备..."));
    QVERIFY(Popup::tip1(*view)->isVisible());

    QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs));
    // Each press runs the helper again with the same scan arguments.
    QCOMPARE(runArguments(), (QStringList{QStringLiteral("scan --duration 10"), QStringLiteral("scan --duration 10")}));
    // The header comes back with the row: every scan starts its list afresh.
    QCOMPARE(Popup::list(*view)->count(), 2);
    QCOMPARE(Popup::list(*view)->item(0)->text(), utf8("实时发现"));
    QVERIFY(Popup::popup(*view)->isVisible());
}

void ScanPopupTest::closingDuringTheScanKillsItAndHides_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("cancel") << false;
    QTest::newRow("close") << true;
}

void ScanPopupTest::closingDuringTheScanKillsItAndHides()
{
    QFETCH(bool, closeButton);
    // The hold keeps the scan running, so the close or cancel arrives while the helper is still
    // alive.
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kRowAddress)) + holdUntilReleased()
                              + printLine(finishedLine(1))));
    createView();
    Popup::open(*view);
    // Two items mean the header and the printed row are both in.
    QVERIFY(QTest::qWaitFor([&] { return Popup::list(*view)->count() == 2; }, kGenerousWaitMs));

    QTest::mouseClick(closeButton ? Popup::closeButton(*view) : Popup::lowerButton(*view), Qt::LeftButton);
    QVERIFY(Popup::popup(*view)->isHidden());
    // The killed scan still ends the popup's scan state.
    QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs));
    // The crash exit logged for the helper shows that it was killed. It did not run on to print
    // its finished line.
    QVERIFY(f->usb.log.contains(QStringLiteral("exitStatus= QProcess::CrashExit")));
    // The killed run still leaves the popup in its finished state, ready to rescan, with the radar
    // stopped.
    QCOMPARE(Popup::lowerButton(*view)->text(), utf8("重新扫描"));
    QVERIFY(!Popup::radar(*view)->isActive());
    QVERIFY(Popup::popup(*view)->isHidden());
}

void ScanPopupTest::scanWithoutRowsShowsTheTip_data()
{
    QTest::addColumn<QByteArray>("scan");
    QTest::addColumn<bool>("simulated");
    // A scan whose only device is not the product, written as a script.
    QTest::newRow("no devices") << printLine(deviceLine("Headphones", "11:22:33:44:55:66")) + printLine(finishedLine(1))
                                << false;
    // The simulated rows run the simulator's own scan, set up by the scenario below, so they need
    // no script text.
    QTest::newRow("no product among them") << QByteArray() << true;
    QTest::newRow("scan fails") << QByteArray() << true;
}

void ScanPopupTest::scanWithoutRowsShowsTheTip()
{
    QFETCH(QByteArray, scan);
    QFETCH(bool, simulated);
    if (simulated) {
        QJsonObject other = knob_device(QStringLiteral("11:22:33:44:55:66"));
        other["name"] = QStringLiteral("Headphones");
        QJsonObject scenario{{"devices", QJsonArray{other}}};
        // The data tag alone separates the failing scan from the plain one, because both rows
        // carry the same columns.
        if (QByteArray(QTest::currentDataTag()) == "scan fails")
            scenario["scan_error"] = QStringLiteral("adapter gone");
        f->device.set_scenario(scenario);
        // The simulator scans for 0.3 s, so the test does not wait the full ten seconds the popup
        // asks for.
        QVERIFY(installSimulatedHelperWithShortScan());
    } else {
        QVERIFY(installScanScript(scan));
    }
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    QCOMPARE(Popup::list(*view)->count(), 0);
    QCOMPARE(Popup::status(*view)->text(), utf8("未发现设备"));
    QVERIFY(Popup::list(*view)->isHidden());
    QVERIFY(Popup::listTitle(*view)->isHidden());
    QVERIFY(Popup::confirmButton(*view)->isHidden());
    QVERIFY(!Popup::confirmButton(*view)->isEnabled());
    QVERIFY(Popup::hint(*view)->isVisible());
    // With no rows, the hint repeats the first tip's text in place of the hidden tip.
    QCOMPARE(Popup::hint(*view)->text(), Popup::tip1(*view)->text());
    QVERIFY(Popup::tip1(*view)->isHidden());
    QCOMPARE(Popup::lowerButton(*view)->text(), utf8("重新扫描"));
    QVERIFY(Popup::popup(*view)->isVisible());
}

void ScanPopupTest::scanErrorShowsInTheHintWhileTheListIsEmpty()
{
    // The message contains markup characters, which check how the hint shows helper text.
    const QJsonObject error{{"type", "error"}, {"message", utf8("蓝牙扫描失败：<b>adapter</b> gone")}};
    QVERIFY(installScanScript(printLine(error) + holdUntilReleased() + printLine(finishedLine(0))));
    createView();
    Popup::open(*view);
    // The error shows in the hint while the scan is still held and the list is still empty.
    QVERIFY(QTest::qWaitFor([&] { return Popup::hint(*view)->isVisible(); }, kGenerousWaitMs));
    // The helper's text is shown as it is, not read as markup.
    QCOMPARE(Popup::hint(*view)->text(), utf8("蓝牙扫描失败：&lt;b&gt;adapter&lt;/b&gt; gone"));
    QVERIFY(!Popup::scanFinished(*view));
    releaseTheScan();
    QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs));
    // An error scan that ends with no rows finishes like an empty scan.
    QCOMPARE(Popup::status(*view)->text(), utf8("未发现设备"));
}

void ScanPopupTest::confirmFollowsTheSelection()
{
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kRowAddress)) + printLine(finishedLine(1))));
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    QListWidget *list = Popup::list(*view);
    QPushButton *confirm = Popup::confirmButton(*view);
    // The confirm button is still disabled right after the scan with one row, before the test sets
    // a current row itself.
    QVERIFY(!confirm->isEnabled());
    list->setCurrentItem(nullptr);
    list->clearSelection();
    QVERIFY(!confirm->isEnabled());
    // Making the device row current is what enables the confirm button.
    list->setCurrentItem(list->item(1));
    QVERIFY(confirm->isEnabled());
    // The current row decides, not the selection.
    list->clearSelection();
    QVERIFY(confirm->isEnabled());
    // The button's enabled state follows the current row even though the finished layout keeps it
    // hidden.
    QVERIFY(confirm->isHidden());
}

void ScanPopupTest::helperThatCannotRunEndsTheScan_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("hint");
    QTest::newRow("missing") << false << utf8("未找到蓝牙扫描程序");
    QTest::newRow("cannot start") << true << utf8("蓝牙扫描程序启动失败");
}

void ScanPopupTest::helperThatCannotRunEndsTheScan()
{
    QFETCH(bool, present);
    QFETCH(QString, hint);
    // The fixture's helper is removed, so the "missing" row has no program to start.
    f->removeHelper();
    if (present) {
        QVERIFY(installScanScript(printLine(finishedLine(0))));
        // Without an execute bit the script exists but cannot be started, which gives the second
        // failure hint.
        QVERIFY(QFile::setPermissions(BluetoothLinkFixture::helperPath(), QFile::ReadOwner | QFile::WriteOwner));
    }
    createView();
    // The scan ends as a failed one: the finished layout, the reason below
    // the status instead of over it, the radar still, a rescan on offer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first attempt comes from opening the popup and the second from the rescan button.
        // Both must end in the same failed state.
        if (attempt == 0)
            Popup::open(*view);
        else
            QTest::mouseClick(Popup::lowerButton(*view), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs));
        QVERIFY(Popup::popup(*view)->isVisible());
        QCOMPARE(Popup::hint(*view)->text(), hint);
        QVERIFY(Popup::hint(*view)->isVisible());
        QCOMPARE(Popup::status(*view)->text(), utf8("未发现设备"));
        // The hint sits at or below the status's bottom edge, not overlapping it.
        QVERIFY(Popup::hint(*view)->y() >= Popup::status(*view)->geometry().bottom());
        QCOMPARE(Popup::radar(*view)->y(), 95);
        QVERIFY(!Popup::radar(*view)->isActive());
        QVERIFY(!Popup::radar(*view)->findChild<QTimer *>()->isActive());
        QCOMPARE(Popup::lowerButton(*view)->text(), utf8("重新扫描"));
        QVERIFY(!Popup::connecting(*view));
    }
    QTest::mouseClick(Popup::closeButton(*view), Qt::LeftButton);
    QVERIFY(Popup::popup(*view)->isHidden());
}

void ScanPopupTest::rowConnectWithoutTheHelperEndsAtOnce()
{
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kKnobAddress)) + printLine(finishedLine(1))));
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    // The helper disappears between the scan and the connect, so the row press finds no program to
    // run.
    f->removeHelper();
    // Label 2 is the row's action label.
    QTest::mouseClick(rowLabel(1, 2), Qt::LeftButton);
    QVERIFY(!Popup::connecting(*view));
    QCOMPARE(Popup::status(*view)->text(), utf8("未找到蓝牙连接程序"));
    QCOMPARE(Popup::bluetoothButton(*view)->text(), utf8("蓝牙连接"));
    QCOMPARE(f->toastCount(utf8("未找到蓝牙连接程序")), 1);
    // The failure ends the connect at once: the status and one toast give the reason, the button
    // text is restored and the popup stays hidden.
    QVERIFY(Popup::popup(*view)->isHidden());
}

void ScanPopupTest::pressOnARowNameConnectsToItsDevice()
{
    // The stored configuration is what the connect must read back; it is checked at the end of
    // this test.
    QVERIFY(f->storeConfiguration(storedInput(), kStoredLight));
    // The knob is connected to the system: the scan reports it at once.
    QVERIFY(installScanScript("exec \"$SIM\" \"$@\"\n"));
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    QListWidget *list = Popup::list(*view);
    // One system row and no header: in these tests the header appears only before realtime rows.
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), kKnobAddress);
    QCOMPARE(list->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("system"));

    QLabel *name = rowLabel(0, 1);
    QVERIFY(name);
    // A click on the name label, not the action label, also starts the connect.
    QTest::mouseClick(name, Qt::LeftButton);
    QVERIFY(Popup::connecting(*view));
    QVERIFY(Popup::popup(*view)->isHidden());
    QCOMPARE(Popup::bluetoothButton(*view)->text(), utf8("连接中..."));
    // The button is laid out again for its longer text.
    QCOMPARE(Popup::bluetoothButton(*view)->width(), 118);
    QCOMPARE(Popup::address(*view), kKnobAddress);

    // The connect run follows the scan as "connect <address> --query".
    QVERIFY(f->waitForConnection());
    QCOMPARE(runArguments(), (QStringList{QStringLiteral("scan --duration 10"),
                                          QStringLiteral("connect ") + kKnobAddress + QStringLiteral(" --query")}));
    QCOMPARE(f->toastCount(utf8("连接成功")), 1);
    QVERIFY(!Popup::connecting(*view));
    QVERIFY(Popup::bluetoothTransport(*view));
    QVERIFY(Popup::popup(*view)->isHidden());
    QCOMPARE(Popup::status(*view)->text(), utf8("设备配置读取完成"));
    QCOMPARE(Popup::bluetoothButton(*view)->text(), utf8("蓝牙连接"));
    // Back to its shorter text, the button returns to a width of 97.
    QCOMPARE(Popup::bluetoothButton(*view)->width(), 97);
    const SaveInput stored = storedInput();
    // The bindings of knobs 1 to 5 match the stored input, one by one.
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view->knobKeyBindings(k).names(), stored.bindings[std::size_t(k - 1)].names());
    // A delay of 120 for virtual key 1 of knob 1 also comes from the stored configuration.
    QCOMPARE(f->delayWidget()->delayForVirtualKey(1, 1), 120);
    // Row connects are not timed.
    QVERIFY(!f->usb.log.contains(QStringLiteral("[BLE_TIMING]")));
}

void ScanPopupTest::pressDuringAConnectRunDoesNothing()
{
    QVERIFY(f->storeConfiguration(storedInput(), kStoredLight));
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kKnobAddress)) + printLine(finishedLine(1))));
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    QListWidget *list = Popup::list(*view);
    QCOMPARE(list->count(), 2);

    // Calling the item slot directly starts the connect run without a mouse click.
    Popup::itemClicked(*view, list->item(1));
    QVERIFY(Popup::connecting(*view));
    QProcess *run = Popup::helperProcess(*view);
    // The run's process id identifies it, so a later press that started a new run would show as a
    // different id.
    const qint64 runId = run->processId();

    // Another press on the row while the run goes on: swallowed, no new run.
    for (int index : {1, 2}) {
        // A synthetic press at (2, 2), inside the label, fed straight to the popup's event filter.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QLabel *label = rowLabel(1, index);
        QVERIFY(label);
        // True means the filter consumed the press, so it starts nothing while the run goes on.
        QCOMPARE(Popup::filterPress(*view, label, &press), true);
    }
    Popup::itemClicked(*view, list->item(1));
    // The same process id shows that the second item press started no new run.
    QCOMPARE(run->processId(), runId);
    QVERIFY(f->waitForConnection());
    // Still only the scan and the one connect.
    QCOMPARE(runArguments().size(), 2);
    QCOMPARE(f->toastCount(utf8("连接成功")), 1);
}

void ScanPopupTest::popupDoesNotOpenDuringAConnectRun()
{
    QVERIFY(f->storeConfiguration(storedInput(), kStoredLight));
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kKnobAddress)) + printLine(finishedLine(1))));
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    Popup::itemClicked(*view, Popup::list(*view)->item(1));
    QVERIFY(Popup::connecting(*view));

    // Opening during the connect leaves the popup hidden, and the button keeps its connecting
    // text.
    Popup::open(*view);
    QVERIFY(Popup::popup(*view)->isHidden());
    QCOMPARE(Popup::bluetoothButton(*view)->text(), utf8("连接中..."));
    QVERIFY(f->waitForConnection());
    // The open started no extra scan: only the scan and the connect ran.
    QCOMPARE(runArguments().size(), 2);
}

void ScanPopupTest::failedConnectEndsAsItsCallerAsked_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("popupShown");
    // A row connect leaves the popup closed and says what went wrong; an
    // automatic connect asked to reopen it does so and points to the system
    // settings instead.
    QTest::newRow("row") << false << utf8("未收到设备配置") << false;
    QTest::newRow("automatic, reopening") << true << utf8("未找到系统已连接的设备，请先在 Windows 蓝牙设置中连接")
                                          << true;
}

void ScanPopupTest::failedConnectEndsAsItsCallerAsked()
{
    QFETCH(bool, automatic);
    QFETCH(QString, toast);
    QFETCH(bool, popupShown);
    // The simulator fails the connect with this error, so every connect in this test ends as a
    // failure.
    f->setKnobScenario({{"connect_error", QStringLiteral("Device disconnected")}});
    QVERIFY(installScanScript(printLine(deviceLine("VORDELMIS", kKnobAddress)) + printLine(finishedLine(1))));
    createView();
    QVERIFY(openPopupAndWaitForTheScan());
    QListWidget *list = Popup::list(*view);
    if (automatic) {
        // The automatic path is taken with the popup already hidden, so its reappearing can only
        // come from the failure.
        Popup::popup(*view)->hide();
        // True asks the automatic connect to reopen the popup if it fails.
        Popup::connectAutomatically(*view, true);
    } else {
        Popup::itemClicked(*view, list->item(1));
    }
    QVERIFY(Popup::connecting(*view));
    QVERIFY(Popup::popup(*view)->isHidden());

    // Exactly one failure toast, whichever path started the connect.
    QVERIFY(QTest::qWaitFor([&] { return f->toastCount(utf8("连接失败")) == 1; }, kGenerousWaitMs));
    // The caller decides which reason goes to the log: the missing configuration for a row
    // connect, the system-settings advice for the automatic one.
    QVERIFY(f->usb.log.contains(toast));
    QVERIFY(!Popup::connecting(*view));
    QVERIFY(!Popup::bluetoothTransport(*view));
    QCOMPARE(Popup::bluetoothButton(*view)->text(), utf8("蓝牙连接"));
    QCOMPARE(Popup::popup(*view)->isVisible(), popupShown);
    if (popupShown) {
        // Reopened with a fresh scan.
        QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(*view); }, kGenerousWaitMs));
        QCOMPARE(runArguments().last(), QStringLiteral("scan --duration 10"));
        // The header and the row are back after the fresh scan.
        QCOMPARE(list->count(), 2);
    } else {
        // A row connect puts its reason into the status while the popup stays closed.
        QCOMPARE(Popup::status(*view)->text(), utf8("未收到设备配置"));
        // The row is still the current one and can be confirmed again.
        QVERIFY(Popup::confirmButton(*view)->isEnabled());
    }
}

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test.
QTEST_MAIN(ScanPopupTest)
#include "tst_scan_popup.moc"
