#pragma once

// The bindings of one knob key, in the order the user made them. Each binding
// carries its kind, so that a save writes plain keys and combinations in
// their true order whatever their names are; the codes, combinations and
// names lists are views of it.

#include "device/codec/knob_limits.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace knobcodec {

enum class BindingKind {
    PlainKey,    // a key code from the keyboard page or a read-back plain key
    Combination, // every other binding name
};

// The mask and key byte of a combination read back from the device; a save
// writes these instead of re-deriving them from the name. A key entry read
// back keeps its key byte whatever it is, 0x00 included: only modifiers left
// at the end of a packet have no key, and like a modifier-only name they
// hold the next key.
struct ExactKeyBytes
{
    uint8_t mask = 0;
    std::optional<uint8_t> key;

    friend bool operator==(const ExactKeyBytes &a, const ExactKeyBytes &b)
    {
        return a.mask == b.mask && a.key == b.key;
    }
};

struct KnobBinding
{
    BindingKind kind = BindingKind::PlainKey;
    QString name;
    uint16_t keyCode = 0; // plain keys only
    std::optional<ExactKeyBytes> exactBytes;

    friend bool operator==(const KnobBinding &a, const KnobBinding &b)
    {
        return a.kind == b.kind && a.name == b.name && a.keyCode == b.keyCode
            && a.exactBytes == b.exactBytes;
    }
};

class KnobBindingList
{
public:
    void appendKey(uint16_t keyCode, const QString &name);
    void appendCombination(const QString &name);
    void appendDecodedCombination(const QString &name, ExactKeyBytes bytes);
    // A multimedia, mouse or Procreate pick: that one name and nothing else.
    void replaceWithName(const QString &name);
    void clear();

    int count() const { return static_cast<int>(m_bindings.size()); }
    bool isEmpty() const { return m_bindings.isEmpty(); }
    bool isFull() const { return count() >= kMaxVirtualKeys; }
    const QList<KnobBinding> &bindings() const { return m_bindings; }

    QList<quint16> codes() const;
    QList<QString> combinations() const;
    QList<QString> names() const;

    friend bool operator==(const KnobBindingList &a, const KnobBindingList &b)
    {
        return a.m_bindings == b.m_bindings;
    }

private:
    QList<KnobBinding> m_bindings;
};

// The bindings of knob keys 1..5 at index k-1.
using BindingSnapshot = std::array<KnobBindingList, kKnobKeyCount>;

} // namespace knobcodec
