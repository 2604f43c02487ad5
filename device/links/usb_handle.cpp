/*
 * Returns hidapi's error text for a handle, or the fallback when that text is null or empty.
 */
#include "device/links/usb_handle.h"

QString hidErrorText(hid_device *handle, const QString &fallback)
{
    const wchar_t *text = hid_error(handle);
    if (!text || !*text)
        return fallback;
    return QString::fromWCharArray(text);
}
