#!/bin/bash
# The show as a video on a Slurm cluster: an array job renders it in parts,
# one frame range a task, and a second job joins them once the array has
# ended. Both are this script with the same arguments:
#
#   sbatch --array=0-N slurm_render.sbatch N OUT [mirelda options]
#       task 0 renders the sound into OUT.slurm/sound.wav (nothing with --mute
#       or --no-sound); task i (1 to N) renders range i of
#       `render_parts.sh ranges N` without sound into OUT.slurm/part-FIRST-LAST.EXT
#       (EXT: OUT's)
#   sbatch --dependency=afterany:ARRAYJOB slurm_render.sbatch N OUT [mirelda options]
#       without an array: joins the parts and the sound into OUT with
#       `render_parts.sh join`, which refuses, naming it, when a task left its
#       part missing (afterany, so that a failed task makes the join say so
#       instead of waiting for ever); on success the parts and the sound go,
#       the tasks' logs stay in OUT.slurm
#
# N is the parts' count. The options are the show's: --resolution WxH is the
# size, --fps 60, 30 or 25 the frame rate (default 60), --frames A-B the range
# (default the whole show), --video-lossless for a .mkv of the exact pixels;
# --headless is implied. scripts/slurm_render.sh submits both jobs.
#
# Every node must see the repository and OUT at the same paths, and relative
# names are taken from the folder sbatch ran in. Slurm runs a copy of this
# file, so it finds render_parts.sh through MIRELDA_SCRIPTS (default: scripts/
# of the folder sbatch ran in); MIRELDA names the program (default
# build/mirelda beside the scripts).
#SBATCH --job-name=mirelda
set -euo pipefail

die() { echo "slurm_render.sbatch: $*" >&2; exit 2; }

(($# >= 2)) || die "expected N OUT [mirelda options]"
parts=$1 out=$2
shift 2
[[ $parts =~ ^[1-9][0-9]*$ ]] || die "expected a number of parts, not \"$parts\""
scripts=${MIRELDA_SCRIPTS:-${SLURM_SUBMIT_DIR:-.}/scripts}
mirelda=${MIRELDA:-$scripts/../build/mirelda}
dir=$out.slurm extension=${out##*.}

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
mapfile -t ranges < <("$scripts/render_parts.sh" ranges "$parts" "${range[@]}")
((${#ranges[@]})) || die "no frame ranges"
sound=$dir/sound.wav
((mute)) && sound=silent
mkdir -p "$dir"

if [[ -n ${SLURM_ARRAY_TASK_ID:-} ]]; then
    task=$SLURM_ARRAY_TASK_ID
    if ((task == 0)); then
        ((mute)) && exit 0
        exec "$mirelda" --headless "${rest[@]}" --export-audio "$sound"
    fi
    # Fewer frames than parts leaves the last tasks without a range.
    ((task <= ${#ranges[@]})) || exit 0
    part=${ranges[task - 1]}
    exec "$mirelda" --headless --no-sound --fps "$rate" "${lossless[@]}" "${rest[@]}" --frames "$part" \
        --video "$dir/part-$part.$extension"
fi

# The join: every part by name, so that a missing one is named.
names=()
for part in "${ranges[@]}"; do
    names+=("$dir/part-$part.$extension")
done
first=${ranges[0]%-*} last=${ranges[-1]#*-}
"$scripts/render_parts.sh" join --fps "$rate" --frames "$first-$last" "${lossless[@]}" "$out" "$sound" "${names[@]}"
rm -f "${names[@]}" "$dir/sound.wav"
