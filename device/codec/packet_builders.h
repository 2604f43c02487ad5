#pragma once

// The key binding packets of single bindings, built for a given knob key
// (byte 2 carries its knob command). Builders only build: writing and
// logging is the senders' job (key_senders.h).

#include "device/codec/device_packet.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace knobcodec {

// Modifier entries of `mask` (bit 0 first) and then `key` when it is not 0,
// all with delay 0. None when there is neither a key nor a modifier.
std::optional<DevicePacket> buildStandardKeyPacket(int knobKey, uint8_t key, uint8_t mask);
// None for a name outside the 16 mouse actions.
std::optional<DevicePacket> buildMousePacket(int knobKey, const QString &name);
// Application-launch and browser usages also carry their usage group.
DevicePacket buildMultimediaPacket(int knobKey, uint16_t usage);
// The three light mode packets of a light code 0xF0..0xF5; none for any
// other code.
std::optional<PacketList> buildLightKeyPackets(uint16_t lightCode);
// None for a name outside the Procreate table.
std::optional<DevicePacket> buildProcreatePacket(int knobKey, const QString &name);
// One key with delay 0: the low byte of `keyCode`.
DevicePacket buildSingleKeyPacket(int knobKey, uint16_t keyCode);

} // namespace knobcodec
