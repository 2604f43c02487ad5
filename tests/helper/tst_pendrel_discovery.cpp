/*
 * Runs the helper program against simulated Bluetooth scenarios and checks the JSON lines it
 * prints for scanning, system-connected device lookups on macOS, Linux and Windows, the status
 * command, and the macOS peripheral cache. Each test builds a SimulatedDeviceFixture, sets a
 * scenario object, runs one command, and inspects the resulting HelperRun. The file-local helpers
 * build macOS peripheral entries, pull out the raw text of lines of one message type, and form a
 * HOME setting for the fixture. Several tests compare exact line text, so key order and formatting
 * of the output are checked as well as the values.
 */
#include "tests/helper/helper_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

namespace {

// Fixed identifiers keep expected output lines predictable; the helper is expected to echo them
// back unchanged, or in the case given by the caller.
const QString KNOB_ID = QStringLiteral("5E8A1B2C-3D4E-4F50-8162-738495A6B7C8");
const QString OTHER_ID = QStringLiteral("0B1C2D3E-4F50-4162-8374-95A6B7C8D9EA");
const QString KEYBOARD_ID = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");

// Builds one entry in the shape the macOS scenario uses for connected peripherals; the services
// array is passed through as given.
QJsonObject mac_peripheral(const QString &identifier, const QString &name, const QJsonArray &services)
{
    return {{"identifier", identifier}, {"name", name}, {"services", services}};
}

// Walks messages and lines by the same index, so it relies on run.messages[i] being the parsed
// form of run.lines[i]. It returns the raw text rather than parsed objects so callers can compare
// exact formatting and key order.
QStringList lines_of(const HelperRun &run, const QString &type)
{
    QStringList list;
    for (int i = 0; i < run.messages.size(); ++i) {
        if (run.messages[i]["type"].toString() == type)
            list.append(QString::fromUtf8(run.lines[i]));
    }
    return list;
}

// Gives a HOME setting that points at the fixture's own home directory, so a run sees only files
// the test created there.
QString home_of(const SimulatedDeviceFixture &fixture)
{
    return QStringLiteral("HOME=") + fixture.path("home");
}

} // namespace

// Scan, the system-connected lookups, status and the peripheral cache.
class PendrelDiscoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void radioScanAppliesProductNameRule();
    void macScanProbesForVendorCharacteristics();
    void macSystemDevicesSkipTheRadio();
    void macPoweredOffWarnsAtOnce();
    void linuxSystemDevicesComeFromBlueZ();
    void windowsSystemDevicesCarryTheirId();
    void scanFailureIsReported();
    void macLookupProblemsAreWarnings_data();
    void macLookupProblemsAreWarnings();
    void statusTellsPresence_data();
    void statusTellsPresence();
    void macAutoFindsCachedPeripheral();
};

// Four radio results check naming and filtering. A name containing "Vordelmis" in any case is
// reported as "VORDELMIS". Other names and address case are kept as given. The entry with both
// address and name empty is dropped. The entry with an empty address but a name is kept. A missing
// rssi is printed as null. The finished count of 3 matches the three device lines.
void PendrelDiscoveryTest::radioScanAppliesProductNameRule()
{
    SimulatedDeviceFixture fixture;
    const QJsonArray devices = {
        QJsonObject{{"address", "c0:ff:ee:00:00:01"}, {"name", "my Vordelmis knob"}, {"rssi", -40}},
        QJsonObject{{"address", "C0:FF:EE:00:00:02"}, {"name", "Speaker"}},
        QJsonObject{{"address", ""}, {"name", ""}},
        QJsonObject{{"address", ""}, {"name", "Nameless address"}, {"rssi", -90}},
    };
    fixture.set_scenario({{"devices", devices}});
    const HelperRun run = fixture.run({"scan", "--duration", "0.2"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(lines_of(run, "device"),
             (QStringList{R"({"type":"device","name":"VORDELMIS","address":"c0:ff:ee:00:00:01","rssi":-40})",
                          R"({"type":"device","name":"Speaker","address":"C0:FF:EE:00:00:02","rssi":null})",
                          R"({"type":"device","name":"Nameless address","address":"","rssi":-90})"}));
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"finished","count":3})"));
}

