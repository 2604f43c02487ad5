/*
 * Sends a hex string typed on the debug page to the connected device, then reads the device's
 * answers in the background. onDebugSendHexData checks the connection, parses and fits the bytes,
 * sends them and logs the outcome. Only a positive send result starts startDebugResponseReader,
 * whose worker hands each response line back to the page through the GUI event loop.
 */
#include "ui/main/main_layout_widget.h"

#include "device/links/debug_send.h"
#include "ui/pages/debug_widget.h"

#include <QDebug>
#include <QPointer>

namespace {

constexpr int kDebugReadTimeoutMs = 100;

} // namespace

void MainLayoutWidget::onDebugSendHexData(const QString &hexString)
{
    qDebug() << "调试发送十六进制数据:" << hexString;
    const auto appendLog = [this](const DebugLine &line) {
        if (m_debugWidget)
            m_debugWidget->appendLog(line.text, line.color);
    };
    if (!m_deviceConnected) {
        qDebug() << "设备未连接";
        appendLog({QStringLiteral("发送失败：设备未连接"), kDebugFailureColor});
        return;
    }

    DebugHexParse parse = parseDebugHex(hexString);
    if (parse.status == DebugHexParse::Status::BadPair)
        qDebug() << "解析失败:" << parse.badPair;
    if (parse.status != DebugHexParse::Status::Ok) {
        qDebug() << "十六进制数据格式错误";
        appendLog({QStringLiteral("发送失败：十六进制格式错误"), kDebugFailureColor});
        return;
    }
    // The fit only shapes the log; padded, truncated and exact packets are all sent.
    switch (fitDebugPacket(parse.bytes)) {
    case DebugPacketFit::Padded:
        qDebug() << "数据包不足" << 65 << "字节，填充0";
        break;
    case DebugPacketFit::Truncated:
        qDebug() << "数据包过大，截断到" << 65 << "字节";
        break;
    case DebugPacketFit::Exact:
        break;
    }

    const int result = sendPacketWithResult(parse.bytes, m_currentKnobKey);
    const DebugLine resultLine = debugSendResultLine(result);
    appendLog(resultLine);
    qDebug() << resultLine.text;
    if (result <= 0)
        return;
    appendLog({QStringLiteral("已发送，后台等待硬件响应包..."), kDebugWaitingColor});
    startDebugResponseReader();
}

void MainLayoutWidget::startDebugResponseReader()
{
    // The handle and generation are read once on the calling thread, and with no handle no worker
    // starts.
    const UsbHandleCapture capture{m_device.load(), m_deviceGeneration.load()};
    if (!capture.handle)
        return;
    const QPointer<DebugWidget> page(m_debugWidget);
    const std::shared_ptr<WorkerTracker> tracker = m_workerTracker;
    // The worker may outlive the page, so the queued lambda checks the QPointer when it runs. The
    // shared tracker copy lets ownerAlive report shutdown at any time.
    startWorker([this, capture, page, tracker] {
        DebugReaderHooks hooks;
        hooks.readTimeoutMs = kDebugReadTimeoutMs;
        hooks.ownerAlive = [tracker] { return !tracker->shuttingDown(); };
        hooks.configReadActive = [this] { return m_usbConfigReadsActive.load() > 0; };
        hooks.lineReady = [this, page](const DebugLine &line) {
            QMetaObject::invokeMethod(
                this,
                [page, line] {
                    if (page)
                        page->appendLog(line.text, line.color);
                },
                Qt::QueuedConnection);
        };
        readDebugResponses(usbDeviceState(), capture, hooks);
    });
}
