/*
 * Runs the helper's Windows native branch end to end against a scripted Windows runtime and a
 * simulated knob, then checks its printed JSON lines, exit codes, the bytes written to the device
 * and the runtime's own call log. Each test builds a SimulatedDeviceFixture and writes a win32
 * scenario that lists the system's devices and their behaviours, such as faults, hangs, write
 * results or service layouts. It then runs the helper with arguments and optional stdin, and
 * compares the result with golden lines built by the helpers in the anonymous namespace. The
 * runtime appends one JSON object per call to calls.jsonl in the fixture's folder, and
 * runtime_calls reads that file back. Data-driven slots take their rows from the matching _data
 * table.
 */
#include "tests/helper/helper_run.h"
#include "tests/helper/knob_configuration.h"
#include "tests/sim/simulated_knob_device.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The knob's address. DEVICE_ID ends in the same six bytes in lower case, and the helper takes its
// reported address from the last address inside an id, as deviceIdWithTwoAddressesGivesTheLast
// checks.
const QString ADDRESS = QStringLiteral("C0:FF:EE:00:00:01");
const QString DEVICE_ID = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c0:ff:ee:00:00:01");
// AE41 and AE01 are the two write characteristics that query passes try in turn.
// query_attempt_line cuts characters 4 to 7 out of them and upper-cases them, so "0000ae41-..."
// gives the short form "AE41".
const QString AE41 = QStringLiteral("0000ae41-0000-1000-8000-00805f9b34fb");
const QString AE01 = QStringLiteral("0000ae01-0000-1000-8000-00805f9b34fb");

// Long time limits run a hundred times faster; the scripted runtime's own
// answers still come within a few virtual seconds at most.
constexpr double FAST_TIME = 0.01;

// The knob as the Windows system knows it: paired and connected.
QJsonObject windows_knob(const QJsonObject &extra = {})
{
    // By default the device is both paired and connected. These are the states the connected and
    // paired selectors search for in systemListUsesSelectorsInOrder.
    QJsonObject device{{"name", "VORDELMIS"}, {"address", ADDRESS}, {"id", DEVICE_ID}, {"paired", true}, {"connected", true}};
    // Keys in extra overwrite the defaults because they are assigned afterwards. For example,
    // windows_knob({{"connected", false}}) gives the same device, disconnected, and {"id", ...}
    // replaces DEVICE_ID.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        device[it.key()] = it.value();
    return device;
}

// A Windows scenario with the runtime's call log in the fixture's folder.
void set_windows_scenario(SimulatedDeviceFixture &fixture, const QJsonArray &devices, const QJsonObject &runtime = {},
                          double time_scale = 1.0)
{
    // The runtime options, such as "errors", "hang", "unavailable" or "missing_selectors", form
    // the "windows" object. The "devices" and "call_log" values are set after them, so they win
    // over keys of the same name.
    QJsonObject windows = runtime;
    windows["devices"] = devices;
    // The call log is always put in the fixture's own folder, so runtime_calls and asked_waits
    // read only this test's calls.
    windows["call_log"] = fixture.path("calls.jsonl");
    QJsonObject scenario{{"platform", "win32"}, {"windows", windows}};
    // time_scale is written only when it differs from 1.0, so scenarios that run at normal speed
    // carry no such field.
    if (time_scale != 1.0)
        scenario["time_scale"] = time_scale;
    fixture.set_scenario(scenario);
}

