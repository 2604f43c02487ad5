/*
 * Tests runSaveFlow and the helpers it relies on. It covers how a knob key's bindings become
 * delayed key entries, how many entries they need, which save mode they pick, and the order of
 * writes and pauses sent to a sink. RecordingSink gives a timeline of writes (W) and pauses in ms,
 * BatchSink collects the packets handed over in one batch, and refuse makes chosen writes fail.
 * Small helpers put bindings on one knob key with default delays and build expected sequence
 * packets.
 */
#include "device/codec/save_flow.h"
#include "tests/codec/recording_sink.h"

#include <QtTest>

using namespace knobcodec;

namespace {

// Filled by collectLine and cleared at the start of each linesOf call.
QStringList g_lines;

void collectLine(QtMsgType, const QMessageLogContext &, const QString &line)
{
    g_lines.append(line);
}

QStringList linesOf(const std::function<void()> &action)
{
    g_lines.clear();
    // Every message type goes into the list while action runs; the previous handler is restored
    // afterwards.
    const QtMessageHandler previous = qInstallMessageHandler(collectLine);
    action();
    qInstallMessageHandler(previous);
    return g_lines;
}

DelaySnapshot defaultDelays()
{
    DelaySnapshot delays{};
    // Each knob key gets DelayStore's default per slot, which the tests below rely on being 0 for
    // slot 0 and 50 for the later slots.
    for (auto &knob : delays) {
        for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
            knob[static_cast<std::size_t>(slot)] = DelayStore::defaultDelay(slot);
    }
    return delays;
}

SaveInput inputWith(int knobKey, const KnobBindingList &bindings)
{
    SaveInput input;
    // knobKey is 1-based; the other knob keys stay empty and write nothing.
    input.bindings[static_cast<std::size_t>(knobKey - 1)] = bindings;
    input.delays = defaultDelays();
    return input;
}

KnobBindingList combinations(std::initializer_list<const char *> names)
{
    KnobBindingList list;
    for (const char *name : names)
        list.appendCombination(QString::fromUtf8(name));
    return list;
}

QByteArray sequencePacket(int command, const char *entries, int count)
{
    // Seven header bytes, then the entries from offset 7 at three bytes each; the command goes to
    // byte 2 and the entry count to byte 6, with zero padding up to 65 bytes.
    QByteArray packet = hexBytes("03 FD 00 01 01 00 00") + hexBytes(entries);
    packet[2] = char(command);
    packet[6] = char(count);
    packet.append(QByteArray(65 - packet.size(), 0));
    return packet;
}

} // namespace

class SaveFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void plainKeysWithDelays();
    void sequenceEntries_data();
    void sequenceEntries();
    void slotDelaysStayWithinTheirBounds();
    void noDelayPageUsesDefaults();
    void overlongSequenceIsRefusedUnwritten();
    void keyEntriesNeeded_data();
    void keyEntriesNeeded();
    void sequenceModeWritesAndPauses();
    void bluetoothBatchOrder();
    void multimediaAloneGoesOneByOne();
    void plainKeysGoBeforeThePickInOneByOneMode();
    void builderFailureStillEndsTheKnobKey();
    void refusedKeyPacketSkipsTheEndPacket();
    void refusedEndPacketFails();
    void knobKeysWithoutEntriesWriteNothing();
    void everyKnobKeyCarriesItsOwnCommand();
    void sequenceSaveLogsItsSteps();
    void oneByOneSaveLogsEachBinding();
};

void SaveFlowTest::plainKeysWithDelays()
{
    KnobBindingList list;
    list.appendKey(0x04, QStringLiteral("A"));
    list.appendKey(0x05, QStringLiteral("B"));
    SaveInput input = inputWith(1, list);
    (*input.delays)[0][1] = 300;

    BatchSink batch;
    QVERIFY(runSaveFlow(input, batch));
    // The batch holds the key packet, a copy of it with command 10 for knob key 1, and the end
    // packet.
    QCOMPARE(batch.batch.size(), std::size_t(3));
    const QByteArray packet = hexBytes("03 FD 02 01 01 00 02 00 00 04 01 2C 05", 65);
    QByteArray legacy = packet;
    legacy[2] = 0x10;
    QCOMPARE(bytesOf(batch.batch[0]), packet);
    QCOMPARE(bytesOf(batch.batch[1]), legacy);
    QCOMPARE(bytesOf(batch.batch[2]), bytesOf(endPacket()));
}

