// A standard key binding packet read back from the device, decoded and saved
// again unchanged, must be written back byte for byte: the same entries, the
// same delays, the same entry count, then the end packet.
//   input: byte 0 bit 0 picks the Mac layout; the rest is the packet, zero-
//   filled to 65 bytes as the links fill a config packet.
//
// Only packets that this application can have written are checked; the save
// can never write the others, so the device holds them from no save of ours:
// - anything but a 65-byte 03 FD packet with a knob command, 01, key type 01
//   (standard) and sub-type 00;
// - an entry count of 0 (a knob key without entries gets no packet) or above
//   19 (a save writes at most 19), and bytes after the counted entries that
//   are not 0;
// - modifier bytes F1..F8 before a key, or at the end, that are not one entry
//   per modifier in rising order with delay 0: a save writes the modifiers of
//   a key as its mask, one delay-0 entry per bit, lowest bit first;
// - more than 18 virtual keys (key entries, plus one for modifiers left at the
//   end): a knob key holds at most 18 bindings;
// - a key entry delay above 60000 ms, or below 50 ms on any key entry but the
//   first: a save bounds every delay so.
// Key bytes themselves are free: a save writes a binding's key byte as it is.
// The knob command is compared as the save writes it: a legacy command read
// back is saved under the knob key's primary command (the transport adds the
// legacy copy).

#include "device/codec/config_decoder.h"
#include "device/codec/delay_store.h"
#include "device/codec/save_flow.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/silent_log.h"

namespace {

using knobcodec::ConfigPacketEffect;

class RecordingSink : public knobcodec::PacketSink
{
public:
    int sendPacket(const DevicePacket &packet, int) override
    {
        packets.push_back(packet);
        return int(packet.size());
    }
    void sleepMs(int) override {}

    PacketList packets;
};

int delayOf(const DevicePacket &packet, int entry)
{
    const std::size_t offset = knobcodec::kBodyOffset + knobcodec::kKeyEntrySize * std::size_t(entry);
    return (packet[offset] << 8) | packet[offset + 1];
}

uint8_t keyOf(const DevicePacket &packet, int entry)
{
    return packet[knobcodec::kBodyOffset + knobcodec::kKeyEntrySize * std::size_t(entry) + 2];
}

// The exclusions above, as a test of the packet.
bool isPacketASaveWrites(const DevicePacket &packet)
{
    using namespace knobcodec;
    if (packet.size() != kPacketSize || packet[0] != kReportId || packet[1] != kPacketMarker
        || knobKeyIndexForCommand(packet[kCommandOffset]) == 0 || packet[3] != 0x01
        || packet[kKeyTypeOffset] != uint8_t(PacketKeyType::Standard) || packet[kSubTypeOffset] != 0)
        return false;
    const int count = packet[kEntryCountOffset];
    if (count < 1 || count > kMaxKeyEntries)
        return false;
    for (std::size_t offset = kBodyOffset + kKeyEntrySize * std::size_t(count); offset < packet.size(); ++offset) {
        if (packet[offset] != 0)
            return false;
    }
    int virtualKeys = 0;
    uint8_t previousModifier = 0;
    for (int entry = 0; entry < count; ++entry) {
        const uint8_t key = keyOf(packet, entry);
        const int delay = delayOf(packet, entry);
        if (isDeviceModifierByte(key)) {
            if (delay != 0 || key <= previousModifier)
                return false;
            previousModifier = key;
            continue;
        }
        if (delay < DelayStore::minimumDelay(virtualKeys) || delay > DelayStore::kMaxDelayMs)
            return false;
        ++virtualKeys;
        previousModifier = 0;
    }
    if (previousModifier != 0)
        ++virtualKeys;
    return virtualKeys <= kMaxVirtualKeys;
}

DelaySnapshot delaysAfterRead(int knobKey, const QList<int> &readDelays)
{
    DelaySnapshot delays{};
    for (auto &knobKeyDelays : delays) {
        for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
            knobKeyDelays[std::size_t(slot)] = DelayStore::defaultDelay(slot);
    }
    for (int slot = 0; slot < readDelays.size(); ++slot)
        delays[std::size_t(knobKey - 1)][std::size_t(slot)] = readDelays[slot];
    return delays;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 1 + knobcodec::kPacketSize)
        return 0;
    const bool macLayout = data[0] & 1;
    DevicePacket packet(data + 1, data + size);
    packet.resize(knobcodec::kPacketSize, 0x00);
    if (!isPacketASaveWrites(packet))
        return 0;

    const ConfigPacketEffect effect = knobcodec::decodeConfigPacket(packet, macLayout);
    FUZZ_CHECK(effect.kind == ConfigPacketEffect::Kind::KnobKey && effect.knobKeyConfig);
    const int knobKey = effect.knobKey;

    knobcodec::SaveInput input;
    input.pauseBetweenWrites = false;
    input.bindings[std::size_t(knobKey - 1)] = effect.knobKeyConfig->bindings;
    input.delays = delaysAfterRead(knobKey, effect.knobKeyConfig->delays);
    RecordingSink sink;
    FUZZ_CHECK(knobcodec::runSaveFlow(input, sink));

    DevicePacket expected = packet;
    expected[knobcodec::kCommandOffset] = knobcodec::knobCommandForKnobKey(knobKey);
    FUZZ_CHECK(sink.packets.size() == 2);
    FUZZ_CHECK(sink.packets[0] == expected);
    FUZZ_CHECK(sink.packets[1] == knobcodec::endPacket());
    return 0;
}
