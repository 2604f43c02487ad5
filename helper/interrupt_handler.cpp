#include "helper/interrupt_handler.h"

#include "helper/event_wait.h"
#include "helper/output_lines.h"

#include <QtGlobal>

#include <csignal>

namespace {

// What the signal handler hands to the event loop: no more output, and every
// wait ends.
void interrupt_run()
{
    suppress_output();
    request_interrupt();
}

} // namespace

#if defined(Q_OS_UNIX)

#include <QSocketNotifier>

#include <unistd.h>

namespace {

// The handler only writes a byte to a pipe that the event loop watches, the
// one thing a POSIX signal handler may safely do.
int g_interrupt_pipe[2] = {-1, -1};

void on_interrupt_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_interrupt_pipe[1], &byte, 1);
}

} // namespace

void install_interrupt_handler(QObject *parent)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(g_interrupt_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_interrupt_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, []() {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_interrupt_pipe[0], &byte, 1);
        interrupt_run();
    });
    struct sigaction action = {};
    action.sa_handler = on_interrupt_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

#else

#include <QTimer>

#include <atomic>

namespace {

// Without POSIX signals (Windows) the C library's signal() delivers Ctrl+C:
// the handler sets a flag that the event loop looks at, as often as a person
// notices.
constexpr int INTERRUPT_POLL_MS = 50;

// Lock-free, so safe both in a signal handler and from the console's own
// thread, where Windows runs it.
std::atomic<bool> g_interrupt_requested{false};

void on_interrupt_signal(int)
{
    g_interrupt_requested = true;
}

} // namespace

void install_interrupt_handler(QObject *parent)
{
    auto *poll = new QTimer(parent);
    QObject::connect(poll, &QTimer::timeout, parent, [poll]() {
        if (!g_interrupt_requested)
            return;
        poll->stop();
        interrupt_run();
    });
    poll->start(INTERRUPT_POLL_MS);
    std::signal(SIGINT, on_interrupt_signal);
}

#endif
