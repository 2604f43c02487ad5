/*
 * Runs the connect sub-command of the simulated helper against scripted devices, then checks its
 * output lines and the writes that reached the device model. Two golden transcripts, one for Linux
 * and one for macOS, fix the exact line sequence after normalised_lines has zeroed the timing
 * values. Their notify lines come from a SimulatedKnobDevice loaded from the same state file. The
 * other tests cover packet batches, hex slices, failures in mid-batch, the choice and retry of
 * query targets, macOS reconnects, settle deadlines, subscribe timeouts, the MTU option, and the
 * automatic choice of an already connected device. Each test uses its own SimulatedDeviceFixture,
 * configured through set_scenario before run.
 */
#include "tests/helper/helper_run.h"
#include "tests/helper/knob_configuration.h"
#include "tests/sim/simulated_knob_device.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Serves both as the scenario device's address and as the connect argument, so the helper's lookup
// matches.
const QString ADDRESS = QStringLiteral("C0:FF:EE:00:00:01");
// A peripheral identifier in UUID form, which macOS scenarios use in place of a hardware address.
const QString MAC_IDENTIFIER = QStringLiteral("5E8A1B2C-3D4E-4F50-8162-738495A6B7C8");

// Builds the notify lines the helper should print for a query by loading the state file into a new
// device model and formatting each of its configuration reply packets in order. The length field
// is fixed at 65, so every reply packet is taken to be 65 bytes, and every line names AE42 as the
// source.
QStringList expected_notify_lines(const QString &state_file)
{
    SimulatedKnobDevice device;
    device.loadState(state_file.toStdString());
    QStringList lines;
    for (const auto &packet : device.configReplyPackets())
        lines.append(QStringLiteral(R"({"type":"notify","data":"%1","length":65,"uuid":"0000ae42-0000-1000-8000-00805f9b34fb","short_uuid":"AE42"})")
                         .arg(hex_text(packet)));
    return lines;
}

// One scenario characteristic: a short UUID and its property names.
QJsonObject characteristic(const char *id, const QJsonArray &properties)
{
    return {{"uuid", id}, {"properties", properties}};
}

// Replaces the default layout with one ae30 service. It holds one write-without-response
// characteristic per id, in the order given, followed by the notify characteristic ae42. That
// order matters to the tests checking which write characteristic the query tries first.
QJsonObject vendor_layout_device(const QJsonArray &write_ids)
{
    QJsonArray characteristics;
    for (const QJsonValue &id : write_ids)
        characteristics.append(characteristic(id.toString().toLatin1().constData(), {"write-without-response"}));
    characteristics.append(characteristic("ae42", {"notify"}));
    QJsonObject device = knob_device(ADDRESS);
    device["services"] = QJsonArray{QJsonObject{{"uuid", "ae30"}, {"characteristics", characteristics}}};
    return device;
}

// The services line printed for the default knob_device layout: ae30 with ae41 (write and
// write-without-response) and ae42 (notify), and 180f with a readable 2a19. Full UUIDs are the
// short ones placed in the Bluetooth base UUID, and short UUIDs are printed in upper case. Both
// transcripts share this line because the layout is the same on either platform.
const char *const SERVICES_LINE =
    R"({"type":"services","services":[{"uuid":"0000ae30-0000-1000-8000-00805f9b34fb","short_uuid":"AE30","characteristics":[{"uuid":"0000ae41-0000-1000-8000-00805f9b34fb","short_uuid":"AE41","properties":["write","write-without-response"]},{"uuid":"0000ae42-0000-1000-8000-00805f9b34fb","short_uuid":"AE42","properties":["notify"]}]},{"uuid":"0000180f-0000-1000-8000-00805f9b34fb","short_uuid":"180F","characteristics":[{"uuid":"00002a19-0000-1000-8000-00805f9b34fb","short_uuid":"2A19","properties":["read"]}]}]})";

} // namespace

