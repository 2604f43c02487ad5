#pragma once

// The raw debug send: the parser of the typed hexadecimal text, the fitting
// of the bytes to one 65-byte report, the result line of a send, and the
// reader that lists the device's answers afterwards.

#include "device/codec/device_packet.h"
#include "device/links/usb_handle.h"

#include <QString>

#include <functional>

inline const QString kDebugFailureColor = QStringLiteral("#FF6B6B");
inline const QString kDebugSentColor = QStringLiteral("#7CFC00");
inline const QString kDebugWaitingColor = QStringLiteral("#FFD166");
inline const QString kDebugResponseColor = QStringLiteral("#6BCB77");

struct DebugHexParse
{
    enum class Status { Ok, FormatError, BadPair };
    Status status = Status::FormatError;
    QString badPair;     // the first pair that is not two hex digits
    DevicePacket bytes;  // only for Ok
};

// All whitespace is dropped, then the text is read two characters at a time;
// each pair must be exactly two hexadecimal digits (no sign, no 0x). Empty
// text and an odd number of characters are format errors.
DebugHexParse parseDebugHex(const QString &text);

enum class DebugPacketFit { Exact, Padded, Truncated };
// Fills with zero bytes or cuts to exactly 65 bytes.
DebugPacketFit fitDebugPacket(DevicePacket &bytes);

struct DebugLine
{
    QString text;
    QString color;
};

// The line that reports the transport's result of a debug send.
DebugLine debugSendResultLine(int result);

struct DebugReaderHooks
{
    int readTimeoutMs = 100;
    std::function<bool()> ownerAlive;
    // While a configuration read runs its replies are left to it: the reader
    // waits out such a read without touching the handle.
    std::function<bool()> configReadActive;
    std::function<void(const DebugLine &)> lineReady;
};

// Up to 10 timed reads on the captured handle, each under the device mutex;
// one line per answer and a summary, as the debug page shows them. Ends
// silently when the handle is no longer the installed one.
void readDebugResponses(const UsbDeviceState &state, const UsbHandleCapture &capture,
                        const DebugReaderHooks &hooks);
