#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <string>

// The helper's output protocol: one compact JSON object per line on standard
// output, "type" first, keys in insertion order, UTF-8 as is.
using Json = nlohmann::ordered_json;

// Readings of the monotonic clock in seconds. Lines, deadlines and the settle
// all measure with it.
double monotonic_seconds();

// Runs the helper's clock faster than real time: every wait takes scale times
// its length and readings advance by 1/scale per real second. 1 unless a
// simulation sets it, so that long time limits expire quickly.
void set_time_scale(double scale);
double time_scale();

// HELPER_MODULE_STARTED_AT: taken by mark_helper_module_started() as the
// first thing main() does.
void mark_helper_module_started();
double helper_module_started_at();

// The timing start every "elapsed_ms" counts from; unset until parsing ends.
void set_timing_start(double seconds);

// Writes one message as a line and flushes; safe from any thread, lines never
// interleave. Once output is suppressed (after an interrupt) nothing is written.
void emit(const Json &message);
void suppress_output();

// A "timing" line: phase, elapsed_ms, optional duration_ms since phase_start, then fields.
Json timing_line(const std::string &phase, std::optional<double> phase_start = std::nullopt,
                 const Json &fields = Json::object());
void emit_timing(const std::string &phase, std::optional<double> phase_start = std::nullopt,
                 const Json &fields = Json::object());

// A line of the given type with the fields after "type", in their order.
void emit_line(const char *type, const Json &fields = Json::object());

// Shorthands for the two free-text line types.
void emit_error(const QString &message, const QString &trace = QString());
void emit_warn(const QString &message);

// Durations in milliseconds rounded to one decimal.
double milliseconds_between(double start, double end);

std::string to_utf8(const QString &text);
