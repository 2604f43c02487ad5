#pragma once

// The walk over the HID interfaces of one USB identity that keeps the first
// interface accepting the probe packet (the end packet), and the probe itself.

#include "device/links/usb_identity.h"

#include <hidapi.h>

#include <QString>

#include <cstdint>

enum class UsbScanMode {
    Silent,       // the status tick's scan worker: no log lines
    AutoConnect,  // the automatic connect's worker: "[autoConnect]" lines
    Connect,      // the synchronous connect: "[connect]" lines, any bus
};

struct UsbScanResult
{
    UsbScanMode mode = UsbScanMode::Silent;
    hid_device *handle = nullptr;  // null when no interface was kept
    QString path;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    int interfaceNumber = -1;
    QString manufacturer;
    QString product;
    // Some open of this scan failed with an error text naming "exclusive".
    bool exclusive = false;
};

// Runs on any thread and touches no shared state. The caller owns the handle
// of the result.
UsbScanResult findWritableInterface(UsbIdentity identity, UsbScanMode mode);

// Writes the probe packet; hidapi's result (0 or more: the handle is alive).
int probeUsbHandle(hid_device *handle);

// The identity as one 32-bit value: VID in the low, PID in the high 16 bits.
constexpr uint32_t packUsbIdentity(UsbIdentity identity)
{
    return uint32_t(identity.vendorId) | (uint32_t(identity.productId) << 16);
}
constexpr UsbIdentity unpackUsbIdentity(uint32_t packed)
{
    return UsbIdentity{uint16_t(packed & 0xFFFF), uint16_t(packed >> 16)};
}