class PendrelConnectTest : public QObject
{
    Q_OBJECT

private slots:
    void queryTranscriptOnOtherPlatforms();
    void queryTranscriptOnMacos();
    void packetBatchIsWrittenInOrderWithSpacing();
    void deviceDroppingMidBatchFailsWithoutWriteOk();
    void malformedPacketWritesNothing();
    void writeRefusedAfterItWasSentFailsTheBatch();
    void blobIsWrittenInSlices();
    void queryGoesToVendorWriteCharacteristicsOnly();
    void queryAcknowledgedAfterFirstSuccessfulWrite();
    void queryWriteRefusedLateIsWarnedNotAcknowledged();
    void silentMacDeviceIsReconnectedTwice();
    void chattyDeviceEndsTheSettleAfterTheDeadline();
    void subscriptionThatNeverAnswersTimesOut();
    void mtuArgumentRejectedByLibrary();
    void linuxAutoFindsBlueZConnectedProduct();
    void linuxAutoNeverPicksAKeyboard();
    void linuxAutoTakesOnlyANamedOrVendorDevice_data();
    void linuxAutoTakesOnlyANamedOrVendorDevice();
    void macAutoSkipsKeyboardsForVendorPeripheral();
    void macAutoWithOnlyAKeyboardFails();
};

// store_full_configuration fills the state file first, so the query is answered with a full
// configuration. normalised_lines sets every timing value to zero, which lets the transcript be
// compared line for line.
void PendrelConnectTest::queryTranscriptOnOtherPlatforms()
{
    SimulatedDeviceFixture fixture;
    store_full_configuration(fixture.state_file());
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--query"});
    QCOMPARE(run.exit_code, 0);

    QStringList golden = {
        R"({"type":"timing","phase":"helper_ready","elapsed_ms":0,"process_uptime_ms":0,"command":"connect","platform":"linux"})",
        R"({"type":"timing","phase":"connect_command_start","elapsed_ms":0,"reconnect_attempt":0})",
        R"({"type":"timing","phase":"device_resolution_start","elapsed_ms":0})",
        R"({"type":"timing","phase":"device_resolution_end","elapsed_ms":0,"duration_ms":0,"native_device":false})",
        R"({"type":"timing","phase":"ble_connect_start","elapsed_ms":0})",
        R"({"type":"timing","phase":"ble_connect_end","elapsed_ms":0,"duration_ms":0})",
        R"({"type":"connected","address":"C0:FF:EE:00:00:01","device_id":""})",
        R"({"type":"timing","phase":"characteristic_collection_start","elapsed_ms":0})",
        SERVICES_LINE,
        R"({"type":"timing","phase":"characteristic_collection_end","elapsed_ms":0,"duration_ms":0,"write_count":1,"notify_count":1})",
        R"({"type":"write_ready","uuid":"0000ae41-0000-1000-8000-00805f9b34fb","short_uuid":"AE41"})",
        R"({"type":"timing","phase":"notify_subscribe_start","elapsed_ms":0})",
        R"({"type":"notify_ready","uuid":"0000ae42-0000-1000-8000-00805f9b34fb","short_uuid":"AE42"})",
        R"({"type":"timing","phase":"notify_subscribe_end","elapsed_ms":0,"duration_ms":0})",
        R"({"type":"timing","phase":"config_query_start","elapsed_ms":0})",
        QStringLiteral(R"({"type":"query_attempt","attempt":1,"round":1,"uuid":"0000ae41-0000-1000-8000-00805f9b34fb","short_uuid":"AE41","length":65,"data":"%1"})")
            .arg(query_text(65)),
        R"({"type":"write_ok","length":65,"query":true})",
    };
    // The stored configuration yields seven reply packets.
    const QStringList notifies = expected_notify_lines(fixture.state_file());
    QCOMPARE(notifies.size(), 7);
    golden.append(notifies.first());
    // first_config_packet belongs between the first notify and the rest, marking when the first
    // reply arrived.
    golden.append(R"({"type":"timing","phase":"first_config_packet","elapsed_ms":0,"duration_ms":0,"packet_count":1})");
    golden.append(notifies.mid(1));
    // packet_types lists the types of the seven received packets: 0, 2, 3, 4, 5, 6 and 254.
    // complete is true because the full set arrived.
    golden.append(R"({"type":"timing","phase":"config_query_end","elapsed_ms":0,"duration_ms":0,"packet_count":7,"packet_types":[0,2,3,4,5,6,254],"complete":true,"received":true})");
    QCOMPARE(run.normalised_lines(), golden);
    // A complete configuration ends the settle well before the listen window.
    QVERIFY(run.of_type("timing").last()["duration_ms"].toDouble() < 2500.0);
}

