#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The helper's output protocol: one compact JSON object per line on standard
// output, "type" first, keys in insertion order, UTF-8 as is. Needs no Qt, so
// the lean front of the program writes its lines with it too.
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

// An "error" line: its message and, when not empty, its trace.
void emit_error_line(const std::string &message, const std::string &trace = std::string());

// The first line of every run whose command line parses; its
// "process_uptime_ms" runs from HELPER_MODULE_STARTED_AT to the timing start.
void emit_helper_ready(const std::string &command, const std::string &platform);

// Durations in milliseconds rounded to one decimal.
double milliseconds_between(double start, double end);
