#!/usr/bin/env bash
# Sets the project up (packages and build) and runs every test, headless; then
# builds the executable and the host-side tests again with the sanitizers
# (build-sanitize/) and runs those tests there. Both stages run even when the
# first fails; the exit code is non-zero when either failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh" || exit

tests=0
(cd "$root/build" && ctest --output-on-failure -j 2 "$@") || tests=$?
sanitized=0
"$root/scripts/sanitized_tests.sh" "$@" || sanitized=$?

verdict() { (($1)) && echo "FAILED (exit $1)" || echo "passed"; }
echo
echo "test.sh: tests $(verdict $tests); sanitized tests $(verdict $sanitized)"
((tests == 0 && sanitized == 0))
