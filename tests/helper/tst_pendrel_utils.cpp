/*
 * Tests pendrel's text helpers, characteristic choice and peripheral cache by calling them
 * directly, without starting a process. characteristic() builds full UUIDs from short ids on the
 * Bluetooth base UUID, and short_ids() maps results back, so choices and orderings are compared as
 * short ids. The cache tests point HOME at a temporary folder, because the cache path is derived
 * from HOME, and put the saved value back at the end.
 */
#include "helper/characteristics.h"
#include "helper/peripheral_cache.h"
#include "helper/text_utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

BleCharacteristic characteristic(const QString &short_id, const QStringList &properties = {"write"})
{
    // For example, "AE41" becomes "0000ae41-0000-1000-8000-00805f9b34fb"; properties default to
    // {"write"}.
    return {QStringLiteral("0000%1-0000-1000-8000-00805f9b34fb").arg(short_id.toLower()), properties};
}

QStringList short_ids(const CharacteristicList &list)
{
    QStringList ids;
    for (const BleCharacteristic &c : list)
        ids.append(short_uuid(c.uuid));
    return ids;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

class PendrelUtilsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hexToBytes_data();
    void hexToBytes();
    void bytesToHexJoinsUpperCasePairs();
    void looksLikeBdaddr_data();
    void looksLikeBdaddr();
    void bdaddrToInt();
    void deviceKey_data();
    void deviceKey();
    void productName_data();
    void productName();
    void shortUuid_data();
    void shortUuid();
    void configResponseType_data();
    void configResponseType();
    void writeCharacteristicChoice_data();
    void writeCharacteristicChoice();
    void notifyOrderPrefersVendorCharacteristics();
    void vendorWriteCharacteristicsOnly();
    void cacheWithoutHomeDoesNothing();
    void cacheKeepsNewestFirstWithoutTrailingLineFeed();
    void cacheReadsTrimmedUpperCaseAndSkipsMalformed();
    void cacheSavesOnlyPeripheralIdentifiers();
};

void PendrelUtilsTest::hexToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // Spaces, dashes, colons, tabs and line ends are ignored and case does not matter; empty text
    // succeeds with no bytes.
    QTest::newRow("mixed separators and case") << "03 fd-FE:ff" << true << hex("03FDFEFF") << "";
    QTest::newRow("tabs and line ends") << "03\tFD\r\nFE" << true << hex("03FDFE") << "";
    QTest::newRow("empty") << "" << true << QByteArray() << "";
    // The odd-length check produces its own message; the non-hex message quotes the offending
    // text.
    QTest::newRow("odd length") << "0" << false << QByteArray() << "hex length must be even";
    QTest::newRow("not hex") << "ZZ" << false << QByteArray() << "non-hexadecimal digit in 'ZZ'";
}

void PendrelUtilsTest::hexToBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QByteArray result;
    QString why;
    QCOMPARE(hex_to_bytes(text, &result, &why), ok);
    // The bytes are checked only on success and the reason only on failure.
    if (ok)
        QCOMPARE(result, bytes);
    else
        QCOMPARE(why, reason);
}

void PendrelUtilsTest::bytesToHexJoinsUpperCasePairs()
{
    QCOMPARE(bytes_to_hex(hex("03fd")), QStringLiteral("03 FD"));
    // Empty input gives an empty text, with no separator.
    QCOMPARE(bytes_to_hex(QByteArray()), QString());
}

void PendrelUtilsTest::looksLikeBdaddr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // Surrounding blanks are trimmed; only colons are accepted, and exactly six pairs.
    QTest::newRow("mixed case with blanks") << "  aa:BB:cc:DD:ee:FF " << true;
    QTest::newRow("dashes") << "aa-BB-cc-DD-ee-FF" << false;
    QTest::newRow("five pairs") << "aa:BB:cc:DD:ee" << false;
    QTest::newRow("trailing text") << "aa:BB:cc:DD:ee:FF:00" << false;
    QTest::newRow("peripheral identifier") << "5E8A1B2C-0000-4000-8000-00805F9B34FB" << false;
}

void PendrelUtilsTest::looksLikeBdaddr()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(looks_like_bdaddr(text), accepted);
}

