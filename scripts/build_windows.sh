#!/usr/bin/env bash
# Builds the Windows executable, build-windows/mirelda.exe, from Linux: one
# statically linked console program that needs only the DLLs every Windows
# has. Three steps:
#
#   1. installs what is missing (Debian packages: the mingw-w64 cross
#      compiler with POSIX threads, Wine for running the result, and CMake,
#      Ninja and a native compiler for the build itself);
#   2. builds the build-time tools for this machine (build-windows/tools),
#      since a cross build cannot run the tools it builds;
#   3. cross-builds the show (build-windows), with those tools.
#
#   scripts/build_windows.sh [--no-install]
#
#   --no-install   install nothing: a missing command ends the script with
#                  the packages that would provide it
#
# MIRELDA_BUILD_JOBS=N in the environment limits the compile jobs (Ninja's
# default: one per core and two more).
#
# The tests of the result run under Wine: ctest -L windows in build/.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/lib/cross_build.sh"
readInstallOption "$@"

# The commands the build and the Windows tests need, each with the packages
# that provide it. Wine's 64-bit loader is a package of its own (wine64),
# which the wine command needs to run a 64-bit program.
commands=(cmake ninja c++ x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump wine wine64)
declare -A packagesOf=(
    [cmake]="cmake"
    [ninja]="ninja-build"
    [c++]="build-essential"
    [x86_64-w64-mingw32-g++-posix]="g++-mingw-w64-x86-64-posix"
    [x86_64-w64-mingw32-objdump]="g++-mingw-w64-x86-64-posix"
    [wine]="wine wine64"
    [wine64]="wine wine64"
)

# Debian's wine64 puts its loader in /usr/lib/wine, off the PATH.
hasCommand() {
    command -v "$1" >/dev/null 2>&1 || { [[ $1 == wine64 ]] && [[ -x /usr/lib/wine/wine64 ]]; }
}

# With the packages Wine recommends: its own fonts (the dialog's text), the
# X extensions and the GL and sound libraries it loads at run time.
installMissingCommands

cd "$root" || fail "cannot enter $root"
readBuildJobs
tools="$root/build-windows/tools"
cross="$root/build-windows"

buildHostTools "$tools"

echo "build_windows: the Windows build ($cross)"
cmake -S . -B "$cross" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DMIRELDA_HOST_TOOLS="$tools" \
    >/dev/null || fail "configuring the Windows build failed (cmake, above)"
ninja -C "$cross" "${jobs[@]}" || fail "the Windows build failed (ninja, above)"

exe="$cross/mirelda.exe"
[[ -f $exe ]] || fail "the build ended without $exe"
bytes=$(stat -c %s "$exe")
echo "build-windows/mirelda.exe: $bytes bytes ($(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1048576 }'))"
