#!/usr/bin/env bash
# Sets the project up (packages and build) and runs every test, headless; then
# builds the executable and the host-side tests again with the sanitizers
# (build-sanitize/) and runs those tests there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
cd "$root/build"
ctest --output-on-failure -j 2 "$@"
"$root/scripts/sanitized_tests.sh" "$@"
