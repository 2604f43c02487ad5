/*
 * Turns callback-driven Bluetooth operations into blocking steps by running a nested QEventLoop
 * for each wait, bounded by a single-shot timer whose length is scaled by time_scale(). Every loop
 * that is running sits in a global set, so request_interrupt() can quit all of them, and the
 * interrupted flag makes each later wait return at once. await_outcome and await_all keep their
 * results in shared_ptr state that the callbacks also hold, so a callback arriving after its wait
 * has returned writes only into that state and is ignored. An optional observer sees each wait's
 * kind and length before it starts.
 */
#include "helper/event_wait.h"

#include "helper/output_lines.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <set>

namespace {

// Set by request_interrupt and never cleared; from then on run_loop_for returns without running a
// loop.
std::atomic<bool> g_interrupted{false};
// Loops currently inside exec(); request_interrupt quits each one.
std::set<QEventLoop *> g_active_loops;
WaitObserver g_wait_observer;

void observe_wait(const QString &kind, double seconds)
{
    if (g_wait_observer)
        g_wait_observer(kind, seconds);
}

// The clamp keeps negative or huge values within 0 to one day before scaling; the +0.5 rounds to
// the nearest millisecond, e.g. 0.7 s at scale 1 gives 700.5, truncated to 700 ms.
int to_milliseconds(double seconds)
{
    return int(std::clamp(seconds, 0.0, 24.0 * 3600.0) * time_scale() * 1000.0 + 0.5);
}

// Runs a local loop until it is quit or the time is up; registered so that an
// interrupt can end it.
void run_loop_for(QEventLoop &loop, double seconds)
{
    // A wait asked for after an interrupt ends here, before any timer is started.
    if (g_interrupted)
        return;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(to_milliseconds(seconds));
    // Registered for exactly as long as the loop runs, also when a failure
    // unwinds through it.
    struct Registration
    {
        QEventLoop *loop;
        explicit Registration(QEventLoop *registered) : loop(registered) { g_active_loops.insert(loop); }
        ~Registration() { g_active_loops.erase(loop); }
    } registration(&loop);
    // exec() returns on the timeout, on a quit from a completion or event, or on an interrupt.
    loop.exec();
}

} // namespace

void wait_seconds(double seconds)
{
    observe_wait(QStringLiteral("pause"), seconds);
    QEventLoop loop;
    run_loop_for(loop, seconds);
}

// The first of the callback and the time limit wins through the finished flag. start may call back
// synchronously, and then no loop is run at all.
BleOutcome await_outcome(const std::function<void(BleDone)> &start, double timeout, const QString &what)
{
    struct Pending
    {
        bool finished = false;
        BleOutcome outcome;
        QEventLoop *loop = nullptr;
    };
    observe_wait(what, timeout);
    auto pending = std::make_shared<Pending>();
    start([pending](const BleOutcome &outcome) {
        if (pending->finished)
            return;
        pending->finished = true;
        pending->outcome = outcome;
        if (pending->loop)
            pending->loop->quit();
    });
    if (!pending->finished) {
        QEventLoop loop;
        pending->loop = &loop;
        run_loop_for(loop, timeout);
        // Cleared so that a late callback cannot quit a loop that no longer exists.
        pending->loop = nullptr;
    }
    if (pending->finished)
        return pending->outcome;
    // Marks the operation finished so that a callback arriving after the time limit returns
    // without effect.
    pending->finished = true;
    if (g_interrupted)
        return BleOutcome::failure(QStringLiteral("interrupted"));
    return BleOutcome::failure(QStringLiteral("%1 timed out after %2 s").arg(what).arg(timeout));
}