// The macOS transcript differs in these ways: resolution reports a native device, and the
// connected address is the peripheral identifier. A hardware probe reads the one-byte 2a19 value
// before the query, and the query packet is 64 bytes instead of 65. Two cleanup phases close the
// notify subscription at the end.
void PendrelConnectTest::queryTranscriptOnMacos()
{
    SimulatedDeviceFixture fixture;
    store_full_configuration(fixture.state_file());
    QJsonObject device = knob_device(ADDRESS);
    device["identifier"] = MAC_IDENTIFIER;
    // The system's connected list names the peripheral by its identifier, with both the HID
    // service and the vendor service.
    const QJsonObject mac{{"connected", QJsonArray{QJsonObject{
                                            {"identifier", MAC_IDENTIFIER}, {"name", "VORDELMIS"}, {"services", QJsonArray{"1812", "AE30"}}}}}};
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{device}}, {"mac", mac}});
    // HOME points into the fixture, so the address cache is written under the fixture's directory.
    const HelperRun run = fixture.run({"connect", MAC_IDENTIFIER, "--query"},
                                      {}, {QStringLiteral("HOME=") + fixture.path("home")});
    QCOMPARE(run.exit_code, 0);

    QStringList golden = {
        R"({"type":"timing","phase":"helper_ready","elapsed_ms":0,"process_uptime_ms":0,"command":"connect","platform":"darwin"})",
        R"({"type":"timing","phase":"connect_command_start","elapsed_ms":0,"reconnect_attempt":0})",
        R"({"type":"timing","phase":"device_resolution_start","elapsed_ms":0})",
        R"({"type":"timing","phase":"device_resolution_end","elapsed_ms":0,"duration_ms":0,"native_device":true})",
        R"({"type":"timing","phase":"ble_connect_start","elapsed_ms":0})",
        R"({"type":"timing","phase":"ble_connect_end","elapsed_ms":0,"duration_ms":0})",
        QStringLiteral(R"({"type":"connected","address":"%1","device_id":""})").arg(MAC_IDENTIFIER),
        R"({"type":"timing","phase":"characteristic_collection_start","elapsed_ms":0})",
        SERVICES_LINE,
        R"({"type":"timing","phase":"characteristic_collection_end","elapsed_ms":0,"duration_ms":0,"write_count":1,"notify_count":1})",
        R"({"type":"write_ready","uuid":"0000ae41-0000-1000-8000-00805f9b34fb","short_uuid":"AE41"})",
        R"({"type":"timing","phase":"notify_subscribe_start","elapsed_ms":0})",
        R"({"type":"notify_ready","uuid":"0000ae42-0000-1000-8000-00805f9b34fb","short_uuid":"AE42"})",
        R"({"type":"timing","phase":"notify_subscribe_end","elapsed_ms":0,"duration_ms":0})",
        R"({"type":"timing","phase":"hardware_probe_start","elapsed_ms":0})",
        R"({"type":"hardware_probe","online":true,"short_uuid":"2A19","length":1})",
        R"({"type":"timing","phase":"hardware_probe_end","elapsed_ms":0,"duration_ms":0,"online":true})",
        R"({"type":"timing","phase":"config_query_start","elapsed_ms":0})",
        QStringLiteral(R"({"type":"query_attempt","attempt":1,"round":1,"uuid":"0000ae41-0000-1000-8000-00805f9b34fb","short_uuid":"AE41","length":64,"data":"%1"})")
            .arg(query_text(64)),
        R"({"type":"write_ok","length":64,"query":true})",
    };
    const QStringList notifies = expected_notify_lines(fixture.state_file());
    golden.append(notifies.first());
    golden.append(R"({"type":"timing","phase":"first_config_packet","elapsed_ms":0,"duration_ms":0,"packet_count":1})");
    golden.append(notifies.mid(1));
    golden.append(R"({"type":"timing","phase":"config_query_end","elapsed_ms":0,"duration_ms":0,"packet_count":7,"packet_types":[0,2,3,4,5,6,254],"complete":true,"received":true})");
    golden.append(R"({"type":"timing","phase":"config_notify_cleanup_start","elapsed_ms":0})");
    golden.append(R"({"type":"timing","phase":"config_notify_cleanup_end","elapsed_ms":0,"duration_ms":0,"succeeded":true})");
    QCOMPARE(run.normalised_lines(), golden);

    QFile cache(fixture.path("home/Library/Application Support/VORDELMIS/ble_address.txt"));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    // The cache holds the identifier alone, with no newline after it.
    QCOMPARE(cache.readAll(), MAC_IDENTIFIER.toUtf8());
}