void SaveFlowTest::sequenceEntries_data()
{
    QTest::addColumn<QList<int>>("kinds"); // per binding: key code, or -1 for a combination
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("entries");

    // Each entry is delay high byte, delay low byte, key; the modifier goes with delay 0 and A
    // with slot 1's default 50 (00 32).
    QTest::newRow("modifier-only key folds into the next key")
        << QList<int>{-1, 0x04} << QStringList{"Ctrl+", "A"} << hexBytes("00 00 F1 00 32 04");
    // A modifier with no key after it gets an entry of its own with delay 0, even though it sits
    // in slot 1.
    QTest::newRow("trailing modifiers stand alone")
        << QList<int>{0x04, -1} << QStringList{"A", "Command"} << hexBytes("00 00 04 00 00 F4");
    // Shift+ and the shift that ~ needs make a single F2; ~ itself becomes 35 with slot 2's 50.
    QTest::newRow("masks gather until a key")
        << QList<int>{-1, -1, -1} << QStringList{"Ctrl+", "Shift+", "~"}
        << hexBytes("00 00 F1 00 00 F2 00 32 35");
    // ctrl+A is not recognised but still uses slot 0, so B takes slot 1 and its 50.
    QTest::newRow("unknown name still takes a slot")
        << QList<int>{-1, 0x05} << QStringList{"ctrl+A", "B"} << hexBytes("00 32 05");
    // The high byte 01 of 0x0104 becomes an F1 entry before 04.
    QTest::newRow("high byte of a code is a mask")
        << QList<int>{0x0104} << QStringList{"A"} << hexBytes("00 00 F1 00 00 04");
    // A symbol and a plain key with the same name keep binding order rather than being grouped by
    // kind.
    QTest::newRow("symbol then plain key of the same name keep their order")
        << QList<int>{-1, 0x2D} << QStringList{"-", "-"} << hexBytes("00 00 F2 00 00 2D 00 32 2D");
    QTest::newRow("plain key then symbol of the same name keep their order")
        << QList<int>{0x2D, -1} << QStringList{"-", "-"} << hexBytes("00 00 2D 00 00 F2 00 32 2D");
    // Key code E0 is written as a plain entry, whatever its name.
    QTest::newRow("modifier key made under the other layout is written")
        << QList<int>{0xE0} << QStringList{"Ctl L"} << hexBytes("00 00 E0");
    QTest::newRow("function key combination") << QList<int>{-1} << QStringList{"F13"} << hexBytes("00 00 68");
}

void SaveFlowTest::sequenceEntries()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, names);
    QFETCH(QByteArray, entries);
    KnobBindingList list;
    for (int i = 0; i < kinds.size(); ++i) {
        if (kinds[i] < 0)
            list.appendCombination(names[i]);
        else
            list.appendKey(static_cast<uint16_t>(kinds[i]), names[i]);
    }
    QByteArray actual;
    // Flattens each entry into the three bytes the packet uses, so the rows can be written as hex.
    for (const KeyWithDelay &entry : knobcodec::sequenceEntries(list, 1, defaultDelays())) {
        actual.append(char(entry.delayMs >> 8));
        actual.append(char(entry.delayMs & 0xFF));
        actual.append(char(entry.key));
    }
    QCOMPARE(actual, entries);
}

