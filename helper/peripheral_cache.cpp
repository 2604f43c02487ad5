#include "helper/peripheral_cache.h"

#include "helper/text_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString mac_cache_path()
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QString();
    return QDir(home).filePath(QStringLiteral("Library/Application Support/VORDELMIS/ble_address.txt"));
}

QStringList load_cached_mac_addresses()
{
    const QString path = mac_cache_path();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList addresses;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString address = line.trimmed().toUpper();
        if (!address.isEmpty() && !addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

void save_cached_mac_address(const QString &address)
{
    const QString wanted = address.trimmed().toUpper();
    // Only peripheral identifiers belong in the cache: anything else would be
    // handed back to CoreBluetooth on every later lookup.
    if (!looks_like_peripheral_identifier(wanted))
        return;
    const QString path = mac_cache_path();
    if (path.isEmpty())
        return;
    QStringList addresses;
    for (const QString &known : load_cached_mac_addresses()) {
        if (known != wanted && looks_like_peripheral_identifier(known))
            addresses.append(known);
    }
    addresses.prepend(wanted);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    // Written beside the old file and renamed over it, so a reader never sees half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(addresses.join(QLatin1Char('\n')).toUtf8());
    file.commit();
}