// Reads the call log back as JSON objects in the order they were written. If no call was ever
// logged and the file is missing, the result is an empty list.
QList<QJsonObject> runtime_calls(const SimulatedDeviceFixture &fixture, const QString &call = QString())
{
    QList<QJsonObject> list;
    QFile file(fixture.path("calls.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    // Splitting on newlines leaves an empty last piece after the final line. The isEmpty check
    // below drops it.
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A line that is not a JSON object gives an empty object, whose "call" is an empty string.
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        // The runtime's calls, or the one asked for; waits only when asked.
        const QString name = entry["call"].toString();
        // With no call named, every entry except "wait" is kept, so call sequences are compared
        // without the timing waits. With a name, only exact matches are kept, for example
        // runtime_calls(fixture, "wait") for asked_waits.
        if (!line.isEmpty() && (call.isEmpty() ? name != QLatin1String("wait") : name == call))
            list.append(entry);
    }
    return list;
}

// Call names in log order, without waits. The tests compare these to pinned sequences such as
// open, subscribe, write, unsubscribe, close.
QStringList call_names(const SimulatedDeviceFixture &fixture)
{
    QStringList names;
    for (const QJsonObject &entry : runtime_calls(fixture))
        names.append(entry["call"].toString());
    return names;
}

// Loads any state the test has already stored before setting the faults, then saves it back.
// queryByIdTranscript relies on this order: the full configuration is stored first and keeps its
// contents when the doubled-report fault is added.
void set_device_faults(const QString &state_file, const SimulatedKnobDevice::Faults &faults)
{
    SimulatedKnobDevice device;
    if (QFile::exists(state_file))
        device.loadState(state_file.toStdString());
    // setFaults replaces the fault set on the loaded model, and saveState persists both the faults
    // and the earlier state to the same file.
    device.setFaults(faults);
    device.saveState(state_file.toStdString());
}

// The notify line of the native connect: no UUID fields.
QString notify_line(const SimulatedKnobDevice::Packet &bytes)
{
    // The key order and spacing must match the helper's output exactly, because golden transcripts
    // are compared as strings. The length is the byte count, not the hex text length.
    return QStringLiteral(R"({"type":"notify","data":"%1","length":%2})").arg(hex_text(bytes)).arg(bytes.size());
}

// Builds the notify lines the device should send back for a configuration query, taken from the
// same state file the simulated device answers from.
QStringList expected_replies(const QString &state_file, bool doubled)
{
    SimulatedKnobDevice device;
    // Without a state file the model starts from its defaults. This is the case in
    // autoQueryTranscript and refusedFirstQueryWriteNumbersFromTwo, which store nothing.
    if (QFile::exists(state_file))
        device.loadState(state_file.toStdString());
    QStringList lines;
    // Each packet is taken by value, so the insert and resize below change only this copy and not
    // the model's own replies.
    for (SimulatedKnobDevice::Packet packet : device.configReplyPackets()) {
        // With the doubled-report fault, each reply carries 0x03 in front and is sized to 64
        // bytes. A 10-byte reply, for example, becomes 11 bytes and is then resized to 64.
        if (doubled) {
            packet.insert(packet.begin(), 0x03);
            packet.resize(64);
        }
        lines.append(notify_line(packet));
    }
    return lines;
}

// The transcript with its notify lines moved to the end, each kind in its
// own order. Notifications come on the runtime's own thread, so on a loaded
// machine a reply can be printed before the line that reports the write that
// asked for it; only that interleaving is free.
QStringList with_notifies_last(const QStringList &lines)
{
    // Splits lines into notify lines and all others, keeping each group in its own order, then
    // joins them with the notify lines last.
    QStringList others;
    QStringList notifies;
    for (const QString &line : lines)
        (line.startsWith(QLatin1String(R"({"type":"notify",)")) ? notifies : others).append(line);
    // Both the run's lines and the golden lines are passed through this, so only the relative
    // order between the two groups is ignored.
    return others + notifies;
}

// The lines from "connected" up to the query's acknowledgement, for the
// default layout (AE30 with AE41/AE42, AE40 with AE01/AE02).
QStringList connect_preamble(const QString &address, const QString &device_id)
{
    // The fixed lines of a native connect, in order: timing, connected, the chosen write
    // characteristic, the GATT summary, and one notify_ready for each notify characteristic. The
    // notify_ready lines follow the order of notify_uuids, AE42 then AE02.
    return {
        R"({"type":"timing","phase":"helper_ready","elapsed_ms":0,"process_uptime_ms":0,"command":"connect","platform":"win32"})",
        QStringLiteral(R"({"type":"connected","address":"%1","device_id":"%2"})").arg(address, device_id),
        R"({"type":"write_ready","uuid":"0000ae41-0000-1000-8000-00805f9b34fb","short_uuid":"AE41"})",
        R"({"type":"gatt_uuids","write_uuid":"0000AE41-0000-1000-8000-00805F9B34FB","notify_uuids":["0000AE42-0000-1000-8000-00805F9B34FB","0000AE02-0000-1000-8000-00805F9B34FB"]})",
        R"({"type":"notify_ready","uuid":"0000ae42-0000-1000-8000-00805f9b34fb","short_uuid":"AE42"})",
        R"({"type":"notify_ready","uuid":"0000ae02-0000-1000-8000-00805f9b34fb","short_uuid":"AE02"})",
    };
}

// Builds one query_attempt line. attempt counts from 1 over the write characteristics, and the
// data is the 64-byte query text.
QString query_attempt_line(int attempt, const QString &uuid)
{
    // Two arg calls are used because the first takes an int. The second fills %2, %3 and %4
    // together. For AE01 this gives the short UUID "AE01".
    return QStringLiteral(R"({"type":"query_attempt","attempt":%1,"uuid":"%2","short_uuid":"%3","length":64,"data":"%4"})")
        .arg(attempt)
        .arg(uuid, uuid.mid(4, 4).toUpper(), query_text(64));
}

// The waits the helper asked for, each kind and length once, in the order
// they were first asked: "what seconds".
QStringList asked_waits(const SimulatedDeviceFixture &fixture)
{
    // Turns each logged wait into "<what> <seconds>", for example "GetGattServicesAsync 8" or
    // "pause 0.06". Repeated waits appear once, in first-seen order.
    QStringList waits;
    for (const QJsonObject &entry : runtime_calls(fixture, "wait")) {
        // QString::number drops trailing zeros, so 5.0 becomes "5" and 1.5 stays "1.5". This is
        // the form used in the everyTimeLimitAndPauseIsPinned rows.
        const QString wait = entry["for"].toString() + QLatin1Char(' ') + QString::number(entry["seconds"].toDouble());
        if (!waits.contains(wait))
            waits.append(wait);
    }
    return waits;
}

QByteArray session_input(const QStringList &commands)
{
    // Joins the commands into newline-separated UTF-8 and ends with a newline, so the last command
    // is a complete line as well.
    return (commands.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QString write_command(const QStringList &packets)
{
    // Builds a compact one-line JSON write command that carries the hex packets as a string array.
    // This matches the line shape the session expects on stdin.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "write"}, {"packets", QJsonArray::fromStringList(packets)}})
                                 .toJson(QJsonDocument::Compact));
}

// The hex data of each write the fixture recorded, in write order. The fixture records writes that
// later fail or raise, too.
QStringList written_data(const SimulatedDeviceFixture &fixture)
{
    QStringList data;
    for (const QJsonObject &write : fixture.writes())
        data.append(write["data"].toString());
    return data;
}

} // namespace

// The Windows native branch of pendrel over the scripted Windows runtime.
class PendrelWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each slot with a _data twin runs once per row added in that table. The other slots run once.
    void queryByIdTranscript();
    void autoQueryTranscript();
    void silentDeviceGetsOnePassUntilTheDeadline();
    void refusedFirstQueryWriteNumbersFromTwo();
    void unreadableNotificationIsAWarning();
    void packetsAreWrittenSpacedToTheDevice();
    void blobIsWrittenInSlicesOf125();
    void refusedWriteFailsTheRun_data();
    void refusedWriteFailsTheRun();
    void discoveryRetriesPastTheCache_data();
    void discoveryRetriesPastTheCache();
    void subscriptionsChooseNotifyOrIndicate();
    void subscriptionProblemsAreWarnings_data();
    void subscriptionProblemsAreWarnings();
    void lookupFailures_data();
    void lookupFailures();
    void systemListUsesSelectorsInOrder_data();
    void systemListUsesSelectorsInOrder();
    void deviceIdWithTwoAddressesGivesTheLast();
    void genericConnectResolvesTheSystemDeviceByAddress();
    void statusAsksTheRuntime_data();
    void statusAsksTheRuntime();
    void sessionConnectsWritesAndQuits();
    void sessionRetriesAStatusAtOnce();
    void sessionRefusesADeeplyNestedLineAndGoesOn();
    void sessionRetriesAFailedCallAfterAPause();
    void sessionUsesTheCachedWriteCharacteristic_data();
    void sessionUsesTheCachedWriteCharacteristic();
    void timeLimitsExpireAsFailures_data();
    void timeLimitsExpireAsFailures();
    void everyTimeLimitAndPauseIsPinned_data();
    void everyTimeLimitAndPauseIsPinned();
};

// Queries a knob whose replies carry a doubled report id, then checks the full transcript and the
// exact runtime call sequence.
void PendrelWindowsTest::queryByIdTranscript()
{
    SimulatedDeviceFixture fixture;
    // The stored configuration determines the reply packets. It must be written before
    // set_device_faults, which loads it and saves it back.
    store_full_configuration(fixture.state_file());
    SimulatedKnobDevice::Faults doubled;
    doubled.doubledReportId = true;
    set_device_faults(fixture.state_file(), doubled);
    set_windows_scenario(fixture, {windows_knob()});

    // Connecting by device id skips any device-list lookup, which is why the call sequence below
    // starts at from_id and has no find_all.
    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--query", "--listen", "20"});
    QCOMPARE(run.exit_code, 0);
    QStringList golden = connect_preamble(ADDRESS, DEVICE_ID);
    golden << query_attempt_line(1, AE41) << R"({"type":"write_ok","length":64,"query":true})";
    const QStringList replies = expected_replies(fixture.state_file(), true);
    // The stored full configuration yields seven replies. The last one starts with the bytes
    // checked on the next line, after the added 0x03.
    QCOMPARE(replies.size(), 7);
    QVERIFY(replies.last().contains(QStringLiteral("\"data\":\"03 03 FD FE FF 00")));
    golden << replies;
    // Notifications may come on another thread, so the order between notify lines and other lines
    // is not fixed. Both sides are reordered the same way before the comparison.
    QCOMPARE(with_notifies_last(run.normalised_lines()), with_notifies_last(golden));
    // Half a second of quiet after the replies ends the query long before its deadline.
    QVERIFY(run.seconds < 10.0);

    // Open the device and session, keep the connection, discover one service list and two
    // characteristic lists, then subscribe to two channels with a handler and a CCCD write each.
    // After one query write, both handlers are removed and the session and device are closed.
    QCOMPARE(call_names(fixture),
             QStringList({"from_id", "gatt_session", "maintain_connection", "get_gatt_services", "get_characteristics",
                          "get_characteristics", "add_value_changed", "write_cccd", "add_value_changed", "write_cccd",
                          "write_value", "remove_value_changed", "remove_value_changed", "session_close", "device_close"}));
    // The helper asks to keep the connection, reads the service list from the cache first and
    // writes without response.
    QCOMPARE(runtime_calls(fixture, "maintain_connection").first()["value"].toBool(), true);
    QCOMPARE(runtime_calls(fixture, "get_gatt_services").first()["cached"].toBool(), true);
    QCOMPARE(runtime_calls(fixture, "write_value").first()["without_response"].toBool(), true);
}