void SaveFlowTest::slotDelaysStayWithinTheirBounds()
{
    KnobBindingList list;
    for (uint16_t code : {0x04, 0x05, 0x06, 0x07})
        list.appendKey(code, QString());
    // A decoded combination brings its own mask and key: 01 becomes F1 with delay 0, and 2E takes
    // slot 4's delay.
    list.appendDecodedCombination(QStringLiteral("Ctrl+="), {0x01, 0x2E});
    SaveInput input = inputWith(2, list);
    auto &delays = (*input.delays)[1];
    delays[0] = 7;
    delays[1] = 10;
    // 70000 is capped to 60000, and 10 in slot 1 is raised to 50, while 7 in slot 0 stays as it
    // is.
    delays[2] = 70000;
    delays[3] = 60000;
    delays[4] = 51;
    const QList<KeyWithDelay> entries = knobcodec::sequenceEntries(list, 2, input.delays);
    const QList<KeyWithDelay> expected{{7, 0x04},     {50, 0x05}, {60000, 0x06},
                                       {60000, 0x07}, {0, 0xF1},  {51, 0x2E}};
    QCOMPARE(entries, expected);
}

void SaveFlowTest::noDelayPageUsesDefaults()
{
    KnobBindingList list;
    list.appendKey(0x04, QStringLiteral("A"));
    list.appendKey(0x05, QStringLiteral("B"));
    const QList<KeyWithDelay> expected{{0, 0x04}, {50, 0x05}};
    // With no delay page the slot defaults apply: 0, then 50.
    QCOMPARE(knobcodec::sequenceEntries(list, 1, std::nullopt), expected);
}

void SaveFlowTest::overlongSequenceIsRefusedUnwritten()
{
    KnobBindingList list;
    for (int i = 0; i < kMaxVirtualKeys; ++i)
        list.appendCombination(QStringLiteral("~"));
    RecordingSink sink;
    // Eighteen tildes need two entries each, 36, above the limit of 19 shown in the message; the
    // knob key is skipped and nothing is written.
    QTest::ignoreMessage(QtDebugMsg, "\"警告: 按键序列超长，未写入 (36 > 19)\"");
    QVERIFY(!runSaveFlow(inputWith(3, list), sink));
    QVERIFY(sink.packets().empty());

    // The knob keys after it are still written.
    SaveInput input = inputWith(3, list);
    input.bindings[3] = combinations({"A"});
    RecordingSink both;
    // A skipped knob key still makes the whole save return false, while knob key 4 (command 06) is
    // written with its end packet.
    QVERIFY(!runSaveFlow(input, both));
    QCOMPARE(both.packets().size(), std::size_t(2));
    QCOMPARE(int(both.packets()[0][2]), 0x06);
}

void SaveFlowTest::keyEntriesNeeded_data()
{
    QTest::addColumn<QStringList>("names"); // "#xx" is the plain key code xx
    QTest::addColumn<int>("entries");
    QStringList tildes;
    for (int i = 0; i < 9; ++i)
        tildes << QStringLiteral("~");
    QTest::newRow("nothing") << QStringList{} << 0;
    QTest::newRow("plain keys") << QStringList{"#04", "#05"} << 2;
    QTest::newRow("a shifted symbol takes two") << QStringList{"~"} << 2;
    // Ctrl and Shift each take an entry before the key, giving three.
    QTest::newRow("a modifier goes with the next key") << QStringList{"Ctrl+Shift+", "#04"} << 3;
    // A repeated modifier collapses into one mask entry.
    QTest::newRow("the same modifier twice is one entry") << QStringList{"Ctrl+", "Ctrl+", "#04"} << 2;
    // Four trailing modifiers each stand alone after the key, giving five.
    QTest::newRow("modifiers alone at the end") << QStringList{"#04", "Ctrl+Alt+Shift+Win+"} << 5;
    QTest::newRow("a name no rule knows takes none") << QStringList{"ctrl+A", "#04"} << 1;
    // Nine tildes make 18 entries and the key makes 19, the most that fits; ten tildes make 20,
    // which does not fit.
    QTest::newRow("nine tildes and a key") << (tildes + QStringList{"#04"}) << 19;
    QTest::newRow("ten tildes") << (tildes + QStringList{"~"}) << 20;
    // One-by-one mode: every binding has a packet of its own.
    QTest::newRow("a pick and tildes") << (QStringList{"音量+"} + tildes + tildes) << 2;
    // The redo shortcut needs three entries, which is more than the key's one.
    QTest::newRow("a Procreate shortcut and a key") << QStringList{"重做", "#04"} << 3;
    // A mouse action on its own needs no key entries.
    QTest::newRow("a mouse action alone") << QStringList{"点赞"} << 0;
}

