// One config packet from the device into the decoder, the decoded knob key
// back through the save flow, and the packet's 65-byte slices through the
// sort of a Bluetooth read.
//   input: byte 0 bit 0 picks the Mac layout; the rest is the packet.

#include "device/codec/config_decoder.h"
#include "device/codec/delay_store.h"
#include "device/codec/save_flow.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/silent_log.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// Receives every packet runSaveFlow builds and checks its size, 03 FD head and knob key range;
// sleepMs does nothing, so a run never waits.
class CountingSink : public knobcodec::PacketSink
{
public:
    int sendPacket(const DevicePacket &packet, int knobKey) override
    {
        // Every packet the save flow builds is one whole device report.
        FUZZ_CHECK(packet.size() == 65);
        FUZZ_CHECK(packet[0] == 0x03 && packet[1] == 0xFD);
        FUZZ_CHECK(knobKey >= 0 && knobKey <= kKnobKeyCount);
        return int(packet.size());
    }
    void sleepMs(int) override {}
};

// Every knob key starts with DelayStore's default for each slot, so only the decoded knob key's
// delays differ from a fresh store.
DelaySnapshot defaultDelays()
{
    DelaySnapshot delays{};
    for (auto &knobKey : delays) {
        for (int slot = 0; slot < kMaxVirtualKeys; ++slot)
            knobKey[std::size_t(slot)] = DelayStore::defaultDelay(slot);
    }
    return delays;
}

// Only knob-key effects are checked, and only those carrying a decoded configuration are saved
// again.
void checkAndReencode(const knobcodec::ConfigPacketEffect &effect)
{
    using knobcodec::ConfigPacketEffect;
    if (effect.kind != ConfigPacketEffect::Kind::KnobKey)
        return;
    FUZZ_CHECK(isValidKnobKey(effect.knobKey));
    if (!effect.knobKeyConfig)
        return;
    const knobcodec::KnobKeyConfig &config = *effect.knobKeyConfig;
    FUZZ_CHECK(config.bindings.count() <= kMaxVirtualKeys);
    FUZZ_CHECK(config.delays.size() <= kMaxVirtualKeys);
    FUZZ_CHECK(config.displayTexts.size() <= kMaxVirtualKeys);
    // Each slot's delay must lie between that slot's minimum and kMaxDelayMs, the same bound a
    // save applies.
    for (int slot = 0; slot < config.delays.size(); ++slot) {
        FUZZ_CHECK(config.delays[slot] >= DelayStore::minimumDelay(slot));
        FUZZ_CHECK(config.delays[slot] <= DelayStore::kMaxDelayMs);
    }

    knobcodec::SaveInput input;
    input.pauseBetweenWrites = false;
    // Knob keys count from 1, so knob key 1 fills entry 0 of the bindings and delays.
    input.bindings[std::size_t(effect.knobKey - 1)] = config.bindings;
    DelaySnapshot delays = defaultDelays();
    for (int slot = 0; slot < config.delays.size(); ++slot)
        delays[std::size_t(effect.knobKey - 1)][std::size_t(slot)] = config.delays[slot];
    input.delays = delays;
    CountingSink sink;
    knobcodec::runSaveFlow(input, sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0 of byte 0 picks the layout, so 0x05 selects Mac and 0x04 does not; the rest of that
    // byte is unused.
    const bool macLayout = data[0] & 1;
    const DevicePacket packet(data + 1, data + size);

    checkAndReencode(knobcodec::decodeConfigPacket(packet, macLayout));

    PacketList packets;
    // Slices of 65 bytes with a shorter tail: a 150-byte packet gives slices of 65, 65 and 20.
    for (std::size_t offset = 0; offset < packet.size(); offset += 65) {
        const std::size_t end = std::min(packet.size(), offset + 65);
        packets.emplace_back(packet.begin() + long(offset), packet.begin() + long(end));
    }
    const PacketList sorted = knobcodec::sortConfigPacketsForApply(packets);
    FUZZ_CHECK(sorted.size() == packets.size());
    // Sorting must only reorder: the same packets, each as often as before.
    FUZZ_CHECK(std::is_permutation(sorted.begin(), sorted.end(), packets.begin(), packets.end()));
    for (const DevicePacket &each : sorted)
        checkAndReencode(knobcodec::decodeConfigPacket(each, macLayout));
    return 0;
}
