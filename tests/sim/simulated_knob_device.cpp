/*
 * Models the knob device for tests. Writes are normalised into 65-byte packets and sorted by their
 * leading bytes into stored configuration: the light packet, three light mode packets, key binding
 * lists per knob command, and an end packet count. A config read request turns that stored state
 * into timed replies, shaped by the faults, on an input queue. read() drains the queue, and each
 * config reply it hands out advances the read-error and unplug fault counters. Every public member
 * takes m_mutex, and the private helpers storePacket, answerConfigReadRequest, shapedReply and
 * configReplyPacketsLocked expect their caller to hold it already.
 */
#include "tests/sim/simulated_knob_device.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

// One report ID byte followed by 64 payload bytes.
constexpr size_t kPacketSize = 65;
constexpr uint8_t kReportId = 0x03;

// The device's own knob command tables, knob keys 1..5.
constexpr std::array<uint8_t, 5> kKnobCommands{0x02, 0x04, 0x05, 0x06, 0x03};
// Indexed by knob key minus one: knob key 2 is 0x04 in the primary table and 0x12 in the legacy
// table. Byte 2 of a key binding packet holds one of these commands.
constexpr std::array<uint8_t, 5> kLegacyKnobCommands{0x10, 0x12, 0x13, 0x15, 0x11};

using Packet = SimulatedKnobDevice::Packet;

// A stored report as the device replays it: one report of kPacketSize bytes,
// zero-filled when shorter, cut when longer.
Packet reportSized(Packet packet)
{
    // resize both pads and cuts: a 9-byte light packet becomes 65 bytes ending in 56 zeros, and a
    // 70-byte packet loses its last 5 bytes.
    packet.resize(kPacketSize, 0x00);
    return packet;
}

bool startsWith(const Packet &packet, std::initializer_list<uint8_t> head)
{
    // The size check comes first, so a packet shorter than the head never compares past its end.
    return packet.size() >= head.size() && std::equal(head.begin(), head.end(), packet.begin());
}

bool isEndPacket(const Packet &packet)
{
    return startsWith(packet, {0x03, 0xFD, 0xFE, 0xFF});
}

bool isConfigReadRequest(const Packet &packet)
{
    // Only the full 65-byte form matches. A 64-byte request of all FF reaches this test only after
    // normalisedWrite has put 03 in front of it.
    return packet.size() == kPacketSize && packet[0] == kReportId
        && std::all_of(packet.begin() + 1, packet.end(), [](uint8_t b) { return b == 0xFF; });
}

bool isLightPacket(const Packet &packet)
{
    // The 03 FD 00 06 header plus at least five more bytes, 9 in all, as in the constructor's
    // default.
    return packet.size() >= 9 && startsWith(packet, {0x03, 0xFD, 0x00, 0x06});
}

bool isLightModePacket(const Packet &packet)
{
    // Byte 3 is the mode index, limited to 0..2 because it indexes the three-element
    // m_lightModePackets.
    return packet.size() >= 4 && startsWith(packet, {0x03, 0xFE, 0xB0}) && packet[3] <= 2;
}

bool isKeyBindingPacket(const Packet &packet)
{
    // Byte 2 is the knob command and byte 3 must be 01. Commands 00 and FE are excluded because 03
    // FD 00 begins a light packet and 03 FD FE begins the end packet.
    return packet.size() >= 7 && packet[0] == kReportId && packet[1] == 0xFD && packet[3] == 0x01
        && packet[2] != 0x00 && packet[2] != 0xFE;
}

QString toHex(const Packet &packet)
{
    QByteArray bytes(reinterpret_cast<const char *>(packet.data()), int(packet.size()));
    // Spaced uppercase hex, so 03 FD becomes "03 FD", which fromHex reads back.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

bool fromHex(const QString &text, Packet &packet)
{
    packet.clear();
    // Each token must be exactly two hex digits, so "3" or "3FD" fails. A failure returns false
    // with the packet holding only the bytes read so far.
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = pair.toUInt(&ok, 16);
        if (!ok || pair.size() != 2)
            return false;
        packet.push_back(uint8_t(value));
    }
    return true;
}

