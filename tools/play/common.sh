# Shared by the scripts of tools/play: a virtual X display of its own, the game
# started on it with a fresh application-data folder, and its clean-up. Source
# it; it needs Xvfb (package xvfb), and the callers xdotool and ImageMagick.

PLAY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
GAME_FOLDER=${GAME_FOLDER:-$PLAY_ROOT/build/release/game}
PLAY_WORK=$(mktemp -d /tmp/reefcast-play-XXXXXX)
XVFB_PID=""
GAME_PID=""
STAMPER_PID=""

play_cleanup() {
  stop_game
  [ -n "${KEEP_GAME_LOG:-}" ] && cp "$PLAY_WORK/game.log" "$KEEP_GAME_LOG" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$PLAY_WORK"
}
trap play_cleanup EXIT

# A virtual display (1024 x 768 unless XVFB_SCREEN says otherwise); DISPLAY names it once it accepts clients.
start_xvfb() {
  local fd_file=$PLAY_WORK/display
  Xvfb -displayfd 3 -screen 0 ${XVFB_SCREEN:-1024x768x24} -nolisten tcp 3>"$fd_file" 2>"$PLAY_WORK/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(tr -d '\n' <"$fd_file")"
}

# The game in its folder, its diagnostics (with the time each line came, in ms
# since the launch) in $PLAY_WORK/game.log; the profile and settings are new.
start_game() {
  export XDG_DATA_HOME=$PLAY_WORK/data XDG_CONFIG_HOME=$PLAY_WORK/config
  rm -f "$PLAY_WORK/stderr" "$PLAY_WORK/ready" "$PLAY_WORK/launched"
  mkfifo "$PLAY_WORK/stderr"
  # The stamper holds the pipe open for writing too, so that it is ready (and
  # its own start-up is not counted) before the game is launched.
  python3 -u -c '
import os, sys, time
work = sys.argv[1]
pipe = os.fdopen(os.open(work + "/stderr", os.O_RDWR), errors="replace")
open(work + "/ready", "w").close()
start = None
for line in pipe:
    if start is None:
        start = int(open(work + "/launched").read()) / 1e9
    print("%7d %s" % ((time.time() - start) * 1000, line.rstrip()), flush=True)
' "$PLAY_WORK" >"$PLAY_WORK/game.log" &
  STAMPER_PID=$!
  while [ ! -e "$PLAY_WORK/ready" ]; do sleep 0.01; done
  cd "$GAME_FOLDER"
  date +%s%N >"$PLAY_WORK/launched"
  REEFCAST_DEBUG_OUTPUT=1 REEFCAST_AUDIO=${REEFCAST_AUDIO:-none} ./reefcast "$@" >/dev/null 2>"$PLAY_WORK/stderr" &
  GAME_PID=$!
  cd - >/dev/null
}

# Ends the game (as a window manager's close would not: a termination signal,
# which the game takes in order) and its output stamper.
stop_game() {
  if [ -n "$GAME_PID" ]; then
    kill "$GAME_PID" 2>/dev/null || true
    wait "$GAME_PID" 2>/dev/null || true
  fi
  if [ -n "$STAMPER_PID" ]; then
    kill "$STAMPER_PID" 2>/dev/null || true
    wait "$STAMPER_PID" 2>/dev/null || true
  fi
  GAME_PID=""
  STAMPER_PID=""
}

# Waits until the game's log has a line matching the pattern (at most N seconds).
wait_for_log() {
  local pattern=$1 seconds=${2:-30}
  for _ in $(seq $((seconds * 20))); do
    grep -q -- "$pattern" "$PLAY_WORK/game.log" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "no '$pattern' in the game's output:" >&2
  cat "$PLAY_WORK/game.log" >&2
  return 1
}
