// A USB input report through the config reply normaliser, and the same bytes
// as the text typed on the debug page through its hex parser.

#include "device/links/debug_send.h"
#include "device/links/usb_config_read.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const DevicePacket reply = normaliseUsbConfigReply(data, size);
    const bool doubled = size >= 3 && data[0] == 0x03 && data[1] == 0x03 && data[2] == 0xFD;
    if (doubled) {
        FUZZ_CHECK(reply.size() == std::max<std::size_t>(size - 1, 65));
        FUZZ_CHECK(std::equal(data + 1, data + size, reply.begin()));
    } else {
        FUZZ_CHECK(reply.size() == size);
        FUZZ_CHECK(std::equal(data, data + size, reply.begin()));
    }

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