// Serves both fault sets. Widening to qint64 lets size_t lengths fit a JSON number.
template <typename Values>
QJsonArray intArray(const Values &values)
{
    QJsonArray array;
    for (auto value : values)
        array.append(qint64(value));
    return array;
}

QJsonObject faultsToJson(const SimulatedKnobDevice::Faults &f)
{
    QJsonObject o;
    o["firstReplyDelayMs"] = f.firstReplyDelayMs;
    o["replyGapMs"] = f.replyGapMs;
    o["doubledReportId"] = f.doubledReportId;
    o["omitEndPacket"] = f.omitEndPacket;
    o["silent"] = f.silent;
    o["ignoredRequests"] = f.ignoredRequests;
    o["readErrorAfterReplies"] = f.readErrorAfterReplies;
    o["unplugAfterReplies"] = f.unplugAfterReplies;
    o["replyShape"] = int(f.replyShape);
    o["shortReplyLength"] = f.shortReplyLength;
    o["replyCopies"] = int(f.replyCopies);
    o["echoRepliesPerWrite"] = f.echoRepliesPerWrite;
    o["refusedReportIds"] = intArray(f.refusedReportIds);
    o["refusedLengths"] = intArray(f.refusedLengths);
    return o;
}

// Missing keys fall back to the Faults defaults: -1 for the two after-replies counters, 3 for
// shortReplyLength, and 0 or false otherwise. The enums are clamped to 0..2, so a stored 7 becomes
// the last enumerator. Report IDs are truncated to 8 bits, so 0x103 becomes 0x03.
SimulatedKnobDevice::Faults faultsFromJson(const QJsonObject &o)
{
    SimulatedKnobDevice::Faults f;
    f.firstReplyDelayMs = o["firstReplyDelayMs"].toInt();
    f.replyGapMs = o["replyGapMs"].toInt();
    f.doubledReportId = o["doubledReportId"].toBool();
    f.omitEndPacket = o["omitEndPacket"].toBool();
    f.silent = o["silent"].toBool();
    f.ignoredRequests = o["ignoredRequests"].toInt();
    f.readErrorAfterReplies = o["readErrorAfterReplies"].toInt(-1);
    f.unplugAfterReplies = o["unplugAfterReplies"].toInt(-1);
    f.replyShape = SimulatedKnobDevice::ReplyShape(std::clamp(o["replyShape"].toInt(), 0, 2));
    f.shortReplyLength = o["shortReplyLength"].toInt(3);
    f.replyCopies = SimulatedKnobDevice::ReplyCopies(std::clamp(o["replyCopies"].toInt(), 0, 2));
    f.echoRepliesPerWrite = o["echoRepliesPerWrite"].toInt();
    for (const QJsonValue &v : o["refusedReportIds"].toArray())
        f.refusedReportIds.insert(uint8_t(v.toInt()));
    for (const QJsonValue &v : o["refusedLengths"].toArray())
        f.refusedLengths.insert(size_t(v.toInt()));
    return f;
}

// A null pointer means the caller does not want the text, and it is dropped.
void setError(std::string *error, const QString &text)
{
    if (error)
        *error = text.toStdString();
}

} // namespace

SimulatedKnobDevice::SimulatedKnobDevice()
    : m_lightPacket(reportSized({0x03, 0xFD, 0x00, 0x06, 0xFF, 0xFF, 0xFF, 0x64, 0x01}))
{
}

void SimulatedKnobDevice::setFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

SimulatedKnobDevice::Faults SimulatedKnobDevice::faults() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

