#!/usr/bin/env bash
# Renders the show as a video in parts with GNU parallel, on this machine or
# over ssh on many, the sound here beside them, and joins the parts with
# render_parts.sh join:
#
#   parallel_render.sh N OUT [mirelda options]
#
# N is the parts' count; the options are the show's (--resolution WxH,
# --fps R, --frames A-B, --video-lossless, ...; --headless is implied). The
# parts are OUT.parts/part-FIRST-LAST.EXT, removed after a join; a part whose
# job failed makes the join refuse with a line naming it, and OUT is left
# alone. Parallel's own options come from the environment variable PARALLEL:
#
#   PARALLEL='-j 2'                                   two jobs at a time here
#   PARALLEL='--sshlogin 2/host1,2/host2,: --cleanup'  two on each host and here
#
# Every host needs the program at the same path (MIRELDA, default
# build/mirelda beside this script); the parts come back with --return to the
# same full path (add --cleanup to PARALLEL when the hosts do not share this
# file system with here, to remove their copies).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mirelda=$(realpath "${MIRELDA:-$here/../build/mirelda}")
die() { echo "parallel_render.sh: $*" >&2; exit 2; }

(($# >= 2)) || die "expected N OUT [mirelda options]"
parts=$1 out=$2
shift 2
[[ $parts =~ ^[1-9][0-9]*$ ]] || die "expected a number of parts, not \"$parts\""
dir=$(realpath -m "$out.parts") extension=${out##*.}

# The frame rate, range, lossless and silent flags; the other options in rest.
rate=60 frames='' lossless=() mute=0 rest=()
while (($#)); do
    case $1 in
    --fps) rate=$2; shift ;;
    --fps=*) rate=${1#*=} ;;
    --frames) frames=$2; shift ;;
    --frames=*) frames=${1#*=} ;;
    --video-lossless) lossless=(--video-lossless) ;;
    --mute | --no-sound) mute=1 ;;
    --headless) ;;
    *) rest+=("$1") ;;
    esac
    shift
done
range=(--fps "$rate")
[[ -n $frames ]] && range+=(--frames "$frames")
mapfile -t ranges < <("$here/render_parts.sh" ranges "$parts" "${range[@]}")
((${#ranges[@]})) || die "no frame ranges"

# Parts of an earlier render must not stand in for the ones of a failed job.
mkdir -p "$dir"
rm -f "$dir"/part-* "$dir/sound.wav"

sound=silent soundJob=
if ((!mute)); then
    sound=$dir/sound.wav
    "$mirelda" --headless "${rest[@]}" --export-audio "$sound" >"$dir/sound.log" 2>&1 &
    soundJob=$!
fi
failed=0
# -q: every word of the command as it is; the folder made on hosts without it.
# shellcheck disable=SC2016 # $1 and $@ are the inner shell's
printf '%s\n' "${ranges[@]}" |
    parallel -q --return "$dir/part-{}.$extension" \
        sh -c 'mkdir -p "$1" && shift && exec "$@"' sh "$dir" \
        "$mirelda" --headless --no-sound --fps "$rate" "${lossless[@]}" "${rest[@]}" --frames {} \
        --video "$dir/part-{}.$extension" || failed=$?
((failed)) && echo "parallel_render.sh: $failed of ${#ranges[@]} parts failed" >&2
if [[ -n $soundJob ]] && ! wait "$soundJob"; then
    echo "parallel_render.sh: the sound failed: $(tail -n 1 "$dir/sound.log")" >&2
    rm -f "$sound"
fi

names=()
for part in "${ranges[@]}"; do
    names+=("$dir/part-$part.$extension")
done
first=${ranges[0]%-*} last=${ranges[-1]#*-}
"$here/render_parts.sh" join --fps "$rate" --frames "$first-$last" "${lossless[@]}" "$out" "$sound" "${names[@]}"
rm -rf "$dir"
