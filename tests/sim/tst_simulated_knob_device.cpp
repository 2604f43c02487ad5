/*
 * Tests the simulated knob on its own, without the fake hidapi. Packets go in through write and
 * replies come out through read, one report per call, with a timeout. Key binding packets are kept
 * per command byte as the end packet arrives. A config read request then replays the light state,
 * the knob key bindings and an end packet. Faults given to setFaults reshape or delay replies,
 * refuse writes or unplug the device, and saveState and loadState carry stored packets and faults
 * through a JSON file.
 */
#include "tests/sim/simulated_knob_device.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Packet = SimulatedKnobDevice::Packet;

// Pads the given leading bytes with zeros to 65, the report length the device replays.
Packet packet65(std::initializer_list<uint8_t> head)
{
    Packet packet(head);
    packet.resize(65, 0x00);
    return packet;
}

// Builds a key binding packet for the given command byte with one key code at byte 9; the bytes
// between are fixed, so two such packets differ only in command and key.
Packet keyPacket(uint8_t command, uint8_t key)
{
    return packet65({0x03, 0xFD, command, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, key});
}

// Stops at the first read that is not a Report, so a timeout, an error or an unplug all end the
// list.
std::vector<Packet> readAll(SimulatedKnobDevice &device, int timeoutMs = 50)
{
    std::vector<Packet> replies;
    Packet reply;
    while (device.read(reply, timeoutMs) == SimulatedKnobDevice::ReadResult::Report)
        replies.push_back(reply);
    return replies;
}

} // namespace

class SimulatedKnobDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void storesPacketsPerCommandUntilTheEndPacket();
    void answersAConfigReadInKnobKeyOrder();
    void replyFaultsShapeTheAnswer();
    void readErrorAndUnplugAfterReplies();
    void refusedWritesAndCompatibilityForms();
    void ignoredRequestsThenAnswers();
    void stateFileRoundTrip();
    void loadStateRejectsBrokenFiles();
    void replayedReportsHaveTheReportSize_data();
    void replayedReportsHaveTheReportSize();
};

void SimulatedKnobDeviceTest::storesPacketsPerCommandUntilTheEndPacket()
{
    SimulatedKnobDevice device;
    // Commands 0x02 and 0x10 both carry knob key 1, and knobKeyPackets' flag picks between them:
    // the two 0x02 packets are both kept, and the 0x10 packet is the single entry returned with
    // true.
    QVERIFY(device.write(keyPacket(0x02, 0x04)));
    QVERIFY(device.write(keyPacket(0x10, 0x04)));
    QVERIFY(device.write(keyPacket(0x02, 0x05)));
    QVERIFY(device.write(SimulatedKnobDevice::endPacket()));
    QCOMPARE(device.knobKeyPackets(1, false).size(), size_t(2));
    QCOMPARE(device.knobKeyPackets(1, true).size(), size_t(1));

    // A new save of knob key 1 replaces what was stored.
    QVERIFY(device.write(keyPacket(0x02, 0x06)));
    QVERIFY(device.write(SimulatedKnobDevice::endPacket()));
    QCOMPARE(device.knobKeyPackets(1, false), std::vector<Packet>{keyPacket(0x02, 0x06)});
    QCOMPARE(device.endPacketCount(), 2);
    // writtenPackets still holds all six writes, both end packets included, even though the stored
    // binding was replaced.
    QCOMPARE(device.writtenPackets().size(), size_t(6));
}

void SimulatedKnobDeviceTest::answersAConfigReadInKnobKeyOrder()
{
    SimulatedKnobDevice device;
    device.setKeyBindingPackets(0x03, {keyPacket(0x03, 0x07)});  // knob key 5
    device.setKeyBindingPackets(0x02, {keyPacket(0x02, 0x04)});  // knob key 1
    device.setKeyBindingPackets(0x10, {keyPacket(0x10, 0x04)});  // legacy, not answered
    // A light packet written before the request is replayed first, byte for byte.
    const Packet light = packet65({0x03, 0xFD, 0x00, 0x06, 0xFF, 0x80, 0x00, 0x32, 0x01});
    QVERIFY(device.write(light));
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));

    // Replies follow knob key order rather than the order of the setKeyBindingPackets calls.
    const std::vector<Packet> expected{light, keyPacket(0x02, 0x04), keyPacket(0x03, 0x07),
                                       SimulatedKnobDevice::endPacket()};
    QCOMPARE(readAll(device), expected);
    // configReplyPackets yields the same list without reading.
    QCOMPARE(device.configReplyPackets(), expected);
}

