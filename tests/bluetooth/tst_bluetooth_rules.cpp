/*
 * Exercises the Bluetooth link's pure functions first, then real write runs against a helper. Each
 * `_data` table feeds the slot of the same name, which fetches the columns by name, so names and
 * types must match between the two. The later tests write a `pendrel` shell script into a
 * temporary app folder, which is where the write functions are pointed to look for the helper.
 * That script appends to a trace file, and the order of the lines in the trace shows the order in
 * which runs started and ended. Threads in those tests capture the target and packets by reference
 * and are joined before any result is read.
 */
#include "device/links/bluetooth_batch_write.h"
#include "device/links/bluetooth_helper_command.h"
#include "device/links/bluetooth_helper_lines.h"
#include "tests/links/link_test_support.h"
#include "tests/wait_limits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// The rules of the Bluetooth side: where the helper is found, the command
// lines, the 64-byte packet form, reading the helper's lines, judging a write
// run, and write runs against small helper scripts.

Q_DECLARE_METATYPE(DevicePacket)
Q_DECLARE_METATYPE(QProcess::ExitStatus)
Q_DECLARE_METATYPE(BluetoothHelperMessage::Kind)

namespace {

// Upper-case hex with one blank between bytes, the form in which config packets are compared; for
// example {0x03, 0xFD} gives "03 FD".
QString hexOf(const DevicePacket &bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())).toHex(' ').toUpper());
}

DevicePacket bytesOf(const QString &hex)
{
    // QByteArray::fromHex skips characters that are not hex digits, so the blank inside
    // "03FD02010100010000 04" in the data table still leaves ten bytes.
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    return DevicePacket(raw.begin(), raw.end());
}

// `head` followed by zero bytes up to `size`.
DevicePacket packetOf(std::initializer_list<uint8_t> head, std::size_t size)
{
    DevicePacket packet(head);
    // resize appends zero bytes, and it would also cut a head that is longer than `size` down to
    // `size`.
    packet.resize(size, 0x00);
    return packet;
}

