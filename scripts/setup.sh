#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing) and
# builds it into build/. Used by play.sh and test.sh:
#
#   scripts/setup.sh           everything: the show, its tests and benchmarks
#   scripts/setup.sh --show    only what the show needs: its packages, and the
#                              executable with its build-time tools
#
# The packages go in one apt-get call: librtmidi-dev alone would pull the
# other JACK and remove jackd2.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
show_only=0
if [[ ${1:-} == --show ]]; then
    show_only=1
elif (($#)); then
    echo "usage: scripts/setup.sh [--show]" >&2
    exit 2
fi

# What building and running the show needs (ffmpeg for --video).
packages=(
    build-essential cmake ninja-build pkg-config
    libsdl2-dev libgl-dev libgl1-mesa-dri libegl-mesa0
    libgtk-3-dev
    librtmidi-dev libjack-jackd2-dev
    ffmpeg
)
# What the tests and benchmarks need besides: their libraries, sox for
# reading sound back, strace for watching what a run opens, a virtual X
# server and its tools for the dialog, a JACK server for MIDI, a PulseAudio
# server for the audio libraries' chatter, glslangValidator for checking the
# browser build's GLSL ES shaders, Chromium for the browser build's tests
# (their puppeteer-core comes from npm, with the machine's Node.js), and
# slurm-wlm, munge and GNU parallel for running the many-machine recipes for
# real (a one-node cluster of the tests' own); lintian, desktop-file-utils and
# man-db for checking the Debian package.
if ((!show_only)); then
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
        sox strace glslang-tools
        libx11-dev libxtst-dev xvfb xdotool imagemagick x11-utils
        jackd2
        pulseaudio
        chromium
        slurm-wlm munge parallel
        lintian desktop-file-utils man-db
    )
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="$root/build"
if ((show_only)); then
    # A new build folder leaves the tests and benchmarks out (their libraries
    # may be missing); one that test.sh set up keeps them, but only the
    # executable is built.
    options=()
    [[ -f $build/CMakeCache.txt ]] || options=(-DMIRELDA_TESTS=OFF -DMIRELDA_BENCHMARKS=OFF)
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    cmake --build "$build" --target mirelda
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRELDA_TESTS=ON -DMIRELDA_BENCHMARKS=ON \
        >/dev/null
    cmake --build "$build"
fi
