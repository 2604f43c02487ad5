/*
 * Tests the USB configuration read against a simulated knob behind the fake hidapi. It covers
 * reply normalisation, reading until the end packet, a resend on silence, read errors, ends
 * without an end packet, a replaced handle, a refused request and endless replies. runRead wires
 * readUsbConfigPackets to a clock, an owner that is always alive, and a callback that stores each
 * handed-on packet and then runs an optional test action. The returned bool tells whether the read
 * succeeded, and received tells whether any configuration packet came. Each test checks both,
 * together with log lines.
 */
#include "device/codec/knob_protocol.h"
#include "device/links/usb_config_read.h"
#include "tests/links/link_test_support.h"
#include "tests/sim/fake_hidapi.h"

#include <QTest>

#include <atomic>

namespace {

// Builds a packet from the leading bytes and zero-fills it to size. For example, bytes({0x03,
// 0xFD}, 65) is 03 FD followed by 63 zeros.
DevicePacket bytes(std::initializer_list<uint8_t> head, size_t size)
{
    DevicePacket packet(head);
    packet.resize(size, 0x00);
    return packet;
}

} // namespace

class UsbConfigReadTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void normalisesReplies_data();
    void normalisesReplies();
    void readsUntilTheEndPacket();
    void doubledReportIdIsDropped();
    void silentDeviceGetsOneResend();
    void answerAfterTheResend();
    void readErrorBeforeAnyReplyFails();
    void readErrorAfterRepliesEndsTheRead();
    void quietWindowEndsAReadWithoutEndPacket();
    void replacedHandleStopsTheRead();
    void refusedRequestFails();
    void endlessRepliesEndAsAFailedRead_data();
    void endlessRepliesEndAsAFailedRead();

private:
    // `packets` collects the replies handed on.
    bool runRead(bool &received, PacketList &packets, std::function<void()> afterPacket = {},
                 const LinkClock *clock = nullptr);

    std::mutex m_mutex;
    std::atomic<hid_device *> m_device{nullptr};
    std::atomic<uint64_t> m_generation{1};
    // At factor 50 a 500 ms window passes after 10 ms of real time, so the resend and quiet
    // windows end quickly.
    ScaledLinkClock m_clock{50};
    std::shared_ptr<SimulatedKnobDevice> m_knob;
};

void UsbConfigReadTest::init()
{
    m_knob = std::make_shared<SimulatedKnobDevice>();
    // The knob holds one binding for each of commands 0x02 and 0x04, so a full read yields the
    // light packet and these two bindings.
    m_knob->setKeyBindingPackets(0x02, {standardKeyPacket(0x02, 0x04)});
    m_knob->setKeyBindingPackets(0x04, {standardKeyPacket(0x04, 0x05)});
    // The fake is reset around this simulated knob, so the handle opened below talks to m_knob.
    fakehid::reset(m_knob);
    hid_init();
    fakehid::setInterfaces({fakehid::knobInterface("k")});
    m_device = hid_open_path("k");
}

void UsbConfigReadTest::cleanup()
{
    hid_close(m_device);
    hid_exit();
    QVERIFY(fakehid::violations().empty());
}

bool UsbConfigReadTest::runRead(bool &received, PacketList &packets, std::function<void()> afterPacket,
                                const LinkClock *clock)
{
    ConfigReadWindows windows;
    // A short read timeout lets each silent read return soon, so the scaled clock's windows are
    // checked often.
    windows.readTimeoutMs = 10;
    packets.clear();
    // A null clock selects the scaled member clock. afterPacket runs after each packet is stored,
    // so it can act between two reads.
    const UsbConfigReadHooks hooks{clock ? *clock : m_clock, [] { return true; },
                                   [&](const DevicePacket &packet) {
                                       packets.push_back(packet);
                                       if (afterPacket)
                                           afterPacket();
                                   }};
    // The capture is taken from the live state at the start, so only a change made during the read
    // makes it stale.
    return readUsbConfigPackets(UsbDeviceState{m_mutex, m_device, m_generation},
                                {m_device.load(), m_generation.load()}, windows, hooks, received);
}

