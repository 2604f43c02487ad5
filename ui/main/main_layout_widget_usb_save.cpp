#include "ui/main/main_layout_widget.h"

#include "device/codec/save_flow.h"

#include <QDebug>

#include <chrono>
#include <thread>

namespace {

// The USB save writes through the transport and pauses between writes. A
// pause ends early once teardown began, so a running save never holds the
// main view's teardown for longer than one write.
class UsbSaveSink final : public knobcodec::PacketSink
{
public:
    UsbSaveSink(MainLayoutWidget &view, const WorkerTracker &tracker)
        : m_view(view)
        , m_tracker(tracker)
    {
    }

    int sendPacket(const DevicePacket &packet, int knobKey) override
    {
        return m_view.sendPacketWithResult(packet, knobKey);
    }

    void sleepMs(int durationMs) override
    {
        using namespace std::chrono;
        constexpr milliseconds kSlice{10};
        const auto deadline = steady_clock::now() + milliseconds(durationMs);
        while (!m_tracker.shuttingDown()) {
            const auto now = steady_clock::now();
            if (now >= deadline)
                return;
            std::this_thread::sleep_until(std::min(deadline, now + kSlice));
        }
    }

private:
    MainLayoutWidget &m_view;
    const WorkerTracker &m_tracker;
};

} // namespace

void MainLayoutWidget::onSaveButtonClicked()
{
    showToast(true, QStringLiteral("正在保存"), QStringLiteral("正在写入设备配置"));
    m_currentKnobKey = 0;
    updateKnobKeysDisplay();
    updateKnobKeySelection();
    clearAllTabSelections();

    if (m_bluetoothTransport) {
        reportSaveResult(sendSelectedKeysToHardware());
        return;
    }
    // Two saves must not interleave their packets on the device: a click
    // during a save asks for one more save, of the bindings as they are when
    // the running one ends.
    if (m_usbSaveRunning) {
        m_usbSaveQueued = true;
        return;
    }
    startUsbSave();
}

void MainLayoutWidget::startUsbSave()
{
    const knobcodec::SaveInput input = saveInputSnapshot();
    const bool connected = m_deviceConnected && !m_bluetoothTransport;
    const std::shared_ptr<WorkerTracker> tracker = m_workerTracker;
    m_usbSaveRunning = true;
    const bool started = startWorker([this, tracker, input, connected] {
        bool ok = false;
        if (connected && !tracker->shuttingDown()) {
            UsbSaveSink sink(*this, *tracker);
            ok = knobcodec::runSaveFlow(input, sink);
        }
        if (tracker->shuttingDown())
            return;
        QMetaObject::invokeMethod(this, [this, ok] { onUsbSaveFinished(ok); }, Qt::QueuedConnection);
    });
    if (!started)
        onUsbSaveFinished(false);
}

void MainLayoutWidget::onUsbSaveFinished(bool ok)
{
    m_usbSaveRunning = false;
    reportSaveResult(ok);
    if (!m_usbSaveQueued)
        return;
    m_usbSaveQueued = false;
    if (m_bluetoothTransport)
        reportSaveResult(sendSelectedKeysToHardware());
    else
        startUsbSave();
}

void MainLayoutWidget::reportSaveResult(bool ok)
{
    if (ok) {
        if (!m_bluetoothSaveReportPending)
            showToast(true, QStringLiteral("保存成功"), QStringLiteral("配置已写入设备"));
    } else {
        showToast(false, QStringLiteral("保存失败"), QStringLiteral("写入失败，请重新保存"));
    }
}
