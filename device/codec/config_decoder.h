#pragma once

// Decoding of a configuration read back from the device: each config packet
// becomes the new state of one knob key (bindings, delays, display texts) or
// the knob light; a whole Bluetooth read is put into the order in which its
// packets are applied.

#include "device/codec/device_packet.h"
#include "device/codec/knob_bindings.h"
#include "device/codec/knob_protocol.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace knobcodec {

struct LightState
{
    int red = 0;
    int green = 0;
    int blue = 0;
    int brightness = 0; // as read; the light page clamps it
    bool on = false;
};

// What a knob packet says about its knob key; replaces everything it had.
struct KnobKeyConfig
{
    KnobBindingList bindings;
    QList<int> delays;           // one per virtual key, already within bounds
    QList<QString> displayTexts; // one per virtual key
};

struct ConfigPacketEffect
{
    enum class Kind {
        Ignored, // too short, not 03 FD, not a knob command or key type
        Light,
        KnobKey,
    };
    Kind kind = Kind::Ignored;
    LightState light;
    int knobKey = 0;
    // None when a multimedia or mouse packet names nothing: the knob key
    // keeps what it had.
    std::optional<KnobKeyConfig> knobKeyConfig;
};

// Which state a config packet is about, without decoding it.
struct ConfigPacketTarget
{
    ConfigPacketEffect::Kind kind = ConfigPacketEffect::Kind::Ignored;
    int knobKey = 0;                                  // knob packets
    PacketKeyType keyType = PacketKeyType::Standard; // knob packets
};
ConfigPacketTarget classifyConfigPacket(const DevicePacket &packet);
// The light state of a packet classified as Light.
LightState lightStateFromPacket(const DevicePacket &packet);

ConfigPacketEffect decodeConfigPacket(const DevicePacket &packet, bool isMacLayout);

KnobKeyConfig decodeStandardKeyConfig(const DevicePacket &packet, bool isMacLayout);
std::optional<KnobKeyConfig> decodeMultimediaConfig(const DevicePacket &packet);
std::optional<KnobKeyConfig> decodeMouseConfig(const DevicePacket &packet);
// A sequence that matches no Procreate row is read as standard keys.
KnobKeyConfig decodeProcreateConfig(const DevicePacket &packet, bool isMacLayout);

// Empty for mask 0; the shifted symbol alone for Shift with its base key;
// otherwise the modifier words in bit order, "+" and the key's name.
QString standardCombinationFromPacket(uint8_t mask, uint8_t key, bool isMacLayout);
QString multimediaCombinationFromPacket(uint8_t usageLowByte);
QString mouseCombinationFromPacket(const DevicePacket &packet);
// The name of modifiers with no key after them: the layout's modifier-key
// name for a single modifier, the words joined with "+" for several.
QString modifierOnlyName(uint8_t mask, bool isMacLayout);

// The knob key of byte 2 (0 for packets shorter than 3 bytes or without a
// knob command).
int knobKeyOfConfigPacket(const DevicePacket &packet);
// 1 for a 03 FD packet carrying a legacy knob command, else 0.
int legacyWeight(const DevicePacket &packet);
// Light state first, then knob keys 1 to 5, each with its primary packets
// before its legacy copies; equal keys keep their arrival order.
PacketList sortConfigPacketsForApply(const PacketList &packets);

} // namespace knobcodec