void SimulatedKnobDeviceTest::replyFaultsShapeTheAnswer()
{
    SimulatedKnobDevice device;
    SimulatedKnobDevice::Faults faults;
    faults.doubledReportId = true;
    // With no bindings stored, the answer is just the light state once the end packet is left out.
    faults.omitEndPacket = true;
    device.setFaults(faults);
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    std::vector<Packet> replies = readAll(device);
    QCOMPARE(replies.size(), size_t(1));  // the light state, no end packet
    QCOMPARE(replies[0].size(), size_t(64));
    QCOMPARE(replies[0][0], uint8_t(0x03));
    QCOMPARE(replies[0][1], uint8_t(0x03));
    QCOMPARE(replies[0][2], uint8_t(0xFD));

    faults = {};
    // Short cuts every reply to shortReplyLength bytes, and firstReplyDelayMs holds the first
    // reply back, so a zero-timeout read sees Timeout.
    faults.replyShape = SimulatedKnobDevice::ReplyShape::Short;
    faults.shortReplyLength = 2;
    faults.firstReplyDelayMs = 30;
    device.setFaults(faults);
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    Packet reply;
    QCOMPARE(device.read(reply, 0), SimulatedKnobDevice::ReadResult::Timeout);
    replies = readAll(device, 200);
    QCOMPARE(replies.size(), size_t(2));
    // The second reply is the end packet, cut to its first two bytes.
    QCOMPARE(replies[1], (Packet{0x03, 0xFD}));

    // Garbage replies keep the 65-byte length but never start 0x03 0xFD, so they cannot be taken
    // for real replies.
    faults.replyShape = SimulatedKnobDevice::ReplyShape::Garbage;
    faults.firstReplyDelayMs = 0;
    device.setFaults(faults);
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    for (const Packet &garbage : readAll(device))
        QVERIFY(garbage.size() == 65 && !(garbage[0] == 0x03 && garbage[1] == 0xFD));
}

void SimulatedKnobDeviceTest::readErrorAndUnplugAfterReplies()
{
    SimulatedKnobDevice device;
    device.setKeyBindingPackets(0x02, {keyPacket(0x02, 0x04)});
    SimulatedKnobDevice::Faults faults;
    // The answer has three replies here; the first arrives, the next read reports an error once,
    // then the replies go on.
    faults.readErrorAfterReplies = 1;
    device.setFaults(faults);
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    Packet reply;
    QCOMPARE(device.read(reply, 10), SimulatedKnobDevice::ReadResult::Report);
    QCOMPARE(device.read(reply, 10), SimulatedKnobDevice::ReadResult::Error);
    QCOMPARE(device.read(reply, 10), SimulatedKnobDevice::ReadResult::Report);  // once only

    faults = {};
    faults.unplugAfterReplies = 2;
    device.setFaults(faults);
    // Empties the queue without waiting, so the reads below see only the new answer.
    readAll(device, 0);
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    const uint64_t epoch = device.plugEpoch();
    QCOMPARE(device.read(reply, 10), SimulatedKnobDevice::ReadResult::Report);
    QCOMPARE(device.read(reply, 10), SimulatedKnobDevice::ReadResult::Report);
    // After two replies the device unplugs itself: the read fails, the plug epoch goes up by one,
    // and writes are refused until plug.
    QCOMPARE(device.read(reply, 10), SimulatedKnobDevice::ReadResult::Error);
    QVERIFY(!device.isPlugged());
    QCOMPARE(device.plugEpoch(), epoch + 1);
    QVERIFY(!device.write(SimulatedKnobDevice::endPacket()));
    device.plug();
    QVERIFY(device.write(SimulatedKnobDevice::endPacket()));
}

void SimulatedKnobDeviceTest::refusedWritesAndCompatibilityForms()
{
    SimulatedKnobDevice device;
    SimulatedKnobDevice::Faults faults;
    // Report ID 0x03 refuses the normal packet, and length 65 refuses form A, which swaps the ID
    // for 0x00 but keeps 65 bytes.
    faults.refusedReportIds = {0x03};
    faults.refusedLengths = {65};
    device.setFaults(faults);
    const Packet packet = keyPacket(0x02, 0x04);
    QVERIFY(!device.write(packet));
    Packet formA = packet;
    formA[0] = 0x00;
    QVERIFY(!device.write(formA));  // refused by length
    // Form B drops the ID byte, giving 64 bytes that neither rule refuses.
    const Packet formB(packet.begin() + 1, packet.end());
    QVERIFY(device.write(formB));
    // The report without its ID is stored as the packet it stands for.
    QCOMPARE(device.knobKeyPackets(1, false), std::vector<Packet>{packet});
    // Refused writes are recorded in history too, with accepted false.
    const auto history = device.history();
    QCOMPARE(history.size(), size_t(3));
    QVERIFY(!history[0].accepted && !history[1].accepted && history[2].accepted);
}

void SimulatedKnobDeviceTest::ignoredRequestsThenAnswers()
{
    SimulatedKnobDevice device;
    SimulatedKnobDevice::Faults faults;
    // The first config read is dropped entirely; the second gets the two replies of a device with
    // no bindings, the light state and the end packet.
    faults.ignoredRequests = 1;
    device.setFaults(faults);
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    QVERIFY(readAll(device, 10).empty());
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    QCOMPARE(readAll(device, 10).size(), size_t(2));
}