void PendrelWindowsTest::autoQueryTranscript()
{
    SimulatedDeviceFixture fixture;
    // The knob's id ends in D4:5E:EC:01:02:03, which is the address the connected line must
    // report.
    const QString knob_id = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-d4:5e:ec:01:02:03");
    // The first device has no id and its name does not match, so auto connect has to choose the
    // second one.
    const QJsonArray devices = {
        QJsonObject{{"name", "K380 Keyboard"}, {"address", "11:22:33:44:55:66"}, {"connected", true}},
        QJsonObject{{"name", "VORDELMIS"}, {"address", "D4:5E:EC:01:02:03"}, {"id", knob_id}, {"connected", true}},
    };
    set_windows_scenario(fixture, devices);

    // "auto" as the address together with --auto makes the helper search the system's device lists
    // instead of using a given address or id.
    const HelperRun run = fixture.run({"connect", "auto", "--query", "--auto"});
    QCOMPARE(run.exit_code, 0);
    QStringList golden = connect_preamble("D4:5E:EC:01:02:03", knob_id);
    golden << query_attempt_line(1, AE41) << R"({"type":"write_ok","length":64,"query":true})";
    golden << expected_replies(fixture.state_file(), false);
    QCOMPARE(with_notifies_last(run.normalised_lines()), with_notifies_last(golden));
    // The connected list already holds the knob, so no other selector is asked for. This matches
    // the "connected ends the search" row of systemListUsesSelectorsInOrder.
    QCOMPARE(runtime_calls(fixture, "find_all").size(), 1);
    QCOMPARE(runtime_calls(fixture, "find_all").first()["selector"].toString(), QStringLiteral("connected"));
}

void PendrelWindowsTest::silentDeviceGetsOnePassUntilTheDeadline()
{
    SimulatedDeviceFixture fixture;
    // The silent flag means the device never answers. A time scale of 0.1 makes the 6-second
    // listen take about 0.6 real seconds.
    set_windows_scenario(fixture, {windows_knob({{"silent", true}})}, {}, 0.1);

    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--query", "--listen", "6"});
    QCOMPARE(run.exit_code, 0);
    QStringList golden = connect_preamble(ADDRESS, DEVICE_ID);
    // The first write went through but got no reply, so the pass goes on to AE01 as attempt 2. No
    // line follows that attempt.
    golden << query_attempt_line(1, AE41) << R"({"type":"write_ok","length":64,"query":true})"
           << query_attempt_line(2, AE01);
    // No notify lines are expected, so the transcript is compared in its exact order, without
    // reordering.
    QCOMPARE(run.normalised_lines(), golden);
    // One pass over the two write characteristics, then only waiting.
    QCOMPARE(written_data(fixture), QStringList({query_text(64), query_text(64)}));
    // The run lasted until its deadline: 6 virtual seconds.
    QVERIFY(run.seconds >= 0.6);
}

void PendrelWindowsTest::refusedFirstQueryWriteNumbersFromTwo()
{
    SimulatedDeviceFixture fixture;
    // write_results gives the status of each write in turn. Here the first query write reports
    // Unreachable, and later writes use the runtime's default result.
    set_windows_scenario(fixture, {windows_knob({{"write_results", QJsonArray{"Unreachable"}}})});

    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--query"});
    QCOMPARE(run.exit_code, 0);
    QStringList golden = connect_preamble(ADDRESS, DEVICE_ID);
    // The refused write on AE41 becomes a warning and not an error. The next attempt on AE01 is
    // still numbered 2, because attempts count the characteristics tried and not the writes that
    // succeeded.
    golden << R"({"type":"warn","message":"查询写入失败 AE41"})" << query_attempt_line(2, AE01);
    golden << expected_replies(fixture.state_file(), false);
    QCOMPARE(with_notifies_last(run.normalised_lines()), with_notifies_last(golden));
    // The successful AE01 write prints no write_ok line. Only replies follow it.
    QVERIFY(run.of_type("write_ok").isEmpty());
}

void PendrelWindowsTest::unreadableNotificationIsAWarning()
{
    SimulatedDeviceFixture fixture;
    // garbled_notifications makes every notification buffer unreadable to the helper.
    set_windows_scenario(fixture, {windows_knob({{"garbled_notifications", true}})});

    // A listen of 1 second keeps the run short, because no reply is ever accepted.
    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--query", "--listen", "1"});
    QCOMPARE(run.exit_code, 0);
    QVERIFY(run.of_type("notify").isEmpty());
    // The light packet and the end packet, once for each query write.
    const QList<QJsonObject> warnings = run.of_type("warn");
    // At least two warnings are expected, one for each query write, and each carries the runtime's
    // read error after the fixed prefix.
    QVERIFY(warnings.size() >= 2);
    for (const QJsonObject &warning : warnings)
        QCOMPARE(warning["message"].toString(), QStringLiteral("通知数据转换失败：the buffer cannot be read"));
    // No reply counted, so the pass went on to the second channel.
    QCOMPARE(run.of_type("query_attempt").size(), 2);
}

void PendrelWindowsTest::packetsAreWrittenSpacedToTheDevice()
{
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob()});
    // Three 65-byte packets, so the write_ok line reports 3 × 65 = 195 bytes in 3 packets.
    const QStringList packets = {packet_text(65, 0x02), packet_text(65, 0x04), packet_text(65, 0xFE)};
    // --listen 0 ends the run soon after the writes. The pinned test shows that 0.3 s of listening
    // is still kept.
    QStringList arguments = {"connect", ADDRESS, "--device-id", DEVICE_ID, "--listen", "0"};
    for (const QString &packet : packets)
        arguments << "--write-packet" << packet;

    const HelperRun run = fixture.run(arguments);
    QCOMPARE(run.exit_code, 0);
    // write_ok must be the last line, with nothing printed after the writes.
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"write_ok","length":195,"packets":3})"));
    const QList<QJsonObject> writes = fixture.writes();
    QCOMPARE(written_data(fixture), packets);
    // Each packet goes to AE41, the first write characteristic of the default layout.
    for (const QJsonObject &write : writes)
        QCOMPARE(write["uuid"].toString(), QStringLiteral("AE41"));
    // The helper pauses 0.06 s between packets, as everyTimeLimitAndPauseIsPinned pins. A 55 ms
    // floor checks that spacing and leaves room for timer rounding.
    verify_writes_spaced(writes, 55.0);

    // The device model behind the state file holds the save.
    verify_two_key_save(fixture.state_file());
}

void PendrelWindowsTest::blobIsWrittenInSlicesOf125()
{
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob()});
    // 300 bytes holding 0..255 and then 0..43, because char(i) wraps at 256.
    QByteArray blob(300, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i);

    // --write takes the whole blob as space-separated hex, and the helper cuts it into slices
    // itself.
    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--write",
                                       QString::fromLatin1(blob.toHex(' '))});
    QCOMPARE(run.exit_code, 0);
    // 300 bytes give slices of 125, 125 and 50 bytes, so three packets are written.
    QCOMPARE(run.lines.last(), QByteArray(R"({"type":"write_ok","length":300,"packets":3})"));
    const QStringList data = written_data(fixture);
    QCOMPARE(data.size(), 3);
    // The recorded data is upper-case hex with spaces, so the expected slices are converted the
    // same way.
    QCOMPARE(data[0], QString::fromLatin1(blob.left(125).toHex(' ').toUpper()));
    QCOMPARE(data[1], QString::fromLatin1(blob.mid(125, 125).toHex(' ').toUpper()));
    QCOMPARE(data[2], QString::fromLatin1(blob.mid(250).toHex(' ').toUpper()));
}

void PendrelWindowsTest::refusedWriteFailsTheRun_data()
{
    // results scripts the status or error of each write in turn. job gives the extra arguments,
    // message the expected error, and writes the number of writes the fixture should record.
    QTest::addColumn<QJsonArray>("results");
    QTest::addColumn<QStringList>("job");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("writes");

    const QStringList packets = {"--write-packet", packet_text(65, 0x02), "--write-packet", packet_text(65, 0x04),
                                 "--write-packet", packet_text(65, 0xFE)};
    // The first packet succeeds and the second gets an Unreachable status, so two writes are
    // recorded and the third is never sent.
    QTest::newRow("packet answered with a status")
        << QJsonArray{"Success", "Unreachable"} << packets << "写入 HID 报告失败" << 2;
    // The first write raises an error instead of returning a status, so only that one write is
    // recorded.
    QTest::newRow("packet write raises")
        << QJsonArray{QJsonObject{{"error", "device busy"}}} << packets << "写入 HID 报告失败" << 1;
    // 600 hex digits are sliced for writing. The second slice gets AccessDenied, so two writes are
    // recorded and the run fails with the data-write message.
    QTest::newRow("blob slice refused")
        << QJsonArray{"Success", "AccessDenied"} << QStringList{"--write", QString(600, QLatin1Char('A'))}
        << "写入数据失败" << 2;
}

