#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Starts a job on a thread of its own. The application's launcher runs each job
// on a detached std::thread; tests substitute launchers that hold, count or
// refuse jobs.
class WorkerLauncher
{
public:
    virtual ~WorkerLauncher() = default;
    // Returns false when the job could not be started; the job then never runs.
    virtual bool start(std::function<void()> job) = 0;
};

class ThreadWorkerLauncher final : public WorkerLauncher
{
public:
    bool start(std::function<void()> job) override;
};

// Counts the worker threads that may still touch their owner, so the owner's
// teardown can wait for them before releasing what they use. Shared with every
// worker through a shared_ptr, so it outlives the owner if a worker overstays.
class WorkerTracker
{
public:
    // Claims a slot for a new worker; false once shutdown has begun.
    bool tryEnter();
    void leave();
    bool shuttingDown() const;
    int running() const;
    // Refuses new workers from now on; running ones see shuttingDown().
    void beginShutdown();
    // Waits up to `limit` for the running workers to leave. True when none is left.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
    bool m_shuttingDown = false;
};

// Runs `job` through `launcher` as a tracked worker. The slot is released when
// the job returns, or at once when the launcher refuses it. Returns whether
// the job was started.
bool startTrackedWorker(const std::shared_ptr<WorkerTracker> &tracker, WorkerLauncher &launcher,
                        std::function<void()> job);
