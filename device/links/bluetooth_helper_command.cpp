/*
 * Builds the command lines for the pendrel helper and the 64-byte hex text its write options
 * carry. findBluetoothHelperCommand tries each built program path and then each script folder, all
 * relative to appDir, and takes the first regular file found; the argument builders only make the
 * lists that follow the program.
 */
#include "device/links/bluetooth_helper_command.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The built helper, in the order it is looked for.
const char *const kHelperProgramPaths[] = {
    "pendrel.exe",
    "pendrel",
    "../Resources/pendrel/pendrel",
    "../Resources/pendrel.exe",
    "../Resources/pendrel",
};

// Folders that may hold the helper's script form, in the order they are tried.
const char *const kHelperScriptFolders[] = {
    "../pendrel/",
    "../../",
    "../../Resources/",
    "../Resources/",
};
const char kHelperScriptName[] = "pendrel.py";
const char kHelperScriptInterpreter[] = "python3";

bool isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

} // namespace

BluetoothHelperCommand findBluetoothHelperCommand(const QString &appDir, const QStringList &args)
{
    const QDir dir(appDir);
    for (const char *relative : kHelperProgramPaths) {
        // cleanPath folds the ../ parts, so the returned path has no dot segments.
        const QString path = QDir::cleanPath(dir.filePath(QString::fromLatin1(relative)));
        // isFile is true only for a regular file, so a folder bearing the helper's name is passed
        // over.
        if (isRegularFile(path))
            return {path, args, true};
    }
    for (const char *folder : kHelperScriptFolders) {
        const QString script = QDir::cleanPath(
            dir.filePath(QString::fromLatin1(folder) + QLatin1String(kHelperScriptName)));
        if (isRegularFile(script))
            return {QString::fromLatin1(kHelperScriptInterpreter), QStringList{script} + args, true};
    }
    // Nothing matched: found stays false and program is empty.
    return {};
}

QStringList bluetoothAutoConnectArguments()
{
    return {QStringLiteral("connect"), QStringLiteral("auto"), QStringLiteral("--query"),
            QStringLiteral("--auto"), QStringLiteral("--listen"), QStringLiteral("12")};
}

DevicePacket bluetoothPacket(const DevicePacket &packet)
{
    DevicePacket bytes(packet.begin(),
                       packet.begin() + std::min<std::size_t>(packet.size(), kBluetoothPacketSize));
    bytes.resize(kBluetoothPacketSize, 0x00);
    return bytes;
}

QString bluetoothPacketHexText(const DevicePacket &packet)
{
    const DevicePacket bytes = bluetoothPacket(packet);
    const QByteArray raw(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
    // toHex with a blank separator and toUpper turn bytes 0a ff into "0A FF".
    return QString::fromLatin1(raw.toHex(' ').toUpper());
}

bool isBluetoothDeviceArgument(const QString &address)
{
    return !address.startsWith(QLatin1Char('-'));
}

QStringList bluetoothBatchWriteArguments(const QString &address, const PacketList &packets)
{
    QStringList args{QStringLiteral("connect"), address};
    for (const DevicePacket &packet : packets)
        args << QStringLiteral("--write-packet") << bluetoothPacketHexText(packet);
    args << QStringLiteral("--listen") << QStringLiteral("0.15");
    return args;
}
