#!/usr/bin/env bash
# CPU use of the game sitting in its main menu under a virtual X display: a
# fresh start, a profile made (tools/play/lead-game.py), then the game's own
# CPU time (all its threads, from /proc) and its X server's over SECONDS of
# wall time, measured once the logos and the menu's fade are over; with the
# window's size.
#   tools/play/idle-cpu.sh [SECONDS]      (default 60)
# FIRST_START=1 measures, in the same run and over the same span, the first
# start's screen as well (the create-profile dialog at rest over the menu, the
# pointer away from its buttons) before the profile is made, and prints both
# and their ratio.
# Needs the release build, Xvfb, xdotool, ImageMagick and x11-utils.
set -euo pipefail
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)

seconds=${1:-60}
start_xvfb
start_game
wait_for_log "First main menu frame" 30
# The game's and its X server's ticks over SECONDS, and the span in seconds.
measure() {
  local game_before server_before started game_after server_after ended
  game_before=$(ticks "$GAME_PID") server_before=$(ticks "$XVFB_PID")
  started=$(date +%s%N)
  sleep "$seconds"
  game_after=$(ticks "$GAME_PID") server_after=$(ticks "$XVFB_PID")
  ended=$(date +%s%N)
  echo "$((game_after - game_before)) $((server_after - server_before)) $(((ended - started) / 1000000))"
}
report() { # NAME "GAME SERVER MILLISECONDS"
  python3 -c "
import sys
hz, (game, server, ms) = $(getconf CLK_TCK), map(int, sys.argv[2].split())
span = ms / 1000
print('%s (a %s window): %.2f %% of one core (%d ticks), its X server %.2f %%, over %.0f s' % (sys.argv[1],
      '$(window_size "$DISPLAY")', game / hz / span * 100, game, server / hz / span * 100, span))" "$1" "$2"
}
if [ -n "${FIRST_START:-}" ]; then
  # Once the logos are over and the dialog shows: then its pop-in and the
  # menu's fade end.
  python3 -c "
import sys, time
sys.path.insert(0, '$here')
import screen
deadline = time.time() + 60
while screen.find_dialog(screen.Shot()) is None:
    if time.time() > deadline:
        sys.exit('idle-cpu.sh: no create-profile dialog within a minute')
    time.sleep(0.5)"
  xdotool mousemove 1000 740
  sleep 5
  first=$(measure)
fi
python3 "$here/lead-game.py" profile Marina
sleep 5
menu=$(measure)
if [ -n "${FIRST_START:-}" ]; then
  report "first start (create-profile dialog)" "$first"
  report "main menu" "$menu"
  python3 -c "import sys; f, m = [list(map(int, a.split())) for a in sys.argv[1:]]
print('first start / menu: %.2f' % ((f[0] / f[2]) / max(m[0] / m[2], 1e-9)))" "$first" "$menu"
else
  report "main menu" "$menu"
fi
