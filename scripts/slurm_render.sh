#!/usr/bin/env bash
# Submits a render of the show to a Slurm cluster: the array job of
# slurm_render.sbatch (task 0 the sound, tasks 1 to N the parts) and the job
# that joins them when the array has ended, and prints the two job numbers.
#
#   slurm_render.sh [--wait] [SBATCH OPTION... --] N OUT [mirelda options]
#
# N is the parts' count; the options are the show's (--resolution WxH,
# --fps R, --frames A-B, --video-lossless, ...; see slurm_render.sbatch).
# SBATCH OPTIONs before "--" go to both jobs (for example -p render -c 4).
# With --wait it waits for the join, prints its log and ends with its status.
# The logs are OUT.slurm/task-I.log (task I) and OUT.slurm/join.log.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
die() { echo "slurm_render.sh: $*" >&2; exit 2; }

wait=0
if [[ ${1:-} == --wait ]]; then
    wait=1
    shift
fi
submit=()
for argument in "$@"; do
    if [[ $argument == -- ]]; then
        while [[ $1 != -- ]]; do
            submit+=("$1")
            shift
        done
        shift
        break
    fi
done
(($# >= 2)) || die "expected [--wait] [SBATCH OPTION... --] N OUT [mirelda options]"
parts=$1
[[ $parts =~ ^[1-9][0-9]*$ ]] || die "expected a number of parts, not \"$parts\""
out=$(realpath -m "$2")
shift 2
dir=$out.slurm

# Parts of an earlier render must not stand in for the ones of a failed task.
mkdir -p "$dir"
rm -f "$dir"/part-* "$dir/sound.wav" "$dir"/*.log

export MIRELDA_SCRIPTS=$here
array=$(sbatch --parsable "${submit[@]}" --array="0-$parts" --output="$dir/task-%a.log" \
    "$here/slurm_render.sbatch" "$parts" "$out" "$@")
array=${array%%;*}
joinJob=$(sbatch --parsable "${submit[@]}" --dependency="afterany:$array" --output="$dir/join.log" \
    "$here/slurm_render.sbatch" "$parts" "$out" "$@")
joinJob=${joinJob%%;*}
echo "slurm_render.sh: array job ${array}, join job ${joinJob}; the logs in $dir"
((wait)) || exit 0

# sbatch --wait polls ever more seldom (half a minute late on a short render):
# ask every two seconds until the join has ended, then take its exit code.
while :; do
    record=$(scontrol --oneliner show job "$joinJob") || die "job $joinJob is gone"
    state=$(sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' <<<"$record")
    case $state in
    PENDING | CONFIGURING | RUNNING | COMPLETING | SUSPENDED | REQUEUED | RESIZING | '') sleep 2 ;;
    *) break ;;
    esac
done
status=$(sed -n 's/.* ExitCode=\([0-9]*\):.*/\1/p' <<<"$record")
[[ $state == COMPLETED ]] && status=0
cat "$dir/join.log" 2>/dev/null || true
if [[ $state != COMPLETED ]]; then
    echo "slurm_render.sh: the join ended $state (status ${status:-unknown}); the tasks' logs are $dir/task-*.log" >&2
    ((${status:-0})) || status=1
    exit "$status"
fi
