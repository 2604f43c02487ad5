#pragma once

#include "device/links/usb_scan.h"

#include <mutex>
#include <optional>
#include <vector>

// Scan results on their way from a scan worker to the GUI thread. A result
// holds an open handle, and a queued call that never runs (its receiver was
// destroyed) would leak it; the inbox keeps every result until the GUI thread
// takes it or the owner closes the inbox, which closes the waiting handles.
class UsbScanInbox
{
public:
    // Worker side. False when the inbox is closed: the handle was closed here.
    bool put(UsbScanResult result);
    // GUI side: the oldest waiting result.
    std::optional<UsbScanResult> take();
    // Closes every waiting handle; results put afterwards are closed at once.
    void close();

private:
    std::mutex m_mutex;
    bool m_closed = false;
    std::vector<UsbScanResult> m_results;
};
