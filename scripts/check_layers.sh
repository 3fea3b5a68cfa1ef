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

# Every C++ file of the tree, build folders (those with a CMakeCache.txt) left out.
files=()
while IFS= read -r -d '' dir; do
    name="${dir#./}"
    [[ "$name" == .* || -e "$dir/CMakeCache.txt" ]] && continue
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
/^[ \t]*#[ \t]*include[ \t]*"/ {
    target = $0
    sub(/^[^"]*"/, "", target)
    sub(/".*$/, "", target)
    to = target
    if (index(to, "/") == 0) to = from; else sub(/\/.*/, "", to)
    count[from " -> " to]++
    if (from in beside) next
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