void PendrelWindowsTest::refusedWriteFailsTheRun()
{
    QFETCH(QJsonArray, results);
    QFETCH(QStringList, job);
    QFETCH(QString, message);
    QFETCH(int, writes);
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob({{"write_results", results}})});

    // The job's arguments are appended after the fixed connect arguments, and --listen 0 keeps the
    // run short.
    const HelperRun run = fixture.run(QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID, "--listen", "0"} + job);
    // A failed write is a failed run, whatever else the application checks.
    QCOMPARE(run.exit_code, 1);
    QVERIFY(run.of_type("write_ok").isEmpty());
    // The error line must be the last line printed.
    QCOMPARE(run.lines.last(), QStringLiteral(R"({"type":"error","message":"%1"})").arg(message).toUtf8());
    // The writes stop at the failed one.
    QCOMPARE(fixture.writes().size(), writes);
    // Even after the failure, the session and then the device are closed, and these are the last
    // two runtime calls.
    QCOMPARE(call_names(fixture).mid(call_names(fixture).size() - 2), QStringList({"session_close", "device_close"}));
}

void PendrelWindowsTest::discoveryRetriesPastTheCache_data()
{
    // device holds the discovery behaviour, cached lists the cached flag of each get_gatt_services
    // call in order, and code is the expected exit code.
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QList<bool>>("cached");
    QTest::addColumn<int>("code");

    // The cache already has both services, so one cached discovery is enough.
    QTest::newRow("cache complete") << QJsonObject{} << QList<bool>{true} << 0;
    // The cache has only AE30, so one more discovery past the cache follows.
    QTest::newRow("cache lacks AE40") << QJsonObject{{"cached_services", QJsonArray{"ae30"}}} << QList<bool>{true, false}
                                      << 0;
    // An empty cache and two failing uncached attempts give one cached call and then three
    // uncached calls, and the third uncached call succeeds.
    QTest::newRow("device unreachable twice")
        << QJsonObject{{"cached_services", QJsonArray{}}, {"uncached_failures", 2}}
        << QList<bool>{true, false, false, false} << 0;
    // The uncached attempts keep failing. The helper stops after one cached and four uncached
    // attempts and fails the run.
    QTest::newRow("never complete")
        << QJsonObject{{"cached_services", QJsonArray{"ae30"}}, {"uncached_failures", 9}}
        << QList<bool>{true, false, false, false, false} << 1;
}

void PendrelWindowsTest::discoveryRetriesPastTheCache()
{
    QFETCH(QJsonObject, device);
    QFETCH(QList<bool>, cached);
    QFETCH(int, code);
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob(device)});

    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--listen", "0"});
    QCOMPARE(run.exit_code, code);
    QList<bool> modes;
    // Collects the cached flag of each service-discovery call, in the order the helper made them.
    for (const QJsonObject &call : runtime_calls(fixture, "get_gatt_services"))
        modes.append(call["cached"].toBool());
    QCOMPARE(modes, cached);
    if (code == 0) {
        // When discovery succeeds, the write characteristic chosen is AE41.
        QCOMPARE(run.of_type("write_ready").first()["short_uuid"].toString(), QStringLiteral("AE41"));
    } else {
        // The last attempt found nothing: no characteristic to write to.
        QCOMPARE(run.lines.last(), QStringLiteral(R"({"type":"error","message":"未发现可写特征"})").toUtf8());
        // After the failure the device is still closed as the last call.
        QCOMPARE(call_names(fixture).last(), QStringLiteral("device_close"));
    }
}

void PendrelWindowsTest::subscriptionsChooseNotifyOrIndicate()
{
    SimulatedDeviceFixture fixture;
    // AE05 is indicate-only and comes first in the list. AE42 supports both notify and indicate.
    // AE41 is write-only, and AE40 has no characteristics.
    const QJsonArray services = {
        QJsonObject{{"uuid", "ae30"},
                    {"characteristics",
                     QJsonArray{QJsonObject{{"uuid", "ae05"}, {"properties", QJsonArray{"indicate"}}},
                                QJsonObject{{"uuid", "ae41"}, {"properties", QJsonArray{"write"}}},
                                QJsonObject{{"uuid", "ae42"}, {"properties", QJsonArray{"notify", "indicate"}}}}}},
        QJsonObject{{"uuid", "ae40"}, {"characteristics", QJsonArray{}}},
    };
    set_windows_scenario(fixture, {windows_knob({{"services", services}})});

    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--listen", "0"});
    QCOMPARE(run.exit_code, 0);
    // Preferred characteristics first, whatever order the device lists them in.
    QCOMPARE(QJsonDocument(run.of_type("gatt_uuids").first()["notify_uuids"].toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"(["0000AE42-0000-1000-8000-00805F9B34FB","0000AE05-0000-1000-8000-00805F9B34FB"])"));
    // Two subscriptions are made. AE42 uses notify because it supports it, and AE05 uses indicate
    // because that is all it offers. AE41 is not subscribed.
    const QList<QJsonObject> cccd = runtime_calls(fixture, "write_cccd");
    QCOMPARE(cccd.size(), 2);
    QCOMPARE(cccd[0]["uuid"].toString(), QStringLiteral("AE42"));
    QCOMPARE(cccd[0]["value"].toString(), QStringLiteral("notify"));
    QCOMPARE(cccd[1]["uuid"].toString(), QStringLiteral("AE05"));
    QCOMPARE(cccd[1]["value"].toString(), QStringLiteral("indicate"));
}

void PendrelWindowsTest::subscriptionProblemsAreWarnings_data()
{
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QString>("warning");
    // A CCCD write that returns a non-success status for AE02. The warning carries the status
    // name.
    QTest::newRow("status") << QJsonObject{{"cccd_status", QJsonObject{{"AE02", "AccessDenied"}}}}
                            << "订阅失败 AE02：AccessDenied";
    // A CCCD write that raises for AE02. The warning carries the error text.
    QTest::newRow("call fails") << QJsonObject{{"cccd_errors", QJsonObject{{"AE02", "descriptor busy"}}}}
                                << "订阅失败 AE02：descriptor busy";
}

void PendrelWindowsTest::subscriptionProblemsAreWarnings()
{
    QFETCH(QJsonObject, device);
    QFETCH(QString, warning);
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob(device)});

    // A query run still works with AE42 alone, so the run exits with 0.
    const HelperRun run = fixture.run({"connect", ADDRESS, "--device-id", DEVICE_ID, "--query"});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.of_type("warn").size(), 1);
    QCOMPARE(run.of_type("warn").first()["message"].toString(), warning);
    // Only AE42 reports notify_ready, but replies still arrive through it.
    QCOMPARE(run.of_type("notify_ready").size(), 1);
    // The registration stays, and is removed at the end like the others.
    QCOMPARE(runtime_calls(fixture, "remove_value_changed").size(), 2);
    QVERIFY(!run.of_type("notify").isEmpty());
}

