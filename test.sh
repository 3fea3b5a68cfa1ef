#!/usr/bin/env bash
# Sets the project up (packages and build) and runs every test, headless, in
# five stages: the Linux build's tests; the executable and the host-side
# tests built again with the sanitizers (build-sanitize/) and run there; the
# Windows build (build-windows/mirelda.exe, cross-built) and its tests under
# Wine; the browser build (build-web/) and its tests in headless Chromium;
# the packages (scripts/release.sh, into dist/) and their tests.
# Every stage runs even when an earlier one failed; the exit code is non-zero
# when any failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh" || exit

tests=0
(cd "$root/build" && ctest --output-on-failure -j 2 -LE 'windows|web|release' "$@") || tests=$?
sanitized=0
"$root/scripts/sanitized_tests.sh" "$@" || sanitized=$?
windows=0
{ "$root/scripts/build_windows.sh" && (cd "$root/build" && ctest --output-on-failure -L windows "$@"); } || windows=$?
web=0
{ "$root/scripts/build_web.sh" && (cd "$root/build" && ctest --output-on-failure -L web "$@"); } || web=$?
release=0
{ "$root/scripts/release.sh" && (cd "$root/build" && ctest --output-on-failure -j 2 -L release "$@"); } || release=$?

verdict() { (($1)) && echo "FAILED (exit $1)" || echo "passed"; }
echo
echo "test.sh: tests $(verdict $tests); sanitized tests $(verdict $sanitized); Windows tests $(verdict $windows);" \
    "web tests $(verdict $web); release tests $(verdict $release)"
((tests == 0 && sanitized == 0 && windows == 0 && web == 0 && release == 0))
