/*
 * Tests the debug send path against the fake hidapi: parsing typed hex into bytes, fitting those
 * bytes to one 65-byte report, turning a write result into a coloured line, and the reader that
 * lists the device's answers after a send. runReader runs the reader on this thread. It passes
 * hooks that collect each line, plus a shared state of mutex, atomic handle and generation. It
 * also passes a capture of handle and generation taken in init. Bumping m_generation after init
 * makes that capture stale, and that is how a test simulates a replaced handle.
 */
#include "device/links/debug_send.h"
#include "tests/sim/fake_hidapi.h"

#include <QTest>

#include <atomic>

// Registers the status enum so that QTest::addColumn and QFETCH can carry it as row data.
Q_DECLARE_METATYPE(DebugHexParse::Status)

class DebugSendTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void parsesHexText_data();
    void parsesHexText();
    void fitsToOneReport_data();
    void fitsToOneReport();
    void resultLines_data();
    void resultLines();
    void readerListsTwoAnswersThenStops();
    void readerOfASilentDeviceEndsAfterTenReads();
    void readerReportsAReadError();
    void readerOfAReplacedHandleStopsSilently();
    void readerLeavesTheHandleAloneDuringAConfigRead();

private:
    // Runs the reader to its end and returns every line it passed to lineReady, in order.
    // configReadActive stays fixed for the whole run.
    QList<DebugLine> runReader(bool configReadActive = false);

    std::mutex m_mutex;
    std::atomic<hid_device *> m_device{nullptr};
    std::atomic<uint64_t> m_generation{1};
    // The handle and generation as they were when init opened the device. The reader compares this
    // capture with the live state.
    UsbHandleCapture m_capture;
};

void DebugSendTest::init()
{
    // Resets the fake before hid_init and the open, so that no queued report or call from an
    // earlier test reaches this one.
    fakehid::reset();
    hid_init();
    fakehid::setInterfaces({fakehid::knobInterface("k")});
    m_device = hid_open_path("k");
    // Taken after the open, so the capture matches the live state until a test bumps m_generation.
    m_capture = {m_device.load(), m_generation.load()};
}

void DebugSendTest::cleanup()
{
    hid_close(m_device);
    hid_exit();
    // The fake records misuse of hidapi calls. Any recorded violation fails the test after
    // teardown.
    QVERIFY(fakehid::violations().empty());
}

QList<DebugLine> DebugSendTest::runReader(bool configReadActive)
{
    QList<DebugLine> lines;
    DebugReaderHooks hooks;
    // A short read timeout keeps empty reads quick, which matters most in the ten-read case.
    hooks.readTimeoutMs = 20;
    // The owner is always alive here, so only the device, the generation or the config read flag
    // can stop the reader.
    hooks.ownerAlive = [] { return true; };
    hooks.configReadActive = [configReadActive] { return configReadActive; };
    hooks.lineReady = [&](const DebugLine &line) { lines << line; };
    readDebugResponses(UsbDeviceState{m_mutex, m_device, m_generation}, m_capture, hooks);
    return lines;
}

void DebugSendTest::parsesHexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<DebugHexParse::Status>("status");
    QTest::addColumn<QString>("badPair");
    QTest::addColumn<int>("byteCount");

    using S = DebugHexParse::Status;
    QTest::newRow("lower case with blanks") << "03 fd 02 01 01 00 01 00 00 04" << S::Ok << "" << 10;
    QTest::newRow("no blanks") << "03FD02" << S::Ok << "" << 3;
    QTest::newRow("tabs and line breaks") << "03\tFD\n 02" << S::Ok << "" << 3;
    QTest::newRow("odd length") << "03FD0" << S::FormatError << "" << 0;
    QTest::newRow("empty") << "" << S::FormatError << "" << 0;
    QTest::newRow("only blanks") << "   " << S::FormatError << "" << 0;
    QTest::newRow("not hexadecimal") << "03 G1" << S::BadPair << "G1" << 0;
    QTest::newRow("sign") << "03 +F" << S::BadPair << "+F" << 0;
    QTest::newRow("0x prefix") << "0x03" << S::BadPair << "0x" << 0;
    QTest::newRow("1G") << "1G 03" << S::BadPair << "1G" << 0;
}

void DebugSendTest::parsesHexText()
{
    QFETCH(QString, text);
    QFETCH(DebugHexParse::Status, status);
    QFETCH(QString, badPair);
    QFETCH(int, byteCount);
    const DebugHexParse parse = parseDebugHex(text);
    QCOMPARE(parse.status, status);
    QCOMPARE(parse.badPair, badPair);
    QCOMPARE(int(parse.bytes.size()), byteCount);
    // Only the first row's bytes are compared one by one. The other rows check status, bad pair
    // and count.
    if (text.startsWith("03 fd"))
        QCOMPARE(parse.bytes, (DevicePacket{0x03, 0xFD, 0x02, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x04}));
}

