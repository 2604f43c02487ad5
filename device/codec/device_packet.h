#pragma once

#include <cstdint>
#include <vector>

// One device report: normally 65 bytes, byte 0 the report ID 0x03, zero-filled.
using DevicePacket = std::vector<uint8_t>;
using PacketList = std::vector<DevicePacket>;
