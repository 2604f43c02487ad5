/*
 * Builds state files and hex text for tests against the simulated knob. store_full_configuration
 * saves a device state holding a light packet and one binding packet for each of knob keys 1 to 5,
 * and verify_two_key_save loads a state file and checks which binding packets and how many end
 * packets it holds. query_text, packet_text and hex_text turn bytes into space-separated uppercase
 * hex, as typed or compared in tests.
 */
#include "tests/helper/knob_configuration.h"

#include <QByteArray>
#include <QtTest>

#include <algorithm>

namespace {

// A 65-byte zero-filled packet starting 03 FD and the knob key's command, with bytes 3, 4 and 6
// set to 01 and the key byte at offset 9.
SimulatedKnobDevice::Packet binding_packet(int knob_key, uint8_t key_byte)
{
    SimulatedKnobDevice::Packet packet(65, 0x00);
    packet[0] = 0x03;
    packet[1] = 0xFD;
    packet[2] = SimulatedKnobDevice::knobCommand(knob_key);
    packet[3] = 0x01;
    packet[4] = 0x01;
    packet[6] = 0x01;
    packet[9] = key_byte;
    return packet;
}

} // namespace

QString hex_text(const SimulatedKnobDevice::Packet &packet)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(packet.data()), int(packet.size())).toHex(' ').toUpper());
}

void store_full_configuration(const QString &state_file)
{
    SimulatedKnobDevice device;
    SimulatedKnobDevice::Packet light(65, 0x00);
    const uint8_t light_head[] = {0x03, 0xFD, 0x00, 0x06, 0x10, 0x20, 0x30, 0x50, 0x01};
    std::copy(std::begin(light_head), std::end(light_head), light.begin());
    device.setLightPacket(light);
    for (int knob_key = 1; knob_key <= 5; ++knob_key)
        device.setKeyBindingPackets(SimulatedKnobDevice::knobCommand(knob_key), {binding_packet(knob_key, uint8_t(0x04 + knob_key))});
    device.saveState(state_file.toStdString());
}

QString query_text(int length)
{
    QStringList bytes{"03"};
    // The length counts the leading 03: length 3 gives "03 FF FF", and a length of 1 or less gives
    // "03" alone.
    for (int i = 1; i < length; ++i)
        bytes.append("FF");
    return bytes.join(' ');
}

QString packet_text(int size, uint8_t command)
{
    // The command becomes two uppercase hex digits; the fourth byte is FF for command FE and 01
    // otherwise; "00" pads up to size, and a size below 4 still yields four bytes.
    QStringList bytes{"03", "FD", QStringLiteral("%1").arg(command, 2, 16, QLatin1Char('0')).toUpper(),
                      command == 0xFE ? "FF" : "01"};
    while (bytes.size() < size)
        bytes.append("00");
    return bytes.join(' ');
}

void verify_two_key_save(const QString &state_file)
{
    SimulatedKnobDevice device;
    QVERIFY(device.loadState(state_file.toStdString()));
    // The save under test must leave exactly one packet under commands 0x02 and 0x04 and a single
    // end packet.
    QCOMPARE(device.keyBindingPackets(0x02).size(), size_t(1));
    QCOMPARE(device.keyBindingPackets(0x04).size(), size_t(1));
    QCOMPARE(device.endPacketCount(), 1);
}
