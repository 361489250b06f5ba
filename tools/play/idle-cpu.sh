#!/usr/bin/env bash
# CPU use of the game sitting in its main menu under a virtual X display: a
# fresh start, a profile made (tools/play/lead-game.py), then the game's own
# CPU time (all its threads, from /proc) and its X server's over SECONDS of
# wall time, measured once the logos and the menu's fade are over; with the
# window's size.
#   tools/play/idle-cpu.sh [SECONDS]      (default 60)
# Needs the release build, Xvfb, xdotool, ImageMagick and x11-utils.
set -euo pipefail
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)

seconds=${1:-60}
start_xvfb
start_game
wait_for_log "First main menu frame" 30
python3 "$here/lead-game.py" profile Marina
sleep 5
game_before=$(ticks "$GAME_PID") server_before=$(ticks "$XVFB_PID")
started=$(date +%s%N)
sleep "$seconds"
game_after=$(ticks "$GAME_PID") server_after=$(ticks "$XVFB_PID")
ended=$(date +%s%N)
size=$(window_size "$DISPLAY")
python3 -c "
hz, span = $(getconf CLK_TCK), ($ended - $started) / 1e9
print('main menu (a %s window): %.2f %% of one core, its X server %.2f %%, over %.0f s' % ('$size',
      ($game_after - $game_before) / hz / span * 100, ($server_after - $server_before) / hz / span * 100, span))"