void SaveFlowTest::keyEntriesNeeded()
{
    QFETCH(QStringList, names);
    QFETCH(int, entries);
    KnobBindingList list;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('#')))
            list.appendKey(static_cast<uint16_t>(name.mid(1).toUInt(nullptr, 16)), name);
        else
            list.appendCombination(name);
    }
    QCOMPARE(knobcodec::keyEntriesNeeded(list), entries);
    // fitsInKeyBindingPacket must agree with comparing the count against kMaxKeyEntries on every
    // row.
    QCOMPARE(knobcodec::fitsInKeyBindingPacket(list), entries <= kMaxKeyEntries);
    // sequenceEntries is compared with the count only in sequence mode, where one packet holds all
    // the entries.
    if (knobcodec::saveModeFor(list) == SaveMode::Sequence)
        QCOMPARE(int(knobcodec::sequenceEntries(list, 1, std::nullopt).size()), entries);
}

void SaveFlowTest::sequenceModeWritesAndPauses()
{
    SaveInput input = inputWith(1, combinations({"A"}));
    RecordingSink usb;
    QVERIFY(runSaveFlow(input, usb));
    // Write, pause 100 ms, write the end packet, pause 50 ms.
    QCOMPARE(usb.timeline(), QStringLiteral("W 100 W 50"));
    QCOMPARE(usb.events()[0].knobKey, 1);
    // events include pauses, so index 2 is the end packet write, which is still tagged with knob
    // key 1.
    QCOMPARE(usb.events()[2].knobKey, 1);

    input.pauseBetweenWrites = false;
    RecordingSink bluetooth;
    QVERIFY(runSaveFlow(input, bluetooth));
    // With pauseBetweenWrites off, the two writes go back to back.
    QCOMPARE(bluetooth.timeline(), QStringLiteral("W W"));
}

void SaveFlowTest::bluetoothBatchOrder()
{
    SaveInput input = inputWith(2, combinations({"Ctrl+", "~"}));
    input.bindings[4] = combinations({"F13"});
    input.pauseBetweenWrites = false;
    BatchSink batch;
    QVERIFY(runSaveFlow(input, batch));
    QCOMPARE(batch.batch.size(), std::size_t(6));
    // Knob key 2 (command 04) holds F1, F2 and 35, three entries; its copy has command 12, and the
    // end packet follows.
    const QByteArray first = sequencePacket(0x04, "00 00 F1 00 00 F2 00 32 35", 3);
    QCOMPARE(bytesOf(batch.batch[0]), first);
    QCOMPARE(int(batch.batch[1][2]), 0x12);
    QCOMPARE(bytesOf(batch.batch[2]), bytesOf(endPacket()));
    // Knob key 5 uses command 03, and its copy uses 11.
    QCOMPARE(bytesOf(batch.batch[3]), sequencePacket(0x03, "00 00 68", 1));
    QCOMPARE(int(batch.batch[4][2]), 0x11);
    QCOMPARE(bytesOf(batch.batch[5]), bytesOf(endPacket()));
}

void SaveFlowTest::multimediaAloneGoesOneByOne()
{
    const KnobBindingList list = combinations({"音量+"});
    QCOMPARE(saveModeFor(list), SaveMode::OneByOne);
    RecordingSink sink;
    QVERIFY(runSaveFlow(inputWith(1, list), sink));
    // One-by-one mode pauses 50 ms twice before the end packet.
    QCOMPARE(sink.timeline(), QStringLiteral("W 50 50 W"));
    QCOMPARE(bytesOf(sink.packets()[0]), hexBytes("03 FD 02 01 02 00 01 00 00 E9 00", 65));
    QCOMPARE(bytesOf(sink.packets()[1]), bytesOf(endPacket()));
}

