#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Small text helpers shared by every sub-command.

// Parses hex text; blanks, CR, LF, tab, ':' and '-' are ignored. On failure
// returns false and sets the reason.
bool hex_to_bytes(const QString &text, QByteArray *bytes, QString *reason);
// Parses every text as one packet; on the first that fails returns false
// with its reason. Packets parsed before it stay in `packets`.
bool hex_to_packets(const QStringList &texts, std::vector<QByteArray> *packets, QString *reason);
// Upper-case two-digit bytes joined by single blanks.
QString bytes_to_hex(const QByteArray &bytes);

bool looks_like_bdaddr(const QString &text);
// The 48-bit number of a Bluetooth device address, as the Windows runtime takes it.
uint64_t bdaddr_to_int(const QString &text);

// Identity of a scanned device: the trimmed upper-cased address, else the trimmed name.
QString device_key(const QString &address, const QString &name);

// A name counts as the product when it holds the product word in any case.
bool is_product_name(const QString &name);
// The product's name for a name that counts as the product, the name itself otherwise.
QString product_display_name(const QString &name);

// A CoreBluetooth-style peripheral identifier: a UUID text that is not all zero.
bool looks_like_peripheral_identifier(const QString &text);
