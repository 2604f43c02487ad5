#pragma once

#include "helper/ble_interface.h"
#include "helper/output_lines.h"
#include "helper/platform_layers.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Characteristic helpers: short UUIDs, properties, the choice of the write and
// notify characteristics and the recognition of configuration replies.

QString short_uuid(const QString &uuid);
// The "uuid" and "short_uuid" fields of a line.
Json uuid_line_fields(const QString &uuid);
QStringList characteristic_props(const BleCharacteristic &characteristic);
bool is_writable(const BleCharacteristic &characteristic);
bool is_notifiable(const BleCharacteristic &characteristic);

// The reply type of a configuration reply (03 FD <type> ..., a doubled
// leading 03 dropped), or none.
std::optional<int> config_response_type(const QByteArray &bytes);
bool is_config_response(const QByteArray &bytes);
// The configuration query: 03, then FF bytes up to `length` bytes in all.
QByteArray config_query_packet(int length);

// The "notify" line of one notification, with the uuid fields of its
// characteristic when the source is known.
Json notify_line(const QByteArray &data, const QString &source = QString());

using CharacteristicList = std::vector<BleCharacteristic>;

std::optional<BleCharacteristic> pick_write_char(const CharacteristicList &chars);
CharacteristicList ordered_write_chars(const CharacteristicList &chars);
CharacteristicList ordered_notify_chars(const CharacteristicList &chars);
// The place of a UUID's short form among the preferred write (notify)
// characteristics, most preferred 0; the length of that list for any other.
// The orderings above sort by it, keeping the others in the order found.
size_t write_preference_rank(const QString &uuid);
size_t notify_preference_rank(const QString &uuid);
// One of the vendor write characteristics (AE41, AE03, AE01).
bool is_vendor_write_uuid(const QString &uuid);
// The vendor write characteristics (AE41, AE03, AE01) in that order.
CharacteristicList vendor_write_chars(const CharacteristicList &chars);

struct CollectedCharacteristics
{
    CharacteristicList writable;
    CharacteristicList notifiable;
};

// Lists the connected device's characteristics and writes the "services" line.
CollectedCharacteristics collect_characteristics(BleClient &client, const HelperContext &context);