void PendrelConnectTest::packetBatchIsWrittenInOrderWithSpacing()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    // Packets of 64, 64 and 4 bytes give the total of 132 that write_ok reports alongside the
    // packet count 3.
    const QStringList packets = {packet_text(64, 0x02), packet_text(64, 0x04), packet_text(4, 0xFE)};
    QStringList arguments = {"connect", ADDRESS};
    for (const QString &packet : packets)
        arguments << "--write-packet" << packet;
    // A short listen window keeps the run brief once the batch is sent.
    arguments << "--listen" << "0.15";
    const HelperRun run = fixture.run(arguments);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"write_ok","length":132,"packets":3})"));

    const QList<QJsonObject> writes = fixture.writes();
    QCOMPARE(writes.size(), 3);
    for (int i = 0; i < writes.size(); ++i) {
        // Writes reach AE41 in the order the --write-packet options were given.
        QCOMPARE(writes[i]["data"].toString(), packets[i]);
        QCOMPARE(writes[i]["uuid"].toString(), QStringLiteral("AE41"));
    }
    // verify_writes_spaced checks the recorded writes against a spacing of 55 ms.
    verify_writes_spaced(writes, 55.0);

    // The save reached the device model, so the other link reads it back.
    verify_two_key_save(fixture.state_file());
}

void PendrelConnectTest::deviceDroppingMidBatchFailsWithoutWriteOk()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    // The device drops after the second of four packets. The batch fails with code 1, and write_ok
    // never appears. One session_disconnected line names the address, and the final error line
    // carries a trace.
    device["disconnect_after_writes"] = 2;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    QStringList arguments = {"connect", ADDRESS};
    for (uint8_t head : {0x02, 0x04, 0x05, 0x06})
        arguments << "--write-packet" << packet_text(64, head);
    const HelperRun run = fixture.run(arguments);
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.of_type("write_ok").isEmpty());
    QCOMPARE(run.of_type("session_disconnected").size(), 1);
    QCOMPARE(run.of_type("session_disconnected").first()["address"].toString(), ADDRESS);
    const QJsonObject error = run.messages.last();
    QCOMPARE(error["type"].toString(), QStringLiteral("error"));
    // The message starts with the connection-failure prefix the helper puts before the cause, the
    // same prefix seen in the malformed packet test.
    QVERIFY(error["message"].toString().startsWith(QStringLiteral("蓝牙连接失败：")));
    QVERIFY(error.contains("trace"));
}

