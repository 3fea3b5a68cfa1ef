#!/usr/bin/env bash
# Runs the same benchmarks of two builds in one session, alternating between
# them, and prints the median of each benchmark per build and their ratio.
#
#   bench/compare_speed.sh [--reps N] [--soundtrack] BEFORE_BUILD AFTER_BUILD
#
# BEFORE_BUILD and AFTER_BUILD are build directories (holding bench/mirelda_bench
# and its siblings). The frame benchmarks (BM_SceneFrame320x180: two show times
# per scene; BM_Pass320x180: each pass alone) and the synthesizer stretches
# (BM_SynthStretch/10: the whole synthesizer, 1.5 s of audio at six places of
# the song) run N times each (default 3); with --soundtrack the whole soundtrack
# at S = 128 and 512 (BM_SoundtrackRender) runs once per build as well, which
# takes minutes.
#
# llvmpipe draws on the calling thread (LP_NUM_THREADS=0), and the CPU time of
# that thread is what is compared: on a machine shared with other work the wall
# time mostly measures the neighbours. The ratio is AFTER / BEFORE; below 1 is
# faster.
set -euo pipefail

reps=3
soundtrack=0
while [ $# -gt 2 ]; do
    case "$1" in
    --reps) reps=$2; shift 2 ;;
    --soundtrack) soundtrack=1; shift ;;
    *) break ;;
    esac
done
[ $# = 2 ] || { sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
before=$(realpath "$1")
after=$(realpath "$2")
results=$(mktemp)
trap 'rm -f "$results"' EXIT

# run LABEL PROGRAM FILTER: appends "label name cpu_ms" lines. A build that
# lacks the program or some of the benchmarks (an older one) adds fewer lines;
# their rows show "-" for it.
run() {
    if [ ! -x "$2" ]; then
        echo "compare_speed: no $2" >&2
        return
    fi
    { LP_NUM_THREADS=0 "$2" --benchmark_filter="$3" --benchmark_format=csv 2>/dev/null || true; } |
        awk -F, -v label="$1" '/^"BM/ {gsub(/"/, "", $1); sub(/\/(iterations|min_time|manual_time|real_time).*/, "", $1); print label, $1, $4}' >>"$results"
}

for rep in $(seq "$reps"); do
    for build in before after; do
        dir=$before
        [ $build = after ] && dir=$after
        run $build "$dir/bench/mirelda_bench" 'BM_SceneFrame320x180|BM_Pass320x180'
        run $build "$dir/bench/mirelda_synth_bench" 'BM_SynthStretch/10/'
    done
done
if [ $soundtrack = 1 ]; then
    for build in before after; do
        dir=$before
        [ $build = after ] && dir=$after
        run $build "$dir/bench/mirelda_soundtrack_bench" 'BM_SoundtrackRender/(128|512)/'
    done
fi

printf '%-40s %12s %12s %8s\n' benchmark "before_ms" "after_ms" ratio
awk '
    { key = $2; v[$1, key, ++n[$1, key]] = $3; if (!(key in seen)) { seen[key] = 1; order[++k] = key } }
    function median(label, key,    m, i, j, t, a) {
        m = n[label, key]
        for (i = 1; i <= m; i++) a[i] = v[label, key, i]
        for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    END {
        for (i = 1; i <= k; i++) {
            if (!n["before", order[i]] || !n["after", order[i]]) {
                printf "%-40s %12s %12s %8s\n", order[i],
                    n["before", order[i]] ? sprintf("%.2f", median("before", order[i])) : "-",
                    n["after", order[i]] ? sprintf("%.2f", median("after", order[i])) : "-", "-"
                continue
            }
            b = median("before", order[i]); a = median("after", order[i])
            printf "%-40s %12.2f %12.2f %8.3f\n", order[i], b, a, (b > 0 ? a / b : 0)
        }
    }' "$results"
