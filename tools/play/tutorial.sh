#!/usr/bin/env bash
# Plays the game in a window under a virtual X display with mouse input: a
# fresh start (logos, the create-profile dialog: a name typed, OK clicked),
# Play, the tutorial level (level 0) played to its win with its help steps,
# the statistics, the level map; then the first match-three level of the map
# (level 1) started from its icon and played to a win. The board is read from
# screenshots only (tools/play/player.py).
#   tools/play/tutorial.sh [OUTPUT_FOLDER]   (screenshots; default ./play-shots)
# Needs the release build (./build.sh run builds it), Xvfb, xdotool, ImageMagick.
set -euo pipefail
source "$(dirname "$0")/common.sh"

out=$(realpath -m "${1:-play-shots}")
export KEEP_GAME_LOG=$out/game.log
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
data=$PLAY_ROOT/data/configs

start_xvfb
start_game
wait_for_log "First main menu frame" 30
echo "first menu frame: $(grep -m1 'First main menu frame' "$PLAY_WORK/game.log")"
# Two logos of about four seconds each, then the menu fades in with the dialog.
sleep 10
import -window root "$out/01-create-profile.png"
xdotool type --delay 60 "Marina"
sleep 0.3
xdotool mousemove 684 418 click 1 # the dialog's OK
sleep 1.5
import -window root "$out/02-menu.png"
xdotool mousemove 875 98 click 1 # Play: the first time it opens the tutorial
python3 "$here/player.py" "$data/level_0.xml" 300 "$out/03-tutorial"
sleep 2
import -window root "$out/04-level-map.png"
xdotool mousemove 215 500 click 1 # level 1's icon
python3 "$here/player.py" "$data/level_1.xml" 400 "$out/05-level-1"
sleep 2
import -window root "$out/06-level-map.png"
echo "screenshots in $out"