void PendrelConnectTest::malformedPacketWritesNothing()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    // The first packet is valid, but the second, "03 FD 0", has an odd number of hex digits. No
    // write is recorded, so the whole batch is parsed before anything is sent.
    const HelperRun run = fixture.run({"connect", ADDRESS, "--write-packet", packet_text(64, 0x02), "--write-packet",
                                       "03 FD 0"});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.messages.last()["message"].toString(), QStringLiteral("蓝牙连接失败：hex length must be even"));
    QVERIFY(fixture.writes().isEmpty());
}

void PendrelConnectTest::writeRefusedAfterItWasSentFailsTheBatch()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    // The device refuses a write without response only after it was handed over. That late refusal
    // still fails the batch, and no write_ok line is printed.
    device["late_write_error_after"] = 1;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--write-packet", packet_text(64, 0x02), "--write-packet",
                                       packet_text(4, 0xFE)});
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.of_type("write_ok").isEmpty());
    QCOMPARE(run.messages.last()["message"].toString(),
             QStringLiteral("蓝牙连接失败：the device refused a write without response"));
}

void PendrelConnectTest::blobIsWrittenInSlices()
{
    SimulatedDeviceFixture fixture;
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}});
    // 500 hex characters are 250 bytes, sent in two writes. The first write's data has 125 * 3 - 1
    // = 374 characters: 125 bytes of two hex digits each, separated by single spaces, so a slice
    // holds 125 bytes.
    const HelperRun run = fixture.run({"connect", ADDRESS, "--write", QString(500, QLatin1Char('A')), "--listen", "0"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"write_ok","length":250})"));
    const QList<QJsonObject> writes = fixture.writes();
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes[0]["data"].toString().size(), 125 * 3 - 1);
}

void PendrelConnectTest::queryGoesToVendorWriteCharacteristicsOnly()
{
    SimulatedDeviceFixture fixture;
    // The vendor service lists ae01 before ae41, and an HID service 1812 adds a writable 2a4c. The
    // silent device makes the query move on to further targets, which exposes the order: AE41
    // first, then AE01, and 2A4C never.
    QJsonObject device = vendor_layout_device({"ae01", "ae41"});
    QJsonArray services = device["services"].toArray();
    services.append(QJsonObject{{"uuid", "1812"},
                                {"characteristics", QJsonArray{characteristic("2a4c", {"write-without-response"})}}});
    device["services"] = services;
    device["silent"] = true;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--query", "--listen", "1.2"});
    QCOMPARE(run.exit_code, 0);
    QStringList targets;
    for (const QJsonObject &write : fixture.writes())
        targets.append(write["uuid"].toString());
    QCOMPARE(targets.mid(0, 2), (QStringList{"AE41", "AE01"}));
    QVERIFY(!targets.contains("2A4C"));
    QCOMPARE(run.of_type("write_ready").first()["short_uuid"].toString(), QStringLiteral("AE41"));
    // toBool(true) makes a missing received key read as true and fail the check, so the line must
    // say false explicitly.
    QCOMPARE(run.of_type("timing").last()["received"].toBool(true), false);
}

void PendrelConnectTest::queryAcknowledgedAfterFirstSuccessfulWrite()
{
    SimulatedDeviceFixture fixture;
    store_full_configuration(fixture.state_file());
    QJsonObject device = vendor_layout_device({"ae41", "ae01"});
    // AE41 refuses writes, so the first query attempt becomes a warning and attempt 2 goes to
    // AE01. That write is the one acknowledged, and the device then still sends all seven
    // configuration packets.
    device["refuse_writes_on"] = QJsonArray{"AE41"};
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--query"});
    QCOMPARE(run.exit_code, 0);
    const QStringList types = run.types();
    // messages and lines share indexes, so the warning's position also locates the attempt line
    // and the write_ok line after it.
    const int warn = types.indexOf("warn");
    QVERIFY(warn > 0);
    QCOMPARE(run.messages[warn]["message"].toString(), QStringLiteral("查询写入失败 AE41：write refused"));
    QCOMPARE(types[warn + 1], QStringLiteral("query_attempt"));
    QCOMPARE(run.messages[warn + 1]["attempt"].toInt(), 2);
    QCOMPARE(run.messages[warn + 1]["short_uuid"].toString(), QStringLiteral("AE01"));
    QCOMPARE(run.lines[warn + 2], QByteArray(R"({"type":"write_ok","length":65,"query":true})"));
    QCOMPARE(run.of_type("notify").size(), 7);
}