void SaveFlowTest::plainKeysGoBeforeThePickInOneByOneMode()
{
    KnobBindingList list = combinations({"音量+"});
    list.appendKey(0x04, QStringLiteral("A"));
    list.appendCombination(QStringLiteral("Ctrl+Shift+"));
    SaveInput input = inputWith(4, list);
    (*input.delays)[3][1] = 999; // one-by-one mode writes no delays
    RecordingSink sink;
    QVERIFY(runSaveFlow(input, sink));
    // Plain keys go first, then combinations in binding order, each in its own packet followed by
    // 50 ms; the end packet comes after two pauses.
    QCOMPARE(sink.timeline(), QStringLiteral("W 50 W 50 W 50 50 W"));
    const PacketList packets = sink.packets();
    QCOMPARE(bytesOf(packets[0]), hexBytes("03 FD 06 01 01 00 01 00 00 04", 65));
    QCOMPARE(bytesOf(packets[1]), hexBytes("03 FD 06 01 02 00 01 00 00 E9 00", 65));
    // Ctrl+Shift+ goes out as a standard packet holding only F1 and F2.
    QCOMPARE(bytesOf(packets[2]), hexBytes("03 FD 06 01 01 00 02 00 00 F1 00 00 F2", 65));
    QCOMPARE(bytesOf(packets[3]), bytesOf(endPacket()));
}

void SaveFlowTest::builderFailureStillEndsTheKnobKey()
{
    SaveInput input = inputWith(1, combinations({"鼠标左键", "Shift+鼠标向上"}));
    input.bindings[1] = combinations({"A"});
    RecordingSink sink;
    QTest::ignoreMessage(QtWarningMsg, "未知的鼠标按键类型: \"Shift+鼠标向上\"");
    // The unknown mouse name fails the save, but the left-button packet and the end packet still
    // go out, and knob key 2 is written after them.
    QVERIFY(!runSaveFlow(input, sink));
    const PacketList packets = sink.packets();
    QCOMPARE(packets.size(), std::size_t(4));
    QCOMPARE(int(packets[0][4]), 3);
    QCOMPARE(bytesOf(packets[1]), bytesOf(endPacket()));
    QCOMPARE(int(packets[2][2]), 0x04); // knob key 2 is still written
}

void SaveFlowTest::refusedKeyPacketSkipsTheEndPacket()
{
    SaveInput input = inputWith(1, combinations({"A"}));
    input.bindings[2] = combinations({"B"});
    RecordingSink sink;
    sink.refuse = [](int index, const DevicePacket &) { return index == 0; };
    QTest::ignoreMessage(QtDebugMsg, "✗ 数据包1发送失败");
    QVERIFY(!runSaveFlow(input, sink));
    // The refused key packet gets no pause and no end packet; knob key 3 follows at once with its
    // usual timeline.
    QCOMPARE(sink.timeline(), QStringLiteral("W W 100 W 50"));
    QCOMPARE(int(sink.packets()[1][2]), 0x05);
}

void SaveFlowTest::refusedEndPacketFails()
{
    RecordingSink sink;
    sink.refuse = [](int, const DevicePacket &packet) { return isConfigReadEndPacket(packet); };
    QVERIFY(!runSaveFlow(inputWith(1, combinations({"A"})), sink));
    // The end packet is written and followed by its pause anyway; its refusal fails the save, in
    // one-by-one mode too.
    QCOMPARE(sink.timeline(), QStringLiteral("W 100 W 50"));

    RecordingSink oneByOne;
    oneByOne.refuse = sink.refuse;
    QVERIFY(!runSaveFlow(inputWith(1, combinations({"静音"})), oneByOne));
}

