#!/usr/bin/env bash
# Serves the browser build (build-web/, made by scripts/build_web.sh) on this
# machine only, at http://127.0.0.1:PORT/ (default 8000), until Ctrl+C.
#
#   scripts/serve_web.sh [PORT]
#
# Any static web server serves the page as well: the four files of build-web/
# (index.html, page.js, mirelda.js, mirelda.wasm) are all it needs; .wasm
# files should go out as application/wasm.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port=${1:-8000}
if (($# > 1)) || ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
    echo "usage: scripts/serve_web.sh [PORT]   (PORT: 1 to 65535, default 8000)" >&2
    exit 2
fi
[[ -f $root/build-web/index.html && -f $root/build-web/mirelda.wasm ]] ||
    { echo "serve_web: build-web/ has no page; scripts/build_web.sh builds it" >&2; exit 1; }
command -v python3 >/dev/null || { echo "serve_web: python3 is needed to serve the page" >&2; exit 1; }
echo "serve_web: the show at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$root/build-web" "$port"
