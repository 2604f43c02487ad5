/*
 * KnobBindingList keeps a single ordered QList of bindings, and each append adds to its end.
 * codes, combinations and names build new filtered copies on every call, each in list order, so a
 * mix of plain keys and combinations keeps its true sequence.
 */
#include "device/codec/knob_bindings.h"

namespace knobcodec {

void KnobBindingList::appendKey(uint16_t keyCode, const QString &name)
{
    // The save flow reads the high byte of keyCode as the modifier mask of a plain key.
    m_bindings.append({BindingKind::PlainKey, name, keyCode, std::nullopt});
}

void KnobBindingList::appendCombination(const QString &name)
{
    // With key code 0 and no exact bytes, a save derives the key and mask from the name alone.
    m_bindings.append({BindingKind::Combination, name, 0, std::nullopt});
}

void KnobBindingList::appendDecodedCombination(const QString &name, ExactKeyBytes bytes)
{
    m_bindings.append({BindingKind::Combination, name, 0, bytes});
}

void KnobBindingList::replaceWithName(const QString &name)
{
    // Clearing first makes the pick the only binding, whatever was bound before.
    m_bindings.clear();
    appendCombination(name);
}

void KnobBindingList::clear()
{
    m_bindings.clear();
}

QList<quint16> KnobBindingList::codes() const
{
    QList<quint16> codes;
    for (const KnobBinding &binding : m_bindings) {
        if (binding.kind == BindingKind::PlainKey)
            codes.append(binding.keyCode);
    }
    return codes;
}

QList<QString> KnobBindingList::combinations() const
{
    QList<QString> combinations;
    for (const KnobBinding &binding : m_bindings) {
        if (binding.kind == BindingKind::Combination)
            combinations.append(binding.name);
    }
    return combinations;
}

QList<QString> KnobBindingList::names() const
{
    QList<QString> names;
    for (const KnobBinding &binding : m_bindings)
        names.append(binding.name);
    return names;
}

} // namespace knobcodec