// A write without response that the device refuses is reported only after it
// was handed over: it is still a failed query write.
void PendrelConnectTest::queryWriteRefusedLateIsWarnedNotAcknowledged()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = vendor_layout_device({"ae41", "ae01"});
    device["late_write_error_after"] = 1;
    device["silent"] = true;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--query", "--listen", "1"});
    QCOMPARE(run.exit_code, 0);
    const QStringList types = run.types();
    const int warn = types.indexOf("warn");
    QVERIFY(warn > 0);
    QCOMPARE(run.messages[warn]["message"].toString(),
             QStringLiteral("查询写入失败 AE41：the device refused a write without response"));
    // indexOf finds the first query_attempt, so no attempt line precedes the warning. The refused
    // AE41 attempt shows only as the warning, and the first attempt line is attempt 2 on AE01.
    QCOMPARE(types.indexOf("query_attempt"), warn + 1);
    QCOMPARE(run.messages[warn + 1]["attempt"].toInt(), 2);
    QCOMPARE(run.messages[warn + 1]["short_uuid"].toString(), QStringLiteral("AE01"));
    QCOMPARE(run.lines[warn + 2], QByteArray(R"({"type":"write_ok","length":65,"query":true})"));
    // A single write_ok: the late-refused write on AE41 is never acknowledged.
    QCOMPARE(run.of_type("write_ok").size(), 1);
}

// On macOS, a device that never answers the query is reconnected. connect_command_start appears
// three times with reconnect_attempt 0, 1 and 2, and two query_reconnect lines count attempts 1
// and 2 of at most 2. None of these reconnects is reported as session_disconnected. The empty mac
// object scripts no connected peripherals.
void PendrelConnectTest::silentMacDeviceIsReconnectedTwice()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    device["silent"] = true;
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{device}}, {"mac", QJsonObject{}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--query", "--listen", "0.4"},
                                      {}, {QStringLiteral("HOME=") + fixture.path("home")});
    QCOMPARE(run.exit_code, 0);
    QList<int> passes;
    for (const QJsonObject &timing : run.of_type("timing")) {
        if (timing["phase"] == QStringLiteral("connect_command_start"))
            passes.append(timing["reconnect_attempt"].toInt());
    }
    QCOMPARE(passes, (QList<int>{0, 1, 2}));
    const QList<QJsonObject> reconnects = run.of_type("query_reconnect");
    QCOMPARE(reconnects.size(), 2);
    QCOMPARE(reconnects[0]["attempt"].toInt(), 1);
    QCOMPARE(reconnects[1]["attempt"].toInt(), 2);
    QCOMPARE(reconnects[1]["max_attempts"].toInt(), 2);
    QVERIFY(run.of_type("session_disconnected").isEmpty());
    // An address that is not a peripheral identifier is never cached.
    QVERIFY(!QFile::exists(fixture.path("home/Library/Application Support/VORDELMIS/ble_address.txt")));
}

void PendrelConnectTest::chattyDeviceEndsTheSettleAfterTheDeadline()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    // A chattering device gives the settle no quiet moment to end on, so it ends at its deadline.
    // The query ends as received but not complete, under 3 s with a 1 s listen window.
    device["chatter_ms"] = 40;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--query", "--listen", "1"});
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, 0);
    const QJsonObject end = run.of_type("timing").last();
    QCOMPARE(end["phase"].toString(), QStringLiteral("config_query_end"));
    QCOMPARE(end["received"].toBool(), true);
    QCOMPARE(end["complete"].toBool(), false);
    QVERIFY(end["duration_ms"].toDouble() < 3000.0);
}

