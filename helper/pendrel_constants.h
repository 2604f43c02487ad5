#pragma once

#include <array>
#include <set>

// Short UUIDs of the device's characteristics, most preferred first.
inline constexpr std::array<const char *, 3> PREFERRED_WRITE_SHORT_UUIDS = {"AE41", "AE03", "AE01"};
inline constexpr std::array<const char *, 4> PREFERRED_NOTIFY_SHORT_UUIDS = {"AE42", "AE02", "AE04", "AE05"};

// Bytes per write when --write sends one long blob.
inline constexpr int CHUNK_SIZE = 125;
// A device report including its report ID byte; the configuration query is built from it.
inline constexpr int HID_PACKET_SIZE = 65;
// Reply types that together make a complete configuration.
inline const std::set<int> EXPECTED_CONFIG_PACKET_TYPES = {0, 2, 3, 4, 5, 6};
// Quiet time after the last notification before a complete configuration counts as finished.
inline constexpr double CONFIG_COMPLETE_SETTLE_SECONDS = 0.15;
// How long a query waits for a reply on one write channel before it tries the next.
inline constexpr double QUERY_REPLY_WAIT_SECONDS = 0.7;
// The pause after each packet of a batch, so the device takes them one by one.
inline constexpr double PACKET_SPACING_SECONDS = 0.06;
// The shortest listen after a write, so the device's answer to it is still shown.
inline constexpr double MIN_FINAL_LISTEN_SECONDS = 0.3;
// The pause before a session write that failed is tried once more.
inline constexpr double SESSION_WRITE_RETRY_SECONDS = 0.12;

// Upper bound for every library operation that has no time limit of its own,
// so that a stalled Bluetooth stack can never hang a run.
inline constexpr double LIBRARY_OPERATION_TIMEOUT_SECONDS = 5.0;

// The product's own name, as reported for every device that counts as the product.
inline constexpr const char *PRODUCT_NAME = "VORDELMIS";

// Services a system-connected device is looked up by: the Human Interface
// Device service, then the vendor service.
inline constexpr const char *HID_SERVICE_UUID = "00001812-0000-1000-8000-00805F9B34FB";
inline constexpr const char *VENDOR_SERVICE_UUID = "0000AE30-0000-1000-8000-00805F9B34FB";