// A leading 00 is replaced by 03 and the length is kept. A 64-byte report that does not start with
// 03 gets 03 put in front of it and grows to 65 bytes. Anything else, including a 64-byte report
// that already starts with 03, passes unchanged and so can never match the 65-byte config read
// request.
Packet SimulatedKnobDevice::normalisedWrite(const Packet &report) const
{
    Packet packet = report;
    if (!packet.empty() && packet[0] == 0x00)
        packet[0] = kReportId;
    else if (packet.size() == kPacketSize - 1 && packet[0] != kReportId)
        packet.insert(packet.begin(), kReportId);
    return packet;
}

bool SimulatedKnobDevice::write(const Packet &report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The refusal tests look at the raw report, before normalisation, so an ID-zero write is
    // checked against report ID 00 and an ID-less write against length 64. The empty check also
    // keeps report[0] in range.
    const bool refused = !m_plugged || report.empty()
        || m_faults.refusedReportIds.count(report[0]) > 0
        || m_faults.refusedLengths.count(report.size()) > 0;
    // Every write, refused or not, is recorded in its raw form.
    m_history.push_back({Clock::now(), Direction::ToDevice, report, !refused});
    if (refused)
        return false;
    storePacket(normalisedWrite(report));
    return true;
}

// The first matching classifier wins. Anything unrecognised is echoed echoRepliesPerWrite times,
// and with the default of 0 nothing is queued, though waiting readers are still woken.
void SimulatedKnobDevice::storePacket(const Packet &packet)
{
    if (isEndPacket(packet)) {
        ++m_endPackets;
        // Closing the group means the next key binding packet for any command starts a fresh list
        // for that command instead of appending to it.
        m_openCommands.clear();
    } else if (isConfigReadRequest(packet)) {
        answerConfigReadRequest();
    } else if (isLightPacket(packet)) {
        m_lightPacket = reportSized(packet);
    } else if (isLightModePacket(packet)) {
        m_lightModePackets[packet[3]] = packet;
    } else if (isKeyBindingPacket(packet)) {
        const uint8_t command = packet[2];
        // insert reports true only for a command's first packet since the last end packet, plug or
        // load. For example, writing 04a, 04b, end, 04c leaves [04c] stored under 04.
        if (m_openCommands.insert(command).second)
            m_keyPackets[command].clear();
        m_keyPackets[command].push_back(reportSized(packet));
    } else {
        const auto now = Clock::now();
        // Echoes are not config replies, so they never advance the fault counters.
        for (int i = 0; i < m_faults.echoRepliesPerWrite; ++i)
            m_input.push_back({now, reportSized(packet), false});
        m_inputChanged.notify_all();
    }
}

void SimulatedKnobDevice::answerConfigReadRequest()
{
    ++m_requestsSeen;
    // m_requestsSeen is never reset. With ignoredRequests set to 2, the third request is the first
    // one answered.
    if (m_faults.silent || m_requestsSeen <= m_faults.ignoredRequests)
        return;
    // Fault thresholds count from each answered request. A readErrorAfterReplies of 0 makes the
    // first read after the request fail.
    m_repliesDelivered = 0;
    m_readErrorPending = m_faults.readErrorAfterReplies == 0;
    // An unplugAfterReplies of 0 unplugs the device before any reply is queued.
    if (m_faults.unplugAfterReplies == 0) {
        m_plugged = false;
        ++m_plugEpoch;
        m_inputChanged.notify_all();
        return;
    }
    // With a 100 ms delay and a 10 ms gap, three replies become available at 100, 110 and 120 ms
    // after the request.
    auto at = Clock::now() + std::chrono::milliseconds(m_faults.firstReplyDelayMs);
    for (const Packet &packet : configReplyPacketsLocked()) {
        m_input.push_back({at, shapedReply(packet), true});
        at += std::chrono::milliseconds(m_faults.replyGapMs);
    }
    m_inputChanged.notify_all();
}

