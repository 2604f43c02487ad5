#pragma once

// A PacketSink for tests: records every write and pause in order, and refuses
// the writes a test names.

#include "device/codec/key_senders.h"
#include "device/codec/knob_protocol.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

struct SinkEvent
{
    enum class Kind { Write, Sleep };
    Kind kind;
    DevicePacket packet; // writes
    int knobKey = 0;     // writes
    int sleepMs = 0;     // pauses
};

class RecordingSink : public knobcodec::PacketSink
{
public:
    // Refuses the write when it returns true (index counts every write).
    std::function<bool(int writeIndex, const DevicePacket &packet)> refuse;

    int sendPacket(const DevicePacket &packet, int knobKey) override
    {
        const int index = m_writeCount++;
        m_events.push_back({SinkEvent::Kind::Write, packet, knobKey, 0});
        if (refuse && refuse(index, packet))
            return -1;
        return static_cast<int>(packet.size());
    }

    void sleepMs(int milliseconds) override
    {
        m_events.push_back({SinkEvent::Kind::Sleep, {}, 0, milliseconds});
    }

    const std::vector<SinkEvent> &events() const { return m_events; }

    PacketList packets() const
    {
        PacketList written;
        for (const SinkEvent &event : m_events) {
            if (event.kind == SinkEvent::Kind::Write)
                written.push_back(event.packet);
        }
        return written;
    }

    QList<int> sleeps() const
    {
        QList<int> pauses;
        for (const SinkEvent &event : m_events) {
            if (event.kind == SinkEvent::Kind::Sleep)
                pauses.append(event.sleepMs);
        }
        return pauses;
    }

    // "W" for a write and the pause in ms for a sleep, in order: "W 100 W 50".
    QString timeline() const
    {
        QStringList parts;
        for (const SinkEvent &event : m_events)
            parts.append(event.kind == SinkEvent::Kind::Write ? QStringLiteral("W")
                                                              : QString::number(event.sleepMs));
        return parts.join(QLatin1Char(' '));
    }

private:
    int m_writeCount = 0;
    std::vector<SinkEvent> m_events;
};

// Collects like the Bluetooth batch of the transport: each packet, then its
// legacy copy when it has one.
class BatchSink : public knobcodec::PacketSink
{
public:
    int sendPacket(const DevicePacket &packet, int knobKey) override
    {
        batch.push_back(packet);
        if (const auto copy = knobcodec::legacyCopyOf(packet, knobKey))
            batch.push_back(*copy);
        return static_cast<int>(packet.size());
    }
    void sleepMs(int) override {}

    PacketList batch;
};

// Packet bytes from hex text ("03 FD 02"), zero-filled to `size` when given.
inline DevicePacket packetFromHex(const char *hex, std::size_t size = 0)
{
    DevicePacket packet;
    const QByteArray bytes = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    for (char byte : bytes)
        packet.push_back(static_cast<uint8_t>(byte));
    if (packet.size() < size)
        packet.resize(size, 0x00);
    return packet;
}

// Packets compared as QByteArray print readably when a test fails.
inline QByteArray bytesOf(const DevicePacket &packet)
{
    return QByteArray(reinterpret_cast<const char *>(packet.data()),
                      static_cast<qsizetype>(packet.size()));
}

inline QByteArray hexBytes(const char *hex, std::size_t size = 0)
{
    return bytesOf(packetFromHex(hex, size));
}