// A helper script named `pendrel` in `appDir`.
bool writeHelperScript(const QString &appDir, const QByteArray &body, bool executable = true)
{
    QFile file(appDir + QStringLiteral("/pendrel"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The shebang lets /bin/sh run the body when the file is started directly.
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    // Permissions are set outright, without the group or other bits; leaving out ExeOwner gives a
    // helper file that exists but cannot be started.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    return file.setPermissions(permissions);
}

// Builds expected hex text: `head`, then `zeroCount` blank-separated "00" parts. For example
// hexRun("03 FD 02 01", 60) stands for 4 + 60 = 64 bytes.
QString hexRun(const QString &head, int zeroCount)
{
    QStringList parts{head};
    for (int i = 0; i < zeroCount; ++i)
        parts << QStringLiteral("00");
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Each private slot is one test; QtTest runs a slot once per row that its `_data` companion adds.
class BluetoothRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void helperIsLocated_data();
    void helperIsLocated();

    void runCommandLines();
    void packetsTakeTheir64ByteForm_data();
    void packetsTakeTheir64ByteForm();
    void batchCommandLineKeepsPacketOrder();

    void notifyDataBecomesAConfigPacket_data();
    void notifyDataBecomesAConfigPacket();
    void linesAreTyped_data();
    void linesAreTyped();
    void scanDeviceLinesTellTheirRow_data();
    void scanDeviceLinesTellTheirRow();
    void linesAreCutFromTheBuffer();
    void overlongUnfinishedLineIsDropped();

    void writeRunIsJudged_data();
    void writeRunIsJudged();
    void finishLimitCoversTheHelpersSpacing();
    void lightBatchIsRecognised();
    void guardsRefuseWithoutStartingARun_data();
    void guardsRefuseWithoutStartingARun();
    void writeRunsNeverOverlap();
    void guiThreadWriteGoesBeforeALightRetry();
    void helperThatCannotStartFailsTheWrite();
};

void BluetoothRulesTest::helperIsLocated_data()
{
    // Several files in one row check precedence: "exe form first" expects pendrel.exe over
    // pendrel, and "script order" expects ../../pendrel.py over ../Resources/pendrel.py.
    QTest::addColumn<QStringList>("files");        // relative to the app folder
    QTest::addColumn<QString>("expectedProgram");  // relative to the app folder; empty: not found
    // true when the helper found is a .py script run through python3.
    QTest::addColumn<bool>("script");

    QTest::newRow("nothing") << QStringList{} << QString() << false;
    QTest::newRow("next to the executable") << QStringList{"pendrel"} << "pendrel" << false;
    QTest::newRow("exe form first") << QStringList{"pendrel", "pendrel.exe"} << "pendrel.exe" << false;
    QTest::newRow("bundle folder") << QStringList{"../Resources/pendrel/pendrel"}
                                   << "../Resources/pendrel/pendrel" << false;
    QTest::newRow("bundle resources") << QStringList{"../Resources/pendrel"} << "../Resources/pendrel" << false;
    QTest::newRow("built form before script")
        << QStringList{"../Resources/pendrel", "../pendrel/pendrel.py"} << "../Resources/pendrel" << false;
    QTest::newRow("script beside") << QStringList{"../pendrel/pendrel.py"} << "../pendrel/pendrel.py" << true;
    QTest::newRow("script order") << QStringList{"../Resources/pendrel.py", "../../pendrel.py"}
                                  << "../../pendrel.py" << true;
}

void BluetoothRulesTest::helperIsLocated()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expectedProgram);
    QFETCH(bool, script);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The app folder is a/b/MacOS under the temporary root, so ../Resources and ../../ still land
    // inside the root; ../../pendrel.py resolves to a/pendrel.py.
    const QDir app(root.filePath(QStringLiteral("a/b/MacOS")));
    QVERIFY(app.mkpath(QStringLiteral(".")));
    // A folder of the helper's name is no helper.
    QVERIFY(app.mkpath(QStringLiteral("../Resources/pendrel.exe")));
    for (const QString &file : files) {
        // cleanPath resolves "..", so the created path and the expected path compare as plain
        // strings.
        const QString path = QDir::cleanPath(app.filePath(file));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile handle(path);
        // The files are left empty.
        QVERIFY(handle.open(QIODevice::WriteOnly));
    }

    const QStringList args{QStringLiteral("connect"), QStringLiteral("auto")};
    const BluetoothHelperCommand command = findBluetoothHelperCommand(app.path(), args);
    // found must match whether the row names a program; the "nothing" row ends here.
    QCOMPARE(command.found, !expectedProgram.isEmpty());
    if (!command.found)
        return;
    const QString expectedPath = QDir::cleanPath(app.filePath(expectedProgram));
    // A script is run by python3 with its own path placed before the given arguments; a built
    // helper is the program itself, with the arguments unchanged.
    if (script) {
        QCOMPARE(command.program, QStringLiteral("python3"));
        QCOMPARE(command.arguments, QStringList{expectedPath} + args);
    } else {
        QCOMPARE(command.program, expectedPath);
        QCOMPARE(command.arguments, args);
    }
}

void BluetoothRulesTest::runCommandLines()
{
    // Compared as an exact list, so both the order and the listen value "12" matter.
    QCOMPARE(bluetoothAutoConnectArguments(),
             (QStringList{"connect", "auto", "--query", "--auto", "--listen", "12"}));
}

void BluetoothRulesTest::packetsTakeTheir64ByteForm_data()
{
    // Every expected text stands for 64 bytes. A 65-byte packet loses its last byte, so the 0xAA
    // at index 64 must not show. A 10-byte packet gains 54 zeros, and an empty one becomes 64
    // zeros.
    QTest::addColumn<DevicePacket>("packet");
    QTest::addColumn<QString>("hexText");

    QTest::newRow("65-byte key packet")
        << [] { DevicePacket p = packetOf({0x03, 0xFD, 0x02, 0x01}, 65); p[64] = 0xAA; return p; }()
        << hexRun(QStringLiteral("03 FD 02 01"), 60);
    QTest::newRow("10 bytes are zero-filled")
        << bytesOf(QStringLiteral("03FD02010100010000 04")) << hexRun(QStringLiteral("03 FD 02 01 01 00 01 00 00 04"), 54);
    QTest::newRow("empty") << DevicePacket{} << hexRun(QStringLiteral("00"), 63);
}

