// knob_state_tool: the simulated knob device kept in its state file, served
// to a process that cannot link it (the mock BlueZ peripheral, in python), so
// that a save over Bluetooth can be read back over USB and the other way round.
//
//   knob_state_tool STATE_FILE
//
// One command per line on standard input, one answer per command:
//   write HEX   the bytes reach the device: "ok", or "refused" when its faults
//               refuse them
//   query       a config read request: one hex line per config reply, then "end"
// A malformed command answers "error <reason>". Each command loads the state
// file (a missing file is the default device) and saves it back.

#include "tests/sim/simulated_knob_device.h"

#include <QByteArray>

#include <cctype>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Packet = SimulatedKnobDevice::Packet;

bool parseHex(const std::string &text, Packet &packet)
{
    const QByteArray digits = QByteArray::fromStdString(text).simplified().replace(' ', "");
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return false;
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    const QByteArray bytes = QByteArray::fromHex(digits);
    packet.assign(bytes.begin(), bytes.end());
    return true;
}

std::string toHex(const Packet &packet)
{
    const QByteArray bytes(reinterpret_cast<const char *>(packet.data()), int(packet.size()));
    return bytes.toHex(' ').toUpper().toStdString();
}

bool loadDevice(SimulatedKnobDevice &device, const std::string &statePath, std::string &error)
{
    if (!std::ifstream(statePath).good())
        return true;
    return device.loadState(statePath, &error);
}

// Collects the replies as the device hands them out, faults included.
std::vector<Packet> queryReplies(SimulatedKnobDevice &device)
{
    std::vector<Packet> replies;
    device.write(SimulatedKnobDevice::configReadRequest());
    Packet reply;
    while (device.pendingInputReports() > 0
           && device.read(reply, -1) == SimulatedKnobDevice::ReadResult::Report) {
        replies.push_back(reply);
    }
    return replies;
}

std::string runCommand(const std::string &line, const std::string &statePath)
{
    SimulatedKnobDevice device;
    std::string error;
    if (!loadDevice(device, statePath, error))
        return "error " + error;

    std::string answer;
    if (line.rfind("write ", 0) == 0) {
        Packet packet;
        if (!parseHex(line.substr(6), packet))
            return "error malformed hex";
        answer = device.write(packet) ? "ok" : "refused";
    } else if (line == "query") {
        for (const Packet &reply : queryReplies(device))
            answer += toHex(reply) + "\n";
        answer += "end";
    } else {
        return "error unknown command";
    }
    if (!device.saveState(statePath, &error))
        return "error " + error;
    return answer;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: knob_state_tool STATE_FILE\n";
        return 2;
    }
    const std::string statePath = argv[1];
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << runCommand(line, statePath) << std::endl;
    return 0;
}
