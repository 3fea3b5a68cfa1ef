#!/usr/bin/env bash
# Sets the show up (its packages and the executable) and starts it. Any
# options are handed to the show, e.g. ./play.sh --windowed --resolution 1280x720
#
#   ./play.sh --web [PORT]   builds the browser build instead and serves it at
#                            http://127.0.0.1:PORT/ (default 8000)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ ${1:-} == --web ]]; then
    shift
    "$root/scripts/build_web.sh"
    exec "$root/scripts/serve_web.sh" "$@"
fi
"$root/scripts/setup.sh" --show
exec "$root/build/mirelda" "$@"
