#pragma once

// The main view against the simulated helper: pendrel-sim (or a fault script
// in front of it) is placed as `pendrel` next to the test executable, where
// the application looks for the helper, and serves the simulated knob device
// through a state file that the fake hidapi's device can load, so both links
// reach the same device. The test executable has a folder of its own, so the
// helper it places is seen by no other test.

#include "tests/codec/recording_sink.h"
#include "tests/helper/helper_run.h"
#include "tests/links/usb_link_fixture.h"

#include "device/codec/binding_vocabulary.h"
#include "device/codec/save_flow.h"
#include "device/links/bluetooth_helper_command.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/light_widget.h"
#include "tests/wait_limits.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

inline const QString kKnobAddress = QStringLiteral("C0:FF:EE:00:00:01");

// Test data shared by the Bluetooth tests.
using knobcodec::SaveInput;

inline QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

inline DevicePacket lightPacketOf(int red, int green, int blue, int brightness, bool on)
{
    DevicePacket packet(65, 0x00);
    const uint8_t head[] = {0x03, 0xFD, 0x00, 0x06, uint8_t(red), uint8_t(green), uint8_t(blue),
                            uint8_t(brightness), uint8_t(on ? 1 : 0)};
    std::copy(std::begin(head), std::end(head), packet.begin());
    return packet;
}

inline DelaySnapshot defaultDelays()
{
    DelaySnapshot delays{};
    for (auto &knobKey : delays) {
        for (int slot = 0; slot < int(knobKey.size()); ++slot)
            knobKey[std::size_t(slot)] = DelayStore::defaultDelay(slot);
    }
    return delays;
}

// Knob key 1: A then B after 120 ms; knob key 2: volume up; knob key 5: "!".
inline SaveInput storedInput()
{
    SaveInput input;
    input.pauseBetweenWrites = false;
    input.bindings[0].appendKey(0x04, knobcodec::keyCodeToString(0x04, true));
    input.bindings[0].appendKey(0x05, knobcodec::keyCodeToString(0x05, true));
    input.bindings[1].replaceWithName(utf8("音量+"));
    input.bindings[4].appendCombination(QStringLiteral("!"));
    DelaySnapshot delays = defaultDelays();
    delays[0][1] = 120;
    input.delays = delays;
    return input;
}

inline const DevicePacket kStoredLight = lightPacketOf(0x10, 0x20, 0x30, 80, true);

// The 64-byte hex texts a Bluetooth save of `input` writes, in order.
inline QStringList savedHexTexts(const SaveInput &input)
{
    BatchSink sink;
    knobcodec::runSaveFlow(input, sink);
    QStringList texts;
    for (const DevicePacket &packet : sink.batch)
        texts << bluetoothPacketHexText(packet);
    return texts;
}

// Writes `input` into a simulated device's state file, as the device stores a
// save, with `light` as its light state.
inline bool storeConfigurationInStateFile(const SaveInput &input, const DevicePacket &light,
                                          const std::string &stateFile)
{
    SimulatedKnobDevice knob;
    BatchSink sink;
    if (!knobcodec::runSaveFlow(input, sink))
        return false;
    for (const DevicePacket &packet : sink.batch)
        knob.write(packet);
    knob.setLightPacket(light);
    return knob.saveState(stateFile);
}

inline QString hexRun(const QString &head, int zeroCount)
{
    QStringList parts{head};
    for (int i = 0; i < zeroCount; ++i)
        parts << QStringLiteral("00");
    return parts.join(QLatin1Char(' '));
}


class BluetoothLinkFixture
{
public:
    BluetoothLinkFixture()
    {
        fakehid::setInterfaces({});
        qputenv("PENDREL_SIM_SCENARIO", device.path(QStringLiteral("scenario.json")).toLocal8Bit());
        setKnobScenario();
    }

    ~BluetoothLinkFixture()
    {
        usb.destroyView();
        removeHelper();
        qunsetenv("PENDREL_SIM_SCENARIO");
    }

