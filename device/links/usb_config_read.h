#pragma once

// The configuration read over USB: the request, then input reports read with
// short time-outs until the end packet, a read error or a quiet window; every
// reply is normalised and handed on as it arrives, and none is kept here.

#include "device/codec/device_packet.h"
#include "device/links/link_clock.h"
#include "device/links/usb_handle.h"

#include <cstddef>
#include <functional>

struct ConfigReadWindows
{
    int64_t firstReplyMs = 5000;  // for the first reply after the request
    int64_t resendMs = 2000;      // after the one resend of the request
    int64_t followingMs = 500;    // after each reply
    int readTimeoutMs = 100;      // one hid_read_timeout, holding the device mutex
    // Each reply restarts the window, so a device that answers forever and
    // never sends the end packet would keep the read (and the liveness probe
    // it holds off) going for good. A whole configuration is a few dozen
    // replies delivered in well under a second; past either bound the read
    // fails.
    int maxReplies = 256;
    int64_t maxReplyingMs = 10000;  // from the first reply
};

// A reply that begins 03 03 FD loses its first byte and is filled to 65
// bytes; any other reply keeps the bytes read.
DevicePacket normaliseUsbConfigReply(const unsigned char *data, size_t length);

// Writes the config read request once, under the device mutex, when the
// captured handle is still the installed one. True when hidapi accepted it.
bool sendConfigReadRequest(const UsbDeviceState &state, const UsbHandleCapture &capture);

struct UsbConfigReadHooks
{
    const LinkClock &clock;
    // False once the owner began its teardown: the read stops at once.
    std::function<bool()> ownerAlive;
    // Every normalised reply but the end packet, in arrival order.
    std::function<void(const DevicePacket &)> packetArrived;
};

// The whole read. Returns whether it ended normally (end packet, quiet
// window, or a read error after replies); `received` tells whether any
// non-empty report came.
bool readUsbConfigPackets(const UsbDeviceState &state, const UsbHandleCapture &capture,
                          const ConfigReadWindows &windows, const UsbConfigReadHooks &hooks,
                          bool &received);
