/*
 * Runs the Qt side of the helper: the command line is parsed, then the application is built, the
 * interrupt handler installed, helper_ready written and one sub-command dispatched. An exception
 * that escapes becomes one error line with exit code 1, and an interrupted run exits with 130
 * whatever the sub-command returned.
 */
#include "helper/pendrel_app.h"

#include "helper/client_scope.h"
#include "helper/command_line.h"
#include "helper/connect_command.h"
#include "helper/discovery.h"
#include "helper/event_wait.h"
#include "helper/interrupt_handler.h"
#include "helper/output_lines.h"
#include "helper/session_command.h"
#include "helper/windows_native.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <exception>

namespace {

// 128 plus SIGINT's number, the shell convention for a run ended by Ctrl+C.
constexpr int EXIT_INTERRUPTED = 130;

int dispatch(const HelperContext &context, HelperOptions &options)
{
    if (options.command == "scan")
        return scan_command(context, options);
    if (options.command == "status")
        return status_command(context, options);
    if (options.command == "connect") {
        // On Windows, connect takes the native path when it looks up automatically or is given a
        // device id.
        if (context.is_windows() && (options.auto_lookup || !options.device_id.isEmpty()))
            return connect_windows_native(context, options);
        return connect_command(context, options);
    }
    // Any command other than scan, status and connect runs as a session.
    if (context.is_windows() && !options.device_id.isEmpty())
        return session_windows_native(context, options);
    return session_command(context, options);
}

int run_parsed(int argc, char **argv, HelperOptions &options, const EnvironmentFactory &make_environment)
{
    set_timing_start(monotonic_seconds());

    QCoreApplication app(argc, argv);
    // Installed before helper_ready, the first line written.
    install_interrupt_handler(&app);
    std::unique_ptr<HelperEnvironment> environment = make_environment();
    const HelperContext context = environment->context();

    emit_helper_ready(options.command, to_utf8(context.platform));

    return dispatch(context, options);
}

// A failure that no sub-command handled: its own text as the error line.
int report_unhandled_failure(const HelperOptions &options, const QString &message)
{
    // If parsing threw, options is still default-constructed, so the command and address in the
    // trace are empty.
    emit_error(message, failure_trace(options.command.c_str(), "unhandled", options.address));
    return 1;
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
    HelperOptions options;
    int code = 1;
    try {
        ParseOutcome parsed = parse_command_line(argc, argv);
        if (!parsed.parsed)
            return parsed.exit_code;
        options = parsed.options;
        code = run_parsed(argc, argv, options, make_environment);
    } catch (const std::exception &failure) {
        code = report_unhandled_failure(options, QString::fromUtf8(failure.what()));
    } catch (...) {
        code = report_unhandled_failure(options, QStringLiteral("unknown failure"));
    }
    // An interrupt overrides both the sub-command's code and a failure's code.
    return is_interrupted() ? EXIT_INTERRUPTED : code;
}
