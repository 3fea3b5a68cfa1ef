#!/usr/bin/env bash
# Sets the project up (packages and build) and starts the show. Any options
# are handed to the show, e.g. ./play.sh --windowed --resolution 1280x720
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
exec "$root/build/mirelda" "$@"