// On darwin, the knob has no name at all, yet it is expected to come out as VORDELMIS. The
// speaker, with an empty services list, keeps its local name. The order of device lines follows
// the scenario order.
void PendrelDiscoveryTest::macScanProbesForVendorCharacteristics()
{
    SimulatedDeviceFixture fixture;
    QJsonObject unnamed_knob{{"address", KNOB_ID}, {"local_name", ""}, {"name", ""}};
    QJsonObject speaker{{"address", OTHER_ID}, {"local_name", "Speaker"}, {"services", QJsonArray{}}};
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{unnamed_knob, speaker}}, {"mac", QJsonObject{}}});
    const HelperRun run = fixture.run({"scan", "--duration", "0.2"});
    QCOMPARE(run.exit_code, 0);
    const QList<QJsonObject> devices = run.of_type("device");
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices[0]["name"].toString(), QStringLiteral("VORDELMIS"));
    QCOMPARE(devices[1]["name"].toString(), QStringLiteral("Speaker"));
}

// Only two of the three connected peripherals are expected. The one named VORDELMIS is reported.
// The keyboard, which has the same service but another name, is not. The nameless peripheral with
// the "ae30" service is reported under the name VORDELMIS. The radio entry never shows up as a
// device line. Even with a 5 second duration, the run must end in under 4 seconds, which shows the
// radio scan is not waited for once system devices are found.
void PendrelDiscoveryTest::macSystemDevicesSkipTheRadio()
{
    SimulatedDeviceFixture fixture;
    const QJsonArray connected = {
        mac_peripheral(KNOB_ID, "VORDELMIS", {"1812"}),
        mac_peripheral(KEYBOARD_ID, "Magic Keyboard", {"1812"}),
        mac_peripheral(OTHER_ID, "", {"ae30"}),
    };
    fixture.set_scenario({{"platform", "darwin"},
                          {"devices", QJsonArray{QJsonObject{{"address", "C0:FF:EE:00:00:09"}, {"name", "Radio"}}}},
                          {"mac", QJsonObject{{"connected", connected}}}});
    const HelperRun run = fixture.run({"scan", "--duration", "5"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(lines_of(run, "system_device"),
             (QStringList{QStringLiteral(R"({"type":"system_device","name":"VORDELMIS","address":"%1","rssi":null,"cached":true,"paired":true})").arg(KNOB_ID),
                          QStringLiteral(R"({"type":"system_device","name":"VORDELMIS","address":"%1","rssi":null,"cached":true,"paired":true})").arg(OTHER_ID)}));
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"finished","count":2})"));
    QVERIFY(run.of_type("device").isEmpty());
    QVERIFY(run.seconds < 4.0);
}