void DebugSendTest::fitsToOneReport_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<DebugPacketFit>("fit");
    QTest::newRow("short") << 10 << DebugPacketFit::Padded;
    QTest::newRow("exact") << 65 << DebugPacketFit::Exact;
    QTest::newRow("long") << 70 << DebugPacketFit::Truncated;
}

void DebugSendTest::fitsToOneReport()
{
    QFETCH(int, size);
    QFETCH(DebugPacketFit, fit);
    // Filling with 0xAB lets byte 64 tell padding from kept input. Ten bytes become 65 with a zero
    // at byte 64, while seventy bytes lose five and keep 0xAB there.
    DevicePacket bytes(size_t(size), 0xAB);
    QCOMPARE(fitDebugPacket(bytes), fit);
    QCOMPARE(bytes.size(), size_t(65));
    QCOMPARE(bytes[64], uint8_t(size < 65 ? 0x00 : 0xAB));
    QCOMPARE(bytes[0], uint8_t(0xAB));  // the report ID is what was typed
}

void DebugSendTest::resultLines_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("color");
    QTest::newRow("written") << 65 << "发送成功，写入 65 字节" << "#7CFC00";
    // A write of zero bytes is a failure with its own text, separate from the negative error code
    // case.
    QTest::newRow("zero") << 0 << "发送失败：写入0字节" << "#FF6B6B";
    QTest::newRow("failed") << -1 << "发送失败：错误码 -1" << "#FF6B6B";
}

void DebugSendTest::resultLines()
{
    QFETCH(int, result);
    QFETCH(QString, text);
    QFETCH(QString, color);
    const DebugLine line = debugSendResultLine(result);
    QCOMPARE(line.text, text);
    QCOMPARE(line.color, color);
}

void DebugSendTest::readerListsTwoAnswersThenStops()
{
    const auto device = fakehid::defaultDevice();
    device->queueInputReport({0x03, 0xFD, 0x01});
    device->queueInputReport({0x03, 0xFD, 0x02, 0xAB});
    const QList<DebugLine> lines = runReader();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].text, QStringLiteral("响应包 #1 (3 字节): 03 FD 01"));
    QCOMPARE(lines[1].text, QStringLiteral("响应包 #2 (4 字节): 03 FD 02 AB"));
    QCOMPARE(lines[2].text, QStringLiteral("共收到 2 个响应包"));
    QCOMPARE(lines[2].color, QStringLiteral("#6BCB77"));
    // The test expects the first empty read after the two queued answers to end the listing, after
    // which a green summary line follows the two packet lines.
    QCOMPARE(fakehid::callCount(fakehid::Call::Read), 3);  // two answers, one silent read
}

void DebugSendTest::readerOfASilentDeviceEndsAfterTenReads()
{
    QVERIFY(runReader().isEmpty());
    // With nothing ever answered, the reader gives up after ten empty reads and adds no summary
    // line.
    QCOMPARE(fakehid::callCount(fakehid::Call::Read), 10);
}

void DebugSendTest::readerReportsAReadError()
{
    // After the unplug the first read fails, and the reader reports that error as a single red
    // line.
    fakehid::defaultDevice()->unplug();
    const QList<DebugLine> lines = runReader();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].text, QStringLiteral("读取响应包失败：Device disconnected"));
    QCOMPARE(lines[0].color, QStringLiteral("#FF6B6B"));
}

void DebugSendTest::readerOfAReplacedHandleStopsSilently()
{
    fakehid::defaultDevice()->queueInputReport({0x03, 0xFD, 0x01});
    // The capture from init now names an older generation, so the reader stops before its first
    // read and the queued answer stays unread.
    ++m_generation;
    QVERIFY(runReader().isEmpty());
    QCOMPARE(fakehid::callCount(fakehid::Call::Read), 0);
}

void DebugSendTest::readerLeavesTheHandleAloneDuringAConfigRead()
{
    fakehid::defaultDevice()->queueInputReport({0x03, 0xFD, 0x01});
    // While a configuration read is active the reader does not read at all, so the queued report
    // is left for the config read.
    QVERIFY(runReader(true).isEmpty());
    QCOMPARE(fakehid::callCount(fakehid::Call::Read), 0);
    QCOMPARE(fakehid::defaultDevice()->pendingInputReports(), 1);
}

QTEST_GUILESS_MAIN(DebugSendTest)
#include "tst_debug_send.moc"
