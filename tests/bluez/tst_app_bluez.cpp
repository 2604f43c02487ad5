// The application offscreen, with the real pendrel next to it, against the
// mock BlueZ knob that BlueZ already holds connected: the automatic
// connection shows the stored configuration, and a save reaches the knob as
// exactly the packets of the save, which a USB read then returns. Each
// function runs as its own CTest test under run_with_mock_bluez.sh --connected.

#include "tests/bluetooth/bluetooth_link_fixture.h"
#include "tests/bluez/mock_bluez_knob.h"

class AppBluezTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void autoConnectionShowsTheStoredConfiguration();
    void saveReachesTheKnobAndReadsBackOverUsb();

private:
    bool storeConfiguration(const SaveInput &input);
    bool connectOverBluetooth();

    std::unique_ptr<BluetoothLinkFixture> f;
};

void AppBluezTest::init()
{
    f = std::make_unique<BluetoothLinkFixture>();
    QVERIFY(f->installRealHelper());
}

void AppBluezTest::cleanup()
{
    QVERIFY(tearDownAndDestroy(f));
}

// Stores `input` in the knob behind the mock, as the device stores a save.
bool AppBluezTest::storeConfiguration(const SaveInput &input)
{
    return storeConfigurationInStateFile(input, kStoredLight, mockbluez::knobStateFile());
}

bool AppBluezTest::connectOverBluetooth()
{
    if (!storeConfiguration(storedInput()))
        return false;
    f->createView(500);
    return f->waitForConnection(20000);
}

void AppBluezTest::autoConnectionShowsTheStoredConfiguration()
{
    QVERIFY(connectOverBluetooth());
    MainLayoutWidget &view = *f->usb.view;

    QCOMPARE(f->toastCount(utf8("连接成功")), 1);
    const SaveInput stored = storedInput();
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(view.knobKeyBindings(k).names(), stored.bindings[std::size_t(k - 1)].names());
    QCOMPARE(f->delayWidget()->delayForVirtualKey(1, 1), 120);
    const QList<QVariant> light = f->shownLight();
    QCOMPARE(light.value(0).value<QColor>().rgb(), QColor(0x10, 0x20, 0x30).rgb());
    QCOMPARE(light.value(1).toInt(), 80);
}

void AppBluezTest::saveReachesTheKnobAndReadsBackOverUsb()
{
    QVERIFY(connectOverBluetooth());
    MainLayoutWidget &view = *f->usb.view;
    view.addKeyToKnobKey(3, 0x1E);
    view.addKeyToKnobKey(3, 0x06);
    view.addCombinationToKnobKey(4, utf8("鼠标左键"));
    f->delayWidget()->setDelayForVirtualKey(3, 1, 250);
    const SaveInput saved = view.saveInputSnapshot();
    const qsizetype writesBefore = mockbluez::acceptedWriteData().size();

    view.onSaveButtonClicked();

    QCOMPARE(f->toastCount(utf8("保存成功")), 1);
    // Key binding packets, their legacy copies and end packets, 64 bytes each:
    // every one of them is with the knob by the time the save is told done.
    const QStringList expected = savedHexTexts(saved);
    QCOMPARE(mockbluez::acceptedWriteData().mid(writesBefore), expected);

    // The same knob, now over USB.
    f->usb.destroyView();
    f->removeHelper();
    QVERIFY(f->usb.knob->loadState(mockbluez::knobStateFile()));
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0")});
    f->createView();
    QVERIFY(f->usb.connect());
    for (int k = 1; k <= 5; ++k)
        QCOMPARE(f->usb.view->knobKeyBindings(k).names(), saved.bindings[std::size_t(k - 1)].names());
    QCOMPARE(f->delayWidget()->delayForVirtualKey(3, 1), 250);
}

QTEST_MAIN(AppBluezTest)
#include "tst_app_bluez.moc"