void PendrelConnectTest::subscriptionThatNeverAnswersTimesOut()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    // The subscription is never answered. After the 5 s limit named in the warning the helper
    // carries on and the batch still succeeds, so a failed subscription is a warning and not an
    // error.
    device["subscribe_hang"] = true;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    const HelperRun run = fixture.run({"connect", ADDRESS, "--write-packet", "03 FD FE FF", "--listen", "0"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.of_type("warn").first()["message"].toString(), QStringLiteral("订阅失败 AE42：subscribe timed out after 5 s"));
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"write_ok","length":4,"packets":1})"));
}

void PendrelConnectTest::mtuArgumentRejectedByLibrary()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    device["reject_mtu"] = true;
    fixture.set_scenario({{"devices", QJsonArray{device}}});
    // With --use-mtu-arg the MTU is handed to the library, which here refuses it. This known
    // failure exits 1 without a trace, unlike the unexpected failures, which carry one.
    const HelperRun run = fixture.run({"connect", ADDRESS, "--use-mtu-arg", "--mtu", "247"});
    QCOMPARE(run.exit_code, 1);
    const QJsonObject error = run.messages.last();
    QCOMPARE(error["message"].toString(), QStringLiteral("蓝牙 LE 支持库不接受 MTU 参数：unexpected keyword argument 'mtu'"));
    QVERIFY(!error.contains("trace"));

    // Same fixture and scenario: without --use-mtu-arg the run succeeds, so the MTU reaches the
    // library only when that flag is given.
    const HelperRun without_flag = fixture.run({"connect", ADDRESS, "--mtu", "247", "--listen", "0"});
    QCOMPARE(without_flag.exit_code, 0);
}

void PendrelConnectTest::linuxAutoFindsBlueZConnectedProduct()
{
    SimulatedDeviceFixture fixture;
    store_full_configuration(fixture.state_file());
    // The connected list holds an HID-only keyboard and the product with the vendor service ae30,
    // its address in lower case. The helper takes the product and reports the address in the
    // upper-case form of ADDRESS. --listen 12 leaves room for all seven packets.
    const QJsonArray connected = {
        QJsonObject{{"address", "11:22:33:44:55:66"}, {"name", "K380 Keyboard"}, {"services", QJsonArray{"1812"}}},
        QJsonObject{{"address", "c0:ff:ee:00:00:01"}, {"name", "VORDELMIS"}, {"services", QJsonArray{"1812", "ae30"}}},
    };
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}, {"bluez_connected", connected}});
    const HelperRun run = fixture.run({"connect", "auto", "--query", "--auto", "--listen", "12"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.of_type("connected").first()["address"].toString(), ADDRESS);
    QCOMPARE(run.of_type("notify").size(), 7);
}

void PendrelConnectTest::linuxAutoNeverPicksAKeyboard()
{
    SimulatedDeviceFixture fixture;
    // A scripted device exists at the keyboard's address, and the keyboard is the only connected
    // entry. Even so, an HID-only keyboard is never chosen: the run fails with code 1, never
    // connects and writes nothing.
    const QJsonArray connected = {
        QJsonObject{{"address", "11:22:33:44:55:66"}, {"name", "K380 Keyboard"}, {"services", QJsonArray{"1812"}}}};
    fixture.set_scenario({{"devices", QJsonArray{knob_device("11:22:33:44:55:66")}}, {"bluez_connected", connected}});
    const HelperRun run = fixture.run({"connect", "auto", "--query", "--auto"});
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.of_type("connected").isEmpty());
    QCOMPARE(run.messages.last()["message"].toString(),
             QStringLiteral("未找到系统已连接的 VORDELMIS，请先在系统蓝牙设置中连接"));
    QVERIFY(fixture.writes().isEmpty());
}