void UsbConfigReadTest::normalisesReplies_data()
{
    QTest::addColumn<DevicePacket>("reply");
    QTest::addColumn<DevicePacket>("expected");
    // A doubled 03 followed by FD loses its first byte and is then padded, so 64 bytes become 63
    // and then 65. The later rows, which lack FD in the third byte or are too short, are kept
    // exactly as read.
    QTest::newRow("doubled 03, 64 bytes")
        << bytes({0x03, 0x03, 0xFD, 0x02, 0x01}, 64) << bytes({0x03, 0xFD, 0x02, 0x01}, 65);
    QTest::newRow("doubled 03, 3 bytes") << DevicePacket{0x03, 0x03, 0xFD} << bytes({0x03, 0xFD}, 65);
    QTest::newRow("plain 65 bytes") << bytes({0x03, 0xFD, 0x02}, 65) << bytes({0x03, 0xFD, 0x02}, 65);
    QTest::newRow("short reply kept") << DevicePacket{0x03, 0xFD} << DevicePacket{0x03, 0xFD};
    QTest::newRow("03 03 without FD kept") << DevicePacket{0x03, 0x03, 0xFE} << DevicePacket{0x03, 0x03, 0xFE};
    QTest::newRow("two bytes 03 03 kept") << DevicePacket{0x03, 0x03} << DevicePacket{0x03, 0x03};
}

void UsbConfigReadTest::normalisesReplies()
{
    QFETCH(DevicePacket, reply);
    QFETCH(DevicePacket, expected);
    QCOMPARE(normaliseUsbConfigReply(reply.data(), reply.size()), expected);
}

void UsbConfigReadTest::readsUntilTheEndPacket()
{
    LogCapture log;
    bool received = false;
    PacketList packets;
    QVERIFY(runRead(received, packets));
    QVERIFY(received);
    const PacketList expected{m_knob->lightPacket(), standardKeyPacket(0x02, 0x04), standardKeyPacket(0x04, 0x05)};
    QCOMPARE(packets, expected);
    QVERIFY(log.contains("收到配置读取结束包"));
    QVERIFY(log.contains("发送自动读配置请求包:"));
    // Four raw replies are logged: the three handed on plus the end packet, which is not handed
    // on. None needed normalising, so no processed line appears.
    QCOMPARE(log.count("读配置响应包(原始):"), 4);
    QCOMPARE(log.count("读配置响应包(处理后):"), 0);
}

void UsbConfigReadTest::doubledReportIdIsDropped()
{
    SimulatedKnobDevice::Faults faults;
    faults.doubledReportId = true;
    m_knob->setFaults(faults);
    LogCapture log;
    bool received = false;
    PacketList packets;
    QVERIFY(runRead(received, packets));
    // The doubled byte is dropped before the packet is handed on, so the binding equals the plain
    // packet. Each of the four replies gets a processed line.
    QCOMPARE(packets.size(), size_t(3));
    QCOMPARE(packets[1], standardKeyPacket(0x02, 0x04));
    QCOMPARE(log.count("读配置响应包(处理后):"), 4);
    QVERIFY(log.contains("收到配置读取结束包"));
}

void UsbConfigReadTest::silentDeviceGetsOneResend()
{
    SimulatedKnobDevice::Faults faults;
    faults.silent = true;
    m_knob->setFaults(faults);
    LogCapture log;
    // Starts as true so the test can see the read set it to false.
    bool received = true;
    PacketList packets;
    QVERIFY(runRead(received, packets));
    // Silence after one resend still returns success, but with nothing received and exactly two
    // requests sent.
    QVERIFY(!received);
    QVERIFY(packets.empty());
    QCOMPARE(log.count("5秒内未收到配置包，重新发送读配置请求"), 1);
    QCOMPARE(log.count("发送自动读配置请求包:"), 2);
}

void UsbConfigReadTest::answerAfterTheResend()
{
    SimulatedKnobDevice::Faults faults;
    // The knob ignores the first request, so answers only come after the resend.
    faults.ignoredRequests = 1;
    m_knob->setFaults(faults);
    bool received = false;
    PacketList packets;
    QVERIFY(runRead(received, packets));
    QVERIFY(received);
    QCOMPARE(packets.size(), size_t(3));
}

void UsbConfigReadTest::readErrorBeforeAnyReplyFails()
{
    SimulatedKnobDevice::Faults faults;
    faults.readErrorAfterReplies = 0;
    m_knob->setFaults(faults);
    LogCapture log;
    bool received = true;
    PacketList packets;
    // A read error before any reply fails the whole read and leaves received false.
    QVERIFY(!runRead(received, packets));
    QVERIFY(!received);
    QVERIFY(log.contains("读取配置失败: Input/output error"));
}

void UsbConfigReadTest::readErrorAfterRepliesEndsTheRead()
{
    SimulatedKnobDevice::Faults faults;
    faults.readErrorAfterReplies = 2;
    m_knob->setFaults(faults);
    LogCapture log;
    bool received = false;
    PacketList packets;
    // After two replies the error ends the read as a success, and those two packets are kept.
    QVERIFY(runRead(received, packets));
    QVERIFY(received);
    QCOMPARE(packets.size(), size_t(2));
    QVERIFY(log.contains("读取配置尾部返回错误，已收到配置包，按读取结束处理: Input/output error"));
}