// With the mac state set to 4 and an empty device list, the warning line must appear, and the run
// must finish well under the 4 second bound, without waiting.
void PendrelDiscoveryTest::macPoweredOffWarnsAtOnce()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{}}, {"mac", QJsonObject{{"state", 4}}}});
    const HelperRun run = fixture.run({"scan", "--duration", "0"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(lines_of(run, "system_scan_warning"),
             QStringList{R"({"type":"system_scan_warning","platform":"darwin","state":4,"message":"CBCentralManager 未处于 PoweredOn，macOS 已连接设备检索可能为空"})"});
    QVERIFY(run.seconds < 4.0);
}

// On the default platform, system devices come from the bluez_connected list. The keyboard is
// filtered out by name. The knob's lowercase address is printed in upper case, and its
// paired=false is carried into the line rather than forced to true.
void PendrelDiscoveryTest::linuxSystemDevicesComeFromBlueZ()
{
    SimulatedDeviceFixture fixture;
    const QJsonArray connected = {
        QJsonObject{{"address", "11:22:33:44:55:66"}, {"name", "K380 Keyboard"}, {"services", QJsonArray{"1812"}}},
        QJsonObject{{"address", "c0:ff:ee:00:00:01"}, {"name", "VORDELMIS"}, {"paired", false}},
    };
    fixture.set_scenario({{"devices", QJsonArray{}}, {"bluez_connected", connected}});
    const HelperRun run = fixture.run({"scan"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(lines_of(run, "system_device"),
             QStringList{R"({"type":"system_device","name":"VORDELMIS","address":"C0:FF:EE:00:00:01","rssi":null,"cached":true,"paired":false})"});
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"finished","count":1})"));
}

// Windows lines gain "connected" and "id" fields after "paired", and the device id string is
// passed through unchanged.
void PendrelDiscoveryTest::windowsSystemDevicesCarryTheirId()
{
    SimulatedDeviceFixture fixture;
    const QJsonArray devices = {QJsonObject{
        {"name", "VORDELMIS"}, {"address", "AA:BB:CC:DD:EE:FF"}, {"id", "BluetoothLE#BluetoothLE00:11:22:33:44:55-aa:bb:cc:dd:ee:ff"},
        {"paired", true}, {"connected", true}}};
    fixture.set_scenario({{"platform", "win32"}, {"windows", QJsonObject{{"devices", devices}}}});
    const HelperRun run = fixture.run({"scan"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(lines_of(run, "system_device"),
             QStringList{R"({"type":"system_device","name":"VORDELMIS","address":"AA:BB:CC:DD:EE:FF","rssi":null,"cached":true,"paired":true,"connected":true,"id":"BluetoothLE#BluetoothLE00:11:22:33:44:55-aa:bb:cc:dd:ee:ff"})"});
}

// A scan error makes the helper exit with code 1, and its last line is an error whose message ends
// with the scenario's error text.
void PendrelDiscoveryTest::scanFailureIsReported()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"scan_error", "adapter busy"}});
    const HelperRun run = fixture.run({"scan"});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.lines.last(), QStringLiteral(R"({"type":"error","message":"蓝牙扫描失败：adapter busy"})").toUtf8());
}

// Each row is one macOS lookup problem. None of them is fatal: each yields exactly one
// system_scan_warning with the given message.
void PendrelDiscoveryTest::macLookupProblemsAreWarnings_data()
{
    QTest::addColumn<QJsonObject>("mac");
    QTest::addColumn<QString>("warning");
    QTest::newRow("CoreBluetooth missing") << QJsonObject{{"absent", true}}
                                           << "CoreBluetooth unavailable: CoreBluetooth is not present";
    QTest::newRow("lookup fails") << QJsonObject{{"lookup_error", "XPC connection invalid"}}
                                  << "Connected device lookup failed: XPC connection invalid";
    QTest::newRow("state never reported") << QJsonObject{{"no_state_callback", true}}
                                          << "CBCentralManager 状态回调在 5 秒内未触发，可能无法枚举系统已连接外设";
}

// The finished count of 0 with exit code 0 shows that the scan still completes normally after the
// warning.
void PendrelDiscoveryTest::macLookupProblemsAreWarnings()
{
    QFETCH(QJsonObject, mac);
    QFETCH(QString, warning);
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{}}, {"mac", mac}});
    const HelperRun run = fixture.run({"scan", "--duration", "0"});
    QCOMPARE(run.exit_code, 0);
    const QList<QJsonObject> warnings = run.of_type("system_scan_warning");
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(warnings.first()["message"].toString(), warning);
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"finished","count":0})"));
}

