#!/usr/bin/env bash
# Compares what two builds of the show put out, byte for byte: still frames at a
# table of show times, sizes, FSAA factors and debug-view settings, and the
# exported soundtrack. A speed change is only taken when nothing differs.
#
#   scripts/compare_outputs.sh [options] A B     compare build A with build B
#   scripts/compare_outputs.sh --record FILE [options] A
#                                                write the hashes of A's outputs
#   scripts/compare_outputs.sh --check FILE A    compare A with recorded hashes
#
# A and B are executables (a path) or git revisions of this repository, which
# are built (target mirelda only) in a temporary worktree.
#
# Options:
#   --table full|ci     frames: the full table (52 frames at 320x180 and
#                       333x187, the default) or the small CI table (64x36)
#   --audio none|stretch|full
#                       soundtrack: nothing, one stretch of S = 128 blocks (the
#                       default), or the whole soundtrack at S = 128 and 512
#                       (minutes per build on a software renderer)
#   --frames-only       same as --audio none
#   --jobs N            frames rendered at the same time (default 1)
#
# Outputs are kept per executable (by its SHA-256) under $MIRELDA_COMPARE_CACHE
# (default /tmp/mirelda-compare), so a build's outputs are made only once.
# The exit status is 0 when everything matches, 1 when something differs, 2 on
# a usage or build error.
#
# A soundtrack stretch is cut out of an export. Builds that know the developer
# variable MIRELDA_SFX_BLOCKS=FIRST-LAST render only those blocks (the others
# stay silent); older builds render the whole soundtrack, which gives the same
# bytes for the stretch, only slower.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${MIRELDA_COMPARE_CACHE:-/tmp/mirelda-compare}
table=full
audio=stretch
jobs=1
mode=compare
hashFile=
# The stretch: S = 128 blocks 216 to 219, 78.4 to 79.9 s, where every
# instrument track and both drum tracks sound.
stretchSize=128
stretchFirst=216
stretchLast=219

usage() {
    sed -n '2,30p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

positional=()
while [ $# -gt 0 ]; do
    case "$1" in
    --table) table=$2; shift 2 ;;
    --audio) audio=$2; shift 2 ;;
    --frames-only) audio=none; shift ;;
    --jobs) jobs=$2; shift 2 ;;
    --record) mode=record; hashFile=$2; shift 2 ;;
    --check) mode=check; hashFile=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "compare_outputs: unknown option $1" >&2; usage ;;
    *) positional+=("$1"); shift ;;
    esac
done
case "$table" in full|ci) ;; *) echo "compare_outputs: --table full or ci" >&2; exit 2 ;; esac
case "$audio" in none|stretch|full) ;; *) echo "compare_outputs: --audio none, stretch or full" >&2; exit 2 ;; esac

# The frame table: show time, size, FSAA factor, debug view (0 or 1).
frameTable() {
    if [ "$table" = ci ]; then
        for t in 9.5 20 40 70 85 96; do echo "$t 64x36 36 0"; done
        echo "13 64x36 1 1"
        return
    fi
    # Every scene, both sides of every scene boundary, the caption, the end.
    for t in 0 0.5 5 8.5 9.5 10.5 11.99 12 12.3 13 20 30 35 35.83 35.84 40 50 58.68 58.7 65 70 \
        81.54 81.55 83.15 86.01 90 92.97 92.98 93 96 100 100.5 100.99 101; do
        echo "$t 320x180 36 0"
    done
    # An odd size, FSAA 1 and the debug view.
    for t in 9.5 20 40 70 85 95; do echo "$t 333x187 36 0"; done
    for t in 5 20 40 70 85 95; do echo "$t 320x180 1 0"; done
    for t in 9.5 35 70 100; do echo "$t 320x180 36 1"; done
    echo "96 333x187 1 1"
    echo "13 333x187 36 1"
}

frameName() { # time size fsaa debug
    echo "frame_t$1_$2_fsaa$3_debug$4.bmp"
}