void BluetoothRulesTest::packetsTakeTheir64ByteForm()
{
    QFETCH(DevicePacket, packet);
    QFETCH(QString, hexText);
    const QString text = bluetoothPacketHexText(packet);
    QCOMPARE(text, hexText);
    // 63 blanks mean exactly 64 byte pairs, which checks the length independently of the row's
    // text.
    QCOMPARE(text.count(QLatin1Char(' ')), 63);
    // The byte form must have the same 64-byte length as the text form.
    QCOMPARE(bluetoothPacket(packet).size(), std::size_t(64));
}

void BluetoothRulesTest::batchCommandLineKeepsPacketOrder()
{
    // Three 65-byte packets that differ in bytes 2 and 3, so their order is visible in the
    // arguments.
    const PacketList packets{packetOf({0x03, 0xFD, 0x02, 0x01}, 65), packetOf({0x03, 0xFD, 0x10, 0x01}, 65),
                             packetOf({0x03, 0xFD, 0xFE, 0xFF}, 65)};
    const QStringList args = bluetoothBatchWriteArguments(QStringLiteral("C0:FF:EE:00:00:01"), packets);
    // Each packet follows its own --write-packet option, in list order, between the connect target
    // and the closing --listen 0.15; every packet appears there in its 64-byte form.
    QCOMPARE(args, (QStringList{"connect", "C0:FF:EE:00:00:01",
                                "--write-packet", hexRun(QStringLiteral("03 FD 02 01"), 60),
                                "--write-packet", hexRun(QStringLiteral("03 FD 10 01"), 60),
                                "--write-packet", hexRun(QStringLiteral("03 FD FE FF"), 60),
                                "--listen", "0.15"}));
}

void BluetoothRulesTest::notifyDataBecomesAConfigPacket_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("packet");  // empty: no config packet

    // 63 bytes: "01" followed by 62 zeros. Put after "03 FD", it makes 65 bytes.
    const QString tail63 = hexRun(QStringLiteral("01"), 62);
    // A leading 03 repeated before 03 FD is dropped: 66 bytes in, 65 out.
    QTest::newRow("doubled report id") << QStringLiteral("03 03 FD ") + tail63
                                       << QStringLiteral("03 FD ") + tail63;
    QTest::newRow("64 bytes are filled to 65") << hexRun(QStringLiteral("03 FD 02 01"), 60)
                                               << hexRun(QStringLiteral("03 FD 02 01"), 61);
    QTest::newRow("70 bytes are cut to 65") << hexRun(QStringLiteral("03 FD 00 06"), 66)
                                            << hexRun(QStringLiteral("03 FD 00 06"), 61);
    // Blanks are collapsed and case is raised; the data is 4 + 60 = 64 bytes, which is filled to
    // 65.
    QTest::newRow("lower case and runs of blanks") << QStringLiteral("  03   fd 02 01 ") + hexRun(QStringLiteral("00"), 59)
                                                   << hexRun(QStringLiteral("03 FD 02 01"), 61);
    // Together with the rows below: 63 bytes or fewer, a head other than 03 FD, a part that is not
    // two hex digits, or empty data each give no config packet.
    QTest::newRow("63 bytes are too short") << hexRun(QStringLiteral("03 FD"), 61) << QString();
    QTest::newRow("not 03 FD") << hexRun(QStringLiteral("03 FE"), 62) << QString();
    QTest::newRow("three-digit part") << QStringLiteral("1FF ") + hexRun(QStringLiteral("03 FD"), 62) << QString();
    QTest::newRow("not hex") << hexRun(QStringLiteral("03 FD ZZ"), 62) << QString();
    QTest::newRow("empty") << QString() << QString();
}

void BluetoothRulesTest::notifyDataBecomesAConfigPacket()
{
    QFETCH(QString, data);
    QFETCH(QString, packet);
    // Wraps the data in a whole notify line, as the helper prints it, so that the full line parser
    // is exercised.
    const QByteArray line = QByteArrayLiteral(R"({"type":"notify","data":")") + data.toLatin1()
        + QByteArrayLiteral(R"(","length":65})");
    const BluetoothHelperMessage message = parseBluetoothHelperLine(line);
    QCOMPARE(message.kind, BluetoothHelperMessage::Kind::Notify);
    // The kind stays Notify even when no config packet comes out of the data.
    QCOMPARE(message.configPacket.has_value(), !packet.isEmpty());
    if (message.configPacket)
        QCOMPARE(hexOf(*message.configPacket), packet);
}

