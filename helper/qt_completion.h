#pragma once

#include "helper/ble_interface.h"

#include <QObject>
#include <QTimer>

// Calls a completion once, and later than the signal that caused it, so the
// core never runs inside one of Qt's emissions.
inline void complete_later(QObject *guard, BleDone done, BleOutcome outcome)
{
    QTimer::singleShot(0, guard, [done = std::move(done), outcome]() { done(outcome); });
}
