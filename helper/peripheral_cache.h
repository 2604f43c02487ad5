#pragma once

#include <QString>
#include <QStringList>

// The macOS peripheral cache "ble_address.txt": identifiers of peripherals
// that connected before, newest first. Without HOME there is no cache.

QString mac_cache_path();
QStringList load_cached_mac_addresses();
void save_cached_mac_address(const QString &address);