void BluetoothRulesTest::linesAreTyped_data()
{
    using Kind = BluetoothHelperMessage::Kind;
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");  // address or message
    QTest::addColumn<bool>("flag");     // query or online

    // Output that is not a JSON object with a handled type is Ignored; this covers standard error
    // text, arrays, a line cut mid-object, timing lines and objects without a type. Addresses come
    // back trimmed, with their case kept.
    QTest::newRow("standard error text") << QByteArray("Traceback (most recent call last):") << Kind::Ignored << QString() << false;
    QTest::newRow("json array") << QByteArray(R"(["connected"])") << Kind::Ignored << QString() << false;
    QTest::newRow("cut line") << QByteArray(R"({"type":"connected","addr)") << Kind::Ignored << QString() << false;
    QTest::newRow("timing") << QByteArray(R"({"type":"timing","phase":"helper_ready","elapsed_ms":0.0})") << Kind::Ignored << QString() << false;
    QTest::newRow("no type") << QByteArray(R"({"address":"x"})") << Kind::Ignored << QString() << false;
    QTest::newRow("connected") << QByteArray(R"({"type":"connected","address":" c0:ff:ee:00:00:01 ","device_id":""})")
                               << Kind::Connected << QStringLiteral("c0:ff:ee:00:00:01") << false;
    QTest::newRow("write_ready") << QByteArray(R"({"type":"write_ready","uuid":"x","short_uuid":"AE41"})") << Kind::WriteReady << QString() << false;
    QTest::newRow("query write_ok") << QByteArray(R"({"type":"write_ok","length":65,"query":true})") << Kind::WriteOk << QString() << true;
    // A write_ok without "query" gives a false flag.
    QTest::newRow("batch write_ok") << QByteArray(R"({"type":"write_ok","length":128,"packets":2})") << Kind::WriteOk << QString() << false;
    QTest::newRow("probe online") << QByteArray(R"({"type":"hardware_probe","online":true,"short_uuid":"AE42","length":65})") << Kind::HardwareProbe << QString() << true;
    QTest::newRow("probe offline") << QByteArray(R"({"type":"hardware_probe","online":false})") << Kind::HardwareProbe << QString() << false;
    QTest::newRow("dropped") << QByteArray(R"({"type":"session_disconnected","address":"x"})") << Kind::SessionDisconnected << QString() << false;
    QTest::newRow("error") << QByteArray(R"({"type":"error","message":"未发现可写特征"})") << Kind::Error
                           << QStringLiteral("未发现可写特征") << false;
    QTest::newRow("scan device") << QByteArray(R"({"type":"device","name":"VORDELMIS","address":" c0:ff:ee:00:00:02 ","rssi":-50})")
                                 << Kind::ScanDevice << QStringLiteral("c0:ff:ee:00:00:02") << false;
    // A system_device line is also a ScanDevice, and its address is kept as given.
    QTest::newRow("system device") << QByteArray(R"({"type":"system_device","name":"VORDELMIS","address":"X","cached":true})")
                                   << Kind::ScanDevice << QStringLiteral("X") << false;
}

void BluetoothRulesTest::scanDeviceLinesTellTheirRow_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("systemDevice");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("systemDeviceId");

    QTest::newRow("seen on the air") << QByteArray(R"({"type":"device","name":" vordelmis ","address":"A","rssi":-40})")
                                     << false << false << QString();
    // A device line that carries cached true is flagged as a system device, though it has no
    // connected flag or id.
    QTest::newRow("cached device line") << QByteArray(R"({"type":"device","name":" vordelmis ","address":"A","cached":true})")
                                        << true << false << QString();
    QTest::newRow("system device") << QByteArray(R"({"type":"system_device","name":" vordelmis ","address":"A","cached":true,"connected":true,"id":" BTHLE\\1 "})")
                                   << true << true << QStringLiteral("BTHLE\\1");
}

void BluetoothRulesTest::scanDeviceLinesTellTheirRow()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, systemDevice);
    QFETCH(bool, connected);
    QFETCH(QString, systemDeviceId);
    const BluetoothHelperMessage message = parseBluetoothHelperLine(line);
    QCOMPARE(message.kind, BluetoothHelperMessage::Kind::ScanDevice);
    // Every row's name " vordelmis " must come back trimmed.
    QCOMPARE(message.name, QStringLiteral("vordelmis"));
    QCOMPARE(message.systemDevice, systemDevice);
    QCOMPARE(message.connected, connected);
    QCOMPARE(message.systemDeviceId, systemDeviceId);
}