Packet SimulatedKnobDevice::shapedReply(const Packet &packet)
{
    Packet reply = packet;
    // Putting 03 in front and cutting to 64 bytes drops the original packet's last two bytes. The
    // reply shape is applied after this.
    if (m_faults.doubledReportId) {
        reply.insert(reply.begin(), kReportId);
        reply.resize(kPacketSize - 1);
    }
    switch (m_faults.replyShape) {
    case ReplyShape::Normal:
        break;
    case ReplyShape::Garbage:
        // Deterministic noise that never starts like a config packet.
        for (uint8_t &b : reply) {
            // The seed persists across calls, so successive garbage replies differ while the whole
            // sequence repeats for each new device.
            m_garbageSeed = m_garbageSeed * 1103515245u + 12345u;
            b = uint8_t(m_garbageSeed >> 16);
        }
        reply[0] = 0x5A;
        break;
    case ReplyShape::Short:
        // The length is clamped to between 1 and the reply's size, so a length of 3 turns a light
        // reply into 03 FD 00.
        reply.resize(size_t(std::clamp(m_faults.shortReplyLength, 1, int(reply.size()))));
        break;
    }
    return reply;
}

SimulatedKnobDevice::ReadResult SimulatedKnobDevice::read(Packet &report, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A negative timeout is clamped to 0 here, but is then treated below as having no deadline. A
    // timeout of 0 polls once and returns Timeout if nothing is ready.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (!m_plugged)
            return ReadResult::Error;
        if (m_readErrorPending) {
            m_readErrorPending = false;
            return ReadResult::Error;
        }
        const auto now = Clock::now();
        // Only the front entry is tested. A later entry with an earlier availableAt still waits
        // behind it, keeping the queue in FIFO order.
        if (!m_input.empty() && m_input.front().availableAt <= now)
            break;
        if (timeoutMs >= 0 && now >= deadline)
            return ReadResult::Timeout;
        // The wait ends at the earlier of the deadline and the front report's time, because no
        // notify arrives when a time simply passes. Spurious wakeups just go round the loop again.
        auto wakeAt = timeoutMs >= 0 ? deadline : Clock::time_point::max();
        if (!m_input.empty())
            wakeAt = std::min(wakeAt, m_input.front().availableAt);
        if (wakeAt == Clock::time_point::max())
            m_inputChanged.wait(lock);
        else
            m_inputChanged.wait_until(lock, wakeAt);
    }
    QueuedReport next = std::move(m_input.front());
    m_input.pop_front();
    report = next.bytes;
    m_history.push_back({Clock::now(), Direction::FromDevice, report, true});
    // With readErrorAfterReplies set to 2, reads 1 and 2 return replies, read 3 returns Error, and
    // read 4 carries on. The unplug fault still returns its k-th reply, and later reads get Error.
    if (next.configReply) {
        ++m_repliesDelivered;
        if (m_repliesDelivered == m_faults.readErrorAfterReplies)
            m_readErrorPending = true;
        if (m_repliesDelivered == m_faults.unplugAfterReplies) {
            m_plugged = false;
            ++m_plugEpoch;
            m_input.clear();
            m_inputChanged.notify_all();
        }
    }
    return ReadResult::Report;
}

void SimulatedKnobDevice::queueInputReport(const Packet &report, int delayMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The report is not resized and does not count as a config reply. A negative delay makes it
    // available at once.
    m_input.push_back({Clock::now() + std::chrono::milliseconds(delayMs), report, false});
    m_inputChanged.notify_all();
}

int SimulatedKnobDevice::pendingInputReports() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_input.size());
}

void SimulatedKnobDevice::unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A repeated unplug does nothing, so the epoch grows only once per connection.
    if (!m_plugged)
        return;
    m_plugged = false;
    ++m_plugEpoch;
    m_input.clear();
    m_inputChanged.notify_all();
}

// The epoch, history, stored configuration and faults are kept. Only the open write group is
// dropped, so the first key binding written after reconnecting replaces its command's list.
void SimulatedKnobDevice::plug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plugged = true;
    m_openCommands.clear();
}

