#!/usr/bin/env bash
# Renders the show as a video in parts, on this machine or on many, and joins
# the parts without encoding the picture again. Every frame depends only on
# its time, so any frame range can be rendered by any process; the parts are
# clips without sound (--no-sound: no process renders the soundtrack), and the sound
# is rendered once (--export-audio) and put under the joined picture.
#
#   render_parts.sh ranges N [--fps R] [--frames A-B]
#       print N contiguous frame ranges "FIRST-LAST" covering the show (or
#       A-B), one a line, for a scheduler to hand out
#   render_parts.sh join [--fps R] [--frames A-B] [--video-lossless] OUT SOUND PART...
#       join the clips PART... (in this order) into OUT with ffmpeg's concat
#       demuxer, the picture copied, the sound taken from the WAV file SOUND
#       ("silent" for none) and cut to the frames. Clips named by their frames
#       (part-FIRST-LAST.mp4) are put in order and must hold every frame of
#       the range once. A missing clip or sound, frames no clip holds, or a
#       joined picture short of the range's frames stop it with a line naming
#       them; OUT is written under a temporary name and renamed only when
#       complete, so a failed join leaves nothing under OUT
#   render_parts.sh run N OUT [mirelda options]
#       do both here: N processes at a time render the parts, one more the
#       sound, then the parts are joined into OUT
#
# MIRELDA names the program (default: build/mirelda next to this script).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
mirelda=${MIRELDA:-$here/../build/mirelda}

die() { echo "render_parts.sh: $*" >&2; exit 2; }

# Files and folders removed when the script ends, however it ends.
leftovers=()
trap 'rm -rf "${leftovers[@]}"' EXIT

# Frames of the whole show: every k with k / rate <= 101.
show_frames() { echo $((101 * $1 + 1)); }

# Sets rate, first, last from --fps and --frames among "$@"; leaves the
# other arguments in the array rest.
parse_range() {
    rate=60 first=1 last=0 lossless=0 mute=0 rest=()
    while (($#)); do
        case $1 in
        --fps) rate=$2; shift ;;
        --fps=*) rate=${1#*=} ;;
        --frames) range=$2; shift ;;
        --frames=*) range=${1#*=} ;;
        --video-lossless) lossless=1 ;;
        --mute | --no-sound) mute=1 ;;
        *) rest+=("$1") ;;
        esac
        shift
        if [[ -n ${range:-} ]]; then
            first=${range%-*} last=${range#*-}
            range=
        fi
    done
    case $rate in 60 | 30 | 25) ;; *) die "--fps: expected 60, 30 or 25" ;; esac
    [[ -z $last || $last == 0 ]] && last=$(show_frames "$rate")
    ((first >= 1 && first <= last)) || die "--frames: expected FIRST-LAST with 1 <= FIRST <= LAST"
}

ranges() {
    local parts=$1
    shift
    parse_range "$@"
    local frames=$((last - first + 1)) i from to
    ((parts >= 1)) || die "ranges: expected a number of parts"
    ((parts > frames)) && parts=$frames
    for ((i = 0; i < parts; i++)); do
        from=$((first + frames * i / parts))
        to=$((first + frames * (i + 1) / parts - 1))
        echo "$from-$to"
    done
}