void PendrelWindowsTest::lookupFailures_data()
{
    // runtime holds global runtime options, devices lists the system's devices, and code and
    // message give the expected exit and last error.
    QTest::addColumn<QJsonObject>("runtime");
    QTest::addColumn<QJsonArray>("devices");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QJsonArray knob = {windows_knob()};
    const QJsonArray not_connected = {windows_knob({{"connected", false}})};
    // A layout with a single notify-only characteristic, so no write characteristic can be found.
    const QJsonObject no_writes{{"services", QJsonArray{QJsonObject{{"uuid", "ae30"},
                                                                    {"characteristics", QJsonArray{QJsonObject{
                                                                         {"uuid", "ae42"}, {"properties", QJsonArray{"notify"}}}}}}}}};
    // The only device is not connected, so the auto search finds nothing.
    QTest::newRow("auto, nothing connected")
        << QJsonObject{} << not_connected << QStringList{"connect", "auto", "--auto", "--query"} << 1
        << "未找到系统已连接的 VORDELMIS，请先在 Windows 蓝牙设置中连接";
    // When the runtime is unavailable, auto search reports the same not-found message instead of
    // the runtime's reason.
    QTest::newRow("auto, runtime unusable")
        << QJsonObject{{"unavailable", "no WinRT"}} << knob << QStringList{"connect", "auto", "--auto"} << 1
        << "未找到系统已连接的 VORDELMIS，请先在 Windows 蓝牙设置中连接";
    // An id the system does not know gives a resolution error with no further text.
    QTest::newRow("unknown device id")
        << QJsonObject{} << knob << QStringList{"connect", ADDRESS, "--device-id", "BluetoothLE#nothing"} << 1
        << "无法解析 Windows 蓝牙设备";
    // errors makes the named runtime call raise with the given text. Here it is the device lookup
    // by id.
    QTest::newRow("device lookup fails")
        << QJsonObject{{"errors", QJsonObject{{"from_id", "element not found"}}}} << knob
        << QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID} << 1 << "蓝牙连接失败：element not found";
    QTest::newRow("no GATT session")
        << QJsonObject{{"errors", QJsonObject{{"session", "access denied"}}}} << knob
        << QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID} << 1 << "蓝牙连接失败：access denied";
    QTest::newRow("no write characteristic")
        << QJsonObject{} << QJsonArray{windows_knob(no_writes)} << QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID}
        << 1 << "未发现可写特征";
    // A direct connect reports the runtime's unavailability text as it is.
    QTest::newRow("connect without the runtime")
        << QJsonObject{{"unavailable", "no WinRT"}} << knob << QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID}
        << 1 << "no WinRT";
    // "0" has an odd number of hex digits, so the packet is rejected before anything is written.
    QTest::newRow("malformed packet")
        << QJsonObject{} << knob
        << QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID, "--write-packet", "03 FD", "--write-packet", "0"}
        << 1 << "蓝牙连接失败：hex length must be even";
    // The session command reports the unknown id with its own prefix and the runtime's
    // explanation.
    QTest::newRow("session, unknown device id")
        << QJsonObject{} << knob << QStringList{"session", ADDRESS, "--device-id", "BluetoothLE#nothing"} << 1
        << "蓝牙会话失败：the system knows no device with this id";
    QTest::newRow("session, no write characteristic")
        << QJsonObject{} << QJsonArray{windows_knob(no_writes)} << QStringList{"session", ADDRESS, "--device-id", DEVICE_ID}
        << 1 << "未发现可写特征";
    QTest::newRow("session without the runtime")
        << QJsonObject{{"unavailable", "no WinRT"}} << knob << QStringList{"session", ADDRESS, "--device-id", DEVICE_ID}
        << 1 << "no WinRT";
}

void PendrelWindowsTest::lookupFailures()
{
    QFETCH(QJsonObject, runtime);
    QFETCH(QJsonArray, devices);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, message);
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, devices, runtime);

    // Empty stdin, so a session row has no commands to read.
    const HelperRun run = fixture.run(arguments, QByteArray());
    QCOMPARE(run.exit_code, code);
    // The last printed message must be the error.
    const QJsonObject last = run.messages.last();
    QCOMPARE(last["type"].toString(), QStringLiteral("error"));
    QCOMPARE(last["message"].toString(), message);
    // Failures that no step expects say where they arose.
    QCOMPARE(last.contains("trace"), message.contains("失败：") || message == QLatin1String("no WinRT"));
    // None of these failures reaches a write.
    QVERIFY(fixture.writes().isEmpty());
}

void PendrelWindowsTest::systemListUsesSelectorsInOrder_data()
{
    QTest::addColumn<QJsonArray>("devices");
    QTest::addColumn<QJsonObject>("runtime");
    QTest::addColumn<QStringList>("selectors");
    QTest::addColumn<QStringList>("lines");

    // rssi is null and cached is true for each system device. paired, connected and id are filled
    // in per row.
    const QString knob_line = QStringLiteral(
        R"({"type":"system_device","name":"VORDELMIS","address":"C0:FF:EE:00:00:01","rssi":null,"cached":true,"paired":%1,"connected":%2,"id":"%3"})");
    // The connected list already finds the knob, so only that selector is asked for.
    QTest::newRow("connected ends the search")
        << QJsonArray{windows_knob()} << QJsonObject{} << QStringList{"connected"}
        << QStringList{knob_line.arg("true", "true", DEVICE_ID)};
    // The device is not connected, so the search goes on to paired and then all. It is found in
    // both lists but printed once.
    QTest::newRow("paired, seen twice, listed once")
        << QJsonArray{windows_knob({{"connected", false}})} << QJsonObject{} << QStringList{"connected", "paired", "all"}
        << QStringList{knob_line.arg("true", "false", DEVICE_ID)};
    // An unpaired, disconnected device is found only by the all selector and listed with both
    // flags false.
    QTest::newRow("known but not paired")
        << QJsonArray{windows_knob({{"connected", false}, {"paired", false}})} << QJsonObject{}
        << QStringList{"connected", "paired", "all"} << QStringList{knob_line.arg("false", "false", DEVICE_ID)};
    // missing_selectors stops the connected selector from being built, so no find_all is logged
    // for it and the search starts at paired.
    QTest::newRow("a selector that cannot be built is skipped")
        << QJsonArray{windows_knob({{"connected", false}})} << QJsonObject{{"missing_selectors", QJsonArray{"connected"}}}
        << QStringList{"paired", "all"} << QStringList{knob_line.arg("true", "false", DEVICE_ID)};
    // errors makes the connected list fail. It is still asked for and logged, and the search goes
    // on to paired and all, where the device is listed with connected false.
    QTest::newRow("a failing list is skipped")
        << QJsonArray{windows_knob()} << QJsonObject{{"errors", QJsonObject{{"list:connected", "query failed"}}}}
        << QStringList{"connected", "paired", "all"} << QStringList{knob_line.arg("true", "false", DEVICE_ID)};
    // A name that contains the product name still matches. The other connected device is not
    // listed.
    QTest::newRow("the product's name in longer text")
        << QJsonArray{windows_knob({{"name", "VORDELMIS Knob"}}),
                      QJsonObject{{"name", "K380 Keyboard"}, {"address", "11:22:33:44:55:66"}, {"connected", true}}}
        << QJsonObject{} << QStringList{"connected"} << QStringList{knob_line.arg("true", "true", DEVICE_ID)};
}

void PendrelWindowsTest::systemListUsesSelectorsInOrder()
{
    QFETCH(QJsonArray, devices);
    QFETCH(QJsonObject, runtime);
    QFETCH(QStringList, selectors);
    QFETCH(QStringList, lines);
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, devices, runtime);

    // scan lists system devices only through the runtime's device lists.
    const HelperRun run = fixture.run({"scan"});
    QCOMPARE(run.exit_code, 0);
    QStringList listed;
    for (const QByteArray &line : run.lines) {
        // Only system_device lines are collected. Other line types are ignored.
        if (line.contains(R"("type":"system_device")"))
            listed.append(QString::fromUtf8(line));
    }
    QCOMPARE(listed, lines);
    // The scan ends with a finished line whose count equals the number of listed devices.
    QCOMPARE(run.lines.last(), QStringLiteral(R"({"type":"finished","count":%1})").arg(lines.size()).toUtf8());
    QStringList asked;
    for (const QJsonObject &call : runtime_calls(fixture, "find_all"))
        asked.append(call["selector"].toString());
    // find_all is called once per selector asked, in order.
    QCOMPARE(asked, selectors);
}

