#pragma once

#include <QString>

#include <cstdint>

// The USB identity searched for: the primary pair by default, the alternate
// pair after the hidden identity switch.
struct UsbIdentity
{
    uint16_t vendorId;
    uint16_t productId;
};

constexpr UsbIdentity kPrimaryUsbIdentity{0x05AC, 0x022C};
constexpr UsbIdentity kAlternateUsbIdentity{0x514C, 0x8850};

constexpr UsbIdentity usbIdentity(bool usePrimary)
{
    return usePrimary ? kPrimaryUsbIdentity : kAlternateUsbIdentity;
}

// A USB id or usage as the link's log lines write it: four lower-case
// hexadecimal digits, zero-padded.
inline QString usbHex(uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}
