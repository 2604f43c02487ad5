#pragma once

// Helpers of the link tests: a capture of the debug log, a clock that runs
// faster than real time, so the configuration read's windows pass quickly,
// and one that moves only when told.

#include "device/codec/device_packet.h"
#include "device/links/link_clock.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>

// Collects every log line (from any thread) while it exists.
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    int count(const QString &fragment) const
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(fragment) ? 1 : 0;
        return n;
    }
    bool contains(const QString &fragment) const { return count(fragment) > 0; }
    // Index of the first line at or after `from` that holds `fragment`, or -1.
    int indexOf(const QString &fragment, int from = 0) const
    {
        const QStringList all = lines();
        for (int i = from; i < all.size(); ++i) {
            if (all[i].contains(fragment))
                return i;
        }
        return -1;
    }
    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_lines.clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (LogCapture *capture = s_current) {
            QMutexLocker locker(&capture->m_mutex);
            capture->m_lines << message;
        }
    }

    inline static LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Runs `factor` times faster than the steady clock.
class ScaledLinkClock final : public LinkClock
{
public:
    explicit ScaledLinkClock(int factor) : m_factor(factor) {}
    int64_t nowMs() const override { return m_real.nowMs() * m_factor; }

private:
    SteadyLinkClock m_real;
    int m_factor;
};

// Stands still until a test moves it on.
class ManualLinkClock final : public LinkClock
{
public:
    int64_t nowMs() const override { return m_now; }
    void advance(int64_t ms) { m_now += ms; }

private:
    std::atomic<int64_t> m_now{0};
};

// A key binding packet written out byte by byte: one standard key without
// delay or modifiers for the knob command `command`.
inline DevicePacket standardKeyPacket(uint8_t command, uint8_t key)
{
    DevicePacket packet(65, 0x00);
    packet[0] = 0x03;
    packet[1] = 0xFD;
    packet[2] = command;
    packet[3] = 0x01;
    packet[4] = 0x01;
    packet[6] = 0x01;
    packet[9] = key;
    return packet;
}
