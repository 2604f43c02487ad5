/*
 * Implements the hidapi C functions in-process over a simulated knob device, for tests. One global
 * Bus, guarded by a single mutex, holds the default device, the interfaces to enumerate, the open
 * handles, per-call counts, gates and a list of violations. Enumerate and open look up plugged
 * interfaces that match the IDs; write and read pass packets to the handle's SimulatedKnobDevice.
 * Misuse such as an unknown or closed handle, overlapping calls on one handle, calls after
 * hid_exit or a bad free is recorded as text. A test can arm a gate to hold one call in progress,
 * wait for it with waitUntilHeld and let it go with releaseGate; reset starts each test afresh.
 */
#include "tests/sim/fake_hidapi.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <set>

// The handle type that <hidapi.h> leaves opaque. Handles are never freed while
// the bus lives, so a use after close is detected instead of crashing.
struct hid_device_
{
    fakehid::Interface interface;
    std::shared_ptr<SimulatedKnobDevice> device;
    // The device's plug epoch at open; handleAlive compares it with the current one.
    uint64_t plugEpoch = 0;
    // Cleared by hid_close; the handle stays in Bus::handles, so later calls report a use after
    // close.
    bool open = true;
    bool nonblocking = false;  // hid_read returns at once when nothing is waiting
    // Calls in progress on this handle, kept by HandleUse.
    std::atomic<int> busy{0};
    // Text for hid_error; empty means no error.
    std::wstring lastError;
};

namespace {

using fakehid::Call;

// Size of the per-call arrays, indexed by size_t(call); every Call value must be below it.
constexpr size_t kCallKinds = 5;

// One pause point for a kind of call. skip counts matching calls let through before one is held,
// and matches, when set, limits the gate to reports it accepts. held is set while a call waits at
// the gate, and released is set when the test lets it go.
struct Gate
{
    bool armed = false;
    int skip = 0;
    fakehid::WriteRule matches;
    bool held = false;
    bool released = false;
};

struct Bus
{
    std::mutex mutex;
    std::condition_variable gateChanged;
    // Used by every interface whose own device pointer is empty.
    std::shared_ptr<SimulatedKnobDevice> device = std::make_shared<SimulatedKnobDevice>();
    std::vector<fakehid::Interface> interfaces;
    fakehid::WriteRule writeRule;
    // Owned here, so each hid_device pointer handed out stays allocated while the bus lives.
    std::vector<std::unique_ptr<hid_device_>> handles;
    // Handles of earlier tests: never freed, so a late use stays detectable.
    std::vector<std::unique_ptr<hid_device_>> retiredHandles;
    // Heads of the lists hid_enumerate handed out and not yet freed.
    std::set<hid_device_info *> enumerations;
    std::array<Gate, kCallKinds> gates;
    std::array<int, kCallKinds> calls{};
    std::vector<std::string> violations;
    bool initialised = false;
    bool exited = false;
    std::wstring lastOpenError;
};

// A function-local static, created on first use with thread-safe initialisation.
Bus &bus()
{
    static Bus instance;
    return instance;
}

// The caller must hold b.mutex.
void recordLocked(Bus &b, const std::string &what)
{
    b.violations.push_back(what);
}

// Counts the call and records a call after hid_exit.
void enterCall(Call call, const char *name)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Counted even after hid_exit, so the count shows every attempt.
    ++b.calls[size_t(call)];
    if (b.exited)
        recordLocked(b, std::string(name) + " after hid_exit");
}

// Holds the call at its gate when one is armed. Calls on a handle pass their
// gate while they hold the handle, so a held call is one in progress.
void passGate(Call call, const std::vector<uint8_t> *report = nullptr)
{
    Bus &b = bus();
    std::unique_lock<std::mutex> lock(b.mutex);
    Gate &gate = b.gates[size_t(call)];
    // A gate with a filter still applies to calls that carry no report; only a report the filter
    // rejects passes by.
    if (!gate.armed || (gate.matches && report && !gate.matches(*report)))
        return;
    // With skip 2, the first two matching calls pass and the third is held.
    if (gate.skip > 0) {
        --gate.skip;
        return;
    }
    gate.held = true;
    b.gateChanged.notify_all();
    // Waits with the mutex released, so the test can call waitUntilHeld and releaseGate meanwhile.
    b.gateChanged.wait(lock, [&] { return gate.released; });
    // The gate disarms itself once its held call is released, so each arm holds one call.
    gate = Gate{};
    b.gateChanged.notify_all();
}

