// Saves a full configuration (5 knob keys x 18 bindings) through the USB link
// into the simulated knob device and reads it back, in real time, and prints
// the time each took against the floor that the fixed pauses and the device's
// reply timing set, with the longest stall of the GUI thread meanwhile.
//
// Run by hand: usb_save_bench [rounds]   (default 5)

#include "tests/sim/fake_hidapi.h"
#include "ui/main/main_layout_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBindingsPerKnobKey = 18;
// Sequence mode: 100 ms between packet and end packet, 50 ms after it.
constexpr qint64 kSavePauseFloorMs = 5 * (100 + 50);
// The device answers the read request after 20 ms, then every 10 ms: the
// light state, five key binding packets and the end packet.
constexpr int kFirstReplyMs = 20;
constexpr int kReplyGapMs = 10;
constexpr qint64 kReadFloorMs = kFirstReplyMs + 6 * kReplyGapMs;

// Log lines are dropped; only the markers the bench waits for are noted,
// with the time they were logged.
QMutex g_markMutex;
QElapsedTimer g_clock;
qint64 g_saveDoneAt = -1;
qint64 g_readStartAt = -1;
qint64 g_readDoneAt = -1;

void noteMarkers(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker locker(&g_markMutex);
    if (message.contains(QStringLiteral("\"保存成功\"")) || message.contains(QStringLiteral("\"保存失败\"")))
        g_saveDoneAt = g_clock.elapsed();
    else if (message.contains(QStringLiteral("发送自动读配置请求包:")))
        g_readStartAt = g_clock.elapsed();
    else if (message.contains(QStringLiteral("后台配置读取结束")) || message.contains(QStringLiteral("后台读取配置失败"))
             || message.contains(QStringLiteral("2秒内未收到配置包")))
        g_readDoneAt = g_clock.elapsed();
}

qint64 mark(const qint64 &value)
{
    QMutexLocker locker(&g_markMutex);
    return value;
}

void resetMarks()
{
    QMutexLocker locker(&g_markMutex);
    g_saveDoneAt = g_readStartAt = g_readDoneAt = -1;
}

// Measures the longest gap between two turns of the GUI thread's event loop.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_since.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
        });
    }
    void start()
    {
        m_longestNs = 0;
        m_since.start();
        m_lastNs = 0;
        m_timer.start();
    }
    double stopMs()
    {
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

bool waitFor(const qint64 &marker, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (mark(marker) < 0) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

bool sameBindings(const MainLayoutWidget &a, const MainLayoutWidget &b)
{
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        if (a.knobKeyBindings(knobKey).names() != b.knobKeyBindings(knobKey).names())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    g_clock.start();
    qInstallMessageHandler(noteMarkers);
    auto knob = std::make_shared<SimulatedKnobDevice>();
    SimulatedKnobDevice::Faults timing;
    timing.firstReplyDelayMs = kFirstReplyMs;
    timing.replyGapMs = kReplyGapMs;
    knob->setFaults(timing);
    fakehid::reset(knob);
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0")});

    MainLayoutWidget writer;
    resetMarks();
    writer.autoConnectDevice();
    if (!waitFor(g_readDoneAt, 10000)) {
        std::fprintf(stderr, "no connection to the simulated device\n");
        return 1;
    }
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        for (int i = 0; i < kBindingsPerKnobKey; ++i)
            writer.addKeyToKnobKey(knobKey, quint16(0x04 + (knobKey + i) % 26));
    }

    std::printf("USB save of 5 knob keys x %d bindings, then a read back (%d rounds)\n",
                kBindingsPerKnobKey, rounds);
    std::printf("%-6s %10s %10s %9s %10s %10s %9s %12s\n", "round", "save ms", "floor ms", "over %",
                "read ms", "floor ms", "over %", "GUI stall ms");
    double worstSaveOver = 0, worstReadOver = 0, worstStall = 0;
    StallMeter meter;
    for (int round = 1; round <= rounds; ++round) {
        resetMarks();
        meter.start();
        const qint64 saveStart = g_clock.elapsed();
        writer.onSaveButtonClicked();
        if (!waitFor(g_saveDoneAt, 10000)) {
            std::fprintf(stderr, "the save did not end\n");
            return 1;
        }
        const qint64 saveMs = mark(g_saveDoneAt) - saveStart;

        writer.disconnectDevice();
        writer.autoConnectDevice();
        if (!waitFor(g_readDoneAt, 10000) || mark(g_readStartAt) < 0) {
            std::fprintf(stderr, "the read did not end\n");
            return 1;
        }
        const qint64 readMs = mark(g_readDoneAt) - mark(g_readStartAt);
        const double stall = meter.stopMs();

        const double saveOver = 100.0 * double(saveMs - kSavePauseFloorMs) / double(kSavePauseFloorMs);
        const double readOver = 100.0 * double(readMs - kReadFloorMs) / double(kReadFloorMs);
        worstSaveOver = std::max(worstSaveOver, saveOver);
        worstReadOver = std::max(worstReadOver, readOver);
        worstStall = std::max(worstStall, stall);
        std::printf("%-6d %10lld %10lld %8.1f%% %10lld %10lld %8.1f%% %12.2f\n", round, (long long)saveMs,
                    (long long)kSavePauseFloorMs, saveOver, (long long)readMs, (long long)kReadFloorMs,
                    readOver, stall);
    }

    // The read of the last round replaced the bindings with what the device
    // holds: they must be what was saved.
    MainLayoutWidget reference;
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        for (int i = 0; i < kBindingsPerKnobKey; ++i)
            reference.addKeyToKnobKey(knobKey, quint16(0x04 + (knobKey + i) % 26));
    }
    const bool readBackMatches = sameBindings(writer, reference);

    std::printf("worst: save %+.1f%% over its floor, read %+.1f%% over its floor, GUI stall %.2f ms\n",
                worstSaveOver, worstReadOver, worstStall);
    std::printf("goals: within 5%% of the floor: %s; GUI stall at most 16 ms: %s; read back equal: %s\n",
                worstSaveOver <= 5.0 && worstReadOver <= 5.0 ? "met" : "missed",
                worstStall <= 16.0 ? "met" : "missed", readBackMatches ? "yes" : "no");
    return readBackMatches ? 0 : 1;
}
