#!/usr/bin/env bash
# Measures, on an X display (a virtual one from :99 up when DISPLAY is not
# set), two waits a user sees:
#   1. from starting the program to the settings dialog being on the screen;
#   2. from clicking "Offend!" to the loading bar's program being linked
#      ("++++ Loading bar created." on the console), and to the first
#      loading-bar frame being on the screen (the show's window no longer
#      black, seen by reading the window back from the X server, which costs
#      some 50 ms a look).
# Usage: bench/dialog_timing.sh [build/mirelda] [runs]
set -euo pipefail

executable="${1:-build/mirelda}"
runs="${2:-3}"
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory

now() { date +%s.%N; }

xvfb=""
if [[ -z "${DISPLAY:-}" ]]; then
    exec {numberfd}<> <(:)
    Xvfb :99 -displayfd "$numberfd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    read -r -u "$numberfd" number
    export DISPLAY=":$number"
fi
work="$(mktemp -d)"
cleanup() {
    [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

printf '%-4s %18s %24s %26s\n' run "start->dialog (s)" "Offend!->bar linked (s)" "Offend!->first bar frame (s)"
for ((run = 1; run <= runs; ++run)); do
    log="$work/out.$run"
    start=$(now)
    # Every output line with the time it arrived.
    "$executable" --windowed --no-sound --scene Credits --resolution 320x180 |
        while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done >"$log" &
    until window=$(xdotool search --onlyvisible --name '^Mirelda$' 2>/dev/null | head -n 1) && [[ -n "$window" ]]; do
        sleep 0.01
    done
    shown=$(now)
    # The middle of "Offend!" (185, 225, 90 x 90 in the dialog).
    eval "$(xdotool getwindowgeometry --shell "$window")"
    clicked=$(now)
    xdotool mousemove $((X + 230)) $((Y + 270)) click 1
    until show=$(xdotool search --onlyvisible --name '^:: Vantrel ::' 2>/dev/null | head -n 1) && [[ -n "$show" ]]; do
        sleep 0.01
    done
    until [[ $(import -window "$show" -format '%[fx:maxima]' info: 2>/dev/null || echo 0) != 0 ]]; do sleep 0.01; done
    frame=$(now)
    until grep -q 'Loading bar created' "$log"; do :; done
    linked=$(grep 'Loading bar created' "$log" | cut -d' ' -f1)
    printf '%-4s %18.3f %24.3f %26.3f\n' "$run" "$(echo "$shown - $start" | bc)" "$(echo "$linked - $clicked" | bc)" \
        "$(echo "$frame - $clicked" | bc)"
    wait
done
