#!/usr/bin/env bash
# Builds the executable and the host-side test programs with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-sanitize/ and runs their tests there
# (the ctest label host_side). Any sanitizer report fails the run, also one
# from a process a test starts (the executable) and whose failure the test
# expected: a report ends its process with an exit status of its own (86
# AddressSanitizer and LeakSanitizer, 87 UndefinedBehaviorSanitizer) and is
# copied to build-sanitize/sanitizer-reports/report.<pid> (by the sanitized
# programs themselves, tests/sanitizer/sanitizer_support.cpp), and the run
# fails when that folder holds any file.
#
#   scripts/sanitized_tests.sh [ctest arguments]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-sanitize"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRELDA_SANITIZE=ON \
    -DMIRELDA_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target mirelda host_side_tests

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
# intercept_tls_get_addr=0: GCC 12's LeakSanitizer misreads the dynamic TLS
# of a process whose JACK peer went away and crashes in its check at exit.
# Without tracking dynamic TLS it scans fewer roots, which can only add
# reports, never hide one.
export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:intercept_tls_get_addr=0:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
export MIRELDA_SANITIZER_REPORTS="$reports"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan_suppressions.txt:print_suppressions=0"

status=0
(cd "$build" && ctest --output-on-failure -j 2 -L host_side "$@") || status=$?

shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
    echo "sanitized_tests: ${#found[@]} sanitizer report(s):" >&2
    for report in "${found[@]}"; do
        echo "==== $report" >&2
        cat "$report" >&2
    done
    status=1
fi
exit "$status"
