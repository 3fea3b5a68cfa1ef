#!/usr/bin/env bash
# Peak resident memory (the kernel's maximum resident set size of the process)
# of the show run headless at one size, per way of running it, next to a bare
# GL context opened the same way (build/bench/mirelda_bare_context), which is
# what the driver (Mesa llvmpipe, SDL, the GL libraries) holds before the show
# asks for anything. Columns per build: peak; peak minus the bare context's;
# the largest anonymous part seen (sampled every 20 ms: heap and driver
# memory without the pages of library code such as LLVM's); the resident set
# at the last sample before the process ended (what it still held then).
#
#   bench/memory.sh [--size WxH] [--time T]... [--shader-cache] BUILD_DIR...
#
# BUILD_DIR is a build directory (mirelda and bench/mirelda_bare_context in
# it); given several, each mode is run with each build in turn so that their
# figures sit side by side. Defaults: 1280x720, still frames at 40 and 85 s.
#
# Modes:
#   bare context   the bare context, one cleared frame
#   loading bar    the show's still of the loading bar (one small program)
#   still T        --time T --screenshot: every shader compiled and linked,
#                  one frame drawn, no soundtrack
#   audio export   --export-audio: the soundtrack buffer, synthesizer program
#                  and its target (only block 0 rendered, MIRELDA_SFX_BLOCKS=0-0:
#                  the buffer is the whole song's either way)
#   recording      --record --fps 25 --frames 1-5: shaders, the soundtrack for
#                  sfx.raw (block 0 rendered), five frames written
# Mesa's on-disk shader cache is switched off so that runs do not depend on
# what an earlier run left in it. With --shader-cache it is on (a fresh one
# for this run) and warm: every command runs once before it is measured, as
# a user's second start of the show would find it.
set -euo pipefail

size=1280x720
cache=off
times=()
builds=()
while [ $# -gt 0 ]; do
    case "$1" in
    --size) size=$2; shift 2 ;;
    --time) times+=("$2"); shift 2 ;;
    --shader-cache) cache=on; shift ;;
    -h|--help) sed -n '2,30p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
    esac
done
((${#builds[@]})) || { echo "memory: give at least one build directory" >&2; exit 2; }
((${#times[@]})) || times=(40 85)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$cache" = off ]; then
    export MESA_SHADER_CACHE_DISABLE=true
else
    unset MESA_SHADER_CACHE_DISABLE
    export MESA_SHADER_CACHE_DIR=$work/shader-cache
fi

# One command's memory in KiB, as "peak anon last": the peak resident set
# (the kernel's count), the largest anonymous part seen (heap and mappings of
# the process and its driver, not the pages of library code), and the
# resident set at the last look before it ended (what it still held). The
# command's output is dropped; a failing command ends the script.
measure() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
run = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
anon = last = 0
while run.poll() is None:
    try:
        fields = dict(line.split(":", 1) for line in open(f"/proc/{run.pid}/status"))
        if "RssAnon" in fields:
            anon = max(anon, int(fields["RssAnon"].split()[0]))
            last = int(fields["VmRSS"].split()[0])
    except (OSError, ValueError):
        pass
    time.sleep(0.02)
err = run.stderr.read()
if run.wait() != 0:
    sys.stderr.write(err.decode(errors="replace"))
    sys.exit("memory: failed: " + " ".join(sys.argv[1:]))
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, anon, last)
PY
}

mib() { awk -v k="$1" 'BEGIN { printf "%7.1f", k / 1024 }'; }

printf '%-15s' "MiB ($size)"
for build in "${builds[@]}"; do
    label=$build
    ((${#label} <= 31)) || label="...${label: -28}"
    printf ' | %-31s' "$label"
done
printf '\n%-15s' ""
for build in "${builds[@]}"; do printf ' | %7s %7s %7s %7s' peak "-bare" anon last; done
echo

declare -A bare
row() {
    local label=$1; shift
    printf '%-15s' "$label"
    local b=0
    for build in "${builds[@]}"; do
        local exe=$build/mirelda
        local args=()
        for a in "$@"; do args+=("${a//@OUT@/$work/out$b}"); done
        rm -rf "$work/out$b" "$work/out$b".*
        local figures
        if [ "$label" = "bare context" ]; then
            figures=($(measure "$build/bench/mirelda_bare_context" "$size"))
            bare[$b]=${figures[0]}
        else
            [ "$cache" = off ] || measure env "${args[@]/#@EXE@/$exe}" >/dev/null
            figures=($(measure env "${args[@]/#@EXE@/$exe}"))
        fi
        printf ' | %s %s %s %s' "$(mib "${figures[0]}")" "$(mib $((figures[0] - bare[$b])))" \
            "$(mib "${figures[1]}")" "$(mib "${figures[2]}")"
        b=$((b + 1))
    done
    echo
}

row "bare context"
row "loading bar" @EXE@ --headless --resolution "$size" --loading-bar 0.5 --screenshot @OUT@.bmp
for t in "${times[@]}"; do
    row "still $t s" @EXE@ --headless --resolution "$size" --time "$t" --screenshot @OUT@.bmp
done
row "audio export" MIRELDA_SFX_BLOCKS=0-0 @EXE@ --headless --resolution "$size" --export-audio @OUT@.wav
row "record 1-5" MIRELDA_SFX_BLOCKS=0-0 @EXE@ --headless --resolution "$size" --record @OUT@ --fps 25 \
    --frames 1-5
