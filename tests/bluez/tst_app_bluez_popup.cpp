// The Bluetooth scan popup with the real pendrel next to the application,
// against the mock BlueZ knob: the popup's scan lists the knob, and a press
// on its row connects and shows the configuration the knob stores. Each
// function runs as its own CTest test under run_with_mock_bluez.sh: the
// advertising knob without, the knob BlueZ already holds with --connected.

#include "tests/bluetooth/bluetooth_link_fixture.h"
#include "tests/bluez/mock_bluez_knob.h"
#include "tests/main/main_view_probe.h"
#include "tests/wait_limits.h"

#include <QLabel>
#include <QListWidget>

using Popup = MainViewProbe::Popup;

class AppBluezPopupTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scanListsTheAdvertisingKnobAndItsRowConnects();
    void scanListsTheConnectedKnobAndItsRowConnects();

private:
    void scanAndConnectThroughTheRow(const QString &kind, int headerRows);

    std::unique_ptr<BluetoothLinkFixture> f;
};

void AppBluezPopupTest::init()
{
    f = std::make_unique<BluetoothLinkFixture>();
    QVERIFY(f->installRealHelper());
}

void AppBluezPopupTest::cleanup()
{
    QVERIFY(tearDownAndDestroy(f));
}

void AppBluezPopupTest::scanAndConnectThroughTheRow(const QString &kind, int headerRows)
{
    QVERIFY(storeConfigurationInStateFile(storedInput(), kStoredLight, mockbluez::knobStateFile()));
    // The popup opens before the automatic connection's first try, which
    // then finds it open and leaves the knob to the row.
    MainLayoutWidget &view = f->createView(600000);
    view.resize(1920, 1080);
    view.show();
    Popup::open(view);
    QVERIFY(Popup::popup(view)->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return Popup::scanFinished(view); }, kGenerousWaitMs));

    QListWidget *list = Popup::list(view);
    QCOMPARE(list->count(), headerRows + 1);
    QListWidgetItem *item = list->item(headerRows);
    const QString key = mockbluez::knobAddress().toUpper();
    QCOMPARE(item->data(Qt::UserRole).toString(), key);
    QCOMPARE(item->data(Qt::UserRole + 1).toString(), kind);
    QCOMPARE(Popup::status(view)->text(), utf8("发现的设备"));
    QVERIFY(f->usb.log.contains(QStringLiteral("\\\"command\\\":\\\"scan\\\"")));

    QWidget *row = list->itemWidget(item);
    QVERIFY(row);
    const QList<QLabel *> labels = row->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 3);
    QTest::mouseClick(labels[1], Qt::LeftButton);
    QVERIFY(Popup::connecting(view));
    QVERIFY(Popup::popup(view)->isHidden());

    QVERIFY(f->waitForConnection(20000));
    QCOMPARE(f->toastCount(utf8("连接成功")), 1);
    QVERIFY(Popup::bluetoothTransport(view));
    QCOMPARE(Popup::address(view).toUpper(), key);
    const SaveInput stored = storedInput();
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view.knobKeyBindings(k).names(), stored.bindings[std::size_t(k - 1)].names());
    QCOMPARE(f->delayWidget()->delayForVirtualKey(1, 1), 120);
    const QList<QVariant> light = f->shownLight();
    QCOMPARE(light.value(0).value<QColor>().rgb(), QColor(0x10, 0x20, 0x30).rgb());
    QCOMPARE(light.value(1).toInt(), 80);
}

void AppBluezPopupTest::scanListsTheAdvertisingKnobAndItsRowConnects()
{
    // A realtime row, under its header.
    scanAndConnectThroughTheRow(QStringLiteral("realtime"), 1);
}

void AppBluezPopupTest::scanListsTheConnectedKnobAndItsRowConnects()
{
    scanAndConnectThroughTheRow(QStringLiteral("system"), 0);
}

QTEST_MAIN(AppBluezPopupTest)
#include "tst_app_bluez_popup.moc"