void PendrelUtilsTest::bdaddrToInt()
{
    // Each pair is one byte, the first one most significant: aa:bb:cc:dd:ee:ff gives
    // 0xAABBCCDDEEFF.
    QCOMPARE(bdaddr_to_int(QStringLiteral("aa:bb:cc:dd:ee:ff")), 0xAABBCCDDEEFFull);
}

void PendrelUtilsTest::deviceKey_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // A trimmed, upper-cased address is used when present; otherwise the trimmed name; with
    // neither, the key is empty.
    QTest::newRow("address wins") << " aa:bb:cc:dd:ee:ff " << "anything" << "AA:BB:CC:DD:EE:FF";
    QTest::newRow("name without address") << "" << "  VORDELMIS  " << "VORDELMIS";
    QTest::newRow("nothing") << "" << "" << "";
}

void PendrelUtilsTest::deviceKey()
{
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(device_key(address, name), key);
}

void PendrelUtilsTest::productName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("exact") << "VORDELMIS" << "VORDELMIS";
    // A name that contains the product name in any case is shown as the product name alone; other
    // names stay unchanged.
    QTest::newRow("inside other text, any case") << "My vordelMIS knob" << "VORDELMIS";
    QTest::newRow("other device") << "Keyboard K380" << "Keyboard K380";
}

void PendrelUtilsTest::productName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(product_display_name(name), shown);
}

void PendrelUtilsTest::shortUuid_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("short_id");
    // Base UUIDs shrink to their 16-bit part in upper case, bare 16-bit text is upper-cased, and a
    // vendor 128-bit UUID keeps its first group, 6E400001.
    QTest::newRow("16-bit in 128-bit form") << "0000ae42-0000-1000-8000-00805f9b34fb" << "AE42";
    QTest::newRow("battery level") << "00002a19-0000-1000-8000-00805f9b34fb" << "2A19";
    QTest::newRow("16-bit text") << "ae41" << "AE41";
    QTest::newRow("vendor 128-bit") << "6e400001-b5a3-f393-e0a9-e50e24dcca9e" << "6E400001";
}

void PendrelUtilsTest::shortUuid()
{
    QFETCH(QString, uuid);
    QFETCH(QString, short_id);
    QCOMPARE(short_uuid(uuid), short_id);
}

void PendrelUtilsTest::configResponseType_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");   // -1: no reply
    // The type is the byte after 03 FD, or after 03 03 FD: 0303FD0201AA gives 2 and 03FD0006FF
    // gives 0.
    QTest::newRow("doubled report id") << hex("0303FD0201AA") << 2;
    QTest::newRow("plain") << hex("03FD0006FF") << 0;
    QTest::newRow("end packet") << hex("03FDFEFF") << 0xFE;
    // Without a byte after FD there is no type, whether the id is doubled or not; report 05 is
    // never a reply.
    QTest::newRow("two bytes only") << hex("03FD") << -1;
    QTest::newRow("doubled but short") << hex("0303FD") << -1;
    QTest::newRow("other report") << hex("05FD0201") << -1;
}

void PendrelUtilsTest::configResponseType()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    const std::optional<int> found = config_response_type(bytes);
    QCOMPARE(found.value_or(-1), type);
    // is_config_response must agree with config_response_type having a value.
    QCOMPARE(is_config_response(bytes), type >= 0);
}

void PendrelUtilsTest::writeCharacteristicChoice_data()
{
    QTest::addColumn<QStringList>("discovered");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("AE41 beats AE01 found first") << QStringList{"AE01", "AE41"} << "AE41";
    QTest::newRow("AE03 beats AE01") << QStringList{"AE01", "AE03"} << "AE03";
    // Without a preferred id the first one discovered wins; an empty list gives no choice, shown
    // here as an empty id.
    QTest::newRow("first when none preferred") << QStringList{"FFF1", "FFF2"} << "FFF1";
    QTest::newRow("none") << QStringList{} << "";
}

