// Puts a simulated knob behind the fake hidapi before the application's main
// view initialises hidapi, so the real window can be tried without hardware.
//
// VORDELMIS_SIM_STATE names the device's state file (stored bindings, light):
// it is loaded at start and written back whenever the device's stored
// configuration changes, so a save survives a restart and is read back by the
// next one. A file that exists but does not load stops the start. Lines on
// standard input steer the device: "unplug", "plug", "state" (prints the
// stored packets), "quit". With VORDELMIS_SIM_UNPLUGGED set, the knob starts
// unplugged.

#include "device/codec/knob_protocol.h"
#include "tests/sim/fake_hidapi.h"
#include "tests/sim/simulated_knob_device.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::shared_ptr<SimulatedKnobDevice> g_knob;
std::string g_statePath;

// The first bytes of each packet are enough to tell the packets apart.
constexpr std::size_t kShownPacketBytes = 24;

void printStoredConfiguration()
{
    for (const auto &packet : g_knob->configReplyPackets()) {
        const DevicePacket shown(packet.begin(), packet.begin() + std::min(packet.size(), kShownPacketBytes));
        std::cout << knobcodec::packetToHex(shown).remove(QLatin1Char('\n')).toStdString() << " ...\n";
    }
    std::cout.flush();
}

void handleCommand(const std::string &command)
{
    if (command == "unplug") {
        g_knob->unplug();
        std::cout << "knob unplugged\n";
    } else if (command == "plug") {
        g_knob->plug();
        std::cout << "knob plugged in\n";
    } else if (command == "state") {
        printStoredConfiguration();
    } else if (command == "quit") {
        QCoreApplication::quit();
    } else if (!command.empty()) {
        std::cout << "commands: unplug, plug, state, quit\n";
    }
    std::cout.flush();
}

void saveWhenChanged()
{
    static std::vector<SimulatedKnobDevice::Packet> saved = g_knob->configReplyPackets();
    const auto now = g_knob->configReplyPackets();
    if (now == saved)
        return;
    std::string error;
    if (g_knob->saveState(g_statePath, &error))
        saved = now;
    else
        std::cerr << "cannot write " << g_statePath << ": " << error << "\n";
}

void setUpSimulatedKnob()
{
    g_knob = std::make_shared<SimulatedKnobDevice>();
    const QByteArray path = qgetenv("VORDELMIS_SIM_STATE");
    g_statePath = path.isEmpty() ? std::string("simulated-knob.json") : path.toStdString();
    std::string error;
    if (std::FILE *existing = std::fopen(g_statePath.c_str(), "r")) {
        std::fclose(existing);
        // Going on would replace the file at the first save.
        if (!g_knob->loadState(g_statePath, &error)) {
            std::cerr << "the simulated knob's state file " << g_statePath << " does not load (" << error
                      << "); not starting, so that it is kept. Mend or remove it.\n";
            std::exit(EXIT_FAILURE);
        }
    }
    if (qEnvironmentVariableIsSet("VORDELMIS_SIM_UNPLUGGED"))
        g_knob->unplug();
    fakehid::reset(g_knob);
    fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw-simulated")});

    auto *app = QCoreApplication::instance();
    auto *saver = new QTimer(app);
    QObject::connect(saver, &QTimer::timeout, app, saveWhenChanged);
    saver->start(200);
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, saveWhenChanged);

    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, app);
    QObject::connect(input, &QSocketNotifier::activated, app, [input] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        static std::string pending;
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            handleCommand(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    });
    std::cout << "simulated knob ready (state file " << g_statePath
              << "); commands: unplug, plug, state, quit\n";
    std::cout.flush();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(setUpSimulatedKnob)
