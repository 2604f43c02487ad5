/*
 * Turns the services a connected client reports into output records and sorted characteristic
 * lists. scan_once walks every service once: it builds the JSON records and sorts each
 * characteristic into the writable and notifiable lists by its lowercased property names.
 * collect_characteristics runs it and, on Windows, refetches up to three times while nothing
 * writable was found, then writes one "services" line from the last pass. The write and notify
 * orderings rank a characteristic by where its short UUID sits in a fixed preference list. The
 * configuration-reply helpers recognise reply bytes by their leading bytes alone.
 */
#include "helper/characteristics.h"

#include "helper/event_wait.h"
#include "helper/output_lines.h"
#include "helper/pendrel_constants.h"
#include "helper/text_utils.h"

#include <algorithm>

namespace {

// Looks up the short form of uuid in preferred. A UUID not in the list gets N, one past the last
// place, so it sorts after every preferred one.
template <size_t N>
size_t preference_rank(const QString &uuid, const std::array<const char *, N> &preferred)
{
    const QString id = short_uuid(uuid);
    const auto found = std::find_if(preferred.begin(), preferred.end(),
                                    [&id](const char *wanted) { return id == QLatin1String(wanted); });
    return size_t(found - preferred.begin());
}

// stable_sort keeps characteristics of equal rank, including all the unpreferred ones, in the
// order the scan found them.
CharacteristicList ordered_by_rank(const CharacteristicList &chars, size_t (*rank)(const QString &))
{
    CharacteristicList ordered = chars;
    std::stable_sort(ordered.begin(), ordered.end(), [rank](const BleCharacteristic &a, const BleCharacteristic &b) {
        return rank(a.uuid) < rank(b.uuid);
    });
    return ordered;
}

bool has_property(const BleCharacteristic &characteristic, const char *name)
{
    return characteristic_props(characteristic).contains(QLatin1String(name));
}

// The result of one walk over the services: the characteristic lists and the JSON service records,
// kept together so a refetch replaces both at once.
struct ScanPass
{
    CollectedCharacteristics found;
    Json services = Json::array();
};

Json characteristic_record(const BleCharacteristic &characteristic)
{
    // Properties are sorted only for the record, so the output is the same whatever order the
    // library reports them in.
    QStringList properties = characteristic_props(characteristic);
    properties.sort();
    Json names = Json::array();
    for (const QString &property : properties)
        names.push_back(to_utf8(property));
    Json record;
    record["uuid"] = to_utf8(characteristic.uuid);
    record["short_uuid"] = to_utf8(short_uuid(characteristic.uuid));
    record["properties"] = names;
    return record;
}

ScanPass scan_once(const BleClient &client)
{
    ScanPass pass;
    for (const BleService &service : client.services()) {
        Json characteristics = Json::array();
        for (const BleCharacteristic &characteristic : service.characteristics) {
            characteristics.push_back(characteristic_record(characteristic));
            // A characteristic with both write and notify properties lands in both lists.
            if (is_writable(characteristic))
                pass.found.writable.push_back(characteristic);
            if (is_notifiable(characteristic))
                pass.found.notifiable.push_back(characteristic);
        }
        Json record;
        record["uuid"] = to_utf8(service.uuid);
        record["short_uuid"] = to_utf8(short_uuid(service.uuid));
        record["characteristics"] = characteristics;
        pass.services.push_back(record);
    }
    return pass;
}

// Windows can hand out an incomplete GATT cache: fetch the services again,
// bypassing it, until a writable characteristic shows up.
void refetch_until_writable(BleClient &client, ScanPass *pass)
{
    // At most three refetches, each after a 0.3 second pause. The loop also ends as soon as a pass
    // finds something writable.
    constexpr int MAX_REFETCHES = 3;
    for (int attempt = 0; attempt < MAX_REFETCHES && pass->found.writable.empty(); ++attempt) {
        wait_seconds(0.3);
        bool supported = true;
        const BleOutcome outcome = await_outcome(
            [&client, &supported](BleDone done) { supported = client.refetch_services_uncached(done); },
            LIBRARY_OPERATION_TIMEOUT_SECONDS, QStringLiteral("GATT service discovery"));
        // refetch_services_uncached returns false where the client cannot bypass its cache; the
        // pass found so far then stays.
        if (!supported)
            return;
        if (!outcome.ok) {
            emit_warn(QStringLiteral("重新发现 GATT 服务失败：") + outcome.error);
            return;
        }
        *pass = scan_once(client);
        if (!pass->found.writable.empty())
            emit_warn(QStringLiteral("Windows GATT 服务缓存不完整，重新发现服务成功"));
    }
}

} // namespace