void PendrelWindowsTest::deviceIdWithTwoAddressesGivesTheLast()
{
    SimulatedDeviceFixture fixture;
    // The id holds two addresses. The last one, aa-bb-cc-dd-ee-ff, is reported in upper case with
    // colons.
    const QString id = QStringLiteral("BluetoothLE#BluetoothLE00:11:22:33:44:55-aa-bb-cc-dd-ee-ff");
    set_windows_scenario(fixture, {windows_knob({{"id", id}})});

    const HelperRun scan = fixture.run({"scan"});
    QCOMPARE(scan.of_type("system_device").size(), 1);
    QCOMPARE(scan.of_type("system_device").first()["address"].toString(), QStringLiteral("AA:BB:CC:DD:EE:FF"));

    // Auto connect reports the address taken from the id, together with the full id.
    const HelperRun connect = fixture.run({"connect", "auto", "--auto", "--listen", "0"});
    QCOMPARE(connect.exit_code, 0);
    QCOMPARE(connect.of_type("connected").first()["address"].toString(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    QCOMPARE(connect.of_type("connected").first()["device_id"].toString(), id);
}

void PendrelWindowsTest::genericConnectResolvesTheSystemDeviceByAddress()
{
    SimulatedDeviceFixture fixture;
    // The top-level devices list feeds the generic connect path, and the windows list feeds the
    // system lookup. The same knob is in both.
    QJsonObject scenario{{"platform", "win32"},
                         {"devices", QJsonArray{knob_device(ADDRESS)}},
                         {"windows", QJsonObject{{"devices", QJsonArray{windows_knob()}}, {"call_log", fixture.path("calls.jsonl")}}}};
    fixture.set_scenario(scenario);

    // The address is given in lower case and still matches the system device.
    const HelperRun known = fixture.run({"connect", ADDRESS.toLower(), "--listen", "0"});
    QCOMPARE(known.exit_code, 0);
    // The first timing line at index 3 or later is expected to mark the end of device resolution
    // and to say whether a native device was found.
    const QJsonObject end = known.messages[known.types().indexOf("timing", 3)];
    QCOMPARE(end["phase"].toString(), QStringLiteral("device_resolution_end"));
    QCOMPARE(end["native_device"].toBool(), true);
    // Resolving by address searches the all list and then opens the device by its id.
    QCOMPARE(runtime_calls(fixture, "find_all").first()["selector"].toString(), QStringLiteral("all"));
    QCOMPARE(runtime_calls(fixture, "from_id").first()["id"].toString(), DEVICE_ID);

    // With no Windows devices and no call log, the lookup fails quietly. The generic path still
    // connects and exits with 0.
    scenario["windows"] = QJsonObject{{"devices", QJsonArray{}}};
    fixture.set_scenario(scenario);
    const HelperRun unknown = fixture.run({"connect", ADDRESS, "--listen", "0"});
    QCOMPARE(unknown.exit_code, 0);
    QCOMPARE(unknown.messages[unknown.types().indexOf("timing", 3)]["native_device"].toBool(), false);
}

void PendrelWindowsTest::statusAsksTheRuntime_data()
{
    QTest::addColumn<QJsonArray>("devices");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("calls");

    // With a device id, status opens the device directly and closes it, without any list lookup.
    QTest::newRow("by device id") << QJsonArray{windows_knob({{"connected", false}})}
                                  << QStringList{"status", ADDRESS, "--device-id", DEVICE_ID}
                                  << QStringLiteral(R"({"type":"status","address":"%1","name":"VORDELMIS","present":true,"connected":false})").arg(ADDRESS)
                                  << QStringList{"from_id", "device_close"};
    // Without an id, status searches the all list for an id that ends in the address, then opens
    // the device by that id.
    QTest::newRow("by the address in its id")
        << QJsonArray{windows_knob()} << QStringList{"status", ADDRESS}
        << QStringLiteral(R"({"type":"status","address":"%1","name":"VORDELMIS","present":true,"connected":true})").arg(ADDRESS)
        << QStringList{"find_all", "from_id", "device_close"};
    // listed false keeps the device out of the lists, so status falls back to looking it up by its
    // 48-bit address.
    QTest::newRow("by its 48-bit address")
        << QJsonArray{windows_knob({{"listed", false}})} << QStringList{"status", ADDRESS}
        << QStringLiteral(R"({"type":"status","address":"%1","name":"VORDELMIS","present":true,"connected":true})").arg(ADDRESS)
        << QStringList{"find_all", "from_address", "device_close"};
    // An unknown address prints no name and present false. No device_close is logged, because no
    // device was opened.
    QTest::newRow("unknown") << QJsonArray{} << QStringList{"status", ADDRESS}
                             << QStringLiteral(R"({"type":"status","address":"%1","present":false,"connected":false})").arg(ADDRESS)
                             << QStringList{"find_all", "from_address"};
}

void PendrelWindowsTest::statusAsksTheRuntime()
{
    QFETCH(QJsonArray, devices);
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QFETCH(QStringList, calls);
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, devices);

    const HelperRun run = fixture.run(arguments);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(QString::fromUtf8(run.lines.last()), line);
    QCOMPARE(call_names(fixture), calls);
}

void PendrelWindowsTest::sessionConnectsWritesAndQuits()
{
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob()});
    const QStringList packets = {packet_text(65, 0x02), packet_text(65, 0xFE)};

    // The stdin carries a write of two packets, an empty write, quit, and one more write after
    // quit that must be ignored.
    const HelperRun run = fixture.run({"session", ADDRESS, "--device-id", DEVICE_ID},
                                      session_input({write_command(packets), R"({"type":"write"})", R"({"type":"quit"})",
                                                     write_command(packets)}));
    // An empty write answers length 0 and packets 0. quit ends the session with session_closed.
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.normalised_lines(),
             QStringList({R"({"type":"timing","phase":"helper_ready","elapsed_ms":0,"process_uptime_ms":0,"command":"session","platform":"win32"})",
                          QStringLiteral(R"({"type":"session_connected","address":"%1"})").arg(ADDRESS),
                          R"({"type":"session_ready","uuid":"0000ae41-0000-1000-8000-00805f9b34fb","short_uuid":"AE41"})",
                          R"({"type":"write_ok","length":130,"packets":2})",
                          R"({"type":"write_ok","length":0,"packets":0})",
                          R"({"type":"session_closed"})"}));
    // Nothing after "quit" is written.
    QCOMPARE(written_data(fixture), packets);
    // The saved device state shows the key-binding packet for 0x02 applied once.
    SimulatedKnobDevice device;
    QVERIFY(device.loadState(fixture.state_file().toStdString()));
    QCOMPARE(device.keyBindingPackets(0x02).size(), size_t(1));
    const QStringList calls = call_names(fixture);
    QCOMPARE(calls.mid(0, 3), QStringList({"from_id", "gatt_session", "maintain_connection"}));
    QCOMPARE(calls.mid(calls.size() - 2), QStringList({"session_close", "device_close"}));
    // The session never registers for notifications.
    QVERIFY(!calls.contains("add_value_changed"));
}

void PendrelWindowsTest::sessionRetriesAStatusAtOnce()
{
    SimulatedDeviceFixture fixture;
    // Three Unreachable statuses, one for each of the first three writes, after which writes
    // succeed.
    set_windows_scenario(fixture, {windows_knob({{"write_results", QJsonArray{"Unreachable", "Unreachable", "Unreachable"}}})});
    const QString packet = packet_text(65, 0xFE);

    // The first command fails twice; the second fails once, then goes through.
    const HelperRun run = fixture.run({"session", ADDRESS, "--device-id", DEVICE_ID},
                                      session_input({write_command({packet}), write_command({packet})}));
    QCOMPARE(run.exit_code, 0);
    // The lines after session_ready are the answers to the two commands, in order.
    const QList<QByteArray> answers = run.lines.mid(run.types().indexOf("session_ready") + 1);
    QCOMPARE(answers, QList<QByteArray>({QStringLiteral(R"({"type":"error","message":"会话写入失败：write status Unreachable"})").toUtf8(),
                                         R"({"type":"write_ok","length":65,"packets":1})"}));
    // A returned status is retried once straight away. The first command fails twice and reports
    // an error, the second fails once and then succeeds, so four writes are recorded.
    QCOMPARE(fixture.writes().size(), 4);
}

