#include "helper/pendrel_app.h"

#include "helper/command_line.h"
#include "helper/connect_command.h"
#include "helper/discovery.h"
#include "helper/event_wait.h"
#include "helper/output_lines.h"
#include "helper/session_command.h"
#include "helper/windows_native.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSysInfo>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int EXIT_INTERRUPTED = 130;

int g_interrupt_pipe[2] = {-1, -1};

void on_interrupt_signal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_interrupt_pipe[1], &byte, 1);
}

// An interrupt ends every wait; the run then unwinds and releases its link
// without writing another line.
void install_interrupt_handler(QObject *parent)
{
    if (::pipe(g_interrupt_pipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_interrupt_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, []() {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_interrupt_pipe[0], &byte, 1);
        suppress_output();
        request_interrupt();
    });
    struct sigaction action = {};
    action.sa_handler = on_interrupt_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

int dispatch(const HelperContext &context, HelperOptions &options)
{
    if (options.command == "scan")
        return scan_command(context, options);
    if (options.command == "status")
        return status_command(context, options);
    if (options.command == "connect") {
        if (context.is_windows() && (options.auto_lookup || !options.device_id.isEmpty()))
            return connect_windows_native(context, options);
        return connect_command(context, options);
    }
    if (context.is_windows() && !options.device_id.isEmpty())
        return session_windows_native(context, options);
    return session_command(context, options);
}

} // namespace

QString host_platform()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("darwin");
#elif defined(Q_OS_WIN)
    return QStringLiteral("win32");
#else
    return QSysInfo::kernelType();
#endif
}

int run_pendrel(int argc, char **argv, const EnvironmentFactory &make_environment)
{
    // A reader that went away must not kill the helper before it releases the link.
    std::signal(SIGPIPE, SIG_IGN);

    ParseOutcome parsed = parse_command_line(argc, argv);
    if (!parsed.parsed)
        return parsed.exit_code;
    HelperOptions &options = parsed.options;
    const double parsed_at = monotonic_seconds();
    set_timing_start(parsed_at);

    QCoreApplication app(argc, argv);
    install_interrupt_handler(&app);
    std::unique_ptr<HelperEnvironment> environment = make_environment();
    const HelperContext context = environment->context();

    emit_timing("helper_ready", std::nullopt,
                Json{{"process_uptime_ms", milliseconds_between(helper_module_started_at(), parsed_at)},
                     {"command", options.command},
                     {"platform", to_utf8(context.platform)}});

    const int code = dispatch(context, options);
    return is_interrupted() ? EXIT_INTERRUPTED : code;
}
