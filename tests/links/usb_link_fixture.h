#pragma once

// The main view against the fake hidapi: a simulated knob device behind one
// USB interface, a launcher that can refuse workers, a fast link clock and a
// capture of the log. Each test starts from a fresh bus and device.

#include "tests/links/link_test_support.h"
#include "tests/sim/fake_hidapi.h"
#include "ui/main/main_layout_widget.h"
#include "tests/wait_limits.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

// Starts workers on detached threads unless told to refuse them.
class SwitchableLauncher final : public WorkerLauncher
{
public:
    bool start(std::function<void()> job) override
    {
        if (refuse)
            return false;
        ++started;
        return m_threads.start(std::move(job));
    }
    std::atomic<bool> refuse{false};
    std::atomic<int> started{0};

private:
    ThreadWorkerLauncher m_threads;
};

using Packet = SimulatedKnobDevice::Packet;

inline Packet keyBindingPacket(int knobKey, std::initializer_list<uint8_t> entries, bool legacy = false)
{
    Packet packet(65, 0x00);
    packet[0] = 0x03;
    packet[1] = 0xFD;
    packet[2] = legacy ? SimulatedKnobDevice::legacyKnobCommand(knobKey)
                       : SimulatedKnobDevice::knobCommand(knobKey);
    packet[3] = 0x01;
    packet[4] = 0x01;
    packet[6] = uint8_t(entries.size() / 3);
    std::copy(entries.begin(), entries.end(), packet.begin() + 7);
    return packet;
}

inline bool isLightPacket(const Packet &packet)
{
    return packet.size() >= 4 && packet[0] == 0x03 && packet[1] == 0xFD && packet[2] == 0x00
        && packet[3] == 0x06;
}

class UsbLinkFixture
{
public:
    UsbLinkFixture()
        : knob(std::make_shared<SimulatedKnobDevice>())
        , launcher(std::make_shared<SwitchableLauncher>())
    {
        fakehid::reset(knob);
        fakehid::setInterfaces({fakehid::knobInterface("/dev/hidraw0")});
    }

    ~UsbLinkFixture()
    {
        fakehid::releaseAllGates();
        destroyView();
    }

    MainLayoutWidget &createView()
    {
        view = std::make_unique<MainLayoutWidget>(nullptr, launcher);
        view->setLinkClock(std::make_shared<ScaledLinkClock>(20));
        return *view;
    }

    // Destroys the view, releasing any gate a worker waits at so the
    // teardown's wait for it can end.
    void destroyView()
    {
        if (!view)
            return;
        std::atomic<bool> done{false};
        std::thread releaser([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                fakehid::releaseAllGates();
            }
        });
        view.reset();
        done = true;
        releaser.join();
    }

    // Destroys the view and tells whether the fake hidapi saw no misuse and
    // no handle was left open; the misuse found is logged.
    bool tearDownCleanly()
    {
        destroyView();
        const std::vector<std::string> violations = fakehid::violations();
        for (const std::string &violation : violations)
            qWarning("fake hidapi: %s", violation.c_str());
        return violations.empty() && fakehid::openHandleCount() == 0;
    }

    // Connects through the automatic connect and waits for the configuration
    // read that follows to end.
    bool connect()
    {
        if (!view)
            createView();
        view->autoConnectDevice();
        return waitForInstall() && waitForConfigReadEnd();
    }

    // The automatic connect or a tick's silent scan, whichever ran, installed
    // a handle.
    bool waitForInstall(int timeoutMs = kGenerousWaitMs)
    {
        return QTest::qWaitFor([&] {
            return log.contains("✓ 设备自动连接成功") || log.contains("[timer] 连接成功");
        }, timeoutMs);
    }

    // Waits for a worker to reach the gate of `call` while the GUI thread
    // keeps handling its timers and queued calls.
    static bool waitUntilHeld(fakehid::Call call, int timeoutMs = kGenerousWaitMs)
    {
        return QTest::qWaitFor([call] { return fakehid::waitUntilHeld(call, std::chrono::milliseconds(0)); },
                               timeoutMs);
    }

    bool waitForConfigReadEnd(int timeoutMs = kGenerousWaitMs)
    {
        return QTest::qWaitFor([&] {
            return log.contains("后台配置读取结束") || log.contains("2秒内未收到配置包")
                || log.contains("后台读取配置失败");
        }, timeoutMs);
    }

    bool waitForLog(const QString &fragment, int timeoutMs = kGenerousWaitMs)
    {
        return QTest::qWaitFor([&] { return log.contains(fragment); }, timeoutMs);
    }

    std::vector<Packet> writtenSince(size_t from) const
    {
        const std::vector<Packet> all = knob->writtenPackets();
        return std::vector<Packet>(all.begin() + std::min(from, all.size()), all.end());
    }

    // The light packets written since `from` (liveness probes left out).
    std::vector<Packet> lightPacketsSince(size_t from) const
    {
        std::vector<Packet> light;
        for (const Packet &packet : writtenSince(from)) {
            if (isLightPacket(packet))
                light.push_back(packet);
        }
        return light;
    }

    std::shared_ptr<SimulatedKnobDevice> knob;
    std::shared_ptr<SwitchableLauncher> launcher;
    LogCapture log;
    std::unique_ptr<MainLayoutWidget> view;
};