    static QString helperPath()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/pendrel");
    }

    void removeHelper() { QFile::remove(helperPath()); }

    bool installSimulatedHelper()
    {
        removeHelper();
        return QFile::link(pendrel_sim_path(), helperPath());
    }

    // The real pendrel as the helper, for the tests against the mock BlueZ.
    bool installRealHelper()
    {
        removeHelper();
        return QFile::link(pendrel_path(), helperPath());
    }

    // A shell script as the helper; "$SIM" in it runs pendrel-sim.
    bool installHelperScript(const QByteArray &body)
    {
        removeHelper();
        QFile file(helperPath());
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\nSIM='" + pendrel_sim_path().toLocal8Bit() + "'\n" + body + "\n");
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The knob advertising and connected to the system; `extra` adds or
    // replaces the knob device's scenario fields.
    void setKnobScenario(const QJsonObject &extra = {})
    {
        QJsonObject knob = knob_device(kKnobAddress);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            knob[it.key()] = it.value();
        const QJsonArray connected{
            QJsonObject{{"address", kKnobAddress}, {"name", "VORDELMIS"}, {"services", QJsonArray{"1812", "ae30"}}}};
        device.set_scenario({{"devices", QJsonArray{knob}}, {"bluez_connected", connected}});
    }

    void setNoDeviceScenario() { device.set_scenario({{"devices", QJsonArray{}}}); }

    bool storeConfiguration(const knobcodec::SaveInput &input, const DevicePacket &light)
    {
        return storeConfigurationInStateFile(input, light, device.state_file().toStdString());
    }

    // The automatic Bluetooth connection is tried every `autoConnectIntervalMs`.
    // Connects over Bluetooth through the automatic connection to a device
    // that holds storedInput().
    bool connectOverBluetooth()
    {
        if (!storeConfiguration(storedInput(), kStoredLight) || !installSimulatedHelper())
            return false;
        createView();
        return waitForConnection();
    }

    // Prints the log of a failed test, destroys the view and tells whether the
    // fake hidapi saw no misuse and no handle was left open.
    bool tearDown()
    {
        dumpLogIfFailed();
        return usb.tearDownCleanly();
    }

    void dumpLogIfFailed() const
    {
        if (!QTest::currentTestFailed())
            return;
        for (const QString &line : usb.log.lines())
            fprintf(stderr, "log: %s\n", qPrintable(line.left(300)));
    }

    MainLayoutWidget &createView(int autoConnectIntervalMs = 3000)
    {
        MainLayoutWidget &view = usb.createView();
        for (QTimer *timer : view.findChildren<QTimer *>()) {
            if (timer->interval() == 3000) {
                timer->setInterval(autoConnectIntervalMs);
                autoConnectTimer = timer;
            }
        }
        return view;
    }

    bool waitForConnection(int timeoutMs = kGenerousWaitMs)
    {
        return usb.waitForLog(QStringLiteral("已成功连接当前蓝牙设备"), timeoutMs);
    }

    int toastCount(const QString &fragment) const
    {
        int n = 0;
        for (const QString &line : usb.log.lines())
            n += line.startsWith(QLatin1String("[toast]")) && line.contains(fragment) ? 1 : 0;
        return n;
    }

    // Every write the simulated peripheral received (queries included).
    QStringList writtenHex() const
    {
        QStringList data;
        for (const QJsonObject &write : device.writes())
            data << write.value("data").toString();
        return data;
    }

    void clearWrites() { QFile::remove(device.write_log()); }

    LightWidget *lightWidget() const { return usb.view->findChild<LightWidget *>(); }
    DelayWidget *delayWidget() const { return usb.view->findChild<DelayWidget *>(); }

    // The light state the page shows, read without sending it.
    QList<QVariant> shownLight() const
    {
        LightWidget *light = lightWidget();
        QObject::disconnect(light, &LightWidget::lightSettingsChanged, usb.view.get(), nullptr);
        QSignalSpy spy(light, &LightWidget::lightSettingsChanged);
        light->emitSettings();
        QObject::connect(light, &LightWidget::lightSettingsChanged, usb.view.get(),
                         &MainLayoutWidget::onLightSettingsChanged);
        return spy.isEmpty() ? QList<QVariant>() : spy.first();
    }

    UsbLinkFixture usb;
    SimulatedDeviceFixture device;
    QPointer<QTimer> autoConnectTimer;
};

// The end of a test function that holds its fixture between init() and
// cleanup(): tears it down and destroys it, and tells whether it was clean.
inline bool tearDownAndDestroy(std::unique_ptr<BluetoothLinkFixture> &fixture)
{
    const bool clean = fixture->tearDown();
    fixture.reset();
    return clean;
}
