#!/usr/bin/env bash
# Set-up, build, run and test on a Debian 12 machine.
#   ./dev.sh run     install what is missing, build, launch VORDELMIS
#   ./dev.sh test    install what is missing, build, run the test suite built
#                    with AddressSanitizer and UBSan, then the plain suite,
#                    then every fuzz target for a fixed number of runs
#                    (VORDELMIS_SKIP_SANITIZE=1 leaves the sanitizer stage out)
#   ./dev.sh fuzz [SECONDS]
#                    build the fuzz targets (clang, libFuzzer) and run each of
#                    them for SECONDS (default 60), all at once
#   ./dev.sh build [TARGET...]
#                    install what is missing and build only (everything, or
#                    the targets named)
#   ./dev.sh bench [SECONDS]
#                    build, then measure peak memory and idle CPU of the real
#                    window under Xvfb next to a Qt hello-world window, taking
#                    CPU time over SECONDS per figure (default 20)
# With CI set in the environment every compiler warning is an error.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
    g++ cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-connectivity-dev libgl-dev libhidapi-dev
    libcli11-dev nlohmann-json3-dev
    xvfb xauth fonts-dejavu-core python3-xlib
    dbus-daemon libglib2.0-bin python3-dbusmock python3-dbus python3-gi
    clang libclang-rt-14-dev
)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build SOURCE_DIR BUILD_DIR [CMAKE_ARGS...] [-- TARGET...]
configure_and_build() {
    local source=$1 dir=$2; shift 2
    local args=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        args+=("$1")
        shift
    done
    if [ $# -gt 1 ]; then
        shift
        targets=(--target "$@")
    fi
    local launcher=()
    if command -v ccache >/dev/null; then
        export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    # In CI (CI set, as CI services do) a compiler warning fails the build.
    local warnings_fail=OFF
    [ -n "${CI:-}" ] && warnings_fail=ON
    cmake -S "$source" -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR=$warnings_fail "${args[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

build_fuzzers() {
    configure_and_build "$root/tests/fuzz" "$root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++
}

run_tests() {
    local dir=$1
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")
}

case "${1:-}" in
run)
    install_packages
    configure_and_build "$root" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "No display found: run it under Xvfb with  xvfb-run -a ./build/app/VORDELMIS" >&2
        exit 1
    fi
    exec "$root/build/app/VORDELMIS"
    ;;
build)
    install_packages
    configure_and_build "$root" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- "${@:2}"
    ;;
test)
    install_packages
    if [ "${VORDELMIS_SKIP_SANITIZE:-0}" != 1 ]; then
        echo "== Tests built with AddressSanitizer and UndefinedBehaviorSanitizer"
        configure_and_build "$root" "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVORDELMIS_SANITIZE=ON
        ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_tests "$root/build-sanitize"
    fi
    echo "== Tests"
    configure_and_build "$root" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_tests "$root/build"
    echo "== Fuzz targets, fixed runs"
    build_fuzzers
    "$root/tests/fuzz/run_fuzzers.sh" "$root/build-fuzz" fixed
    ;;
bench)
    install_packages
    configure_and_build "$root" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    /usr/bin/python3 "$root/bench/idle_bench.py" "$root/build" --window "${2:-20}"
    ;;
fuzz)
    install_packages
    build_fuzzers
    "$root/tests/fuzz/run_fuzzers.sh" "$root/build-fuzz" "${2:-60}"
    ;;
*)
    echo "usage: $0 run|test|fuzz [SECONDS]|build [TARGET...]|bench [SECONDS]" >&2
    exit 2
    ;;
esac
