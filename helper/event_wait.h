#pragma once

#include "helper/ble_interface.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Waiting on the helper's event loop: the sub-commands read as the sequence
// of steps they are, while the loop keeps delivering the library's callbacks.
// Every wait ends early once the run is interrupted.

void wait_seconds(double seconds);

// True once seconds have passed since the monotonic reading since: a quiet
// time that a run waits out by polling.
bool quiet_since(double since, double seconds);

// Sees every pause ("pause"), time limit (the operation's name, or "event")
// and quiet time ("quiet") a run asks for, in the helper's seconds, before
// the wait begins. Only a simulated runtime sets one, to record them.
using WaitObserver = std::function<void(const QString &kind, double seconds)>;
void set_wait_observer(WaitObserver observer);

// Starts an operation and waits for its callback, at most timeout seconds.
// A late callback after the time limit is dropped harmlessly.
BleOutcome await_outcome(const std::function<void(BleDone)> &start, double timeout, const QString &what);

// Runs the operations with at most max_parallel of them at a time, each
// limited to timeout seconds, and waits for all of them; outcomes in order.
std::vector<BleOutcome> await_all(const std::vector<std::function<void(BleDone)>> &starts, double timeout,
                                  const QString &what, size_t max_parallel);

// A one-shot event: set() wakes every waiter, later waits return at once.
class OneShotEvent
{
public:
    OneShotEvent();
    ~OneShotEvent();
    void set();
    bool is_set() const;
    // True when the event was set within timeout seconds.
    bool wait(double timeout);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Interrupt handling: request_interrupt() makes every current and later wait
// return at once; is_interrupted() tells the run to end.
void request_interrupt();
bool is_interrupted();
