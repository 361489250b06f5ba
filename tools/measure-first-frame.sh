#!/usr/bin/env bash
# When the first frames of a start come: the release reefcast in a window under a
# virtual X display, on a fresh application-data folder, run from
#   plain      the game folder as built;
#   backdrop   a copy whose menu backdrop (images/menu/background) is a
#              3000 x 3000 progressive JPEG of 99 scans (about 26 MB), made by
#              cjpeg (libjpeg-turbo-progs) from noise.
# Each run prints the first logo frame's time (the first frame of the start),
# the first frame of the main menu screen and the menu group's load, in ms after
# the launch, from the game's own diagnostics.
#   tools/measure-first-frame.sh [RUNS]       (default 3 per folder)
# Needs the release build (build/release: reefcast, game_data, pakwriter), Xvfb,
# cjpeg and python3.
set -euo pipefail
source "$(dirname "$0")/play/common.sh"

runs=${1:-3}
built_game=$GAME_FOLDER
built_stage=$built_game/../gamedata
pakwriter=$built_game/../tools/pakwriter/pakwriter
[ -x "$built_game/reefcast" ] && [ -d "$built_stage/images/menu" ] && [ -x "$pakwriter" ] || {
  echo "no release game in $built_game (cmake --build build/release --target reefcast game_data pakwriter)" >&2
  exit 1
}
command -v cjpeg >/dev/null || { echo "cjpeg is needed (libjpeg-turbo-progs)" >&2; exit 1; }

backdrop_folder() {
  local folder=$PLAY_WORK/game-backdrop stage=$PLAY_WORK/stage-backdrop
  cp -a "$built_game" "$folder"
  python3 - "$PLAY_WORK" <<'EOF'
import os, sys
work = sys.argv[1]
scans = ["0,1,2: 0-0, 0, 1;"] + ["0: %d-%d, 0, 0;" % (k, k) for k in range(1, 64)]
edges = [1 + round(i * 63 / 17) for i in range(18)]
for component in (1, 2):
    scans += ["%d: %d-%d, 0, 0;" % (component, edges[i], edges[i + 1] - 1) for i in range(17)]
scans.append("0,1,2: 0-0, 1, 0;")
open(work + "/scans.txt", "w").write("\n".join(scans) + "\n")
with open(work + "/noise.ppm", "wb") as out:
    out.write(b"P6\n3000 3000\n255\n" + os.urandom(3000 * 3000 * 3))
EOF
  cp -a "$built_stage" "$stage"
  rm -f "$stage"/images/menu/background.*
  cjpeg -quality 100 -sample 1x1 -scans "$PLAY_WORK/scans.txt" -outfile "$stage/images/menu/background.jpg" \
    "$PLAY_WORK/noise.ppm"
  rm -f "$PLAY_WORK/noise.ppm"
  "$pakwriter" "$stage" "$folder/main.pak" >/dev/null
  rm -rf "$stage"
  echo "$folder"
}

start_xvfb
plain=$built_game
crafted=$(backdrop_folder)
for kind in plain backdrop; do
  folder=$plain
  [ "$kind" = backdrop ] && folder=$crafted
  for run in $(seq "$runs"); do
    rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
    GAME_FOLDER=$folder start_game
    wait_for_log "First main menu frame" 60 || true
    stop_game
    logo=$(sed -n 's/.*First logo frame presented \([0-9]*\) ms after start.*/\1/p' "$PLAY_WORK/game.log" | head -1)
    menu=$(sed -n 's/.*First main menu frame presented \([0-9]*\) ms after start.*/\1/p' "$PLAY_WORK/game.log" | head -1)
    loading=$(grep -m1 "Resource Loading Time" "$PLAY_WORK/game.log" | sed 's/.*Time: \([0-9]*\).*/\1/' || true)
    echo "$kind run $run: first logo frame ${logo:-none} ms, first main menu screen frame ${menu:-none} ms, menu group's resources ${loading:-?} ms"
  done
done