bool SimulatedKnobDevice::isPlugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugged;
}

uint64_t SimulatedKnobDevice::plugEpoch() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugEpoch;
}

std::vector<Packet> SimulatedKnobDevice::keyBindingPackets(uint8_t knobCommand) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_keyPackets.find(knobCommand);
    // Returns a copy. An unknown command gives an empty list.
    return it == m_keyPackets.end() ? std::vector<Packet>{} : it->second;
}

std::vector<Packet> SimulatedKnobDevice::knobKeyPackets(int knobKey, bool legacy) const
{
    return keyBindingPackets(legacy ? legacyKnobCommand(knobKey) : knobCommand(knobKey));
}

void SimulatedKnobDevice::setKeyBindingPackets(uint8_t knobCommand, const std::vector<Packet> &packets)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The stored list is replaced outright, without touching the open group. An empty vector
    // leaves an empty entry that saveState still writes out.
    std::vector<Packet> &stored = m_keyPackets[knobCommand];
    stored.clear();
    for (const Packet &packet : packets)
        stored.push_back(reportSized(packet));
}

Packet SimulatedKnobDevice::lightPacket() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lightPacket;
}

void SimulatedKnobDevice::setLightPacket(const Packet &packet)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The packet is stored without the isLightPacket check that loadState applies.
    m_lightPacket = reportSized(packet);
}

std::array<Packet, 3> SimulatedKnobDevice::lightModePackets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lightModePackets;
}

int SimulatedKnobDevice::endPacketCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endPackets;
}

// The light packet, faults, history, plug state and queued input are all kept.
void SimulatedKnobDevice::clearConfiguration()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keyPackets.clear();
    m_openCommands.clear();
    m_lightModePackets = {};
    m_endPackets = 0;
}

std::vector<Packet> SimulatedKnobDevice::configReplyPackets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return configReplyPacketsLocked();
}

std::vector<Packet> SimulatedKnobDevice::configReplyPacketsLocked() const
{
    // The order is the light packet, then for each knob key 1..5 its primary list and then its
    // legacy list as replyCopies allows, then the end packet. With Both and two packets each for
    // keys 1 and 3, that is light, 02 ×2, 10 ×2, 05 ×2, 13 ×2, end: 10 packets. Light mode packets
    // and commands outside the tables are never returned.
    std::vector<Packet> replies{m_lightPacket};
    const auto append = [&](uint8_t command) {
        const auto it = m_keyPackets.find(command);
        if (it != m_keyPackets.end())
            replies.insert(replies.end(), it->second.begin(), it->second.end());
    };
    for (int knobKey = 1; knobKey <= 5; ++knobKey) {
        if (m_faults.replyCopies != ReplyCopies::Legacy)
            append(knobCommand(knobKey));
        if (m_faults.replyCopies != ReplyCopies::Primary)
            append(legacyKnobCommand(knobKey));
    }
    if (!m_faults.omitEndPacket)
        replies.push_back(endPacket());
    return replies;
}

std::vector<SimulatedKnobDevice::Report> SimulatedKnobDevice::history() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_history;
}

std::vector<Packet> SimulatedKnobDevice::writtenPackets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Packet> written;
    for (const Report &report : m_history) {
        if (report.direction == Direction::ToDevice && report.accepted)
            written.push_back(normalisedWrite(report.bytes));
    }
    return written;
}

void SimulatedKnobDevice::clearHistory()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history.clear();
}

