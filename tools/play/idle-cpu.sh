#!/usr/bin/env bash
# CPU use of the game sitting in its main menu under a virtual X display: a
# fresh start, a profile made (its name typed, OK clicked), then the game's own
# CPU time (all its threads, from /proc) over SECONDS of wall time, measured
# once the logos and the menu's fade are over.
#   tools/play/idle-cpu.sh [SECONDS]      (default 60)
# Needs the release build, Xvfb and xdotool.
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds=${1:-60}
start_xvfb
start_game
wait_for_log "First main menu frame" 30
sleep 10
xdotool type --delay 60 "Marina"
xdotool mousemove 684 418 click 1
xdotool mousemove 1000 740 # the pointer rests away from the buttons
sleep 5
ticks() { awk '{ print $14 + $15 }' "/proc/$GAME_PID/stat"; }
before=$(ticks)
started=$(date +%s%N)
sleep "$seconds"
after=$(ticks)
ended=$(date +%s%N)
python3 -c "
hz = $(getconf CLK_TCK)
print('main menu: %.2f %% of one core over %.0f s' % (($after - $before) / hz / (($ended - $started) / 1e9) * 100, ($ended - $started) / 1e9))"
