#!/usr/bin/env bash
# The whole show recorded headless (64x36, 25 frames/s) by the sanitized
# build, with its resident memory sampled every second: a check for leaks,
# memory that grows scene by scene, and sanitizer reports over a full run.
# Not part of the test run; it takes a while (the soundtrack render, then
# 2526 frames), so it runs nice'd.
#
#   scripts/soak.sh [--build DIR] [--out DIR]
#
# DIR of --build is a build with MIRELDA_SANITIZE=ON (default build-sanitize/,
# configured and its executable built when missing). --out keeps the recording
# and the logs there (default: a temporary directory, removed at the end).
# Checks: exit status 0; frame000001.bmp up to the show's last frame and
# nothing else but sfx.raw; every frame a 24-bit 64x36 BMP whose header
# states its true size; sfx.raw a whole number of stereo frames, as long as
# the song; no sanitizer report. Prints the resident memory per phase
# (loading, then each scene: first, peak, last sample) and fails when the
# last scene ends more than 8 MiB above the first scene's peak.
#
# AddressSanitizer keeps freed blocks in a quarantine (256 MiB by default)
# which would look like growth; here it is held at 16 MiB, still enough to
# catch a use after free of anything freed in the last few frames.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-sanitize"
out=
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,24p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak: unknown argument $1" >&2; exit 2 ;;
    esac
done
if [ -z "$out" ]; then
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ ! -x "$build/mirelda" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRELDA_SANITIZE=ON \
        -DMIRELDA_BENCHMARKS=OFF >/dev/null
    nice -n 10 cmake --build "$build" --target mirelda
fi

record="$out/record"
reports="$out/sanitizer-reports"
rm -rf "$record" "$reports"
mkdir -p "$reports"
# intercept_tls_get_addr=0: GCC 12's LeakSanitizer misreads the dynamic TLS
# of a process whose JACK peer went away and crashes in its check at exit.
# Without tracking dynamic TLS it scans fewer roots, which can only add
# reports, never hide one.
export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:intercept_tls_get_addr=0:quarantine_size_mb=16"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
export MIRELDA_SANITIZER_REPORTS="$reports"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan_suppressions.txt:print_suppressions=0"

start=$(date +%s)
nice -n 10 "$build/mirelda" --headless --resolution 64x36 --record "$record" --fps 25 \
    >"$out/console.txt" 2>"$out/errors.txt" &
pid=$!
# One sample a second: seconds since the start, VmRSS in KiB, frames written.
: >"$out/memory.txt"
while kill -0 "$pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    frames=$( (ls "$record" 2>/dev/null || true) | grep -c '^frame' || true)
    [ -n "$rss" ] && echo "$(($(date +%s) - start)) $rss $frames" >>"$out/memory.txt"
    sleep 1
done
status=0
wait "$pid" || status=$?
seconds=$(($(date +%s) - start))

python3 - "$record" "$out/memory.txt" "$root/shaders/programs.txt" "$reports" "$status" "$seconds" <<'PY'
import os, re, struct, sys

record, memoryFile, programs, reports, status, seconds = sys.argv[1:7]
status, seconds = int(status), int(seconds)
rate, width, height = 25, 64, 36
problems = []

# The scenes and the show's end from the program table, counted the way the
# recorder counts frames.
starts = []
for line in open(programs):
    m = re.match(r'\s*scene\s+"([^"]+)"\s+([0-9.]+)f?', line)
    if m:
        starts.append((m.group(1), float(m.group(2))))
endTime = 101.0  # the last show time drawn (endTime of the show state)
frameCount = 0
while (1.0 / rate) * frameCount <= endTime:
    frameCount += 1

if status != 0:
    problems.append(f"exit status {status}")
files = sorted(os.listdir(record)) if os.path.isdir(record) else []
frames = [f for f in files if re.fullmatch(r"frame\d{6}\.bmp", f)]
others = [f for f in files if f not in frames and f != "sfx.raw"]
if others:
    problems.append(f"unexpected files: {others[:5]}")
expected = [f"frame{n:06d}.bmp" for n in range(1, frameCount + 1)]
if frameCount == 0 or frames != expected:
    problems.append(f"{len(frames)} frame files, expected frame000001.bmp to frame{frameCount:06d}.bmp")
stride = (3 * width + 3) // 4 * 4
size = 54 + stride * height
bad = []
for f in frames:
    path = os.path.join(record, f)
    with open(path, "rb") as h:
        header = h.read(54)
    ok = (len(header) == 54 and header[:2] == b"BM" and os.path.getsize(path) == size and
          struct.unpack_from("<I", header, 2)[0] == size and struct.unpack_from("<I", header, 10)[0] == 54 and
          struct.unpack_from("<ii", header, 18) == (width, height) and struct.unpack_from("<H", header, 28)[0] == 24)
    if not ok:
        bad.append(f)
if bad:
    problems.append(f"{len(bad)} frames with a wrong header or size, first {bad[0]}")
sfx = os.path.join(record, "sfx.raw")
if not os.path.exists(sfx):
    problems.append("no sfx.raw")
else:
    sfxBytes = os.path.getsize(sfx)
    if sfxBytes % 4 or sfxBytes // 4 < endTime * 44100:
        problems.append(f"sfx.raw of {sfxBytes} bytes is not the whole song in 16-bit stereo")
found = os.listdir(reports)
for name in found:
    sys.stderr.write(open(os.path.join(reports, name), errors="replace").read())
if found:
    problems.append(f"{len(found)} sanitizer report(s)")

# Memory per phase: loading (no frame written yet), then each scene by the
# frames written when the sample was taken.
samples = [tuple(int(v) for v in line.split()) for line in open(memoryFile) if line.strip()]
def sceneOf(written):
    if written == 0:
        return "loading"
    t = (written - 1) / rate
    name = starts[0][0]
    for scene, start in starts:
        if t >= start:
            name = scene
    return name
phases = []
for second, rss, written in samples:
    phase = sceneOf(written)
    if not phases or phases[-1][0] != phase:
        phases.append((phase, []))
    phases[-1][1].append(rss)
print(f"soak: {len(frames)} frames in {seconds} s, exit status {status}")
print(f"{'phase':20} {'samples':>7} {'first':>8} {'peak':>8} {'last':>8}  (VmRSS, MiB)")
for phase, values in phases:
    print(f"{phase:20} {len(values):7} {values[0] / 1024:8.1f} {max(values) / 1024:8.1f} {values[-1] / 1024:8.1f}")
scenes = [values for phase, values in phases if phase != "loading"]
if samples:
    print(f"whole run: first {samples[0][1] / 1024:.1f} MiB, peak {max(s[1] for s in samples) / 1024:.1f} MiB, "
          f"last {samples[-1][1] / 1024:.1f} MiB")
if len(scenes) >= 2:
    growth = scenes[-1][-1] - max(scenes[0])
    print(f"last scene's end against the first scene's peak: {growth / 1024:+.1f} MiB")
    if growth > 8 * 1024:
        problems.append(f"resident memory grew by {growth / 1024:.1f} MiB from the first scene to the last")
for p in problems:
    print("soak: FAILED: " + p)
sys.exit(1 if problems else 0)
PY