// Checks that `dev` is a handle of ours that is still open.
bool validHandle(hid_device *dev, const char *name)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Only current handles are searched, so a handle retired by reset counts as unknown; since
    // retired handles are never freed, no new handle can take the same address.
    const bool known = std::any_of(b.handles.begin(), b.handles.end(),
                                   [dev](const auto &handle) { return handle.get() == dev; });
    if (!known) {
        recordLocked(b, std::string(name) + " with an unknown handle");
        return false;
    }
    if (!dev->open) {
        recordLocked(b, std::string(name) + " after hid_close");
        return false;
    }
    return true;
}

// Marks the handle busy for the length of one call; two at once is misuse.
class HandleUse
{
public:
    HandleUse(hid_device *dev, const char *name) : m_dev(dev)
    {
        // fetch_add returns the old count, so anything above 0 means another call was already
        // inside; the call still goes ahead.
        if (m_dev->busy.fetch_add(1) > 0) {
            Bus &b = bus();
            std::lock_guard<std::mutex> lock(b.mutex);
            recordLocked(b, std::string(name) + " overlapping another call on the handle");
        }
    }
    ~HandleUse() { m_dev->busy.fetch_sub(1); }
    HandleUse(const HandleUse &) = delete;
    HandleUse &operator=(const HandleUse &) = delete;

private:
    hid_device *m_dev;
};

void setHandleError(hid_device *dev, const wchar_t *text)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    dev->lastError = text;
}

bool handleAlive(hid_device *dev)
{
    // False once the device is unplugged, or when its plug epoch no longer equals the one recorded
    // at open.
    return dev->device->isPlugged() && dev->device->plugEpoch() == dev->plugEpoch;
}

int copyString(const std::wstring &text, wchar_t *string, size_t maxlen)
{
    // Returns -1 for a null or empty buffer; longer text is cut to maxlen - 1 characters, so with
    // maxlen 4 a 10-character string copies 3 characters and the terminator.
    if (!string || maxlen == 0)
        return -1;
    const size_t count = std::min(text.size(), maxlen - 1);
    std::wmemcpy(string, text.data(), count);
    string[count] = L'\0';
    return 0;
}

hid_device *openInterface(const fakehid::Interface &interface)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    std::shared_ptr<SimulatedKnobDevice> device = interface.device ? interface.device : b.device;
    if (!interface.openError.empty()) {
        // The configured error is widened character by character into the wide string hid_error
        // returns.
        b.lastOpenError.assign(interface.openError.begin(), interface.openError.end());
        return nullptr;
    }
    if (!device->isPlugged()) {
        b.lastOpenError = L"No such device";
        return nullptr;
    }
    auto handle = std::make_unique<hid_device_>();
    handle->interface = interface;
    handle->device = device;
    handle->plugEpoch = device->plugEpoch();
    b.handles.push_back(std::move(handle));
    b.lastOpenError.clear();
    // The bus keeps ownership; the pointer stays allocated after hid_close and after reset.
    return b.handles.back().get();
}

std::vector<fakehid::Interface> presentInterfaces(unsigned short vendorId, unsigned short productId)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    std::vector<fakehid::Interface> present;
    for (const fakehid::Interface &interface : b.interfaces) {
        const auto &device = interface.device ? interface.device : b.device;
        // Zero works as a wildcard for either ID, as in hidapi; interfaces of unplugged devices
        // are left out.
        const bool matches = (vendorId == 0 || vendorId == interface.vendorId)
            && (productId == 0 || productId == interface.productId);
        if (matches && device->isPlugged())
            present.push_back(interface);
    }
    // Returns copies, so callers iterate without holding the lock.
    return present;
}

char *duplicate(const std::string &text)
{
    // Allocated with new[] to match the delete[] in hid_free_enumeration.
    char *copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

wchar_t *duplicate(const std::wstring &text)
{
    wchar_t *copy = new wchar_t[text.size() + 1];
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

namespace fakehid {

void reset(std::shared_ptr<SimulatedKnobDevice> device)
{
    // Done before taking the lock, since releaseGate locks the same non-recursive mutex itself.
    releaseAllGates();
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.device = std::move(device);
    b.interfaces.clear();
    b.writeRule = nullptr;
    // Handles are retired, not freed. enumerations and initialised are left alone, so a list
    // handed out before the reset can still be freed.
    for (auto &handle : b.handles)
        b.retiredHandles.push_back(std::move(handle));
    b.handles.clear();
    b.gates = {};
    b.calls = {};
    b.violations.clear();
    b.exited = false;
    b.lastOpenError.clear();
}

std::shared_ptr<SimulatedKnobDevice> defaultDevice()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    return bus().device;
}

void addInterface(const Interface &interface)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().interfaces.push_back(interface);
}

void setInterfaces(const std::vector<Interface> &interfaces)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().interfaces = interfaces;
}

