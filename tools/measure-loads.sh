#!/usr/bin/env bash
# The real program on crafted sounds and particle files: the release reefcast in
# a window under a virtual X display, with a sound device (SDL's dummy output, so
# that the sounds are decoded as on a player's machine), run from a copy of its
# folder holding one of:
#   sounds     the menu's two sounds (button_click, over_button) replaced by Ogg
#              files of 98 minutes of stereo silence each (1.04 GB decoded), made
#              by the build's oggencode;
#   particles  a 512 MB particles/zz_big.psi (the definition block, then one-byte
#              records), which the game looks at on its start with every "*.psi"
#              of particles/;
#   plain      the game folder as built, to compare with.
# For each, one run per moment: a termination signal (kill -TERM) that many
# seconds after the launch, or at "menu": the first menu frame, then 10 s of the
# menu. Each run prints the process's peak resident memory (VmHWM) just before the
# signal, the time from the signal to the exit and its status, when the first
# menu frame came, and the lines the game wrote naming the refused files. The
# bounds: peak under 400 MB, an exit in order (status 0) within 1 s; a run that
# misses one is marked, and the script then fails.
#   tools/measure-loads.sh [KIND...]          (default: sounds particles)
#   MOMENTS="0.2 0.5 1 2 menu" (default) chooses the moments; SILENT_OGG=FILE gives
#   the silent Ogg file made before.
# Needs the release build (build/release: reefcast, game_data, oggencode, pakwriter),
# Xvfb, xdpyinfo (x11-utils) and python3.
set -euo pipefail
source "$(dirname "$0")/play/common.sh"

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(sounds particles)
read -r -a moments <<<"${MOMENTS:-0.2 0.5 1 2 menu}"
peak_bound_mb=400
exit_bound_ms=1000
FAILED=0
built_game=$GAME_FOLDER
built_stage=$built_game/../gamedata
pakwriter=$built_game/../tools/pakwriter/pakwriter
oggencode=$built_game/../tools/oggencode/oggencode
[ -x "$built_game/reefcast" ] && [ -e "$built_game/main.pak" ] && [ -d "$built_stage/sounds" ] && [ -x "$pakwriter" ] \
  && [ -x "$oggencode" ] || {
  echo "no release game in $built_game (cmake --build build/release --target reefcast game_data oggencode)" >&2
  exit 1
}
GAME_ENV=(REEFCAST_AUDIO=sdl SDL_AUDIODRIVER=dummy)

# A copy of the game folder holding the crafted files of KIND.
crafted_folder() { # KIND
  local kind=$1 folder=$PLAY_WORK/game-$1 stage=$PLAY_WORK/stage-$1
  if [ ! -d "$folder" ]; then
    cp -a "$built_game" "$folder"
    if [ "$kind" = sounds ]; then
      # 260 000 000 frames of 44.1 kHz stereo: 98 minutes, 1.04 GB of samples.
      # SILENT_OGG names such a file made before (the encoding takes a minute).
      if [ -n "${SILENT_OGG:-}" ]; then
        cp "$SILENT_OGG" "$PLAY_WORK/silence.ogg"
      elif [ ! -e "$PLAY_WORK/silence.ogg" ]; then
        "$oggencode" "$PLAY_WORK/silence.ogg" 44100 2 260000000 0 >/dev/null
      fi
      cp -a "$built_stage" "$stage"
      for sound in button_click over_button; do
        rm -f "$stage/sounds/$sound.wav"
        cp "$PLAY_WORK/silence.ogg" "$stage/sounds/$sound.ogg"
      done
      "$pakwriter" "$stage" "$folder/main.pak" >/dev/null
      rm -rf "$stage"
    elif [ "$kind" = particles ]; then
      python3 - "$folder/particles/zz_big.psi" <<'EOF'
import sys
with open(sys.argv[1], "wb") as out:
    out.write(bytes(128))
    piece = bytes([9]) * (1 << 20)
    for _ in range(511):
        out.write(piece)
    out.write(piece[:(1 << 20) - 128])
EOF
    fi
  fi
  echo "$folder"
}

run_once() { # KIND MOMENT
  local kind=$1 moment=$2 launched sent ended status peak offset menu
  GAME_FOLDER=$(crafted_folder "$kind")
  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  start_game
  launched=$(cat "$PLAY_WORK/launched")
  if [ "$moment" = menu ]; then
    wait_for_log "First main menu frame" 120 || true
    sleep 10
  else
    offset=$(awk -v s="$moment" 'BEGIN { printf "%.0f", s * 1e9 }')
    while [ $(($(now_ns) - launched)) -lt "$offset" ]; do sleep 0.002; done
  fi
  peak=$(peak_kb "$GAME_PID")
  terminate_game
  sent=$SENT ended=$ENDED status=$STATUS
  stop_game
  local exit_ms="no exit within 20 s (killed)"
  [ -n "$ended" ] && exit_ms="$((($ended - sent) / 1000000)) ms"
  menu=$(sed -n 's/.*First main menu frame presented \([0-9]*\) ms after start.*/\1 ms/p' "$PLAY_WORK/game.log" | head -1)
  printf '%s, signal %s ms after the launch: peak resident %s MB; exit %s after the signal, status %s; first menu frame %s\n' \
    "$kind" "$((($sent - launched) / 1000000))" "$([ "$peak" = "?" ] && echo "?" || echo $((peak / 1024)))" \
    "$exit_ms" "$status" "${menu:-not reached}"
  grep -E "reefcast: .*(sound|particle file)" "$PLAY_WORK/game.log" | sed 's/^ *[0-9]* /  said: /' || true
  local missed=""
  { [ "$peak" = "?" ] || [ $((peak / 1024)) -ge "$peak_bound_mb" ]; } && missed="$missed peak"
  { [ -z "$ended" ] || [ $(((ended - sent) / 1000000)) -gt "$exit_bound_ms" ]; } && missed="$missed exit-time"
  [ "$status" = 0 ] || missed="$missed status"
  if [ -n "$missed" ]; then
    echo "  BOUND NOT MET:$missed"
    FAILED=1
  fi
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$PLAY_ROOT" describe --always --dirty)," \
  "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start_xvfb
for kind in "${kinds[@]}"; do
  for moment in "${moments[@]}"; do
    run_once "$kind" "$moment"
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$FAILED" = 1 ]; then
  echo "some runs did not meet the bounds (peak under $peak_bound_mb MB, exit status 0 within $exit_bound_ms ms)"
  exit 1
fi
echo "every run met the bounds (peak under $peak_bound_mb MB, exit status 0 within $exit_bound_ms ms)"
