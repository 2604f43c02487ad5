/*
 * Tests the Windows device helpers that run without the Windows runtime. The first three tests
 * cover three pure functions: extracting a Bluetooth address from a device id string, naming
 * characteristic property flags, and round-tripping bytes through a native buffer. The last test
 * runs the native connect and session entry points with standard output redirected by
 * captured_output. It then compares both the returned code and the exact JSON error line that was
 * written.
 */
#include "helper/platform_layers.h"
#include "helper/windows_devices.h"
#include "helper/windows_native.h"

#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Runs a call with standard output sent to a file; the lines it wrote.
template <typename Call>
QByteArray captured_output(Call call, int *result)
{
    // Only the descriptor of this temporary file receives the output. If the file cannot be
    // opened, `call` never runs and *result keeps its earlier value, -1 in the caller, so the code
    // check fails.
    QTemporaryFile file;
    if (!file.open())
        return {};
    // Flushing here keeps text already buffered for stdout out of the file. The flush after the
    // call pushes the call's own buffered output into the file before the original descriptor is
    // restored.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
    *result = call();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The writes went through the redirected descriptor, so the file is read back from its start.
    file.seek(0);
    return file.readAll();
}

} // namespace

// The Windows pieces that need no runtime: addresses inside device ids,
// property names, buffers, and the native runs' argument checks.
class PendrelWindowsDevicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addressFromDeviceId_data();
    void addressFromDeviceId();
    void propertyNames();
    void buffersCarryTheBytes();
    void nativeRunsNeedADeviceId_data();
    void nativeRunsNeedADeviceId();
};

void PendrelWindowsDevicesTest::addressFromDeviceId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("address");
    // With an adapter address and a device address in one id, the expected result is the later
    // one, in upper case.
    QTest::newRow("adapter and device, the device wins")
        << "BluetoothLE#BluetoothLE00:11:22:33:44:55-aa:bb:cc:dd:ee:ff" << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("dashes become colons") << "BluetoothLE#BluetoothLE00:11:22:33:44:55-aa-bb-cc-dd-ee-ff"
                                          << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("one address") << "prefix c0:ff:ee:00:00:01 suffix" << "C0:FF:EE:00:00:01";
    QTest::newRow("none") << "BluetoothLE#BluetoothLE" << "";
    // Five groups do not make an address, so nothing is extracted.
    QTest::newRow("five groups are too few") << "aa:bb:cc:dd:ee" << "";
    QTest::newRow("empty") << "" << "";
}

void PendrelWindowsDevicesTest::addressFromDeviceId()
{
    QFETCH(QString, id);
    QFETCH(QString, address);
    QCOMPARE(address_from_device_id(id), address);
}

void PendrelWindowsDevicesTest::propertyNames()
{
    using namespace WinGattCharacteristicProperties;
    // The expected names come in a fixed order that does not follow the order of the flags in the
    // OR expression.
    QCOMPARE(windows_property_names(Read | WriteWithoutResponse | Write | Notify | Indicate),
             QStringList({"write", "write-without-response", "notify", "indicate", "read"}));
    QCOMPARE(windows_property_names(Indicate), QStringList({"indicate"}));
    // No flags yield an empty list, not an error.
    QCOMPARE(windows_property_names(0), QStringList());
}

void PendrelWindowsDevicesTest::buffersCarryTheBytes()
{
    const QByteArray bytes = QByteArray::fromHex("03FDFEFF00");
    const WinBufferPtr buffer = bytes_to_buffer(bytes);
    QByteArray read;
    QString reason;
    QVERIFY(buffer_to_bytes(*buffer, &read, &reason));
    QCOMPARE(read, bytes);
}

void PendrelWindowsDevicesTest::nativeRunsNeedADeviceId_data()
{
    QTest::addColumn<bool>("session");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("connect") << false << QStringLiteral("{\"type\":\"error\",\"message\":\"Windows 连接缺少设备 ID\"}\n").toUtf8();
    QTest::newRow("session") << true << QStringLiteral("{\"type\":\"error\",\"message\":\"Windows 会话缺少设备 ID\"}\n").toUtf8();
}

void PendrelWindowsDevicesTest::nativeRunsNeedADeviceId()
{
    QFETCH(bool, session);
    QFETCH(QByteArray, line);
    HelperContext context;
    context.platform = QStringLiteral("win32");
    HelperOptions options;
    options.command = session ? "session" : "connect";
    // An address is given but no device id, which both runs reject.
    options.address = QStringLiteral("C0:FF:EE:00:00:01");
    int code = -1;
    const QByteArray output = captured_output(
        [&]() { return session ? session_windows_native(context, options) : connect_windows_native(context, options); },
        &code);
    // Both runs return 2 and write exactly one line, ending in a line feed.
    QCOMPARE(code, 2);
    QCOMPARE(output, line);
}

QTEST_GUILESS_MAIN(PendrelWindowsDevicesTest)
#include "tst_pendrel_windows_devices.moc"