void SimulatedKnobDeviceTest::stateFileRoundTrip()
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("knob.json").toStdString();
    SimulatedKnobDevice device;
    // Commands 0x04 and 0x12 both carry knob key 2, in the plain and the flagged form, and the end
    // packet stores them.
    QVERIFY(device.write(keyPacket(0x04, 0x1E)));
    QVERIFY(device.write(keyPacket(0x12, 0x1E)));
    QVERIFY(device.write(SimulatedKnobDevice::endPacket()));
    Packet mode(64, 0x00);
    mode[0] = 0x03;
    mode[1] = 0xFE;
    mode[2] = 0xB0;
    mode[3] = 0x01;
    QVERIFY(device.write(mode));
    SimulatedKnobDevice::Faults faults;
    // Faults are written to the file too, so replyGapMs and refusedReportIds must come back from
    // it.
    faults.replyGapMs = 7;
    faults.refusedReportIds = {0x00};
    device.setFaults(faults);
    std::string error;
    QVERIFY2(device.saveState(path, &error), error.c_str());

    SimulatedKnobDevice copy;
    QVERIFY2(copy.loadState(path, &error), error.c_str());
    QCOMPARE(copy.configReplyPackets(), device.configReplyPackets());
    QCOMPARE(copy.knobKeyPackets(2, true), device.knobKeyPackets(2, true));
    QCOMPARE(copy.lightModePackets()[1], mode);
    // The end packet count is part of the saved state.
    QCOMPARE(copy.endPacketCount(), 1);
    QCOMPARE(copy.faults().replyGapMs, 7);
    QCOMPARE(copy.faults().refusedReportIds, std::set<uint8_t>{0x00});
}

void SimulatedKnobDeviceTest::loadStateRejectsBrokenFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.json");
    SimulatedKnobDevice device;
    // A binding set before the loads lets each failed load show that the device state was left as
    // it was.
    device.setKeyBindingPackets(0x02, {keyPacket(0x02, 0x04)});
    // The three contents are text that is not JSON, a light hex string that ends in half a byte,
    // and a binding entry that is not hex.
    for (const QByteArray &content : {QByteArray("not json"),
                                      QByteArray(R"({"light":"03 FD 0"})"),
                                      QByteArray(R"({"light":"03 FD 00 06 01 02 03 04 05",)"
                                                 R"("keyBindingPackets":{"02":["ZZ"]}})")}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        std::string error;
        QVERIFY(!device.loadState(path.toStdString(), &error));
        QVERIFY(!error.empty());
        QCOMPARE(device.knobKeyPackets(1, false).size(), size_t(1));  // state untouched
    }
    // A missing file fails too, and the error argument may be left out.
    QVERIFY(!device.loadState(dir.filePath("missing.json").toStdString()));
}

void SimulatedKnobDeviceTest::replayedReportsHaveTheReportSize_data()
{
    // The replay check runs twice: with packets written to the device, and with them loaded from a
    // hand-built state file.
    QTest::addColumn<bool>("throughStateFile");
    QTest::newRow("written") << false;
    QTest::newRow("loaded from the state file") << true;
}

// A stored report longer than a report (a Bluetooth write may be) is replayed
// as one report: its first 65 bytes.
void SimulatedKnobDeviceTest::replayedReportsHaveTheReportSize()
{
    QFETCH(bool, throughStateFile);
    Packet longKey = keyPacket(0x02, 0x04);
    longKey.resize(100, 0xAB);
    Packet longLight = packet65({0x03, 0xFD, 0x00, 0x06, 0x10, 0x20, 0x30, 0x40, 0x01});
    longLight.resize(90, 0xCD);

    SimulatedKnobDevice device;
    if (throughStateFile) {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // toHex(' ') gives space-separated byte pairs, the form the state file uses for packets.
        const auto hex = [](const Packet &packet) {
            return QByteArray(reinterpret_cast<const char *>(packet.data()), int(packet.size())).toHex(' ');
        };
        file.write("{\"light\":\"" + hex(longLight) + "\",\"keyBindingPackets\":{\"02\":[\"" + hex(longKey) + "\"]}}");
        file.close();
        std::string error;
        QVERIFY2(device.loadState(path.toStdString(), &error), error.c_str());
    } else {
        QVERIFY(device.write(longLight));
        QVERIFY(device.write(longKey));
        QVERIFY(device.write(SimulatedKnobDevice::endPacket()));
    }
    // No end packet is written on the state file path; the loaded bindings are answered without
    // one.
    QVERIFY(device.write(SimulatedKnobDevice::configReadRequest()));
    const std::vector<Packet> replies = readAll(device);
    QCOMPARE(replies.size(), size_t(3));
    // Each long packet comes back as its first 65 bytes.
    QCOMPARE(replies[0], Packet(longLight.begin(), longLight.begin() + 65));
    QCOMPARE(replies[1], Packet(longKey.begin(), longKey.begin() + 65));
    QCOMPARE(replies[2], SimulatedKnobDevice::endPacket());
}

QTEST_GUILESS_MAIN(SimulatedKnobDeviceTest)
#include "tst_simulated_knob_device.moc"