Interface knobInterface(const std::string &path, int interfaceNumber)
{
    Interface interface;
    interface.path = path;
    interface.interfaceNumber = interfaceNumber;
    return interface;
}

void setWriteRule(WriteRule rule)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().writeRule = std::move(rule);
}

void armGate(Call call, int skip, WriteRule matches)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    Gate &gate = bus().gates[size_t(call)];
    // Re-arming replaces whatever state the gate had.
    gate = Gate{};
    gate.armed = true;
    gate.skip = skip;
    gate.matches = std::move(matches);
}

bool waitUntilHeld(Call call, std::chrono::milliseconds limit)
{
    Bus &b = bus();
    std::unique_lock<std::mutex> lock(b.mutex);
    // False if no call reached the gate within limit.
    return b.gateChanged.wait_for(lock, limit, [&] { return b.gates[size_t(call)].held; });
}

void releaseGate(Call call)
{
    Bus &b = bus();
    std::lock_guard<std::mutex> lock(b.mutex);
    Gate &gate = b.gates[size_t(call)];
    // With no call held, releasing disarms the gate, so a gate armed but never reached does not
    // catch a later call.
    if (gate.held)
        gate.released = true;
    else
        gate = Gate{};
    b.gateChanged.notify_all();
}

void releaseAllGates()
{
    for (size_t kind = 0; kind < kCallKinds; ++kind)
        releaseGate(Call(kind));
}

int callCount(Call call)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    return bus().calls[size_t(call)];
}

int openHandleCount()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    // Counts open handles among the current ones; retired handles are not included.
    return int(std::count_if(bus().handles.begin(), bus().handles.end(),
                             [](const auto &handle) { return handle->open; }));
}

bool initialised()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    return bus().initialised;
}

std::vector<std::string> violations()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    return bus().violations;
}

} // namespace fakehid

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().initialised = true;
    // Clearing exited lets a new init and exit cycle run without violations.
    bus().exited = false;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    // A second hid_exit with no hid_init in between is recorded.
    if (bus().exited)
        recordLocked(bus(), "hid_exit after hid_exit");
    bus().initialised = false;
    bus().exited = true;
    return 0;
}

struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id)
{
    enterCall(Call::Enumerate, "hid_enumerate");
    passGate(Call::Enumerate);
    hid_device_info *first = nullptr;
    // link points at the next field to fill, so each node is appended and the list keeps the
    // interface order.
    hid_device_info **link = &first;
    for (const fakehid::Interface &interface : presentInterfaces(vendor_id, product_id)) {
        auto *info = new hid_device_info{};
        // An empty path is reported as a null path.
        info->path = interface.path.empty() ? nullptr : duplicate(interface.path);
        info->vendor_id = interface.vendorId;
        info->product_id = interface.productId;
        info->manufacturer_string = duplicate(interface.manufacturer);
        info->product_string = duplicate(interface.product);
        info->usage_page = interface.usagePage;
        info->usage = interface.usage;
        info->interface_number = interface.interfaceNumber;
        info->bus_type = interface.busType;
        *link = info;
        link = &info->next;
    }
    // An empty result is null and is not recorded; hid_free_enumeration ignores null.
    if (first) {
        std::lock_guard<std::mutex> lock(bus().mutex);
        bus().enumerations.insert(first);
    }
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs)
{
    if (!devs)
        return;
    {
        std::lock_guard<std::mutex> lock(bus().mutex);
        // Only recorded heads are freed; freeing a list twice, or from a node in its middle, is
        // recorded and frees nothing.
        if (bus().enumerations.erase(devs) == 0) {
            recordLocked(bus(), "hid_free_enumeration of a list never handed out");
            return;
        }
    }
    while (devs) {
        hid_device_info *next = devs->next;
        delete[] devs->path;
        delete[] devs->manufacturer_string;
        delete[] devs->product_string;
        delete devs;
        devs = next;
    }
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t *)
{
    enterCall(Call::Open, "hid_open");
    passGate(Call::Open);
    for (const fakehid::Interface &interface : presentInterfaces(vendor_id, product_id)) {
        // The first present interface on the USB bus type wins; the serial number is ignored.
        if (interface.busType == HID_API_BUS_USB)
            return openInterface(interface);
    }
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().lastOpenError = L"No HID device with the requested vendor and product ID";
    return nullptr;
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open_path(const char *path)
{
    enterCall(Call::Open, "hid_open_path");
    passGate(Call::Open);
    for (const fakehid::Interface &interface : presentInterfaces(0, 0)) {
        // A null path matches nothing.
        if (path && interface.path == path)
            return openInterface(interface);
    }
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().lastOpenError = L"No such file or directory";
    return nullptr;
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    enterCall(Call::Write, "hid_write");
    if (!validHandle(dev, "hid_write"))
        return -1;
    // The handle is marked busy before the gate, so a write held there still counts as in progress
    // for overlapping calls.
    HandleUse use(dev, "hid_write");
    const SimulatedKnobDevice::Packet report(data, data + length);
    passGate(Call::Write, &report);
    // Checked after the gate, so unplugging the device while the write is held makes it fail.
    if (!handleAlive(dev)) {
        setHandleError(dev, L"Device disconnected");
        return -1;
    }
    if (!dev->interface.writable) {
        setHandleError(dev, L"Broken pipe");
        return -1;
    }
    fakehid::WriteRule rule;
    {
        std::lock_guard<std::mutex> lock(bus().mutex);
        // The rule is copied out and run without the bus lock, so it may call fakehid functions
        // that take the lock.
        rule = bus().writeRule;
    }
    // A report the rule rejects never reaches the device; either failure gives the same error.
    if ((rule && !rule(report)) || !dev->device->write(report)) {
        setHandleError(dev, L"Invalid argument");
        return -1;
    }
    // Success clears the handle's error, so hid_error reports none.
    setHandleError(dev, L"");
    return int(length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *dev, unsigned char *data, size_t length,
                                                 int milliseconds)
{
    enterCall(Call::Read, "hid_read_timeout");
    if (!validHandle(dev, "hid_read_timeout"))
        return -1;
    HandleUse use(dev, "hid_read_timeout");
    passGate(Call::Read);
    if (!handleAlive(dev)) {
        setHandleError(dev, L"Device disconnected");
        return -1;
    }
    SimulatedKnobDevice::Packet report;
    // hid_read passes -1 to block and 0 for a non-blocking handle, following hidapi; a timeout
    // returns 0 bytes and leaves the error text unchanged.
    switch (dev->device->read(report, milliseconds)) {
    case SimulatedKnobDevice::ReadResult::Timeout:
        return 0;
    case SimulatedKnobDevice::ReadResult::Error:
        setHandleError(dev, L"Input/output error");
        return -1;
    case SimulatedKnobDevice::ReadResult::Report:
        break;
    }
    // A report longer than the buffer is cut to length bytes.
    const size_t count = std::min(length, report.size());
    std::memcpy(data, report.data(), count);
    return int(count);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    // Only a handle of ours is looked into; hid_read_timeout records misuse.
    bool nonblocking = false;
    {
        Bus &b = bus();
        std::lock_guard<std::mutex> lock(b.mutex);
        const bool known = std::any_of(b.handles.begin(), b.handles.end(),
                                       [dev](const auto &handle) { return handle.get() == dev; });
        nonblocking = known && dev->nonblocking;
    }
    // Counting, gating and handle checks for reads all happen in hid_read_timeout.
    return hid_read_timeout(dev, data, length, nonblocking ? 0 : -1);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *dev, int nonblock)
{
    // Neither counted nor gated.
    if (!validHandle(dev, "hid_set_nonblocking"))
        return -1;
    std::lock_guard<std::mutex> lock(bus().mutex);
    dev->nonblocking = nonblock != 0;
    return 0;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev)
{
    // A null handle is ignored, as in hidapi.
    if (!dev)
        return;
    enterCall(Call::Close, "hid_close");
    if (!validHandle(dev, "hid_close"))
        return;
    HandleUse use(dev, "hid_close");
    passGate(Call::Close);
    std::lock_guard<std::mutex> lock(bus().mutex);
    // The handle stays on the bus, so any later call on it records a use after close.
    dev->open = false;
}

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    if (!validHandle(dev, "hid_get_manufacturer_string"))
        return -1;
    // Neither counted nor gated; the text comes from the interface copied at open.
    return copyString(dev->interface.manufacturer, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    if (!validHandle(dev, "hid_get_product_string"))
        return -1;
    return copyString(dev->interface.product, string, maxlen);
}

HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *dev)
{
    Bus &b = bus();
    if (!dev) {
        std::lock_guard<std::mutex> lock(b.mutex);
        // With no handle, returns the error of the last open attempt, or null when it succeeded or
        // none has failed.
        return b.lastOpenError.empty() ? nullptr : b.lastOpenError.c_str();
    }
    if (!validHandle(dev, "hid_error"))
        return nullptr;
    std::lock_guard<std::mutex> lock(b.mutex);
    // The returned pointer points into the handle's own string on the bus.
    return dev->lastError.empty() ? nullptr : dev->lastError.c_str();
}

} // extern "C"
