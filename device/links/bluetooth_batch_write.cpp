/*
 * Runs each batch of device packets as one helper process and judges its result.
 * writeBluetoothBatch checks the link snapshot and builds the helper command before it takes a
 * turn at the process-wide WriteRunGate, so a rejected batch never waits. Inside the turn it
 * starts the helper and polls it every 50 ms for exit, abandonment or a time limit scaled to the
 * batch size, then reads the merged output. The fast, single-packet and light-packet wrappers all
 * end in that same batch call, so every write shares the one gate.
 */
#include "device/links/bluetooth_batch_write.h"

#include "device/links/bluetooth_helper_command.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace {

constexpr int kBaseFinishLimitMs = 8000;
// The helper writes a packet every 60 ms; the rest is margin for a slow link.
constexpr int kFinishLimitPerPacketMs = 100;
// The poll interval bounds how late an abandonment or timeout is noticed: about 50 ms after it
// happens.
constexpr int kFinishPollMs = 50;
constexpr int kReapWaitMs = 2000;

// One write run at a time. A run asked for on the GUI thread (a save, a
// debug send) blocks the window, so it goes before every worker run that is
// still waiting: a light send and its retry never both go ahead of a save.
class WriteRunGate
{
public:
    // A GUI caller only waits for the current run to end, and while it waits its count in
    // m_guiWaiting keeps every worker out even when the gate frees. A worker needs both a free
    // gate and no GUI caller queued.
    void acquire(bool guiThread)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (guiThread) {
            ++m_guiWaiting;
            m_free.wait(lock, [this] { return !m_busy; });
            --m_guiWaiting;
        } else {
            m_free.wait(lock, [this] { return !m_busy && m_guiWaiting == 0; });
        }
        // Set under the same lock as the predicate check, so two waiters woken by one notify_all
        // cannot both take the gate.
        m_busy = true;
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
        }
        // notify_all rather than notify_one: a woken worker may find a GUI caller queued and go
        // back to waiting, so every waiter must get the chance to recheck.
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_busy = false;
    // GUI-thread callers now blocked in acquire; any nonzero count holds back worker callers.
    int m_guiWaiting = 0;
};

WriteRunGate &writeRunGate()
{
    // A function-local static gives one gate for the whole process, built on first use.
    static WriteRunGate gate;
    return gate;
}

bool isGuiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // With no application object yet, or on any other thread, the caller is treated as a worker.
    return application && QThread::currentThread() == application->thread();
}

// Holds the gate for the object's lifetime, so every return after the turn is taken releases it;
// copying is deleted so release runs exactly once per acquire.
class WriteRunTurn
{
public:
    WriteRunTurn() { writeRunGate().acquire(isGuiThread()); }
    ~WriteRunTurn() { writeRunGate().release(); }
    WriteRunTurn(const WriteRunTurn &) = delete;
    WriteRunTurn &operator=(const WriteRunTurn &) = delete;
};

bool isAbandoned(const BluetoothWriteTarget &target)
{
    // An empty callback means the run is never abandoned.
    return target.abandoned && target.abandoned();
}

// Kills a run and waits for it to end, so no helper is left unreaped.
void killRun(QProcess &process)
{
    process.kill();
    process.waitForFinished(kReapWaitMs);
}

} // namespace

// For 20 packets the limit is 8000 + 100 × 20 = 10000 ms; a negative count is taken as zero,
// leaving 8000 ms.
int bluetoothBatchFinishLimitMs(int packetCount)
{
    return kBaseFinishLimitMs + kFinishLimitPerPacketMs * std::max(0, packetCount);
}

bool isBluetoothWriteSuccess(QProcess::ExitStatus status, int exitCode, const QByteArray &output)
{
    // All three must hold: a zero exit without the write_ok text still fails. The test is a plain
    // substring search of the output.
    return status == QProcess::NormalExit && exitCode == 0
        && output.contains(QByteArrayLiteral("\"type\":\"write_ok\""));
}