bool SimulatedKnobDevice::saveState(const std::string &path, std::string *error) const
{
    QJsonObject root;
    {
        // A snapshot is taken under the lock, so the file I/O below runs without blocking device
        // callers. Queued input, history and request counters are not saved.
        std::lock_guard<std::mutex> lock(m_mutex);
        root["light"] = toHex(m_lightPacket);
        QJsonArray modes;
        for (const Packet &packet : m_lightModePackets)
            modes.append(toHex(packet));
        root["lightModes"] = modes;
        QJsonObject keys;
        for (const auto &[command, packets] : m_keyPackets) {
            QJsonArray list;
            for (const Packet &packet : packets)
                list.append(toHex(packet));
            // A command becomes a two-digit uppercase key, so 0x04 becomes "04".
            keys[QString::number(command, 16).rightJustified(2, QLatin1Char('0')).toUpper()] = list;
        }
        root["keyBindingPackets"] = keys;
        root["endPackets"] = m_endPackets;
        root["plugged"] = m_plugged;
        root["faults"] = faultsToJson(m_faults);
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, file.errorString());
        return false;
    }
    const QByteArray json = QJsonDocument(root).toJson();
    if (file.write(json) != json.size()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool SimulatedKnobDevice::loadState(const std::string &path, std::string *error)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        setError(error, QStringLiteral("not a device state: %1").arg(parseError.errorString()));
        return false;
    }
    const QJsonObject root = document.object();

    // Everything is parsed into locals first, so any failure returns before the lock and leaves
    // the device unchanged.
    Packet light;
    if (!fromHex(root["light"].toString(), light) || !isLightPacket(light)) {
        setError(error, QStringLiteral("bad light packet"));
        return false;
    }
    std::array<Packet, 3> modes;
    const QJsonArray modeList = root["lightModes"].toArray();
    // Light mode packets are only checked as hex. Missing entries stay empty, and entries beyond
    // three are ignored.
    for (int part = 0; part < 3 && part < modeList.size(); ++part) {
        if (!fromHex(modeList[part].toString(), modes[part])) {
            setError(error, QStringLiteral("bad light mode packet %1").arg(part));
            return false;
        }
    }
    std::map<uint8_t, std::vector<Packet>> keyPackets;
    const QJsonObject keys = root["keyBindingPackets"].toObject();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        bool ok = false;
        const uint command = it.key().toUInt(&ok, 16);
        if (!ok || command > 0xFF) {
            setError(error, QStringLiteral("bad knob command %1").arg(it.key()));
            return false;
        }
        for (const QJsonValue &value : it.value().toArray()) {
            Packet packet;
            // The packet must look like a key binding, but its byte 2 is not compared with the key
            // it is stored under.
            if (!fromHex(value.toString(), packet) || !isKeyBindingPacket(packet)) {
                setError(error, QStringLiteral("bad key binding packet for %1").arg(it.key()));
                return false;
            }
            keyPackets[uint8_t(command)].push_back(reportSized(packet));
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_lightPacket = reportSized(light);
    m_lightModePackets = modes;
    m_keyPackets = std::move(keyPackets);
    m_openCommands.clear();
    m_endPackets = root["endPackets"].toInt();
    // A missing "plugged" key loads the device as plugged.
    m_plugged = root["plugged"].toBool(true);
    m_faults = faultsFromJson(root["faults"].toObject());
    return true;
}

uint8_t SimulatedKnobDevice::knobCommand(int knobKey)
{
    // Keys outside 1..5 fall back to 0x03 and 0x11, the commands of key 5.
    return knobKey >= 1 && knobKey <= 5 ? kKnobCommands[size_t(knobKey - 1)] : 0x03;
}

uint8_t SimulatedKnobDevice::legacyKnobCommand(int knobKey)
{
    return knobKey >= 1 && knobKey <= 5 ? kLegacyKnobCommands[size_t(knobKey - 1)] : 0x11;
}

Packet SimulatedKnobDevice::endPacket()
{
    return reportSized({0x03, 0xFD, 0xFE, 0xFF});
}

Packet SimulatedKnobDevice::configReadRequest()
{
    // 03 followed by 64 bytes of FF, the exact form isConfigReadRequest accepts.
    Packet request(kPacketSize, 0xFF);
    request[0] = kReportId;
    return request;
}
