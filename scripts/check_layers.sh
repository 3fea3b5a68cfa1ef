#!/usr/bin/env bash
# The source folders are layers, lowest first:
#
#   data      built-in data (data/, and generated/ in the build folder)
#   platform  console, GL entry points, window and pump, settings, MIDI
#   gpu       shader and program tables, screen targets and quad, font texture
#   audio     soundtrack, playback, show clock and the state the show shares
#   show      entry function, loading, frame pipeline, command line, recording
#
# A file includes ("...") only from its own layer and the layers below it.
# This fails, naming file and line, for an include from a layer above, from a
# folder that is no layer, or for C++ source in such a folder. tests/, bench/
# and tools/ stand beside the program and may include from any layer.
#
# The platform layer is one interface (the headers in platform/ itself) and a
# backend per system in a folder of its own (platform/linux, platform/win32,
# ...). Only a backend's own files include from its folder; the interface and
# every layer above include no backend header and no system header of one
# (SDL, GTK, Win32, POSIX, ALSA, JACK, RtMidi, emscripten), so gpu/, audio/
# and show/ compile unchanged for every backend.
#
# Usage: scripts/check_layers.sh [--graph] [source root]
#   --graph  also prints which folder includes which, with counts
set -euo pipefail

graph=0
if [[ "${1:-}" == "--graph" ]]; then
    graph=1
    shift
fi
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

layers=(data platform gpu audio show)
outside=(tests bench tools)

# Every C++ file of the tree, build folders (build, build-*, any with a
# CMakeCache.txt) left out.
files=()
while IFS= read -r -d '' dir; do
    name="${dir#./}"
    [[ "$name" == .* || "$name" == build || "$name" == build-* || -e "$dir/CMakeCache.txt" ]] && continue
    while IFS= read -r -d '' file; do
        files+=("${file#./}")
    done < <(find "$dir" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
done < <(find . -mindepth 1 -maxdepth 1 -type d -print0 | sort -z)
while IFS= read -r -d '' file; do
    files+=("${file#./}")
done < <(find . -mindepth 1 -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

awk -v graph="$graph" -v layerList="${layers[*]}" -v outsideList="${outside[*]}" '
BEGIN {
    n = split(layerList, names, " ")
    for (i = 1; i <= n; ++i) rank[names[i]] = i
    rank["generated"] = rank["data"]
    split(outsideList, others, " ")
    for (i in others) beside[others[i]] = 1
    failed = 0
}
FNR == 1 {
    from = FILENAME
    sub(/\/.*/, "", from)
    if (from == FILENAME) from = "."
    if (!(from in rank) && !(from in beside)) {
        printf "%s: C++ source in %s/, which is no layer (%s)\n", FILENAME, from, layerList
        failed = 1
    }
}
# A system header of a backend, outside the folder of a backend.
/^[ \t]*#[ \t]*include[ \t]*</ && !(from in beside) && !(FILENAME ~ /^platform\/[^\/]+\//) {
    header = $0
    sub(/^[^<]*</, "", header)
    sub(/>.*$/, "", header)
    if (header ~ /^(SDL2?\/|gtk\/|gdk\/|glib|windows\.h|winsock|mmsystem|unistd\.h|fcntl\.h|poll\.h|signal\.h|csignal|dlfcn\.h|pthread\.h|sys\/|alsa\/|jack\/|RtMidi|rtmidi\/|emscripten)/) {
        printf "%s:%d: includes <%s>, which belongs in a platform backend (platform/<system>/)\n", FILENAME, FNR, header
        failed = 1
    }
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0
    sub(/^[^"]*"/, "", target)
    sub(/".*$/, "", target)
    to = target
    if (index(to, "/") == 0) to = from; else sub(/\/.*/, "", to)
    count[from " -> " to]++
    if (from in beside) next
    # A backend header: only its own folder includes it.
    if (target ~ /^platform\/[^\/]+\//) {
        backend = target
        sub(/\/[^\/]*$/, "", backend)
        if (index(FILENAME, backend "/") != 1) {
            printf "%s:%d: includes \"%s\" of the %s backend; outside it only the interface in platform/ may be included\n", FILENAME, FNR, target, backend
            failed = 1
        }
    }
    if (!(to in rank)) {
        printf "%s:%d: includes \"%s\" from %s/, which is no layer (%s)\n", FILENAME, FNR, target, to, layerList
        failed = 1
    } else if ((from in rank) && rank[to] > rank[from]) {
        printf "%s:%d: includes \"%s\": the %s layer is above %s\n", FILENAME, FNR, target, to, from
        failed = 1
    }
}
END {
    if (graph) {
        for (edge in count) printf "%s %d\n", edge, count[edge] | "sort"
        close("sort")
    }
    exit failed
}' "${files[@]}"