// The native session reads its lines as the generic one does: a line nested
// 100000 levels deep is refused before it is parsed or printed.
void PendrelWindowsTest::sessionRefusesADeeplyNestedLineAndGoesOn()
{
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob()});
    const QString packet = packet_text(65, 0xFE);
    // "[" and "]" 100000 times each, inside a type field, which goes far past the 32-level limit
    // in the error message.
    const QString nested = "{\"type\":" + QString(100000, '[') + QString(100000, ']') + '}';

    const HelperRun run = fixture.run({"session", ADDRESS, "--device-id", DEVICE_ID},
                                      session_input({nested, write_command({packet}), R"({"type":"quit"})"}));
    QCOMPARE(run.exit_code, 0);
    const QList<QByteArray> answers = run.lines.mid(run.types().indexOf("session_ready") + 1);
    // The nested line is answered with a parse error, and the session goes on to the write and the
    // quit.
    QCOMPARE(answers, QList<QByteArray>({QStringLiteral(R"({"type":"error","message":"会话命令解析失败：command line nested deeper than 32 levels"})").toUtf8(),
                                         R"({"type":"write_ok","length":65,"packets":1})",
                                         R"({"type":"session_closed"})"}));
    QCOMPARE(written_data(fixture), QStringList({packet}));
}

void PendrelWindowsTest::sessionRetriesAFailedCallAfterAPause()
{
    SimulatedDeviceFixture fixture;
    const QJsonObject busy{{"error", "the device is busy"}};
    // A raised error, then success, then two raised errors. Each command is tried at most twice.
    set_windows_scenario(fixture, {windows_knob({{"write_results", QJsonArray{busy, "Success", busy, busy}}})});
    const QString packet = packet_text(65, 0xFE);

    const HelperRun run = fixture.run({"session", ADDRESS, "--device-id", DEVICE_ID},
                                      session_input({write_command({packet}), write_command({packet})}));
    QCOMPARE(run.exit_code, 0);
    const QList<QByteArray> answers = run.lines.mid(run.types().indexOf("session_ready") + 1);
    // The first command raises, waits, retries and succeeds. The second raises on both tries and
    // reports the runtime's error text.
    QCOMPARE(answers, QList<QByteArray>({R"({"type":"write_ok","length":65,"packets":1})",
                                         QStringLiteral(R"({"type":"error","message":"会话写入失败：the device is busy"})").toUtf8()}));
    const QList<QJsonObject> writes = fixture.writes();
    QCOMPARE(writes.size(), 4);
    // Raised errors are retried after a pause of 0.12 s, as pinned below. A floor of 110 ms checks
    // this for both retries.
    QVERIFY(writes[1]["t_ms"].toDouble() - writes[0]["t_ms"].toDouble() >= 110.0);
    QVERIFY(writes[3]["t_ms"].toDouble() - writes[2]["t_ms"].toDouble() >= 110.0);
}

void PendrelWindowsTest::sessionUsesTheCachedWriteCharacteristic_data()
{
    QTest::addColumn<QString>("write_uuid");
    QTest::addColumn<QString>("short_uuid");
    QTest::addColumn<bool>("discovered");
    // AE01 is in the cache under AE40, so the session uses it and no uncached discovery is needed.
    QTest::newRow("found in the cache") << AE01 << "AE01" << false;
    // AE03 is in no cache, so the session falls back to full discovery, which chooses AE41.
    QTest::newRow("not in the cache") << QStringLiteral("0000ae03-0000-1000-8000-00805f9b34fb") << "AE41" << true;
}

void PendrelWindowsTest::sessionUsesTheCachedWriteCharacteristic()
{
    QFETCH(QString, write_uuid);
    QFETCH(QString, short_uuid);
    QFETCH(bool, discovered);
    SimulatedDeviceFixture fixture;
    set_windows_scenario(fixture, {windows_knob()});

    // --write-uuid names the preferred write characteristic to look up in the cache first.
    const HelperRun run = fixture.run({"session", ADDRESS, "--device-id", DEVICE_ID, "--write-uuid", write_uuid},
                                      session_input({write_command({packet_text(65, 0xFE)}), R"({"type":"quit"})"}));
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.of_type("session_ready").first()["short_uuid"].toString(), short_uuid);
    QCOMPARE(fixture.writes().first()["uuid"].toString(), short_uuid);
    // The cache is asked service by service: AE30, then AE40.
    const QList<QJsonObject> lookups = runtime_calls(fixture, "get_characteristics_for_uuid");
    // Two cached lookups, one for AE30 and one for AE40, in both rows.
    QCOMPARE(lookups.size(), 2);
    for (const QJsonObject &lookup : lookups)
        QCOMPARE(lookup["cached"].toBool(), true);
    // Full characteristic discovery happens only when the cached lookup does not find the
    // characteristic.
    QCOMPARE(!runtime_calls(fixture, "get_characteristics").isEmpty(), discovered);
}

void PendrelWindowsTest::timeLimitsExpireAsFailures_data()
{
    QTest::addColumn<QJsonObject>("runtime");
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");

    // A connect by id that does no work after connecting, used as the base of several rows.
    const QStringList by_id = {"connect", ADDRESS, "--device-id", DEVICE_ID, "--listen", "0"};
    const QJsonObject all_lists_hang{{"hang", QJsonArray{"list:connected", "list:paired", "list:all"}}};
    // A hanging connected list runs out its 2 s limit, and auto search then reports that nothing
    // was found.
    QTest::newRow("connected lookup, 2 s")
        << QJsonObject{{"hang", QJsonArray{"list:connected"}}} << QJsonObject{} << QStringList{"connect", "auto", "--auto"}
        << 1 << "error 未找到系统已连接的 VORDELMIS，请先在 Windows 蓝牙设置中连接";
    // Each hanging list runs out its 1.5 s limit. The scan still finishes with exit code 0, and
    // the row checks only that a finished line appears.
    QTest::newRow("device lists of the scan, 1.5 s each")
        << all_lists_hang << QJsonObject{} << QStringList{"scan", "--duration", "0"} << 0 << "finished";
    QTest::newRow("FromIdAsync, 5 s")
        << QJsonObject{{"hang", QJsonArray{"from_id"}}} << QJsonObject{} << by_id << 1
        << "error 蓝牙连接失败：FromIdAsync timed out after 5 s";
    QTest::newRow("GATT session, 5 s")
        << QJsonObject{{"hang", QJsonArray{"session"}}} << QJsonObject{} << by_id << 1
        << "error 蓝牙连接失败：GattSession.FromDeviceIdAsync timed out after 5 s";
    // A hanging service discovery runs out 8 s on each attempt and ends with no write
    // characteristic.
    QTest::newRow("service discovery, 8 s per attempt")
        << QJsonObject{} << QJsonObject{{"hang", QJsonArray{"services"}}} << by_id << 1 << "error 未发现可写特征";
    QTest::newRow("characteristics, 5 s per service")
        << QJsonObject{} << QJsonObject{{"hang", QJsonArray{"characteristics"}}} << by_id << 1 << "error 未发现可写特征";
    // A hanging CCCD write gives a warning and the run still exits with 0.
    QTest::newRow("descriptor write, 5 s")
        << QJsonObject{} << QJsonObject{{"hang", QJsonArray{"cccd"}}} << by_id << 0
        << "warn 订阅失败 AE02：WriteClientCharacteristicConfigurationDescriptorAsync timed out after 5 s";
    QTest::newRow("packet write, 5 s")
        << QJsonObject{} << QJsonObject{{"hang", QJsonArray{"write"}}}
        << by_id + QStringList{"--write-packet", packet_text(65, 0xFE)} << 1 << "error 写入 HID 报告失败";
    // Both query writes hang and time out, and the last warning names AE01. The query run still
    // exits with 0.
    QTest::newRow("query write, 5 s")
        << QJsonObject{} << QJsonObject{{"hang", QJsonArray{"write"}}}
        << QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID, "--query", "--listen", "20"} << 0
        << "warn 查询写入失败 AE01";
    // A hanging session write is answered with an error line, and the session goes on to quit with
    // exit code 0.
    QTest::newRow("session write, 5 s")
        << QJsonObject{} << QJsonObject{{"hang", QJsonArray{"write"}}} << QStringList{"session", ADDRESS, "--device-id", DEVICE_ID}
        << 0 << "error 会话写入失败：WriteValueWithOptionAsync timed out after 5 s";
    // --timeout 4 sets the limit of the address lookup, and the message reports 4 s.
    QTest::newRow("status by address, --timeout")
        << QJsonObject{{"hang", QJsonArray{"from_address"}}} << QJsonObject{{"listed", false}}
        << QStringList{"status", ADDRESS, "--timeout", "4"} << 1
        << "error 蓝牙状态检测失败：FromBluetoothAddressAsync timed out after 4 s";
    // With --timeout 0 the all list runs out 3 s, and the address lookup reports a 0.5 s limit.
    QTest::newRow("device list of an address lookup, 3 s")
        << QJsonObject{{"hang", QJsonArray{"list:all", "from_address"}}} << QJsonObject{}
        << QStringList{"status", ADDRESS, "--timeout", "0"} << 1
        << "error 蓝牙状态检测失败：FromBluetoothAddressAsync timed out after 0.5 s";
}

