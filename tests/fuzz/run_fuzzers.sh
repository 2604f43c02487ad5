#!/usr/bin/env bash
# Runs every fuzz target of a build over its seed corpus, all at once.
#
#   run_fuzzers.sh BUILD_DIR fixed        each target a fixed number of runs
#                                         from a fixed seed: the same result
#                                         every time (the test stage)
#   run_fuzzers.sh BUILD_DIR SECONDS      each target for SECONDS, keeping what
#                                         it finds in BUILD_DIR/corpus/<target>
#
# Fails when any target crashes, a sanitizer reports or an invariant breaks;
# the failing input and the target's log stay in BUILD_DIR/findings/<target>.
set -uo pipefail

readonly here=$(cd "$(dirname "$0")" && pwd)
readonly build=${1:?usage: run_fuzzers.sh BUILD_DIR fixed|SECONDS}
readonly mode=${2:?usage: run_fuzzers.sh BUILD_DIR fixed|SECONDS}
readonly seed=1

# target, its number of runs in the fixed mode (a few seconds each) and its
# longest input: 1024 bytes, or a session line's whole length limit (1 MiB)
# and a little more, so that nesting and overlong lines can be reached
readonly targets=(
    "fuzz_config_packet 8000 1024"
    "fuzz_decode_save_identity 40000 1024"
    "fuzz_usb_reply_and_debug_hex 100000 1024"
    "fuzz_helper_output 5000 1024"
    "fuzz_session_line 30000 1048700"
    "fuzz_command_line 4000 1024"
)

if ! [[ $mode == fixed || $mode =~ ^[0-9]+$ ]]; then
    echo "run_fuzzers: the mode is 'fixed' or a number of seconds, not '$mode'" >&2
    exit 2
fi

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Qt seeds its hashes at random per process, which would change the paths
# taken and so what a fixed run explores.
export QT_HASH_SEED=0

# libFuzzer keys part of what it learns by code address: without address
# randomisation a fixed run takes the same path every time.
same_addresses=()
if [ "$mode" = fixed ] && setarch -R true 2>/dev/null; then
    same_addresses=(setarch -R)
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vordelmis-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

pids=()
names=()
for entry in "${targets[@]}"; do
    read -r name runs max_len <<<"$entry"
    findings=$build/findings/$name
    rm -rf "$findings"
    mkdir -p "$findings"
    if [ "$mode" = fixed ]; then
        # A fresh output folder: what earlier runs found never changes this one.
        corpus=$scratch/$name
        limit=(-runs="$runs")
    else
        corpus=$build/corpus/$name
        limit=(-max_total_time="$mode")
    fi
    mkdir -p "$corpus"
    "${same_addresses[@]}" "$build/$name" "$corpus" "$here/corpus/$name" -seed=$seed -max_len=$max_len -reload=0 \
        -artifact_prefix="$findings/" "${limit[@]}" >"$findings/log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${names[$i]}: $(grep -E '^Done [0-9]+ runs' "$build/findings/${names[$i]}/log" || echo done)"
    else
        status=1
        echo "${names[$i]}: FAILED, see $build/findings/${names[$i]}" >&2
        tail -n 30 "$build/findings/${names[$i]}/log" >&2
    fi
done
exit $status