# Resolves A or B to an executable: a path as it is, a revision built once.
resolveBuild() {
    local what=$1
    if [ -f "$what" ] && [ -x "$what" ]; then
        realpath "$what"
        return
    fi
    local commit
    if ! commit=$(git -C "$repo" rev-parse --verify --quiet "$what^{commit}"); then
        echo "compare_outputs: $what is neither an executable nor a revision" >&2
        exit 2
    fi
    local exe="$cache/builds/mirelda-$commit"
    if [ ! -x "$exe" ]; then
        local tree="$cache/trees/$commit"
        mkdir -p "$cache/builds" "$cache/trees"
        rm -rf "$tree"
        git -C "$repo" worktree add --detach --quiet "$tree" "$commit" >&2
        local launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        echo "compare_outputs: building $commit" >&2
        if ! { cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
                 -DMIRELDA_TESTS=OFF -DMIRELDA_BENCHMARKS=OFF "${launcher[@]}" >/dev/null &&
               ninja -C "$tree/build" mirelda >/dev/null; } >&2; then
            echo "compare_outputs: the build of $commit failed" >&2
            exit 2
        fi
        cp "$tree/build/mirelda" "$exe"
        git -C "$repo" worktree remove --force "$tree" >&2
    fi
    echo "$exe"
}

outputDir() { # executable
    local sum
    sum=$(sha256sum "$1" | cut -c1-16)
    echo "$cache/outputs/$sum"
}

renderFrame() { # executable dir time size fsaa debug
    local exe=$1 dir=$2 t=$3 size=$4 fsaa=$5 debug=$6
    local out
    out="$dir/$(frameName "$t" "$size" "$fsaa" "$debug")"
    [ -f "$out" ] && return 0
    local extra=()
    [ "$debug" = 1 ] && extra=(--debug-view)
    if ! "$exe" --headless --resolution "$size" --fsaa "$fsaa" "${extra[@]}" --time "$t" \
        --screenshot "$out.part" >/dev/null 2>"$out.log"; then
        echo "compare_outputs: no frame at $t s $size fsaa $fsaa debug $debug (see $out.log)" >&2
        rm -f "$out.part"
        : >"$out.failed"
        return 0
    fi
    mv "$out.part" "$out"
}
export -f renderFrame frameName

# Renders every frame of the table that is not there yet.
renderFrames() { # executable dir
    local exe=$1 dir=$2
    mkdir -p "$dir"
    frameTable | xargs -P "$jobs" -L 1 bash -c 'renderFrame "$0" "$1" "$2" "$3" "$4" "$5"' "$exe" "$dir"
}

# Exports the soundtrack at block size S, whole or (with a stretch) only the
# blocks of the stretch where the build can.
exportAudio() { # executable dir S [first-last]
    local exe=$1 dir=$2 size=$3 blocks=${4:-}
    local out="$dir/audio_s$size${blocks:+_$blocks}.raw"
    if [ -f "$out" ]; then echo "$out"; return; fi
    # A whole export serves any stretch as well.
    if [ -n "$blocks" ] && [ -f "$dir/audio_s$size.raw" ]; then echo "$dir/audio_s$size.raw"; return; fi
    echo "compare_outputs: exporting the soundtrack at S = $size${blocks:+, blocks $blocks} with $exe" >&2
    if ! MIRELDA_SFX_BLOCKS=$blocks "$exe" --headless --resolution 64x36 --sfx-block "$size" \
        --export-audio "$out.part" >"$out.log" 2>&1; then
        echo "compare_outputs: the export failed (see $out.log)" >&2
        exit 2
    fi
    mv "$out.part" "$out"
    echo "$out"
}

# The SHA-256 of blocks first ... last (of S x S frames, 4 bytes each) of a raw export.
stretchHash() { # file S first last
    local bytes=$(($2 * $2 * 4))
    tail -c +$(($3 * bytes + 1)) "$1" | head -c $((($4 - $3 + 1) * bytes)) | sha256sum | cut -d' ' -f1
}

