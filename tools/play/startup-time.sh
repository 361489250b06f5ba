#!/usr/bin/env bash
# Start-up time of the game in a window under a virtual X display: from the
# program's launch to the display set up (SDL's window and its surface) and to
# the first presented frame of the main-menu screen (its first logo's: the
# logos play for about eight seconds before the menu itself shows;
# compare-gweled.sh also times the menu drawn whole), on a fresh application-data folder
# (with RETURNING=1, only the first run starts fresh: the later ones start as a
# returning player's do, with the settings and the hardware test's verdict kept).
#   tools/play/startup-time.sh [RUNS]      (default 5; prints one line per run)
# Needs the release build (./build.sh run builds it) and Xvfb.
set -euo pipefail
source "$(dirname "$0")/common.sh"

runs=${1:-5}
start_xvfb
for run in $(seq "$runs"); do
  if [ -z "${RETURNING:-}" ] || [ "$run" = 1 ]; then
    rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  fi
  start_game
  wait_for_log "First main menu frame" 30
  stop_game
  display=$(grep -m1 "Display set up" "$PLAY_WORK/game.log" | sed 's/.*Display set up in \([0-9]*\) ms.*/\1/')
  loading=$(grep -m1 "Resource Loading Time" "$PLAY_WORK/game.log" | sed 's/.*Time: \([0-9]*\).*/\1/')
  menu=$(grep -m1 "First main menu frame" "$PLAY_WORK/game.log" | awk '{print $1}')
  echo "run $run: first frame of the menu screen (its first logo) ${menu} ms after launch (display set-up ${display} ms, menu group loaded in ${loading} ms)"
done
