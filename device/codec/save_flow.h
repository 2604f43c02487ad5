#pragma once

// The save flow: writes the bindings of every knob key that has any, with
// their delays, through a PacketSink. A knob key of keys, combinations and
// modifier-only keys becomes one key binding packet carrying the whole
// sequence (sequence mode); a knob key with a multimedia, mouse, light or
// Procreate binding gets one packet per binding (one-by-one mode). Each knob
// key's packets end with the end packet.

#include "device/codec/delay_store.h"
#include "device/codec/knob_bindings.h"
#include "device/codec/knob_protocol.h"
#include "device/codec/key_senders.h"

#include <QList>

#include <optional>

namespace knobcodec {

// Everything a save reads, copied on the GUI thread when the save starts.
struct SaveInput
{
    BindingSnapshot bindings;
    // None when there is no delay page: every virtual key takes its default.
    std::optional<DelaySnapshot> delays;
    // The USB link pauses between writes; a Bluetooth batch does not.
    bool pauseBetweenWrites = true;
};

enum class SaveMode {
    Sequence,
    OneByOne,
};

SaveMode saveModeFor(const KnobBindingList &bindings);

// The key entries of a knob key in sequence mode: each modifier-only binding
// folds into the next key; modifiers left at the end stand alone.
QList<KeyWithDelay> sequenceEntries(const KnobBindingList &bindings, int knobKey,
                                    const std::optional<DelaySnapshot> &delays);

// The most key entries that one key binding packet of a save of these
// bindings carries: the whole sequence in sequence mode, the largest single
// binding in one-by-one mode, where each binding has a packet of its own.
int keyEntriesNeeded(const KnobBindingList &bindings);
// Whether a save can store these bindings whole: no packet of theirs needs
// more entries than a key binding packet holds.
bool fitsInKeyBindingPacket(const KnobBindingList &bindings);

// Writes one knob key; true when every write and every builder succeeded.
// An empty knob key, or one whose bindings give no entries, writes nothing
// and succeeds; a sequence longer than a packet holds writes nothing and
// fails.
bool saveKnobKey(PacketSink &sink, int knobKey, const SaveInput &input);

// Writes knob keys 1..5 in order; a failed knob key does not stop the later
// ones. True when all succeeded.
bool runSaveFlow(const SaveInput &input, PacketSink &sink);

} // namespace knobcodec