bool isLightPacketBatch(const PacketList &packets)
{
    if (packets.size() != 1)
        return false;
    const DevicePacket &packet = packets.front();
    // The size test keeps the index reads in range; a batch of more than one packet never counts.
    return packet.size() >= 4 && packet[1] == 0xFD && packet[2] == 0x00 && packet[3] == 0x06;
}

int writeBluetoothBatch(const BluetoothWriteTarget &target, const PacketList &packets)
{
    // Checked first, so a write during a configuration read is skipped before any other test.
    if (target.connecting) {
        qDebug() << "BLE批量发送跳过: 正在读取设备配置";
        return -1;
    }
    if (!target.transport || target.address.isEmpty() || packets.empty()) {
        qDebug() << "BLE批量发送失败: 蓝牙设备未连接或无数据";
        return -1;
    }
    if (!isBluetoothDeviceArgument(target.address)) {
        qDebug() << "BLE批量发送失败: 设备地址无效" << target.address;
        return -1;
    }
    // Built before the turn is taken, so a missing helper fails without waiting behind another
    // run.
    const BluetoothHelperCommand command = findBluetoothHelperCommand(
        target.appDir, bluetoothBatchWriteArguments(target.address, packets));
    if (!command.found) {
        qDebug() << "BLE批量发送失败: 未找到 macOS/Windows BLE helper";
        return -1;
    }

    // The turn lasts until this function returns, covering start, polling and reading the output.
    const WriteRunTurn turn;
    QProcess process;
    // Merged channels make readAll return stderr too, so error text reaches the failure log and
    // the write_ok search covers both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.program, command.arguments);
    if (!process.waitForStarted(kBluetoothWriteStartLimitMs)) {
        qDebug() << "BLE批量发送失败: helper启动失败" << process.errorString();
        killRun(process);
        return -1;
    }
    const int finishLimitMs = bluetoothBatchFinishLimitMs(int(packets.size()));
    QElapsedTimer clock;
    clock.start();
    // waitForFinished also returns false for a process that is no longer running; the state check
    // tells that apart from a poll timeout. For 5 packets the loop gives up after 8500 ms.
    while (!process.waitForFinished(kFinishPollMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (isAbandoned(target)) {
            killRun(process);
            qDebug() << "BLE批量发送中止: 程序正在退出";
            return -1;
        }
        if (clock.elapsed() >= finishLimitMs) {
            killRun(process);
            qDebug() << "BLE批量发送失败: helper写入超时";
            return -1;
        }
    }
    const QByteArray output = process.readAll();
    if (!isBluetoothWriteSuccess(process.exitStatus(), process.exitCode(), output)) {
        qDebug() << "BLE批量发送失败:" << QString::fromUtf8(output);
        return -1;
    }
    qDebug() << "BLE批量发送成功, packets=" << packets.size();
    // Counts 64 bytes per packet written, e.g. 3 packets give 192, whatever sizes the packets had
    // before padding.
    return kBluetoothPacketSize * int(packets.size());
}

bool writeBluetoothPacketsFast(const BluetoothWriteTarget &target, const PacketList &packets)
{
    if (target.connecting) {
        qDebug() << "BLE写入跳过: 正在读取设备配置";
        return false;
    }
    // Repeats the batch's own checks but returns without its failure log line.
    if (!target.transport || target.address.isEmpty() || packets.empty())
        return false;
    return writeBluetoothBatch(target, packets) >= 0;
}

int writeBluetoothPacket(const BluetoothWriteTarget &target, const DevicePacket &packet)
{
    if (!target.transport || target.address.isEmpty()) {
        qDebug() << "BLE发送失败: 蓝牙设备未连接";
        return -1;
    }
    // The packet is cut or zero-filled to 64 bytes here; the argument builder applies the same
    // form again and leaves it unchanged.
    return writeBluetoothBatch(target, {bluetoothPacket(packet)});
}

bool writeBluetoothLightPacket(const BluetoothWriteTarget &target, const DevicePacket &packet)
{
    if (writeBluetoothPacketsFast(target, {packet}))
        return true;
    // On failure the packet is sent once more in a run of its own; that retry takes a fresh gate
    // turn, so a GUI caller queued meanwhile goes first.
    return writeBluetoothPacket(target, packet) > 0;
}