# Puts the clips in the order of their frames when every one is named by
# them (...-FIRST-LAST.EXT), and stops at frames that no clip or two clips
# hold; clips named otherwise stay in the order given.
order_parts() {
    local i j next=$first starts=() ends=() order=() sorted=()
    for i in "${!parts[@]}"; do
        [[ ${parts[i]##*/} =~ -([0-9]+)-([0-9]+)\.[^.]+$ ]] || return 0
        starts[i]=$((10#${BASH_REMATCH[1]})) ends[i]=$((10#${BASH_REMATCH[2]}))
    done
    mapfile -t order < <(for i in "${!parts[@]}"; do echo "${starts[i]} $i"; done | sort -n -k1,1 | cut -d' ' -f2)
    for j in "${order[@]}"; do
        ((starts[j] > next)) && die "frames $next-$((starts[j] - 1)) missing: no part holds them"
        ((starts[j] < next)) && die "frames ${starts[j]}-$((next - 1)) twice: again in ${parts[j]}"
        next=$((ends[j] + 1))
        sorted+=("${parts[j]}")
    done
    ((next <= last)) && die "frames $next-$last missing: no part holds them"
    ((next == last + 1)) || die "frames $((last + 1))-$((next - 1)) beyond the range $first-$last in ${sorted[-1]}"
    parts=("${sorted[@]}")
}

join_parts() {
    local options=()
    while [[ ${1:-} == --* ]]; do
        case $1 in
        --video-lossless) options+=("$1") ;;
        *) options+=("$1" "$2"); shift ;;
        esac
        shift
    done
    (($# >= 3)) || die "join: expected OUT SOUND PART..."
    parse_range "${options[@]}"
    local out=$1 sound=$2
    shift 2
    parts=("$@")
    local i
    for i in "${!parts[@]}"; do
        [[ -s ${parts[i]} ]] || die "part $((i + 1)) of ${#parts[@]} missing: ${parts[i]}"
    done
    [[ $sound == silent || -s $sound ]] || die "the sound missing: $sound"
    order_parts
    local list
    list=$(mktemp "${TMPDIR:-/tmp}/render_parts.XXXXXX")
    leftovers+=("$list")
    local part
    for part in "${parts[@]}"; do
        # The concat demuxer reads names relative to the list: give it full ones.
        printf "file '%s'\n" "$(realpath "$part" | sed "s/'/'\\\\''/g")" >>"$list"
    done
    # The sound of the frames: from the first frame's time to the last one's end.
    local from=$(((first - 1) * 44100 / rate)) to=$((last * 44100 / rate))
    local input=(-i "$sound")
    [[ $sound == silent ]] && input=(-f lavfi -i "anullsrc=r=44100:cl=stereo")
    local audio=(-c:a aac -b:a 192k) format=mp4 extra=(-movflags +faststart)
    case $out in
    *.mkv) format=matroska extra=() ;;
    *.webm) format=webm extra=() audio=(-c:a libopus -b:a 160k -ar 48000) ;;
    esac
    ((lossless)) && audio=(-c:a pcm_s16le)
    # Written beside OUT under a name of its own, and renamed when complete.
    local temporary
    temporary=$(mktemp "$(dirname "$out")/.$(basename "$out").XXXXXX")
    leftovers+=("$temporary")
    # -xerror: else ffmpeg ends the picture at a clip it cannot read and still
    # succeeds; the count of frames below catches clips short of their names.
    ffmpeg -hide_banner -nostdin -loglevel error -xerror -y -f concat -safe 0 -i "$list" "${input[@]}" \
        -map 0:v:0 -map 1:a:0 -c:v copy -af "atrim=start_sample=$from:end_sample=$to,asetpts=PTS-STARTPTS" \
        "${audio[@]}" "${extra[@]}" -f "$format" "$temporary" || die "ffmpeg could not join the parts; $out not written"
    local held
    held=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
        -of default=noprint_wrappers=1:nokey=1 "$temporary")
    ((held == last - first + 1)) || die "the parts hold $held frames, not the $((last - first + 1)) of $first-$last; $out not written"
    chmod "$(printf %o $((0666 & ~$(umask))))" "$temporary"
    mv "$temporary" "$out"
    echo "render_parts.sh: joined ${#parts[@]} parts into $out (frames $first-$last at $rate frames/s)"
}

# Part $1 of the run: frames $2 (FIRST-LAST) into $work/part-FIRST-LAST.$extension.
render_part() {
    local log=$work/part-$1.log
    if "$mirelda" --headless --no-sound "${options[@]}" "${rest[@]}" --frames "$2" \
        --video "$work/part-$2.$extension" >"$log" 2>&1; then
        echo "render_parts.sh: frames $2 done"
    else
        echo "render_parts.sh: frames $2 failed: $(tail -n 1 "$log")" >&2
        return 1
    fi
}

run() {
    local processes=$1 out=$2
    shift 2
    parse_range "$@"
    ((processes >= 1)) || die "run: expected a number of processes"
    work=$(mktemp -d "${TMPDIR:-/tmp}/render_parts.XXXXXX")
    leftovers+=("$work")
    extension=${out##*.} options=(--fps "$rate")
    ((lossless)) && options+=(--video-lossless)

    # More parts than processes, so that the expensive scenes spread out.
    mapfile -t parts < <(ranges $((processes * 3)) --fps "$rate" --frames "$first-$last")
    local sound=silent
    if ((!mute)); then
        sound=$work/sound.wav
        "$mirelda" --headless "${rest[@]}" --export-audio "$sound" >"$work/sound.log" &
    fi
    local soundJob=$!
    # Up to $processes parts at a time; the sound job runs beside them.
    local i finished failed=0
    declare -A running=()
    for i in "${!parts[@]}"; do
        while ((${#running[@]} >= processes)); do
            wait -n -p finished "${!running[@]}" || failed=1
            unset "running[$finished]"
        done
        ((failed)) && break
        render_part "$i" "${parts[$i]}" &
        running[$!]=1
    done
    while ((${#running[@]})); do
        wait -n -p finished "${!running[@]}" || failed=1
        unset "running[$finished]"
    done
    ((failed)) && die "a part failed"
    if ((!mute)); then
        wait "$soundJob" || die "the sound failed: $(tail -n 1 "$work/sound.log")"
    fi
    local joined=(--fps "$rate" --frames "$first-$last")
    ((lossless)) && joined+=(--video-lossless)
    join_parts "${joined[@]}" "$out" "$sound" "$work"/part-*."$extension"
}

command=${1:-}
shift || true
case $command in
ranges) ranges "$@" ;;
join) join_parts "$@" ;;
run) run "$@" ;;
*) awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
