/*
 * Keeps the process-wide output state and the helper's clock. Every line goes through emit, which
 * serializes it and then writes under a mutex that suppress_output also takes, so no line is
 * written after suppression and lines never interleave. monotonic_seconds is rebased whenever the
 * scale changes, so its readings stay continuous. Timing lines count elapsed time from the timing
 * start, and helper_ready counts its uptime from the module start.
 */
#include "helper/line_writer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_output_mutex;
std::atomic<bool> g_output_suppressed{false};
// Stays 0 until mark_helper_module_started runs.
double g_module_started_at = 0.0;
// While unset, elapsed_ms is reported as 0.
std::optional<double> g_timing_start;

double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The helper's clock: real time, or faster by a scale that only simulations
// set; readings stay continuous when the scale changes.
struct HelperClock
{
    std::mutex mutex;
    double scale = 1.0;
    double real_base = 0.0;
    double clock_base = 0.0;
};

HelperClock &helper_clock()
{
    static HelperClock clock;
    return clock;
}

} // namespace

double monotonic_seconds()
{
    HelperClock &clock = helper_clock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    // Real time elapsed since the last rebase, divided by scale: with clock_base 10, 2 real
    // seconds at scale 0.5 read as 14.
    return clock.clock_base + (steady_seconds() - clock.real_base) / clock.scale;
}

void set_time_scale(double scale)
{
    // The negated comparison also rejects NaN, as well as zero and negatives.
    if (!(scale > 0.0))
        return;
    // Read before taking the lock, because monotonic_seconds locks the same non-recursive mutex;
    // the new base equals this reading, so the clock does not jump.
    const double now = monotonic_seconds();
    HelperClock &clock = helper_clock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    clock.real_base = steady_seconds();
    clock.clock_base = now;
    clock.scale = scale;
}

double time_scale()
{
    HelperClock &clock = helper_clock();
    std::lock_guard<std::mutex> lock(clock.mutex);
    return clock.scale;
}

void mark_helper_module_started()
{
    g_module_started_at = monotonic_seconds();
}

void set_timing_start(double seconds)
{
    g_timing_start = seconds;
}

double milliseconds_between(double start, double end)
{
    // 0.12346 s becomes 1234.6, rounds to 1235 and yields 123.5 ms.
    return std::round((end - start) * 10000.0) / 10.0;
}

void emit(const Json &message)
{
    // Invalid UTF-8 (a device name, a library's reason) is replaced, never thrown.
    const std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
    std::lock_guard<std::mutex> lock(g_output_mutex);
    if (g_output_suppressed)
        return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void emit_line(const char *type, const Json &fields)
{
    Json line;
    line["type"] = type;
    // With ordered_json, a "type" key in fields overwrites the value but stays first.
    for (const auto &[key, value] : fields.items())
        line[key] = value;
    emit(line);
}

void suppress_output()
{
    std::lock_guard<std::mutex> lock(g_output_mutex);
    g_output_suppressed = true;
}

Json timing_line(const std::string &phase, std::optional<double> phase_start, const Json &fields)
{
    const double now = monotonic_seconds();
    Json message;
    message["type"] = "timing";
    message["phase"] = phase;
    message["elapsed_ms"] = g_timing_start ? milliseconds_between(*g_timing_start, now) : 0.0;
    if (phase_start)
        message["duration_ms"] = milliseconds_between(*phase_start, now);
    for (const auto &[key, value] : fields.items())
        message[key] = value;
    return message;
}

void emit_timing(const std::string &phase, std::optional<double> phase_start, const Json &fields)
{
    emit(timing_line(phase, phase_start, fields));
}

void emit_error_line(const std::string &text, const std::string &trace)
{
    Json message;
    message["type"] = "error";
    message["message"] = text;
    if (!trace.empty())
        message["trace"] = trace;
    emit(message);
}

void emit_helper_ready(const std::string &command, const std::string &platform)
{
    // Without a timing start the uptime is reported as 0.
    const double parsed_at = g_timing_start.value_or(g_module_started_at);
    emit_timing("helper_ready", std::nullopt,
                Json{{"process_uptime_ms", milliseconds_between(g_module_started_at, parsed_at)},
                     {"command", command},
                     {"platform", platform}});
}