// Each row gives a scenario, the address passed to status, and the exact last line expected. The
// macOS rows show that the address is echoed in the caller's case and that an unknown identifier
// gives an empty name. On Windows, a lowercase address matches the uppercase device address.
// "auto" and the platforms without lookup give lines with no name field at all. A missing Windows
// runtime gives an error line instead.
void PendrelDiscoveryTest::statusTellsPresence_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("line");
    const QJsonObject mac{{"platform", "darwin"},
                          {"mac", QJsonObject{{"connected", QJsonArray{mac_peripheral(KNOB_ID, "VORDELMIS", {"ae30"})}}}}};
    QTest::newRow("macOS connected")
        << mac << KNOB_ID.toLower()
        << QStringLiteral(R"({"type":"status","address":"%1","name":"VORDELMIS","present":true,"connected":true})").arg(KNOB_ID.toLower());
    QTest::newRow("macOS absent") << mac << OTHER_ID
                                  << QStringLiteral(R"({"type":"status","address":"%1","name":"","present":false,"connected":false})").arg(OTHER_ID);
    const QJsonObject windows{{"platform", "win32"},
                              {"windows", QJsonObject{{"devices", QJsonArray{QJsonObject{
                                              {"name", "VORDELMIS"}, {"address", "AA:BB:CC:DD:EE:FF"}, {"connected", true}}}}}}};
    QTest::newRow("Windows device") << windows << "aa:bb:cc:dd:ee:ff"
                                    << R"({"type":"status","address":"aa:bb:cc:dd:ee:ff","name":"VORDELMIS","present":true,"connected":true})";
    QTest::newRow("Windows, not an address") << windows << "auto"
                                             << R"({"type":"status","address":"auto","present":false,"connected":false})";
    QTest::newRow("Windows runtime missing") << QJsonObject{{"platform", "win32"}} << "AA:BB:CC:DD:EE:FF"
                                             << R"({"type":"error","message":"Windows BLE dependency missing: the Windows runtime is not present"})";
    QTest::newRow("other platforms") << QJsonObject{} << "AA:BB:CC:DD:EE:FF"
                                     << R"({"type":"status","address":"AA:BB:CC:DD:EE:FF","present":false,"connected":false})";
}

void PendrelDiscoveryTest::statusTellsPresence()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QString, address);
    QFETCH(QString, line);
    SimulatedDeviceFixture fixture;
    fixture.set_scenario(scenario);
    const HelperRun run = fixture.run({"status", address});
    // The expected exit code is derived from the expected line: 2 when it is an error line,
    // otherwise 0, as in the "Windows runtime missing" row.
    QCOMPARE(run.exit_code, line.contains("\"error\"") ? 2 : 0);
    QCOMPARE(QString::fromUtf8(run.lines.last()), line);
}

// The cache file is seeded with three lines: the knob identifier in lower case padded with spaces,
// a line that is not an identifier, and OTHER_ID without a trailing newline. "connect auto --auto"
// must pick the knob, which the mac "known" list reports as connected.
void PendrelDiscoveryTest::macAutoFindsCachedPeripheral()
{
    SimulatedDeviceFixture fixture;
    QVERIFY(QDir().mkpath(fixture.path("home/Library/Application Support/VORDELMIS")));
    QFile cache(fixture.path("home/Library/Application Support/VORDELMIS/ble_address.txt"));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write(("  " + KNOB_ID.toLower() + "  \nnot-an-identifier\n" + OTHER_ID).toUtf8());
    cache.close();
    QJsonObject device = knob_device();
    device["identifier"] = KNOB_ID;
    const QJsonObject mac{{"known", QJsonArray{QJsonObject{{"identifier", KNOB_ID}, {"name", "VORDELMIS"}, {"connected", true}}}}};
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{device}}, {"mac", mac}});
    // Pointing HOME at the fixture's home places the cache file written above where the helper
    // reads it.
    const HelperRun run = fixture.run({"connect", "auto", "--auto", "--listen", "0"}, {}, {home_of(fixture)});
    QCOMPARE(run.exit_code, 0);
    // The connected address comes back in the identifier's upper case, not the lowercase form
    // stored in the cache.
    QCOMPARE(run.of_type("connected").first()["address"].toString(), KNOB_ID);
    // Reopening the same QFile object after close reads the file as the helper left it.
    QVERIFY(cache.open(QIODevice::ReadOnly));
    // The rewrite keeps only identifiers, newest first.
    QCOMPARE(QString::fromUtf8(cache.readAll()), KNOB_ID + "\n" + OTHER_ID);
}

// Runs without a GUI application object, since the tests only start processes and read files.
QTEST_GUILESS_MAIN(PendrelDiscoveryTest)
#include "tst_pendrel_discovery.moc"
