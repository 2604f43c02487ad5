/*
 * Enumerates the HID interfaces of one vendor and product pair and opens each one in turn. It
 * keeps the first interface that accepts the probe write and closes every interface that refuses
 * it. The scan mode sets the log prefix and whether lines are logged at all. It also sets whether
 * non-USB buses are skipped: Connect accepts any bus. The kept handle's manufacturer and product
 * strings are read after the enumeration is freed, and any open error whose text contains
 * "exclusive" marks the result.
 */
#include "device/links/usb_scan.h"

#include "device/codec/knob_protocol.h"
#include "device/links/usb_handle.h"
#include "device/links/usb_identity.h"

#include <QDebug>

namespace {

constexpr size_t kDeviceStringLength = 256;

// Reads one device string through the given hidapi getter into a zeroed buffer. A failed read
// gives an empty QString.
QString deviceString(hid_device *handle, int (*read)(hid_device *, wchar_t *, size_t))
{
    wchar_t buffer[kDeviceStringLength] = {};
    if (read(handle, buffer, kDeviceStringLength) < 0)
        return QString();
    return QString::fromWCharArray(buffer);
}

} // namespace

int probeUsbHandle(hid_device *handle)
{
    // The end packet serves as the probe: a write of zero or more bytes shows the interface
    // accepts output reports.
    const DevicePacket probe = knobcodec::endPacket();
    return hid_write(handle, probe.data(), probe.size());
}

UsbScanResult findWritableInterface(UsbIdentity identity, UsbScanMode mode)
{
    const bool logging = mode != UsbScanMode::Silent;
    const QString prefix = mode == UsbScanMode::Connect ? QStringLiteral("[connect]")
                                                        : QStringLiteral("[autoConnect]");
    UsbScanResult result;
    result.mode = mode;
    hid_device_info *devices = hid_enumerate(identity.vendorId, identity.productId);
    int number = 0;
    // number counts every enumerated entry, including skipped ones, so the logged indices follow
    // the enumeration order.
    for (hid_device_info *info = devices; info; info = info->next) {
        ++number;
        if (!info->path) {
            if (mode == UsbScanMode::Connect)
                qDebug() << QStringLiteral("%1 接口#%2: path为空，跳过").arg(prefix).arg(number);
            continue;
        }
        if (mode != UsbScanMode::Connect && info->bus_type != HID_API_BUS_USB) {
            if (logging)
                qDebug() << QStringLiteral("%1 接口#%2: 非 USB 总线(bus=%3)，跳过")
                                .arg(prefix).arg(number).arg(int(info->bus_type));
            continue;
        }
        const QString path = QString::fromLocal8Bit(info->path);
        if (logging)
            qDebug() << QStringLiteral("%1 接口#%2: path=%3 usagePage=0x%4 usage=0x%5 interface=%6")
                            .arg(prefix).arg(number).arg(path, usbHex(info->usage_page), usbHex(info->usage))
                            .arg(info->interface_number);

        hid_device *handle = hid_open_path(info->path);
        if (!handle) {
            // With a null handle, hidapi reports the last failed open. The exclusive flag is set
            // in every mode, whether or not logging is on.
            const QString error = hidErrorText(nullptr, logging ? QStringLiteral("未知原因") : QString());
            if (error.contains(QLatin1String("exclusive")))
                result.exclusive = true;
            if (logging)
                qDebug() << QStringLiteral("%1 接口#%2: hid_open_path 失败, 错误: %3")
                                .arg(prefix).arg(number).arg(error);
            continue;
        }
        const int written = probeUsbHandle(handle);
        if (written >= 0) {
            if (logging)
                qDebug() << QStringLiteral("%1 接口#%2: hid_write 成功 (%3 字节)")
                                .arg(prefix).arg(number).arg(written);
            result.handle = handle;
            result.path = path;
            result.usagePage = info->usage_page;
            result.usage = info->usage;
            result.interfaceNumber = info->interface_number;
            // The first writable interface wins, and the entries after it are never opened.
            break;
        }
        if (logging)
            qDebug() << QStringLiteral("%1 接口#%2: hid_write 失败 (%3), 错误: %4")
                            .arg(prefix).arg(number).arg(written)
                            .arg(hidErrorText(handle, QStringLiteral("未知错误")));
        // A handle that refused the probe is closed here, so only the kept handle leaves this
        // function open.
        hid_close(handle);
    }
    // Freeing the enumeration is harmless for the result, because the path was copied into a
    // QString and the numeric fields were copied by value.
    hid_free_enumeration(devices);

    const QString outcome = result.handle ? QStringLiteral("已找到可写接口")
                                          : QStringLiteral("未找到可写接口（本轮跳过）");
    if (mode == UsbScanMode::AutoConnect)
        qDebug() << QStringLiteral("%1 %2").arg(prefix, outcome);
    else if (mode == UsbScanMode::Connect)
        qDebug() << QStringLiteral("%1 枚举完成，共扫描 %2 个接口，%3").arg(prefix).arg(number).arg(outcome);

    // The strings are read only for a kept handle. A failed read leaves the string empty.
    if (result.handle) {
        result.manufacturer = deviceString(result.handle, hid_get_manufacturer_string);
        result.product = deviceString(result.handle, hid_get_product_string);
    }
    return result;
}
