/*
 * Bridges the view to the codec's packet senders. Each send method wraps the view in a sink and
 * hands that sink to the codec. The sink's writes go through the view's packet send, and its
 * pauses block the calling thread. The save flow takes a snapshot of every knob key's bindings and
 * of the delays. Over Bluetooth it keeps batch mode on for the whole run and sends the gathered
 * packet list in one fast pass once the flow has succeeded.
 */
#include "ui/main/main_layout_widget.h"

#include "device/codec/key_senders.h"
#include "device/codec/knob_protocol.h"
#include "device/codec/packet_builders.h"
#include "ui/pages/delay_widget.h"

#include <QDebug>
#include <QThread>

namespace {

constexpr unsigned long kSingleKeyReleasePauseMs = 50;

// Writes of the codec's senders go through the packet transport of the
// connected link, on the calling thread.
class TransportPacketSink final : public knobcodec::PacketSink
{
public:
    // The sink holds a reference, so the view must outlive it; each sender builds it on the stack
    // for a single call.
    explicit TransportPacketSink(MainLayoutWidget &view) : m_view(view) {}

    int sendPacket(const DevicePacket &packet, int knobKey) override
    {
        // Returns the count from the view's send; the callers here treat any value below 1 as a
        // failure.
        return m_view.sendPacketWithResult(packet, knobKey);
    }

    void sleepMs(int milliseconds) override
    {
        // Blocks whatever thread runs the codec, including the GUI thread when a send is called
        // from there.
        QThread::msleep(static_cast<unsigned long>(milliseconds));
    }

private:
    MainLayoutWidget &m_view;
};

} // namespace

quint8 MainLayoutWidget::getCommandCodeForSelectedKey() const
{
    return knobcodec::knobCommandForKnobKey(m_currentKnobKey);
}

quint8 MainLayoutWidget::getLegacyCommandCodeForSelectedKey() const
{
    return knobcodec::legacyKnobCommandForKnobKey(m_currentKnobKey);
}

QString MainLayoutWidget::packetToHex(const DevicePacket &packet) const
{
    return knobcodec::packetToHex(packet);
}

bool MainLayoutWidget::sendStandardKey(int knobKey, quint8 key, quint8 modifierMask)
{
    TransportPacketSink sink(*this);
    return knobcodec::sendStandardKey(sink, knobKey, key, modifierMask);
}

bool MainLayoutWidget::sendMouseKey(int knobKey, const QString &mouseKey)
{
    TransportPacketSink sink(*this);
    return knobcodec::sendMouseKey(sink, knobKey, mouseKey);
}

bool MainLayoutWidget::sendMultimediaKey(int knobKey, quint16 usage)
{
    TransportPacketSink sink(*this);
    return knobcodec::sendMultimediaKey(sink, knobKey, usage);
}

bool MainLayoutWidget::sendLightKey(int knobKey, quint16 lightCode)
{
    TransportPacketSink sink(*this);
    return knobcodec::sendLightKey(sink, knobKey, lightCode);
}

bool MainLayoutWidget::sendProcreateKey(int knobKey, const QString &keyName)
{
    // Unlike the other senders, this one refuses to build packets while nothing is connected.
    if (!m_deviceConnected)
        return false;
    TransportPacketSink sink(*this);
    return knobcodec::sendProcreateKey(sink, knobKey, keyName);
}

bool MainLayoutWidget::sendSingleKey(quint16 keyCode)
{
    if (!m_deviceConnected) {
        qDebug() << "设备未连接，无法发送按键";
        return false;
    }
    qDebug() << "发送按键:" << Qt::hex << keyCode;
    const int knobKey = m_currentKnobKey;
    // A key goes out as a single-key packet, then a 50 ms pause, then the end packet. A failed
    // press sends no release.
    if (sendPacketWithResult(knobcodec::buildSingleKeyPacket(knobKey, keyCode), knobKey) < 1) {
        qDebug() << "按键按下发送失败";
        return false;
    }
    QThread::msleep(kSingleKeyReleasePauseMs);
    if (sendPacketWithResult(knobcodec::endPacket(), knobKey) < 1) {
        qDebug() << "按键释放发送失败";
        return false;
    }
    qDebug() << "按键发送成功";
    return true;
}

knobcodec::SaveInput MainLayoutWidget::saveInputSnapshot() const
{
    knobcodec::SaveInput input;
    for (int k = 1; k <= kKnobKeyCount; ++k)
        input.bindings[static_cast<std::size_t>(k - 1)] = m_knobKeyBindings[k - 1];
    // Without a delay widget, the snapshot keeps the default delays of SaveInput.
    if (m_delayWidget)
        input.delays = m_delayWidget->store().snapshot();
    // Pauses between writes are asked for only when the link is not Bluetooth.
    input.pauseBetweenWrites = !m_bluetoothTransport;
    return input;
}

bool MainLayoutWidget::sendSelectedKeysToHardware()
{
    if (!m_deviceConnected)
        return false;
    const bool bluetooth = m_bluetoothTransport;
    if (bluetooth) {
        // Batch mode is on for the whole flow and the batch list starts empty. The packets
        // gathered in it are sent afterwards in one pass.
        m_bluetoothBatchMode = true;
        m_bluetoothBatchPackets.clear();
        m_bluetoothSaveReportPending = false;
    }
    TransportPacketSink sink(*this);
    bool result = knobcodec::runSaveFlow(saveInputSnapshot(), sink);
    if (bluetooth) {
        m_bluetoothBatchMode = false;
        // A failed flow or an empty batch sends nothing. The list is cleared in every case, so the
        // next save starts from an empty batch.
        if (result && !m_bluetoothBatchPackets.empty()) {
            result = sendBluetoothPacketsFast(m_bluetoothBatchPackets);
            m_bluetoothSaveReportPending = false;
        }
        m_bluetoothBatchPackets.clear();
    }
    return result;
}