void BluetoothRulesTest::linesAreTyped()
{
    QFETCH(QByteArray, line);
    QFETCH(BluetoothHelperMessage::Kind, kind);
    QFETCH(QString, text);
    QFETCH(bool, flag);
    const BluetoothHelperMessage message = parseBluetoothHelperLine(line);
    QCOMPARE(message.kind, kind);
    // One column serves both fields: for an Error it holds the message, for every other kind the
    // address.
    QCOMPARE(message.kind == BluetoothHelperMessage::Kind::Error ? message.message : message.address, text);
    // query and online are or-ed, so the flag column covers write_ok and hardware_probe rows
    // alike.
    QCOMPARE(message.query || message.online, flag);
}

void BluetoothRulesTest::linesAreCutFromTheBuffer()
{
    // Holds a CRLF line, an empty line, a blank-only line, a second line and an unfinished tail.
    QByteArray buffer("{\"a\":1}\r\n\n  \n{\"b\":2}\n{\"c\"");
    const BluetoothHelperLines taken = takeBluetoothHelperLines(buffer);
    // The trailing \r is stripped, and the empty and blank-only lines yield nothing.
    QCOMPARE(taken.lines, (QList<QByteArray>{"{\"a\":1}", "{\"b\":2}"}));
    QCOMPARE(taken.droppedBytes, 0);
    // The unfinished tail stays in the buffer, waiting for its newline.
    QCOMPARE(buffer, QByteArray("{\"c\""));
    buffer.append(":3}\n");
    // Appending the rest completes the kept tail into one line and empties the buffer.
    QCOMPARE(takeBluetoothHelperLines(buffer).lines, QList<QByteArray>{"{\"c\":3}"});
    QVERIFY(buffer.isEmpty());
}

void BluetoothRulesTest::overlongUnfinishedLineIsDropped()
{
    QByteArray buffer("{\"type\":\"write_ok\"}\n");
    buffer.append(QByteArray(kMaxBluetoothHelperLineBytes + 1, 'x'));
    // After the complete line is taken, the unfinished tail, one byte over the limit, is thrown
    // away and counted in droppedBytes.
    const BluetoothHelperLines taken = takeBluetoothHelperLines(buffer);
    QCOMPARE(taken.lines.size(), 1);
    QCOMPARE(taken.droppedBytes, kMaxBluetoothHelperLineBytes + 1);
    QVERIFY(buffer.isEmpty());
    // An unfinished line up to the limit is kept.
    buffer = QByteArray(kMaxBluetoothHelperLineBytes, 'y');
    QCOMPARE(takeBluetoothHelperLines(buffer).droppedBytes, 0);
    QCOMPARE(buffer.size(), kMaxBluetoothHelperLineBytes);
}

void BluetoothRulesTest::writeRunIsJudged_data()
{
    QTest::addColumn<QProcess::ExitStatus>("status");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("success");

    // A connected line, then a compact write_ok line, each ending in a newline.
    const QByteArray ok(R"({"type":"connected","address":"x"})" "\n" R"({"type":"write_ok","length":64,"packets":1})" "\n");
    // Success needs a normal exit, exit code 0 and a write_ok line together; the rows below each
    // break exactly one of these.
    QTest::newRow("write_ok and code 0") << QProcess::NormalExit << 0 << ok << true;
    QTest::newRow("write_ok and code 1") << QProcess::NormalExit << 1 << ok << false;
    QTest::newRow("code 0 without write_ok") << QProcess::NormalExit << 0 << QByteArray(R"({"type":"connected"})") << false;
    QTest::newRow("crashed after write_ok") << QProcess::CrashExit << 0 << ok << false;
    // A blank after the colon is enough for the write_ok not to count.
    QTest::newRow("write_ok not in compact form") << QProcess::NormalExit << 0
                                                  << QByteArray(R"({"type": "write_ok"})") << false;
}

void BluetoothRulesTest::writeRunIsJudged()
{
    QFETCH(QProcess::ExitStatus, status);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(bool, success);
    QCOMPARE(isBluetoothWriteSuccess(status, exitCode, output), success);
}

