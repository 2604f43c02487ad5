#pragma once

// The USB side of the packet transport: the send list of one packet (the
// packet and its legacy copy), the compatibility forms tried when every write
// of it failed, and the write of a send list through hidapi with those retries.

#include "device/codec/device_packet.h"

#include <hidapi.h>

#include <vector>

// Element 0 is the packet; element 1, when the packet takes one, its copy with
// the legacy knob command of `knobKey`.
PacketList usbSendList(const DevicePacket &packet, int knobKey);

// A compatibility form of one send list element and the line logged when the
// device accepts it.
struct CompatRetryForm
{
    DevicePacket bytes;
    const char *acceptedLog;
};

// Form A: the element with report ID 0x00, same length. Form B, only for a
// 65-byte element: bytes 1..64, no report ID.
std::vector<CompatRetryForm> compatRetryForms(const DevicePacket &element);

// Writes every element of `sendList` to `handle`; when all of them fail, tries
// the compatibility forms element by element and stops at the first accepted
// one. Returns the byte count of the first accepted write, or -1. The caller
// holds the device mutex and has checked `handle` under it.
int writeSendListWithRetries(hid_device *handle, const PacketList &sendList);
