#pragma once

// The senders of single bindings: each builds its packet(s) for a knob key,
// logs what it sends and writes through a PacketSink. A sender succeeds when
// the sink accepted the last packet it wrote (1 byte or more).

#include "device/codec/device_packet.h"

#include <QString>

#include <cstdint>

namespace knobcodec {

// Where the codec's writes go: the transport of a link, or a recorder in tests.
class PacketSink
{
public:
    virtual ~PacketSink() = default;
    // Writes a packet that belongs to `knobKey` (0 for none); returns the
    // number of bytes the link accepted, or a value below 1 on failure.
    virtual int sendPacket(const DevicePacket &packet, int knobKey) = 0;
    // Pauses the writing thread between writes.
    virtual void sleepMs(int milliseconds) = 0;
};

bool sendStandardKey(PacketSink &sink, int knobKey, uint8_t key, uint8_t mask);
bool sendMouseKey(PacketSink &sink, int knobKey, const QString &name);
bool sendMultimediaKey(PacketSink &sink, int knobKey, uint16_t usage);
// Three light mode packets, 10 ms apart; the first refusal ends it.
bool sendLightKey(PacketSink &sink, int knobKey, uint16_t lightCode);
// Fails silently for knob key 0.
bool sendProcreateKey(PacketSink &sink, int knobKey, const QString &name);

} // namespace knobcodec