void PendrelUtilsTest::writeCharacteristicChoice()
{
    QFETCH(QStringList, discovered);
    QFETCH(QString, chosen);
    CharacteristicList list;
    for (const QString &id : discovered)
        list.push_back(characteristic(id));
    const std::optional<BleCharacteristic> pick = pick_write_char(list);
    QCOMPARE(pick ? short_uuid(pick->uuid) : QString(), chosen);
}

void PendrelUtilsTest::notifyOrderPrefersVendorCharacteristics()
{
    // Notify and indicate both count; the AE ids come before 2A4D, and AE42 comes before AE02 and
    // AE05.
    const CharacteristicList list = {characteristic("2A4D", {"notify"}), characteristic("AE05", {"notify"}),
                                     characteristic("AE42", {"notify"}), characteristic("AE02", {"indicate"})};
    QCOMPARE(short_ids(ordered_notify_chars(list)), (QStringList{"AE42", "AE02", "AE05", "2A4D"}));
    // Write order puts AE41 ahead of AE01, followed by the others, in the order found.
    QCOMPARE(short_ids(ordered_write_chars({characteristic("FFF1"), characteristic("AE01"), characteristic("AE41")})),
             (QStringList{"AE41", "AE01", "FFF1"}));
}

void PendrelUtilsTest::vendorWriteCharacteristicsOnly()
{
    // 2A06 is dropped as not vendor, and the rest keep the preferred order, AE41 first.
    const CharacteristicList list = {characteristic("2A06"), characteristic("AE01"), characteristic("AE41")};
    QCOMPARE(short_ids(vendor_write_chars(list)), (QStringList{"AE41", "AE01"}));
}

void PendrelUtilsTest::cacheWithoutHomeDoesNothing()
{
    const QByteArray saved = qgetenv("HOME");
    // With HOME unset there is no cache path, saving writes nothing and loading gives an empty
    // list.
    qunsetenv("HOME");
    QCOMPARE(mac_cache_path(), QString());
    save_cached_mac_address(QStringLiteral("5E8A1B2C-0000-4000-8000-00805F9B34FB"));
    QVERIFY(load_cached_mac_addresses().isEmpty());
    qputenv("HOME", saved);
}

void PendrelUtilsTest::cacheKeepsNewestFirstWithoutTrailingLineFeed()
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString a = QStringLiteral("11111111-2222-3333-4444-555555555555");
    const QString b = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    // a is saved in lower case, then b, then a again with blanks; the file holds upper-cased a
    // first, then b, with no duplicate and no line feed after the last entry.
    save_cached_mac_address(a.toLower());
    save_cached_mac_address(b);
    save_cached_mac_address(QStringLiteral("  ") + a + QStringLiteral(" "));
    QFile file(home.filePath(QStringLiteral("Library/Application Support/VORDELMIS/ble_address.txt")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), (a + QLatin1Char('\n') + b).toUtf8());
    QCOMPARE(load_cached_mac_addresses(), (QStringList{a, b}));
    qputenv("HOME", saved);
}

void PendrelUtilsTest::cacheReadsTrimmedUpperCaseAndSkipsMalformed()
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Library/Application Support/VORDELMIS"))));
    QFile file(mac_cache_path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Holds leading and trailing blanks, lower case and a blank line, which loading skips.
    file.write("  aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee  \n\n00000000-0000-0000-0000-000000000000\n");
    file.close();
    // Loading trims and upper-cases; the lookup skips what is not a usable identifier.
    QCOMPARE(load_cached_mac_addresses(),
             (QStringList{"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "00000000-0000-0000-0000-000000000000"}));
    QVERIFY(!looks_like_peripheral_identifier(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    qputenv("HOME", saved);
}

void PendrelUtilsTest::cacheSavesOnlyPeripheralIdentifiers()
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // None of these is a peripheral identifier, so nothing is saved and the file is never created.
    save_cached_mac_address(QStringLiteral("auto"));
    save_cached_mac_address(QStringLiteral("AA:BB:CC:DD:EE:FF"));
    save_cached_mac_address(QStringLiteral("../../etc/passwd"));
    QVERIFY(!QFile::exists(mac_cache_path()));
    qputenv("HOME", saved);
}

QTEST_GUILESS_MAIN(PendrelUtilsTest)
#include "tst_pendrel_utils.moc"
