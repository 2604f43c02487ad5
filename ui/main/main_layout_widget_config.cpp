/*
 * Applies a configuration read back from the device to the main view. applyReadConfigPackets feeds
 * each packet, in the order knobcodec::sortConfigPacketsForApply returns, to
 * applyReadConfigPacket. That method sends light packets to the light page and knob-key packets to
 * a decoder chosen by key type. Each decoded knob-key config ends in applyKnobKeyConfig, which
 * stores its bindings and loads its texts and delays into the delay page.
 */
#include "ui/main/main_layout_widget.h"

#include "device/codec/config_decoder.h"
#include "device/codec/knob_limits.h"
#include "ui/pages/delay_widget.h"
#include "ui/pages/light_widget.h"

using knobcodec::ConfigPacketEffect;
using knobcodec::PacketKeyType;

void MainLayoutWidget::applyReadConfigPackets(const PacketList &packets)
{
    // The selected knob key is read before clearLoadedConfigState and the packets run, so it can
    // be put back afterwards whatever they do to m_currentKnobKey.
    const int rememberedKnobKey = m_currentKnobKey;
    clearLoadedConfigState();
    for (const DevicePacket &packet : knobcodec::sortConfigPacketsForApply(packets))
        applyReadConfigPacket(packet);
    // Knob keys run from 1 to kKnobKeyCount, and every one is redrawn, including keys no packet
    // touched.
    for (int k = 1; k <= kKnobKeyCount; ++k)
        updateSingleKnobKeyDisplay(k);
    // A remembered value of zero or less restores nothing and keeps whatever selection the
    // clearing and the packets left.
    if (rememberedKnobKey > 0) {
        m_currentKnobKey = rememberedKnobKey;
        updateKnobKeysDisplay();
    }
    updateKnobKeySelection();
    syncDelayWidgetForCurrentKnob();
}

void MainLayoutWidget::applyReadConfigPacket(const DevicePacket &packet)
{
    const knobcodec::ConfigPacketTarget target = knobcodec::classifyConfigPacket(packet);
    switch (target.kind) {
    case ConfigPacketEffect::Kind::Ignored:
        return;
    case ConfigPacketEffect::Kind::Light:
        if (m_lightWidget) {
            const knobcodec::LightState light = knobcodec::lightStateFromPacket(packet);
            m_lightWidget->setLightSettings(QColor(light.red, light.green, light.blue),
                                            light.brightness, light.on);
        }
        return;
    // Only knob-key packets fall through to the key-type dispatch and the redraw of their knob
    // key.
    case ConfigPacketEffect::Kind::KnobKey:
        break;
    }
    switch (target.keyType) {
    case PacketKeyType::Standard:
        applyStandardKeyConfigPacket(target.knobKey, packet);
        break;
    case PacketKeyType::Multimedia:
        applyMultimediaConfigPacket(target.knobKey, packet);
        break;
    case PacketKeyType::Mouse:
        applyMouseConfigPacket(target.knobKey, packet);
        break;
    case PacketKeyType::Procreate:
        applyProcreateConfigPacket(target.knobKey, packet);
        break;
    }
    updateSingleKnobKeyDisplay(target.knobKey);
}

void MainLayoutWidget::applyStandardKeyConfigPacket(int knobKey, const DevicePacket &packet)
{
    applyKnobKeyConfig(knobKey, knobcodec::decodeStandardKeyConfig(packet, m_isMacLayout));
}

void MainLayoutWidget::applyMultimediaConfigPacket(int knobKey, const DevicePacket &packet)
{
    // A multimedia or mouse packet that does not decode leaves that knob key as it was; standard
    // and Procreate packets are always applied.
    if (const auto config = knobcodec::decodeMultimediaConfig(packet))
        applyKnobKeyConfig(knobKey, *config);
}

void MainLayoutWidget::applyMouseConfigPacket(int knobKey, const DevicePacket &packet)
{
    if (const auto config = knobcodec::decodeMouseConfig(packet))
        applyKnobKeyConfig(knobKey, *config);
}

void MainLayoutWidget::applyProcreateConfigPacket(int knobKey, const DevicePacket &packet)
{
    applyKnobKeyConfig(knobKey, knobcodec::decodeProcreateConfig(packet, m_isMacLayout));
}

void MainLayoutWidget::applyKnobKeyConfig(int knobKey, const knobcodec::KnobKeyConfig &config)
{
    // Knob key k lives at index k - 1, and an invalid key changes nothing. Bindings are stored
    // even when there is no delay page.
    if (!isValidKnobKey(knobKey))
        return;
    m_knobKeyBindings[knobKey - 1] = config.bindings;
    if (!m_delayWidget)
        return;
    // Delays are reset first, so slots from an earlier config do not survive. The slot count comes
    // from the number of display texts.
    m_delayWidget->resetKnobDelays(knobKey);
    m_delayWidget->setVirtualKeyCount(knobKey, static_cast<int>(config.displayTexts.size()));
    m_delayWidget->setVirtualKeyTexts(knobKey, config.displayTexts);
    for (int slot = 0; slot < config.delays.size(); ++slot)
        m_delayWidget->setDelayForVirtualKey(knobKey, slot, config.delays[slot]);
}

// These forwarders add nothing but m_isMacLayout, and only the standard combination takes it.
QString MainLayoutWidget::standardCombinationFromPacket(quint8 modifierMask, quint8 key) const
{
    return knobcodec::standardCombinationFromPacket(modifierMask, key, m_isMacLayout);
}

QString MainLayoutWidget::multimediaCombinationFromPacket(quint8 usageLowByte) const
{
    return knobcodec::multimediaCombinationFromPacket(usageLowByte);
}

QString MainLayoutWidget::mouseCombinationFromPacket(const DevicePacket &packet) const
{
    return knobcodec::mouseCombinationFromPacket(packet);
}

int MainLayoutWidget::knobKeyIndexForCommand(quint8 command) const
{
    return knobcodec::knobKeyIndexForCommand(command);
}

bool MainLayoutWidget::isConfigReadEndPacket(const DevicePacket &packet) const
{
    return knobcodec::isConfigReadEndPacket(packet);
}