void PendrelWindowsTest::timeLimitsExpireAsFailures()
{
    QFETCH(QJsonObject, runtime);
    QFETCH(QJsonObject, device);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, line);
    SimulatedDeviceFixture fixture;
    // FAST_TIME makes every time limit run a hundred times faster, so a 5 s hang takes about 50
    // ms.
    set_windows_scenario(fixture, {windows_knob(device)}, runtime, FAST_TIME);

    const QByteArray input = session_input({write_command({packet_text(65, 0xFE)}), R"({"type":"quit"})"});
    // Only session runs read stdin, and they get one write and then quit.
    const HelperRun run = fixture.run(arguments, arguments.first() == QLatin1String("session") ? input : QByteArray());
    // finished shows that the helper ended by itself and was not stuck on a hang.
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, code);
    // The first word of line is the expected message type, and the rest is its message. An empty
    // message accepts any entry of that type, as in the "finished" row.
    const QString type = line.section(QLatin1Char(' '), 0, 0);
    const QString message = line.section(QLatin1Char(' '), 1);
    bool seen = false;
    for (const QJsonObject &entry : run.of_type(type))
        seen = seen || message.isEmpty() || entry["message"].toString() == message;
    // On failure, the helper's whole stdout is printed to help diagnose the mismatch.
    QVERIFY2(seen, qPrintable(QString::fromUtf8(run.stdout_bytes)));
}

void PendrelWindowsTest::everyTimeLimitAndPauseIsPinned_data()
{
    QTest::addColumn<QJsonObject>("runtime");
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("waits");

    // A connect by id with --listen 0, extended by the packet row.
    const QStringList by_id = {"connect", ADDRESS, "--device-id", DEVICE_ID, "--listen", "0"};
    // Opening the device and its GATT layout, as every native run does.
    const QStringList open = {"FromIdAsync 5", "GattSession.FromDeviceIdAsync 5", "GetGattServicesAsync 8",
                              "GetCharacteristicsAsync 5"};
    // Each subscription waits up to 5 s for its CCCD write. The two subscriptions share one entry,
    // because asked_waits removes repeats.
    const QStringList subscribe = {"WriteClientCharacteristicConfigurationDescriptorAsync 5"};
    // A scan that goes through asks for 1.5 s on each list. The three list waits are equal, so one
    // entry is left.
    QTest::newRow("scan: each device list 1.5 s")
        << QJsonObject{} << QJsonObject{} << QStringList{"scan", "--duration", "0"} << QStringList{"device list 1.5"};
    QTest::newRow("auto connect: the connected list 2 s")
        << QJsonObject{{"hang", QJsonArray{"list:connected"}}} << QJsonObject{} << QStringList{"connect", "auto", "--auto"}
        << QStringList{"device list 2"};
    // A hanging all list and address lookup give a 3 s list wait and a 0.5 s address wait, in that
    // order.
    QTest::newRow("status by address: the device list 3 s")
        << QJsonObject{{"hang", QJsonArray{"list:all", "from_address"}}} << QJsonObject{}
        << QStringList{"status", ADDRESS, "--timeout", "0"} << QStringList{"device list 3", "FromBluetoothAddressAsync 0.5"};
    // Failing discoveries never reach characteristic lookup, and a 0.3 s pause separates the
    // attempts.
    QTest::newRow("discovery: 8 s per attempt, 0.3 s apart")
        << QJsonObject{} << QJsonObject{{"cached_services", QJsonArray{"ae30"}}, {"uncached_failures", 9}} << by_id
        << QStringList{"FromIdAsync 5", "GattSession.FromDeviceIdAsync 5", "GetGattServicesAsync 8", "pause 0.3"};
    // Each channel gets a 0.7 s wait for replies, and replies are polled every 0.1 s until 0.5 s
    // pass with no new one.
    QTest::newRow("query: 0.7 s per channel, polled every 0.1 s until 0.5 s quiet")
        << QJsonObject{} << QJsonObject{}
        << QStringList{"connect", ADDRESS, "--device-id", DEVICE_ID, "--query", "--listen", "20"}
        << open + subscribe + QStringList{"WriteValueWithOptionAsync 5", "event 0.7", "quiet 0.5", "pause 0.1"};
    // Packets are written 0.06 s apart, and then at least 0.3 s of listening follows.
    QTest::newRow("packets: 0.06 s apart, then at least 0.3 s listening")
        << QJsonObject{} << QJsonObject{} << by_id + QStringList{"--write-packet", packet_text(65, 0x02), "--write-packet", packet_text(65, 0xFE)}
        << open + subscribe + QStringList{"WriteValueWithOptionAsync 5", "pause 0.06", "pause 0.3"};
    // The session waits for its input in turns of 1 s.
    QTest::newRow("session: a failed write is tried again after 0.12 s, packets 0.06 s apart")
        << QJsonObject{} << QJsonObject{{"write_results", QJsonArray{QJsonObject{{"error", "the device is busy"}}}}}
        << QStringList{"session", ADDRESS, "--device-id", DEVICE_ID}
        << open + QStringList{"event 1", "WriteValueWithOptionAsync 5", "pause 0.12", "pause 0.06"};
}

// Each time limit and pause of the Windows branch, exactly as the helper asks
// the runtime for it: changing any of them fails a row here.
void PendrelWindowsTest::everyTimeLimitAndPauseIsPinned()
{
    QFETCH(QJsonObject, runtime);
    QFETCH(QJsonObject, device);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, waits);
    SimulatedDeviceFixture fixture;
    // Only a call that hangs runs its time out, and only then is time sped
    // up: a run that goes through keeps real time, so a loaded machine cannot
    // make a quick answer look late.
    set_windows_scenario(fixture, {windows_knob(device)}, runtime, runtime.contains("hang") ? FAST_TIME : 1.0);

    // The same stdin as in timeLimitsExpireAsFailures, used only by the session row.
    const QByteArray input = session_input({write_command({packet_text(65, 0xFE)}), R"({"type":"quit"})"});
    const HelperRun run = fixture.run(arguments, arguments.first() == QLatin1String("session") ? input : QByteArray());
    QVERIFY(run.finished);
    // The waits must match the row exactly, in first-asked order. An added, removed or changed
    // limit fails the row.
    QCOMPARE(asked_waits(fixture), waits);
}

// Runs the tests with a QCoreApplication and no GUI. The moc include supplies the Q_OBJECT code
// for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(PendrelWindowsTest)
#include "tst_pendrel_windows.moc"
