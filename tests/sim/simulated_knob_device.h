#pragma once

// SimulatedKnobDevice: a model of the knob device for tests, shared by the
// fake hidapi (USB) and the simulated Bluetooth peripheral of pendrel.
//
// It behaves as the device does: it stores the key binding packets it is sent,
// grouped per knob command (primary and legacy copies apart; a knob command's
// packets are replaced when new ones for it arrive after an end packet), the
// light packet, the three light mode packets and a count of end packets, and it
// answers a config read request (03 FF x64) with config packets: the light
// state, the stored key binding packets of knob keys 1..5 and the end packet.
// Stored reports are replayed at the report size, 65 bytes, whatever length
// they were written or loaded with.
// Every report in either direction is kept in a history with its time.
//
// Faults (reply delays and gaps, a doubled leading 03, no end packet, silence,
// a read error or an unplug after k replies, garbage or short replies, writes
// refused by report ID or length) are set with setFaults(). saveState() and
// loadState() move the stored configuration and the faults through a JSON file
// so that another process can serve the same device.
//
// Thread-safe: every member may be called from any thread.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class SimulatedKnobDevice
{
public:
    using Packet = std::vector<uint8_t>;
    using Clock = std::chrono::steady_clock;

    enum class Direction { ToDevice, FromDevice };

    struct Report
    {
        Clock::time_point time;
        Direction direction;
        Packet bytes;        // as written or as handed out
        bool accepted;       // false for a refused write
    };

    // Which stored copies a config read returns for each knob key.
    enum class ReplyCopies { Primary, Legacy, Both };
    // What a config reply looks like on the wire.
    enum class ReplyShape { Normal, Garbage, Short };

    struct Faults
    {
        int firstReplyDelayMs = 0;       // from the request to the first reply
        int replyGapMs = 0;              // between two replies
        bool doubledReportId = false;    // replies framed 03 03 FD ..., 64 bytes
        bool omitEndPacket = false;
        bool silent = false;             // config read requests are never answered
        int ignoredRequests = 0;         // the first n requests go unanswered
        int readErrorAfterReplies = -1;  // the read after k replies fails once
        int unplugAfterReplies = -1;     // the device is unplugged after k replies
        ReplyShape replyShape = ReplyShape::Normal;
        int shortReplyLength = 3;
        ReplyCopies replyCopies = ReplyCopies::Primary;
        int echoRepliesPerWrite = 0;     // other reports are echoed back n times
        std::set<uint8_t> refusedReportIds;  // writes whose byte 0 is one of these fail
        std::set<size_t> refusedLengths;     // writes of these lengths fail
    };

    enum class ReadResult { Report, Timeout, Error };

    SimulatedKnobDevice();

    void setFaults(const Faults &faults);
    Faults faults() const;

    // Host to device. Returns false when the write is refused (a fault or an
    // unplugged device). Report ID 0x00 (same length) and a 64-byte report
    // without report ID are read as the 65-byte packet they stand for.
    bool write(const Packet &report);
    // Device to host: waits up to timeoutMs (a negative value waits until a
    // report comes or the device is unplugged) for the next input report.
    ReadResult read(Packet &report, int timeoutMs);
    // Queues an input report of the device's own, available after delayMs.
    void queueInputReport(const Packet &report, int delayMs = 0);
    int pendingInputReports() const;

    void unplug();
    void plug();
    bool isPlugged() const;
    // Grows at every unplug, so handles opened before it can tell they are dead.
    uint64_t plugEpoch() const;

    // Stored configuration.
    std::vector<Packet> keyBindingPackets(uint8_t knobCommand) const;
    std::vector<Packet> knobKeyPackets(int knobKey, bool legacy) const;
    void setKeyBindingPackets(uint8_t knobCommand, const std::vector<Packet> &packets);
    Packet lightPacket() const;
    void setLightPacket(const Packet &packet);
    std::array<Packet, 3> lightModePackets() const;  // empty until written
    int endPacketCount() const;
    void clearConfiguration();
    // The config packets a read request is answered with, before any fault.
    std::vector<Packet> configReplyPackets() const;

    std::vector<Report> history() const;
    std::vector<Packet> writtenPackets() const;  // accepted writes, as stored
    void clearHistory();

    bool saveState(const std::string &path, std::string *error = nullptr) const;
    bool loadState(const std::string &path, std::string *error = nullptr);

    // The device's knob command tables, by knob key 1..5.
    static uint8_t knobCommand(int knobKey);
    static uint8_t legacyKnobCommand(int knobKey);
    static Packet endPacket();
    static Packet configReadRequest();

private:
    struct QueuedReport
    {
        Clock::time_point availableAt;
        Packet bytes;
        bool configReply;
    };

    Packet normalisedWrite(const Packet &report) const;
    void storePacket(const Packet &packet);
    void answerConfigReadRequest();
    Packet shapedReply(const Packet &packet);
    std::vector<Packet> configReplyPacketsLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_inputChanged;
    Faults m_faults;
    bool m_plugged = true;
    uint64_t m_plugEpoch = 0;

    std::map<uint8_t, std::vector<Packet>> m_keyPackets;
    std::set<uint8_t> m_openCommands;  // commands written since the last end packet
    Packet m_lightPacket;
    std::array<Packet, 3> m_lightModePackets;
    int m_endPackets = 0;

    std::deque<QueuedReport> m_input;
    int m_requestsSeen = 0;
    int m_repliesDelivered = 0;
    bool m_readErrorPending = false;
    uint32_t m_garbageSeed = 0x2545F491u;
    std::vector<Report> m_history;
};