# Writes "kind key hash" lines for every output of the executable.
hashOutputs() { # executable
    local exe=$1 dir
    dir=$(outputDir "$exe")
    renderFrames "$exe" "$dir"
    while read -r t size fsaa debug; do
        local f
        f="$dir/$(frameName "$t" "$size" "$fsaa" "$debug")"
        if [ -f "$f" ]; then
            echo "frame $t $size $fsaa $debug $(sha256sum "$f" | cut -d' ' -f1)"
        else
            echo "frame $t $size $fsaa $debug none"
        fi
    done < <(frameTable)
    case "$audio" in
    stretch)
        local file
        file=$(exportAudio "$exe" "$dir" $stretchSize "$stretchFirst-$stretchLast")
        echo "audio $stretchSize $stretchFirst-$stretchLast $(stretchHash "$file" $stretchSize $stretchFirst $stretchLast)"
        ;;
    full)
        for size in 128 512; do
            local file
            file=$(exportAudio "$exe" "$dir" $size)
            echo "audio $size all $(sha256sum "$file" | cut -d' ' -f1)"
        done
        ;;
    esac
}

compareHashes() { # expected actual labelA labelB
    local differ=0 total=0
    while read -r kind a1 a2 a3 a4 hash; do
        local key="$kind $a1 $a2 $a3 $a4"
        [ "$kind" = audio ] && key="$kind $a1 $a2" && hash=$a3
        local other
        other=$(grep -F -- "$key " "$2" | head -1 | awk '{print $NF}')
        total=$((total + 1))
        if [ -z "$other" ]; then
            echo "MISSING  $key (not in $4)"
            differ=$((differ + 1))
        elif [ "$other" != "$hash" ]; then
            echo "DIFFER   $key"
            differ=$((differ + 1))
        fi
    done <"$1"
    echo "compare_outputs: $((total - differ)) of $total outputs identical ($3 against $4)"
    [ "$differ" = 0 ]
}

mkdir -p "$cache/outputs"
case "$mode" in
compare)
    [ ${#positional[@]} = 2 ] || usage
    exeA=$(resolveBuild "${positional[0]}")
    exeB=$(resolveBuild "${positional[1]}")
    hashOutputs "$exeA" >"$cache/hashes_a.$$"
    hashOutputs "$exeB" >"$cache/hashes_b.$$"
    status=0
    compareHashes "$cache/hashes_a.$$" "$cache/hashes_b.$$" "${positional[0]}" "${positional[1]}" || status=1
    # cmp, frame by frame, as the final word on the frames that differ.
    dirA=$(outputDir "$exeA"); dirB=$(outputDir "$exeB")
    while read -r t size fsaa debug; do
        f=$(frameName "$t" "$size" "$fsaa" "$debug")
        if [ -f "$dirA/$f" ] && [ -f "$dirB/$f" ] && ! cmp -s "$dirA/$f" "$dirB/$f"; then
            cmp "$dirA/$f" "$dirB/$f" | head -1 || true
        fi
    done < <(frameTable)
    rm -f "$cache/hashes_a.$$" "$cache/hashes_b.$$"
    exit $status
    ;;
record)
    [ ${#positional[@]} = 1 ] || usage
    exe=$(resolveBuild "${positional[0]}")
    {
        echo "# Output hashes of $(basename "${positional[0]}"): scripts/compare_outputs.sh --table $table --audio $audio"
        hashOutputs "$exe"
    } >"$hashFile"
    echo "compare_outputs: wrote $hashFile"
    ;;
check)
    [ ${#positional[@]} = 1 ] || usage
    exe=$(resolveBuild "${positional[0]}")
    # The table and the audio part are those the hashes were recorded with.
    table=$(sed -n 's/^#.*--table \([a-z]*\).*/\1/p' "$hashFile" | head -1)
    audio=$(sed -n 's/^#.*--audio \([a-z]*\).*/\1/p' "$hashFile" | head -1)
    grep -v '^#' "$hashFile" >"$cache/expected.$$"
    hashOutputs "$exe" >"$cache/actual.$$"
    status=0
    compareHashes "$cache/expected.$$" "$cache/actual.$$" "$hashFile" "$exe" || status=1
    rm -f "$cache/expected.$$" "$cache/actual.$$"
    exit $status
    ;;
esac