void BluetoothRulesTest::finishLimitCoversTheHelpersSpacing()
{
    // The base limit is the single run's; the helper adds 60 ms per packet.
    QCOMPARE(bluetoothBatchFinishLimitMs(0), 8000);
    // The limit may exceed the sum but never fall below it; for example, 200 packets need at least
    // 8000 + 60 × 200 = 20000 ms.
    for (int packets : {1, 12, 40, 200})
        QVERIFY2(bluetoothBatchFinishLimitMs(packets) >= 8000 + 60 * packets,
                 qPrintable(QString::number(packets)));
}

void BluetoothRulesTest::lightBatchIsRecognised()
{
    const DevicePacket light = packetOf({0x03, 0xFD, 0x00, 0x06, 0xFF, 0x80, 0x00, 0x32, 0x01}, 65);
    // Only a one-packet list holding the light packet counts. A second copy, a key binding head
    // (02 01), a three-byte packet or an empty list each make it false.
    QVERIFY(isLightPacketBatch({light}));
    QVERIFY(!isLightPacketBatch({light, light}));
    QVERIFY(!isLightPacketBatch({packetOf({0x03, 0xFD, 0x02, 0x01}, 65)}));
    QVERIFY(!isLightPacketBatch({DevicePacket{0x03, 0xFD, 0x00}}));
    QVERIFY(!isLightPacketBatch({}));
}

void BluetoothRulesTest::guardsRefuseWithoutStartingARun_data()
{
    // false when the target is not on Bluetooth.
    QTest::addColumn<bool>("transport");
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("packetCount");
    QTest::addColumn<QString>("logLine");

    const QString notConnected = QStringLiteral("BLE批量发送失败: 蓝牙设备未连接或无数据");
    // Each row breaks one condition and names the one log line expected. A connect run that is
    // still reading gives a skip rather than a failure; an address like "--write-packet" is
    // refused as invalid; the last row passes every check but finds no helper.
    QTest::newRow("connect run reading") << true << true << "C0:FF:EE:00:00:01" << 1
                                         << QStringLiteral("BLE批量发送跳过: 正在读取设备配置");
    QTest::newRow("not Bluetooth") << false << false << "C0:FF:EE:00:00:01" << 1 << notConnected;
    QTest::newRow("no address") << true << false << "" << 1 << notConnected;
    QTest::newRow("no packets") << true << false << "C0:FF:EE:00:00:01" << 0 << notConnected;
    QTest::newRow("address read as an option") << true << false << "--write-packet" << 1
                                               << QStringLiteral("BLE批量发送失败: 设备地址无效");
    QTest::newRow("no helper") << true << false << "C0:FF:EE:00:00:01" << 1
                               << QStringLiteral("BLE批量发送失败: 未找到 macOS/Windows BLE helper");
}

void BluetoothRulesTest::guardsRefuseWithoutStartingARun()
{
    QFETCH(bool, transport);
    QFETCH(bool, connecting);
    QFETCH(QString, address);
    QFETCH(int, packetCount);
    QFETCH(QString, logLine);

    QTemporaryDir emptyAppDir;
    // The app folder is a MacOS path inside an empty temporary folder, so no helper can be found
    // there.
    BluetoothWriteTarget target{address, transport, connecting, emptyAppDir.filePath(QStringLiteral("MacOS")), {}};
    // packetCount copies of one key binding packet; 0 gives the "no packets" row.
    const PacketList packets(std::size_t(packetCount), packetOf({0x03, 0xFD, 0x02, 0x01}, 65));
    LogCapture log;
    // -1 is the refusal result, and exactly one log line is expected for it.
    QCOMPARE(writeBluetoothBatch(target, packets), -1);
    QVERIFY2(log.contains(logLine), qPrintable(log.lines().join('\n')));
    QCOMPARE(log.lines().size(), 1);
    // The fast write refuses the same target too.
    QCOMPARE(writeBluetoothPacketsFast(target, packets), false);
}

