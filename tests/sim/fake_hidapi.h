#pragma once

// The fake hidapi: the hidapi C functions that the application calls
// (declared by the real <hidapi.h>), served by simulated knob devices, plus
// the control API below for tests. Link `fakehidapi` instead of hidapi.
//
// Tests offer interfaces (identity, usage page, interface number, bus type,
// writable or not, open failure text), plug and unplug the device behind them
// (SimulatedKnobDevice::unplug), refuse writes by a rule, hold a call mid-way at a gate, count calls
// and read the record of misuse: a closed or unknown handle used, two calls
// overlapping on one handle, a call after hid_exit, a handle closed twice,
// an enumeration freed that was never handed out. hid_read waits for a report
// unless hid_set_nonblocking turned waiting off for its handle.

#include "tests/sim/simulated_knob_device.h"

#include <hidapi.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fakehid {

struct Interface
{
    std::string path;
    uint16_t vendorId = 0x05AC;
    uint16_t productId = 0x022C;
    uint16_t usagePage = 0xFF00;
    uint16_t usage = 0x0001;
    int interfaceNumber = 0;
    hid_bus_type busType = HID_API_BUS_USB;
    bool writable = true;          // false: every write fails, as without an OUT endpoint
    std::string openError;         // not empty: hid_open_path fails with this text
    std::wstring manufacturer = L"VORDELMIS";
    std::wstring product = L"Knob";
    std::shared_ptr<SimulatedKnobDevice> device;  // null: the default device
};

enum class Call { Enumerate, Open, Write, Read, Close };

// Forgets every interface, gate, counter and violation, closes nothing (open
// handles become unknown) and makes `device` the default device.
void reset(std::shared_ptr<SimulatedKnobDevice> device = std::make_shared<SimulatedKnobDevice>());
std::shared_ptr<SimulatedKnobDevice> defaultDevice();
void addInterface(const Interface &interface);
void setInterfaces(const std::vector<Interface> &interfaces);
// An interface of the primary identity on the USB bus, writable.
Interface knobInterface(const std::string &path, int interfaceNumber = 0);

// A rule over every write that reaches a device: false makes hid_write fail
// before the device sees the report. An empty rule accepts everything.
using WriteRule = std::function<bool(const std::vector<uint8_t> &report)>;
void setWriteRule(WriteRule rule);

// Gates: the next call of `call` (after `skip` others) stops before it reaches
// the device and waits until released. A write gate may be limited to the
// writes that `matches` accepts; the others pass and do not count.
void armGate(Call call, int skip = 0, WriteRule matches = {});
bool waitUntilHeld(Call call, std::chrono::milliseconds limit);
void releaseGate(Call call);
void releaseAllGates();

int callCount(Call call);
int openHandleCount();
bool initialised();
std::vector<std::string> violations();

} // namespace fakehid
