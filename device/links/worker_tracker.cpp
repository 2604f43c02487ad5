/*
 * Runs jobs on detached threads and counts the running workers, so that teardown can refuse new
 * ones and wait for the rest. startTrackedWorker claims a slot with tryEnter before launching, and
 * releases it after the job or when the launch is refused. The owner calls beginShutdown and then
 * waitUntilIdle.
 */
#include "device/links/worker_tracker.h"

#include <system_error>
#include <thread>

bool ThreadWorkerLauncher::start(std::function<void()> job)
{
    try {
        // std::thread throws system_error when no thread can be created; that becomes false, and
        // the job never runs.
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

bool WorkerTracker::tryEnter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shuttingDown)
        return false;
    ++m_running;
    return true;
}

void WorkerTracker::leave()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The guard keeps an unmatched leave from driving the count negative.
    if (m_running > 0)
        --m_running;
    if (m_running == 0)
        m_idle.notify_all();
}

bool WorkerTracker::shuttingDown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shuttingDown;
}

int WorkerTracker::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void WorkerTracker::beginShutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shuttingDown = true;
}

bool WorkerTracker::waitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_running == 0; });
}

bool startTrackedWorker(const std::shared_ptr<WorkerTracker> &tracker, WorkerLauncher &launcher,
                        std::function<void()> job)
{
    if (!tracker->tryEnter())
        return false;
    // The lambda holds its own shared_ptr to the tracker, so leave still works if the owner is
    // gone when the job ends.
    const bool started = launcher.start([tracker, job = std::move(job)] {
        job();
        tracker->leave();
    });
    if (!started)
        tracker->leave();
    return started;
}
