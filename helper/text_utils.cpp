/*
 * Converts between hex text and bytes, checks the shape of Bluetooth addresses and peripheral
 * identifiers, and derives the names and keys by which scanned devices are told apart. Each regex
 * check goes through full_match, which converts the text to a std::string and requires the pattern
 * to cover all of it. The product checks compare against PRODUCT_NAME without regard to case.
 */
#include "helper/text_utils.h"

#include "helper/pendrel_constants.h"



#include <regex>

namespace {

// Gives the value 0 to 15 of one hex digit in either case, and -1 for anything else, which
// hex_to_bytes turns into an error.
int hex_digit_value(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

bool is_ignored_hex_separator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
        || c == QLatin1Char('\t') || c == QLatin1Char(':') || c == QLatin1Char('-');
}

bool full_match(const QString &text, const std::regex &pattern)
{
    return std::regex_match(text.toStdString(), pattern);
}

} // namespace

bool hex_to_bytes(const QString &text, QByteArray *bytes, QString *reason)
{
    // Separators are dropped before digits are paired, so "0a:1B" and "0a 1b" both give the bytes
    // 0x0A 0x1B, and a pair may even be split by a separator.
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        if (!is_ignored_hex_separator(c))
            digits.append(c);
    }
    // Length is checked before any digit: "abc" fails here although every character is hex.
    if (digits.size() % 2 != 0) {
        *reason = QStringLiteral("hex length must be even");
        return false;
    }
    // The result goes into `bytes` only after every pair has parsed, so on failure the caller's
    // array is left as it was.
    QByteArray result;
    result.reserve(digits.size() / 2);
    for (int i = 0; i < digits.size(); i += 2) {
        const int high = hex_digit_value(digits[i]);
        const int low = hex_digit_value(digits[i + 1]);
        if (high < 0 || low < 0) {
            *reason = QStringLiteral("non-hexadecimal digit in '%1'").arg(digits.mid(i, 2));
            return false;
        }
        result.append(char(high * 16 + low));
    }
    *bytes = result;
    return true;
}

bool hex_to_packets(const QStringList &texts, std::vector<QByteArray> *packets, QString *reason)
{
    for (const QString &text : texts) {
        QByteArray bytes;
        if (!hex_to_bytes(text, &bytes, reason))
            return false;
        packets->push_back(bytes);
    }
    return true;
}

QString bytes_to_hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

bool looks_like_bdaddr(const QString &text)
{
    static const std::regex pattern("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}");
    return full_match(text.trimmed(), pattern);
}

// The colons are removed and the rest is read as base 16: "AA:BB:CC:DD:EE:FF" gives
// 0xAABBCCDDEEFF, and text that does not parse gives 0.
uint64_t bdaddr_to_int(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(':'));
    return digits.toULongLong(nullptr, 16);
}

QString device_key(const QString &address, const QString &name)
{
    const QString trimmed_address = address.trimmed();
    if (!trimmed_address.isEmpty())
        return trimmed_address.toUpper();
    return name.trimmed();
}

bool is_product_name(const QString &name)
{
    return name.contains(QLatin1String(PRODUCT_NAME), Qt::CaseInsensitive);
}

QString product_display_name(const QString &name)
{
    return is_product_name(name) ? QString::fromLatin1(PRODUCT_NAME) : name;
}

bool looks_like_peripheral_identifier(const QString &text)
{
    static const std::regex pattern(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    static const std::regex all_zero("[0-]*");
    return full_match(text, pattern) && !full_match(text, all_zero);
}
