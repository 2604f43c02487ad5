/*
 * A mutex-guarded queue of scan results that owns their open handles until the GUI thread takes
 * them. Once closed, it closes every waiting handle and every handle put afterwards.
 */
#include "device/links/usb_scan_inbox.h"

bool UsbScanInbox::put(UsbScanResult result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A closed inbox still takes the handle and closes it, so the worker never has to close it
    // itself.
    if (m_closed) {
        if (result.handle)
            hid_close(result.handle);
        return false;
    }
    m_results.push_back(std::move(result));
    return true;
}

std::optional<UsbScanResult> UsbScanInbox::take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_results.empty())
        return std::nullopt;
    UsbScanResult result = std::move(m_results.front());
    // Removing from the front hands results out oldest first, in put order.
    m_results.erase(m_results.begin());
    return result;
}

void UsbScanInbox::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    for (const UsbScanResult &result : m_results) {
        if (result.handle)
            hid_close(result.handle);
    }
    m_results.clear();
}
