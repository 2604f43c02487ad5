// A USB input report through the config reply normaliser, and the same bytes
// as the text typed on the debug page through its hex parser.

#include "device/links/debug_send.h"
#include "device/links/usb_config_read.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>

namespace {

bool startsConfigPacket(const DevicePacket &bytes)
{
    return bytes.size() >= 2 && bytes[0] == 0x03 && bytes[1] == 0xFD;
}

// What the normaliser may do to a reply: keep it, or drop its first byte
// and zero-fill what is left to a whole report. It never loses a byte after
// the first, never reorders, and never touches a reply that already is a
// config packet, so a second pass over what it made of one changes nothing.
void checkNormalisedReply(const uint8_t *data, size_t size)
{
    const DevicePacket input(data, data + size);
    const DevicePacket reply = normaliseUsbConfigReply(data, size);
    if (reply == input)
        return;
    FUZZ_CHECK(size >= 1);
    FUZZ_CHECK(reply.size() == std::max<std::size_t>(size - 1, 65));
    FUZZ_CHECK(std::equal(input.begin() + 1, input.end(), reply.begin()));
    FUZZ_CHECK(std::all_of(reply.begin() + long(size - 1), reply.end(), [](uint8_t byte) { return byte == 0; }));
    FUZZ_CHECK(!startsConfigPacket(input));
    FUZZ_CHECK(data[0] == 0x03);

    const DevicePacket again = normaliseUsbConfigReply(reply.data(), reply.size());
    if (startsConfigPacket(reply))
        FUZZ_CHECK(again == reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkNormalisedReply(data, size);

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    DebugHexParse parsed = parseDebugHex(text);
    if (parsed.status == DebugHexParse::Status::Ok) {
        FUZZ_CHECK(!parsed.bytes.empty());
        FUZZ_CHECK(parsed.bytes.size() * 2 <= size);
        fitDebugPacket(parsed.bytes);
        FUZZ_CHECK(parsed.bytes.size() == 65);
    } else {
        FUZZ_CHECK(parsed.bytes.empty());
    }
    return 0;
}
