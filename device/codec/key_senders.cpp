/*
 * Each sender turns one binding into packets through the builders, logs it and writes through the
 * PacketSink, then reports whether the sink accepted the write. When a builder returns none, the
 * sender fails before anything is written.
 */
#include "device/codec/key_senders.h"

#include "device/codec/knob_protocol.h"
#include "device/codec/packet_builders.h"

#include <QDebug>

namespace knobcodec {

namespace {

constexpr int kLightModePartPauseMs = 10;

// The sink returns the number of bytes it accepted, so 0 or any negative value counts as a
// refusal.
bool accepted(int result)
{
    return result >= 1;
}

} // namespace

bool sendStandardKey(PacketSink &sink, int knobKey, uint8_t key, uint8_t mask)
{
    qDebug() << "发送标准按键:" << Qt::hex << unsigned(key) << "修饰键:" << unsigned(mask);
    const auto packet = buildStandardKeyPacket(knobKey, key, mask);
    if (!packet) {
        qDebug() << "无有效标准按键可发送";
        return false;
    }
    return accepted(sink.sendPacket(*packet, knobKey));
}

bool sendMouseKey(PacketSink &sink, int knobKey, const QString &name)
{
    qDebug() << "发送鼠标按键:" << name;
    const auto packet = buildMousePacket(knobKey, name);
    if (!packet) {
        qWarning() << "未知的鼠标按键类型:" << name;
        return false;
    }
    return accepted(sink.sendPacket(*packet, knobKey));
}

bool sendMultimediaKey(PacketSink &sink, int knobKey, uint16_t usage)
{
    qDebug() << "发送多媒体按键:" << Qt::hex << usage;
    return accepted(sink.sendPacket(buildMultimediaPacket(knobKey, usage), knobKey));
}

bool sendLightKey(PacketSink &sink, int knobKey, uint16_t lightCode)
{
    qDebug() << "发送灯光按键:" << Qt::hex << lightCode;
    const auto packets = buildLightKeyPackets(lightCode);
    if (!packets) {
        qDebug() << "未知灯光按键码，忽略";
        return false;
    }
    // Pauses fall only between parts, so the three light mode packets get two 10 ms pauses. A
    // refused part stops the rest from being sent.
    for (std::size_t part = 0; part < packets->size(); ++part) {
        if (part > 0)
            sink.sleepMs(kLightModePartPauseMs);
        if (!accepted(sink.sendPacket((*packets)[part], knobKey)))
            return false;
    }
    return true;
}

bool sendProcreateKey(PacketSink &sink, int knobKey, const QString &name)
{
    // Knob key 0 returns before the lookup, so nothing is logged for it.
    if (knobKey == 0)
        return false;
    const auto packet = buildProcreatePacket(knobKey, name);
    if (!packet) {
        qDebug() << "未知或无默认快捷键的Procreate按键:" << name;
        return false;
    }
    qDebug() << "发送Procreate按键:" << name << "到knob" << knobKey;
    qDebug() << "数据包:" << packetToHex(*packet);
    if (!accepted(sink.sendPacket(*packet, knobKey))) {
        qDebug() << "✗ Procreate按键发送失败";
        return false;
    }
    qDebug() << "✓ Procreate按键发送成功";
    return true;
}

} // namespace knobcodec
