#pragma once

#include "tests/sim/simulated_knob_device.h"

#include <QString>
#include <QStringList>

// Device-side fixtures the helper tests share: a stored configuration, the
// hex texts of packets and of the configuration query.

// Upper-case hex bytes joined by blanks, as pendrel writes them.
QString hex_text(const SimulatedKnobDevice::Packet &packet);

// Stores bindings on all five knob keys and a light in the state file, so a
// read returns every expected reply type.
void store_full_configuration(const QString &state_file);

// 03 followed by FF bytes, length bytes in all.
QString query_text(int length);

// A key binding packet of the given knob command, or the end packet for FE.
QString packet_text(int size, uint8_t command);

// Checks the device model behind the state file after the save of
// packet_text() packets for knob commands 02 and 04 and the end packet: one
// binding packet for each of the two and one end packet.
void verify_two_key_save(const QString &state_file);