void UsbConfigReadTest::quietWindowEndsAReadWithoutEndPacket()
{
    SimulatedKnobDevice::Faults faults;
    faults.omitEndPacket = true;
    faults.replyShape = SimulatedKnobDevice::ReplyShape::Short;
    m_knob->setFaults(faults);
    LogCapture log;
    bool received = false;
    PacketList packets;
    QVERIFY(runRead(received, packets));
    QVERIFY(received);
    // Short replies are handed on as read; the decoder skips what it cannot read.
    QCOMPARE(packets.size(), size_t(3));
    // Short replies keep their length, here three bytes, with no padding. With no end packet, the
    // quiet window ends the read.
    QCOMPARE(packets[0].size(), size_t(3));
    QVERIFY(!log.contains("收到配置读取结束包"));
}

void UsbConfigReadTest::replacedHandleStopsTheRead()
{
    bool received = false;
    PacketList packets;
    // Bumping the generation after the first packet makes the captured handle stale, so the read
    // fails with that one packet.
    QVERIFY(!runRead(received, packets, [this] { ++m_generation; }));
    QCOMPARE(packets.size(), size_t(1));
}

void UsbConfigReadTest::refusedRequestFails()
{
    SimulatedKnobDevice::Faults faults;
    faults.refusedReportIds = {0x03};
    m_knob->setFaults(faults);
    LogCapture log;
    bool received = true;
    PacketList packets;
    QVERIFY(!runRead(received, packets));
    QVERIFY(log.contains("自动读配置请求发送失败: Invalid argument"));

    ++m_generation;
    // A capture one generation behind the live state is refused before any write and is logged as
    // a disconnected device.
    QVERIFY(!sendConfigReadRequest(UsbDeviceState{m_mutex, m_device, m_generation},
                                      {m_device.load(), m_generation.load() - 1}));
    QVERIFY(log.contains("自动读配置请求发送失败: 设备已断开"));
}

void UsbConfigReadTest::endlessRepliesEndAsAFailedRead_data()
{
    QTest::addColumn<int>("msPerReply");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("line");
    // With no time between replies only the count limit can stop the read, which happens at 256
    // kept. At 100 ms apart the 10000 ms limit stops it after 100 replies, since 100 × 100 ms
    // reaches it.
    QTest::newRow("replies without pause") << 0 << 256 << "读配置响应包超过 256 个仍未收到结束包，按读取失败处理";
    // Replies 100 ms apart never let the 500 ms window pass.
    QTest::newRow("replies for 10 s") << 100 << 100 << "读配置响应持续超过 10000 毫秒仍未收到结束包，按读取失败处理";
}

void UsbConfigReadTest::endlessRepliesEndAsAFailedRead()
{
    QFETCH(int, msPerReply);
    QFETCH(int, kept);
    QFETCH(QString, line);
    SimulatedKnobDevice::Faults faults;
    faults.omitEndPacket = true;
    m_knob->setFaults(faults);
    // The device answers every reply read with one more. Should the read not
    // end by itself, the stream stops after many times a whole configuration
    // and the clock jumps past every window, so the read ends instead of hanging.
    constexpr int kStreamedReplies = 2000;
    // Starts at 0 and moves only in streamOn, so each handed-on packet adds exactly msPerReply.
    ManualLinkClock clock;
    int handedOn = 0;
    const auto streamOn = [&] {
        // Each handed-on packet queues one more reply. On the 2000th the clock instead jumps a day
        // ahead.
        if (++handedOn < kStreamedReplies) {
            m_knob->queueInputReport(m_knob->lightPacket());
            clock.advance(msPerReply);
        } else {
            clock.advance(int64_t(24) * 3600 * 1000);
        }
    };
    LogCapture log;
    bool received = false;
    PacketList packets;
    // Hitting either limit makes the read a failure, even though packets were received.
    QVERIFY(!runRead(received, packets, streamOn, &clock));
    QVERIFY(received);
    QCOMPARE(int(packets.size()), kept);
    // Every raw reply that was read is handed on, so the raw log count equals the kept packets.
    QCOMPARE(log.count("读配置响应包(原始):"), kept);
    QCOMPARE(log.count(line), 1);
}

QTEST_GUILESS_MAIN(UsbConfigReadTest)
#include "tst_usb_config_read.moc"