QString short_uuid(const QString &uuid)
{
    // Example: "0000ae41-0000-1000-8000-00805f9b34fb" gives the group "0000AE41", whose leading
    // "0000" is removed, leaving "AE41". A first group not starting with "0000" stays at eight
    // characters.
    QString text = uuid.section(QLatin1Char('-'), 0, 0).toUpper();
    if (text.startsWith(QLatin1String("0000")))
        text.remove(0, 4);
    return text;
}

Json uuid_line_fields(const QString &uuid)
{
    Json fields;
    fields["uuid"] = to_utf8(uuid);
    fields["short_uuid"] = to_utf8(short_uuid(uuid));
    return fields;
}

QStringList characteristic_props(const BleCharacteristic &characteristic)
{
    QStringList names;
    // Names are lowercased and deduplicated in first-seen order, so "Write" and "write" count once
    // and match the lowercase names the checks below ask for.
    for (const QString &property : characteristic.properties) {
        const QString lower = property.toLower();
        if (!names.contains(lower))
            names.append(lower);
    }
    return names;
}

bool is_writable(const BleCharacteristic &characteristic)
{
    return has_property(characteristic, "write") || has_property(characteristic, "write-without-response");
}

bool is_notifiable(const BleCharacteristic &characteristic)
{
    return has_property(characteristic, "notify") || has_property(characteristic, "indicate");
}

std::optional<int> config_response_type(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // Example: 03 03 FD 07 ... loses its first byte and then matches 03 FD with type 07 at index
    // 2. At least four bytes must remain after that step, so 03 FD 07 alone is no reply.
    if (data.size() >= 3 && data.startsWith(QByteArray::fromHex("0303FD")))
        data.remove(0, 1);
    if (data.size() >= 4 && data.startsWith(QByteArray::fromHex("03FD")))
        return uint8_t(data[2]);
    return std::nullopt;
}

bool is_config_response(const QByteArray &bytes)
{
    return config_response_type(bytes).has_value();
}

QByteArray config_query_packet(int length)
{
    // Example: length 4 gives 03 FF FF FF.
    QByteArray packet(length, char(0xFF));
    packet[0] = char(0x03);
    return packet;
}

Json notify_line(const QByteArray &data, const QString &source)
{
    Json line;
    line["type"] = "notify";
    line["data"] = to_utf8(bytes_to_hex(data));
    line["length"] = data.size();
    // An empty source adds no uuid fields.
    if (!source.isEmpty())
        line.update(uuid_line_fields(source));
    return line;
}

std::optional<BleCharacteristic> pick_write_char(const CharacteristicList &chars)
{
    if (chars.empty())
        return std::nullopt;
    // Returns the list's most preferred characteristic. With none in the preference list this is
    // the first one found, since the stable sort leaves the order unchanged.
    return ordered_write_chars(chars).front();
}

CharacteristicList ordered_write_chars(const CharacteristicList &chars)
{
    return ordered_by_rank(chars, write_preference_rank);
}

CharacteristicList ordered_notify_chars(const CharacteristicList &chars)
{
    return ordered_by_rank(chars, notify_preference_rank);
}

size_t write_preference_rank(const QString &uuid)
{
    return preference_rank(uuid, PREFERRED_WRITE_SHORT_UUIDS);
}

size_t notify_preference_rank(const QString &uuid)
{
    return preference_rank(uuid, PREFERRED_NOTIFY_SHORT_UUIDS);
}

bool is_vendor_write_uuid(const QString &uuid)
{
    return write_preference_rank(uuid) < PREFERRED_WRITE_SHORT_UUIDS.size();
}

CharacteristicList vendor_write_chars(const CharacteristicList &chars)
{
    CharacteristicList vendor;
    // Filtering the already sorted list keeps the result in preference order.
    for (const BleCharacteristic &characteristic : ordered_write_chars(chars)) {
        if (is_vendor_write_uuid(characteristic.uuid))
            vendor.push_back(characteristic);
    }
    return vendor;
}

CollectedCharacteristics collect_characteristics(BleClient &client, const HelperContext &context)
{
    ScanPass pass = scan_once(client);
    // The refetch runs only on Windows and only when the first pass found nothing writable, so
    // other platforms do a single pass.
    if (context.is_windows() && pass.found.writable.empty())
        refetch_until_writable(client, &pass);
    Json line;
    line["type"] = "services";
    line["services"] = pass.services;
    emit(line);
    return pass.found;
}
