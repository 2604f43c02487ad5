#pragma once

#include <hidapi.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

// A handle as a worker captured it when it started, with the generation it
// had then. The link bumps the generation at every install and close, so a
// capture tells a handle that was closed or replaced meanwhile.
struct UsbHandleCapture
{
    hid_device *handle = nullptr;
    uint64_t generation = 0;
};

// The USB link's shared handle state (owned by the main view): the installed
// handle, the mutex that every use of it holds and its generation counter.
struct UsbDeviceState
{
    std::mutex &mutex;
    const std::atomic<hid_device *> &device;
    const std::atomic<uint64_t> &generation;

    // Call with `mutex` held.
    bool isInstalled(const UsbHandleCapture &capture) const
    {
        return capture.handle && device.load() == capture.handle
            && generation.load() == capture.generation;
    }
};

// hidapi's error text for `handle` (for the last failed open when null), or
// `fallback` when hidapi has none.
QString hidErrorText(hid_device *handle, const QString &fallback);