void PendrelConnectTest::linuxAutoTakesOnlyANamedOrVendorDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonArray>("services");
    QTest::addColumn<bool>("taken");

    // A connected address that discovery did not report has no name and no services.
    QTest::newRow("nameless, no services") << QString() << QJsonArray{} << false;
    QTest::newRow("nameless, HID only") << QString() << QJsonArray{"1812"} << false;
    QTest::newRow("blank name, HID only") << QString("  ") << QJsonArray{"1812"} << false;
    QTest::newRow("nameless, vendor service") << QString() << QJsonArray{"1812", "ae30"} << true;
    QTest::newRow("product name in other text") << QString("my vordelmis knob") << QJsonArray{} << true;
}

void PendrelConnectTest::linuxAutoTakesOnlyANamedOrVendorDevice()
{
    QFETCH(QString, name);
    QFETCH(QJsonArray, services);
    QFETCH(bool, taken);
    SimulatedDeviceFixture fixture;
    // Each row puts one connected entry at ADDRESS. It is taken when its name contains the product
    // name, in any case and among other words, or when its services include ae30. It is refused
    // otherwise, including when the name is blank.
    const QJsonArray connected = {QJsonObject{{"address", ADDRESS}, {"name", name}, {"services", services}}};
    fixture.set_scenario({{"devices", QJsonArray{knob_device(ADDRESS)}}, {"bluez_connected", connected}});
    const HelperRun run = fixture.run({"connect", "auto", "--auto", "--listen", "0"});
    QCOMPARE(run.exit_code, taken ? 0 : 1);
    QCOMPARE(run.of_type("connected").size(), taken ? 1 : 0);
    if (!taken)
        QCOMPARE(run.messages.last()["message"].toString(),
                 QStringLiteral("未找到系统已连接的 VORDELMIS，请先在系统蓝牙设置中连接"));
}

void PendrelConnectTest::macAutoSkipsKeyboardsForVendorPeripheral()
{
    SimulatedDeviceFixture fixture;
    QJsonObject device = knob_device(ADDRESS);
    device["identifier"] = MAC_IDENTIFIER;
    // The macOS list puts a keyboard first, then a peripheral whose name lacks the product name
    // but whose services include ae30. The vendor service alone is enough for that peripheral to
    // be chosen over the keyboard.
    const QJsonArray connected = {
        QJsonObject{{"identifier", "AAAAAAAA-0000-4000-8000-000000000001"}, {"name", "Magic Keyboard"}, {"services", QJsonArray{"1812"}}},
        QJsonObject{{"identifier", MAC_IDENTIFIER}, {"name", "Knob"}, {"services", QJsonArray{"ae30"}}},
    };
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{device}}, {"mac", QJsonObject{{"connected", connected}}}});
    const HelperRun run = fixture.run({"connect", "auto", "--auto", "--listen", "0"},
                                      {}, {QStringLiteral("HOME=") + fixture.path("home")});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.of_type("connected").first()["address"].toString(), MAC_IDENTIFIER);
}

void PendrelConnectTest::macAutoWithOnlyAKeyboardFails()
{
    SimulatedDeviceFixture fixture;
    const QString keyboard = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
    QJsonObject device = knob_device(ADDRESS);
    device["identifier"] = keyboard;
    // With only an HID keyboard connected, the macOS run fails with its own message, which names
    // macOS unlike the Linux one, and nothing is written.
    const QJsonArray connected = {
        QJsonObject{{"identifier", keyboard}, {"name", "Magic Keyboard"}, {"services", QJsonArray{"1812"}}}};
    fixture.set_scenario({{"platform", "darwin"}, {"devices", QJsonArray{device}}, {"mac", QJsonObject{{"connected", connected}}}});
    const HelperRun run = fixture.run({"connect", "auto", "--auto", "--query"},
                                      {}, {QStringLiteral("HOME=") + fixture.path("home")});
    QCOMPARE(run.exit_code, 1);
    QCOMPARE(run.messages.last()["message"].toString(),
             QStringLiteral("未找到系统已连接的 VORDELMIS，请先在 macOS 蓝牙设置中连接"));
    QVERIFY(fixture.writes().isEmpty());
}

QTEST_GUILESS_MAIN(PendrelConnectTest)
#include "tst_pendrel_connect.moc"
