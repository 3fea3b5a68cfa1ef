#!/usr/bin/env bash
# Sets the show up (its packages and the executable) and starts it. Any
# options are handed to the show, e.g. ./play.sh --windowed --resolution 1280x720
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh" --show
exec "$root/build/mirelda" "$@"
