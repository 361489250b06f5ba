#!/usr/bin/env bash
# The game against gweled (Debian's match-three game, package gweled) in one run,
# each in a window of its own under a virtual X display, both with sound sent to
# ALSA's null device: the CPU time (all threads, from /proc) of a level at rest
# and of the main menu at rest over SECONDS each, of a level in play (a swap
# about once a second, tools/play/swap-each-second.py) over SECONDS or until
# the level ends, whichever comes first, the time
# from the launch to the first menu frame, and the resident memory at the menu
# and in a level.
#   tools/play/compare-gweled.sh [SECONDS]      (default 60)
# The game: a fresh start, a profile made, the menu measured; Play opens the
# tutorial, Escape and the exit dialog's OK leave it for the level map, whose
# first level is started and left to rest once its field is in place, then
# played. gweled: started on a fresh home folder; its welcome screen (the choice
# of game) is measured as its menu, then a "Normal" game is started, left to
# rest and played. The swaps made and the span played are printed (a span
# short of SECONDS means the level ended: its figure is of fewer seconds).
# SHOTS=FOLDER keeps screenshots of each stage; PERF_DATA=FILE records a perf
# profile of the game's level at rest after its measure.
# Needs the release build, Xvfb, xdotool, ImageMagick and gweled.
set -euo pipefail
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)

seconds=${1:-60}
shots=${SHOTS:-}
command -v /usr/games/gweled >/dev/null || { echo "gweled is not installed (apt-get install gweled)" >&2; exit 1; }

# Both programs' home: ALSA's default device is the null device there.
export HOME=$PLAY_WORK/home
mkdir -p "$HOME"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
export REEFCAST_AUDIO=${REEFCAST_AUDIO:-}

cpu_percent() { # pid seconds
  local pid=$1 span=$2 before after started ended
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  started=$(date +%s%N)
  sleep "$span"
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  ended=$(date +%s%N)
  python3 -c "print('%.2f' % (($after - $before) / $(getconf CLK_TCK) / (($ended - $started) / 1e9) * 100))"
}
# The CPU time a process takes while a command runs (the same measure as
# cpu_percent, over the command's own span), the command's output to OUT:
# cpu_during PID OUT COMMAND...
cpu_during() {
  local pid=$1 out=$2 before after started ended
  shift 2
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  started=$(date +%s%N)
  "$@" >"$out" || true
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  ended=$(date +%s%N)
  python3 -c "print('%.2f' % (($after - $before) / $(getconf CLK_TCK) / (($ended - $started) / 1e9) * 100))"
}
rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
shot() { [ -n "$shots" ] && mkdir -p "$shots" && import -window root "$shots/$1.png" || true; }

start_xvfb
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Reefcast.
start_game
wait_for_log "First main menu frame" 30
ours_launch=$(grep -m1 "First main menu frame" "$PLAY_WORK/game.log" | awk '{ print $1 }')
sleep 10 # the logos, then the menu fades in with the create-profile dialog
xdotool type --delay 60 "Marina"
xdotool mousemove 684 418 click 1
xdotool mousemove 1000 740 # the pointer rests away from the buttons
sleep 5
shot ours-menu
ours_menu_rss=$(rss_mb "$GAME_PID")
ours_menu=$(cpu_percent "$GAME_PID" "$seconds")
xdotool mousemove 875 98 # the dimmed buttons wake first
sleep 2
xdotool click 1 # Play: the tutorial
sleep 8
xdotool key Escape
sleep 2
shot ours-exit-dialog
xdotool mousemove 512 440 click 1 # the exit dialog's OK
sleep 6
shot ours-map
xdotool mousemove 215 500 click 1 # the first level's icon
sleep 6
# Presses hurry its comics; the field then slides in.
for _ in 1 2 3 4 5 6; do xdotool mousemove 512 740 click 1; sleep 1.5; done
# The first air bubble's help: its box unticked (no more helps), then its OK.
shot ours-help
python3 - "$(dirname "$0")" <<'PY'
import subprocess, sys, time
sys.path.insert(0, sys.argv[1])
from screen import Shot, find_dialog, ok_button
for _ in range(3):
    shot = Shot()
    box = find_dialog(shot)
    button = ok_button(shot, box) if box else None
    if not button:
        break
    # The tick box in the dialog's top right corner: no more helps.
    subprocess.run(["xdotool", "mousemove", str(box[2] - 87), str(box[1] + 50), "click", "1"], check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "mousemove", str(button[0]), str(button[1]), "click", "1"], check=True)
    time.sleep(2)
PY
xdotool mousemove 1000 740
sleep 8
shot ours-level
ours_level_rss=$(rss_mb "$GAME_PID")
ours_level=$(cpu_percent "$GAME_PID" "$seconds")
# With PERF_DATA set, a profile of the level at rest (perf, package linux-perf).
if [ -n "${PERF_DATA:-}" ]; then
  perf record -g -o "$PERF_DATA" -p "$GAME_PID" -- sleep 10 >/dev/null 2>&1 || true
fi
shot ours-level-after
# In play: the map's first level has the first dive's grid.
swap_log=$PLAY_WORK/swaps
# Measured while the player plays: until the level ends or SECONDS are over.
ours_play=$(cpu_during "$GAME_PID" "$swap_log" python3 "$here/swap-each-second.py" reefcast \
  "$PLAY_ROOT/data/configs/level_0.xml" "$seconds")
ours_swaps=$(cat "$swap_log")
shot ours-play
stop_game

# gweled.
started=$(date +%s%N)
/usr/games/gweled >/dev/null 2>&1 &
GWELED_PID=$!
trap 'kill $GWELED_PID 2>/dev/null || true; play_cleanup' EXIT
gweled_launch=""
for _ in $(seq 600); do
  if xdotool search --onlyvisible --pid "$GWELED_PID" >/dev/null 2>&1; then
    gweled_launch=$(( ($(date +%s%N) - started) / 1000000 ))
    break
  fi
  sleep 0.01
done
sleep 10
shot gweled-welcome
gweled_menu_rss=$(rss_mb "$GWELED_PID")
gweled_menu=$(cpu_percent "$GWELED_PID" "$seconds")
xdotool mousemove 51 178 click 1 # "Normal": a game starts
xdotool mousemove 600 700
sleep 5
shot gweled-game
gweled_rss=$(rss_mb "$GWELED_PID")
gweled_level=$(cpu_percent "$GWELED_PID" "$seconds")
gweled_play=$(cpu_during "$GWELED_PID" "$swap_log" python3 "$here/swap-each-second.py" gweled "$seconds")
gweled_swaps=$(cat "$swap_log")
shot gweled-play
kill "$GWELED_PID" 2>/dev/null || true
wait "$GWELED_PID" 2>/dev/null || true

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
echo "| measure | Reefcast | gweled |"
echo "|---|---|---|"
echo "| level at rest, % of one core over $seconds s | $ours_level | $gweled_level |"
echo "| main menu at rest, % of one core over $seconds s | $ours_menu | $gweled_menu |"
echo "| level in play (a swap a second; swaps: $ours_swaps; $gweled_swaps), % of one core | $ours_play | $gweled_play |"
echo "| launch to first menu frame (gweled: window mapped), ms | $ours_launch | ${gweled_launch:-?} |"
echo "| resident memory at the menu, MB | $ours_menu_rss | $gweled_menu_rss |"
echo "| resident memory in a level, MB | $ours_level_rss | $gweled_rss |"
echo "load average before: $load_before, after: $load_after"
