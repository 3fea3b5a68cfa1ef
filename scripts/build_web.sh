#!/usr/bin/env bash
# Builds the browser build into build-web/: index.html, page.js, mirelda.js
# and mirelda.wasm, a static page to serve from any web server (WebGL2 in
# the browser; web/page.js says what its address takes). Three steps:
#
#   1. installs what is missing (Debian packages: emscripten, and CMake,
#      Ninja and a native compiler for the build itself);
#   2. builds the build-time tools for this machine (build-web/tools),
#      since the browser build cannot run the tools it builds;
#   3. builds the show with emscripten (build-web), with those tools.
#
#   scripts/build_web.sh [--no-install]
#
#   --no-install   install nothing: a missing command ends the script with
#                  the packages that would provide it
#
# MIRELDA_BUILD_JOBS=N in the environment limits the compile jobs (Ninja's
# default: one per core and two more).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/cross_build.sh"
readInstallOption "$@"

# The commands the build needs, each with the packages that provide it.
commands=(cmake ninja c++ em++ emcmake node)
declare -A packagesOf=(
    [cmake]="cmake"
    [ninja]="ninja-build"
    [c++]="build-essential"
    [em++]="emscripten"
    [emcmake]="emscripten"
    [node]="nodejs"
)

installMissingCommands

# Debian's emscripten runs its JavaScript tools with the system's node,
# which finds Debian's node modules only through NODE_PATH.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

cd "$root" || fail "cannot enter $root"
readBuildJobs
web="$root/build-web"
tools="$web/tools"

buildHostTools "$tools"

# Emscripten's toolchain marks the build as a cross build, so the tools come
# from MIRELDA_HOST_TOOLS.
echo "build_web: the browser build ($web)"
emcmake cmake -S . -B "$web" -G Ninja -DMIRELDA_HOST_TOOLS="$tools" >/dev/null ||
    fail "configuring the browser build failed (cmake, above)"
ninja -C "$web" "${jobs[@]}" || fail "the browser build failed (ninja, above)"

for file in index.html page.js mirelda.js mirelda.wasm; do
    [[ -f $web/$file ]] || fail "the build ended without $web/$file"
done
for file in index.html page.js mirelda.js mirelda.wasm; do
    bytes=$(stat -c %s "$web/$file")
    echo "build-web/$file: $bytes bytes ($(awk -v b="$bytes" 'BEGIN { printf "%.1f KB", b / 1024 }'))"
done