void SaveFlowTest::knobKeysWithoutEntriesWriteNothing()
{
    RecordingSink empty;
    // An empty input writes nothing and still succeeds.
    QVERIFY(runSaveFlow(SaveInput{}, empty));
    QVERIFY(empty.events().empty());

    RecordingSink unknown;
    // A name no rule knows gives no entries, so its knob key writes nothing and the save succeeds.
    QVERIFY(runSaveFlow(inputWith(3, combinations({"ctrl+A"})), unknown));
    QVERIFY(unknown.events().empty());
}

void SaveFlowTest::everyKnobKeyCarriesItsOwnCommand()
{
    SaveInput input;
    for (auto &bindings : input.bindings)
        bindings = combinations({"撤销"});
    RecordingSink sink;
    QVERIFY(runSaveFlow(input, sink));
    const PacketList packets = sink.packets();
    QCOMPARE(packets.size(), std::size_t(10));
    // Commands for knob keys 1 to 5 in turn, each pair ending with the end packet.
    const int commands[] = {0x02, 0x04, 0x05, 0x06, 0x03};
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(int(packets[2 * k][2]), commands[k]);
        QCOMPARE(bytesOf(packets[2 * k + 1]), bytesOf(endPacket()));
    }
}

void SaveFlowTest::sequenceSaveLogsItsSteps()
{
    KnobBindingList list;
    list.appendKey(0x04, QStringLiteral("A"));
    const SaveInput input = inputWith(1, list);
    const QStringList lines = linesOf([&input] {
        RecordingSink sink;
        runSaveFlow(input, sink);
    });
    // Lines are compared exactly; qDebug quotes QString arguments, so some expected lines carry
    // quotes and escaped newlines.
    const QString separator(40, QLatin1Char('='));
    const QString keyDump = QStringLiteral("\"03 FD 02 01 01 00 01 00 00 04 00 00 00 00 00 00 \\n"
                                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \\n"
                                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \\n"
                                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \\n00\"");
    const QStringList expected{
        separator,
        QStringLiteral("开始发送按键 1 的自定义按键序列"),
        QStringLiteral("\"普通按键数量: 1, 组合键数量: 0\""),
        QStringLiteral("\n[数据包 1] 按键按下"),
        QStringLiteral("数据包内容 (65 字节): ") + keyDump,
        QStringLiteral("\"✓ 数据包1发送成功 (已发送 65 字节)\""),
        QStringLiteral("\n[数据包 2] 按键释放"),
        QStringLiteral("数据包内容 (65 字节): ") + QStringLiteral("\"") + packetToHex(endPacket()).replace(QLatin1Char('\n'), QStringLiteral("\\n")) + QStringLiteral("\""),
        QStringLiteral("\"✓ 数据包2发送成功 (已发送 65 字节)\""),
        separator,
        QStringLiteral("✓ 按键序列发送完成"),
    };
    QCOMPARE(lines, expected);
}

void SaveFlowTest::oneByOneSaveLogsEachBinding()
{
    KnobBindingList list = combinations({"音量+"});
    list.appendKey(0x04, QStringLiteral("A"));
    const SaveInput input = inputWith(2, list);
    const QStringList lines = linesOf([&input] {
        RecordingSink sink;
        runSaveFlow(input, sink);
    });
    // One-by-one mode logs the mode switch and each binding, the plain key first, with no packet
    // dumps.
    const QStringList expected{
        QString(40, QLatin1Char('=')),
        QStringLiteral("开始发送按键 2 的自定义按键序列"),
        QStringLiteral("\"普通按键数量: 1, 组合键数量: 1\""),
        QStringLiteral("检测到特殊按键，使用逐个发送模式"),
        QStringLiteral("发送标准按键: 4 修饰键: 0"),
        QStringLiteral("发送组合键: \"音量+\" KeyCode: e9 Type: 2"),
        QStringLiteral("识别为多媒体键，调用 sendMultimediaKey"),
        QStringLiteral("发送多媒体按键: e9"),
        QString(40, QLatin1Char('=')),
        QStringLiteral("✓ 按键序列发送完成"),
    };
    QCOMPARE(lines, expected);
}

QTEST_APPLESS_MAIN(SaveFlowTest)
#include "tst_save_flow.moc"
