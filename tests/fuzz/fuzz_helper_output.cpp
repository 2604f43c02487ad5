// pendrel's output as the application reads it: arriving in chunks into the
// bounded line buffer, each complete line parsed into a message.
//   input: byte 0 sets the chunk sizes (its top bit also repeats the rest
//   past the line length limit); the rest is the output.

#include "device/links/bluetooth_helper_lines.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void checkMessage(const QByteArray &line)
{
    const BluetoothHelperMessage message = parseBluetoothHelperLine(line);
    if (message.configPacket) {
        FUZZ_CHECK(message.kind == BluetoothHelperMessage::Kind::Notify);
        FUZZ_CHECK(message.configPacket->size() == 65);
        FUZZ_CHECK((*message.configPacket)[0] == 0x03 && (*message.configPacket)[1] == 0xFD);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int chunkStep = data[0] & 0x7F;
    QByteArray output(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 0x80) {
        while (output.size() <= kMaxBluetoothHelperLineBytes)
            output += output;
    }

    QByteArray buffer;
    qsizetype offset = 0;
    for (int chunk = 1; offset < output.size(); ++chunk) {
        const qsizetype length = 1 + (chunkStep * chunk) % 301;
        buffer += output.mid(offset, length);
        offset += length;
        const BluetoothHelperLines taken = takeBluetoothHelperLines(buffer);
        FUZZ_CHECK(!buffer.contains('\n'));
        FUZZ_CHECK(buffer.size() <= kMaxBluetoothHelperLineBytes);
        FUZZ_CHECK(taken.droppedBytes >= 0);
        for (const QByteArray &line : taken.lines) {
            FUZZ_CHECK(!line.isEmpty());
            checkMessage(line);
        }
    }
    checkMessage(output);
    return 0;
}
