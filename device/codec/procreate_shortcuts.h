#pragma once

// The Procreate shortcut table: the 30 shortcuts that a knob key can send,
// each a short sequence of device modifier bytes and HID keyboard usages.

#include <QHash>
#include <QList>
#include <QString>

namespace knobcodec {

struct ProcreateShortcut
{
    QString name;
    QList<unsigned char> keys;
};

// The rows in the order the Procreate page shows them.
const QList<ProcreateShortcut> &procreateShortcuts();
// Name to key bytes; built once, thread-safely, on first use.
const QHash<QString, QList<unsigned char>> &procreateKeyMap();
// The name of the row whose bytes equal `keys` exactly, else empty.
QString procreateKeyNameFromSequence(const QList<unsigned char> &keys);

} // namespace knobcodec
