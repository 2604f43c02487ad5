// pendrel's output as the application reads it: arriving in chunks into the
// bounded line buffer, each complete line parsed into a message.
//   input: byte 0 sets the chunk sizes; with its top bit set the output is
//   followed by an unfinished line just past the line length limit (byte 1
//   repeated, fed in long chunks) and then by the output once more, so the
//   buffer's bound is crossed and lines after a dropped one still come out.
//   The rest is the output.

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

// Appends bytes to the buffer in chunks of 1 to 301 units of unit bytes, as
// pipe reads would deliver them, and checks every take from the buffer.
// Gives the number of bytes dropped.
qsizetype feed(QByteArray &buffer, const QByteArray &bytes, int chunkStep, qsizetype unit)
{
    qsizetype dropped = 0;
    qsizetype offset = 0;
    for (int chunk = 1; offset < bytes.size(); ++chunk) {
        const qsizetype length = (1 + (chunkStep * chunk) % 301) * unit;
        buffer += bytes.mid(offset, length);
        offset += length;
        const BluetoothHelperLines taken = takeBluetoothHelperLines(buffer);
        FUZZ_CHECK(!buffer.contains('\n'));
        FUZZ_CHECK(buffer.size() <= kMaxBluetoothHelperLineBytes);
        FUZZ_CHECK(taken.droppedBytes >= 0);
        dropped += taken.droppedBytes;
        for (const QByteArray &line : taken.lines) {
            FUZZ_CHECK(!line.isEmpty());
            checkMessage(line);
        }
    }
    return dropped;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int chunkStep = data[0] & 0x7F;
    const QByteArray output(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QByteArray buffer;
    feed(buffer, output, chunkStep, 1);
    if (data[0] & 0x80) {
        const char filler = data[1] == '\n' ? 'x' : char(data[1]);
        const qsizetype dropped =
            feed(buffer, QByteArray(kMaxBluetoothHelperLineBytes + 1, filler), chunkStep, 1024);
        // The overlong line goes, with what was left unfinished before it.
        FUZZ_CHECK(dropped > kMaxBluetoothHelperLineBytes);
        feed(buffer, output, chunkStep, 1);
    }
    checkMessage(output);
    return 0;
}