// Keeps up to max_parallel operations running, treating 0 as 1. Each completion quits the loop so
// launch_more can start the next one: with 3 operations and a limit of 2, indices 0 and 1 start,
// and 2 starts once either finishes.
std::vector<BleOutcome> await_all(const std::vector<std::function<void(BleDone)>> &starts, double timeout,
                                  const QString &what, size_t max_parallel)
{
    struct Shared
    {
        std::vector<BleOutcome> outcomes;
        std::vector<bool> finished;
        size_t running = 0;
        size_t next = 0;
        QEventLoop *loop = nullptr;
    };
    observe_wait(what, timeout);
    auto shared = std::make_shared<Shared>();
    shared->outcomes.resize(starts.size());
    shared->finished.resize(starts.size(), false);

    const double limit = timeout;
    std::function<void()> launch_more;
    // starts is captured by reference, which holds only because launch_more runs only within this
    // call.
    launch_more = [shared, &starts, limit, what, max_parallel]() {
        while (shared->running < std::max<size_t>(1, max_parallel) && shared->next < starts.size()) {
            const size_t index = shared->next++;
            ++shared->running;
            auto complete = std::make_shared<std::function<void(const BleOutcome &)>>();
            *complete = [shared, index](const BleOutcome &outcome) {
                if (shared->finished[index])
                    return;
                shared->finished[index] = true;
                shared->outcomes[index] = outcome;
                --shared->running;
                if (shared->loop)
                    shared->loop->quit();
            };
            // Each operation has its own timer, which is never cancelled. If it fires after the
            // operation has finished, finished[index] turns it into a no-op, and it holds only the
            // shared state.
            QTimer::singleShot(to_milliseconds(limit), [complete, limit, what]() {
                (*complete)(BleOutcome::failure(QStringLiteral("%1 timed out after %2 s").arg(what).arg(limit)));
            });
            starts[index]([complete](const BleOutcome &outcome) { (*complete)(outcome); });
        }
    };
    while (!g_interrupted) {
        launch_more();
        if (shared->running == 0 && shared->next >= starts.size())
            break;
        QEventLoop loop;
        shared->loop = &loop;
        // One second beyond the per-operation limit, so the timers normally end each operation
        // first; the loop also wakes whenever one finishes.
        run_loop_for(loop, limit + 1.0);
        shared->loop = nullptr;
    }
    // Unfinished entries remain only after an interrupt, because otherwise the loop ends only once
    // every operation has completed.
    for (size_t i = 0; i < starts.size(); ++i) {
        if (!shared->finished[i]) {
            shared->finished[i] = true;
            shared->outcomes[i] = BleOutcome::failure(QStringLiteral("interrupted"));
        }
    }
    return shared->outcomes;
}

struct OneShotEvent::State
{
    bool set = false;
    std::set<QEventLoop *> waiters;
};

OneShotEvent::OneShotEvent() : m_state(std::make_shared<State>()) {}

OneShotEvent::~OneShotEvent() = default;

// The flag stays true, so every later wait returns at once.
void OneShotEvent::set()
{
    m_state->set = true;
    for (QEventLoop *loop : m_state->waiters)
        loop->quit();
}

bool OneShotEvent::is_set() const
{
    return m_state->set;
}

// Returns the flag after waking, so a timeout or an interrupt gives false unless the event was set
// meanwhile.
bool OneShotEvent::wait(double timeout)
{
    observe_wait(QStringLiteral("event"), timeout);
    if (m_state->set)
        return true;
    QEventLoop loop;
    m_state->waiters.insert(&loop);
    run_loop_for(loop, timeout);
    m_state->waiters.erase(&loop);
    return m_state->set;
}

// Does not wait itself; the caller polls, and the observer still records the quiet time asked for.
bool quiet_since(double since, double seconds)
{
    observe_wait(QStringLiteral("quiet"), seconds);
    return monotonic_seconds() - since >= seconds;
}

void set_wait_observer(WaitObserver observer)
{
    g_wait_observer = std::move(observer);
}

// Setting the flag first means that a loop about to start also returns at once.
void request_interrupt()
{
    g_interrupted = true;
    for (QEventLoop *loop : g_active_loops)
        loop->quit();
}

bool is_interrupted()
{
    return g_interrupted;
}
