#!/bin/sh
# Builds and runs the engine and widgets tests under AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of their own (default: build-sanitize next to the sources). The widgets tests
# open windows: DISPLAY must name a display.
set -e
src="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$src/build-sanitize}"
[ $# -gt 0 ] && shift
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1 -g"
cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRUMVELT_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
ninja -C "$out" -j"${JOBS:-4}" test_engine test_widgets
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$out/tests/test_engine" "$@"
"$out/tests/test_widgets" "$@"