void BluetoothRulesTest::writeRunsNeverOverlap()
{
    QTemporaryDir appDir;
    const QString trace = appDir.filePath(QStringLiteral("trace"));
    // The script writes start, sleeps 0.3 s, writes end, then prints one write_ok.
    QVERIFY(writeHelperScript(appDir.path(), "echo start >> '" + trace.toLocal8Bit() + "'\nsleep 0.3\n"
                                             "echo end >> '" + trace.toLocal8Bit() + "'\n"
                                             R"(printf '{"type":"write_ok","length":64,"packets":1}\n')"));
    const BluetoothWriteTarget target{QStringLiteral("C0:FF:EE:00:00:01"), true, false, appDir.path(), {}};
    const PacketList packets{packetOf({0x03, 0xFD, 0x00, 0x06}, 65)};
    int results[2] = {0, 0};
    std::thread worker([&] { results[0] = writeBluetoothBatch(target, packets); });
    // Both writes start at about the same time, one from the worker thread and one from this
    // thread.
    results[1] = writeBluetoothBatch(target, packets);
    worker.join();
    // Each run returns 64, matching the one 64-byte packet and the length in the script's
    // write_ok.
    QCOMPARE(results[0], 64);
    QCOMPARE(results[1], 64);
    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // start/end/start/end shows that the second run began only after the first had ended;
    // overlapping runs would give start/start/end/end.
    QCOMPARE(file.readAll(), QByteArray("start\nend\nstart\nend\n"));
}

// A light send whose run fails tries once more; a save that the GUI thread
// asked for meanwhile goes before that retry.
void BluetoothRulesTest::guiThreadWriteGoesBeforeALightRetry()
{
    QTemporaryDir appDir;
    const QByteArray trace = appDir.filePath(QStringLiteral("trace")).toLocal8Bit();
    // A run whose arguments hold the light packet's 03 FD 00 06 logs "light", sleeps 0.5 s and
    // exits 1 (a failed run); any other run logs "save" and reports write_ok.
    QVERIFY(writeHelperScript(appDir.path(),
                              "case \"$*\" in\n"
                              "*'03 FD 00 06'*) echo light >> '" + trace + "'; sleep 0.5; exit 1;;\n"
                              "*) echo save >> '" + trace + "';"
                              " printf '{\"type\":\"write_ok\",\"length\":64,\"packets\":1}\\n';;\n"
                              "esac"));
    const BluetoothWriteTarget target{QStringLiteral("C0:FF:EE:00:00:01"), true, false, appDir.path(), {}};
    bool lightResult = true;
    std::thread lightWorker([&] { lightResult = writeBluetoothLightPacket(target, packetOf({0x03, 0xFD, 0x00, 0x06}, 65)); });
    QFile file(QString::fromLocal8Bit(trace));
    // The trace appears once the first light run has begun, so the save below is asked for while
    // that run is still busy.
    const bool lightStarted = QTest::qWaitFor([&] { return file.exists(); }, kGenerousWaitMs);
    // The test's main thread takes the part of the GUI thread here.
    const int saved = writeBluetoothBatch(target, {packetOf({0x03, 0xFD, 0x02, 0x01}, 65)});
    lightWorker.join();
    // Checked only after the join: a QVERIFY failing earlier would return with the thread still
    // joinable, and std::thread's destructor would then call std::terminate.
    QVERIFY(lightStarted);
    QCOMPARE(saved, 64);
    QCOMPARE(lightResult, false);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The failed light run, then the save, then the one light retry; the retry fails too, so
    // lightResult is false.
    QCOMPARE(file.readAll(), QByteArray("light\nsave\nlight\n"));
}

void BluetoothRulesTest::helperThatCannotStartFailsTheWrite()
{
    QTemporaryDir appDir;
    // The helper exists but lacks the owner execute bit, so it cannot be started.
    QVERIFY(writeHelperScript(appDir.path(), "exit 0", false));
    const BluetoothWriteTarget target{QStringLiteral("C0:FF:EE:00:00:01"), true, false, appDir.path(), {}};
    LogCapture log;
    QCOMPARE(writeBluetoothBatch(target, {packetOf({0x03, 0xFD, 0x00, 0x06}, 65)}), -1);
    // A helper that cannot start refuses the write with -1 and logs its own line.
    QVERIFY(log.contains(QStringLiteral("BLE批量发送失败: helper启动失败")));
}

// A QCoreApplication without a GUI is enough here, and qWaitFor spins its event loop.
QTEST_GUILESS_MAIN(BluetoothRulesTest)
#include "tst_bluetooth_rules.moc"
