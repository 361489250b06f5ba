# Shared by the scripts of tools/play: a virtual X display of its own, the game
# started on it with a fresh application-data folder, and its clean-up. Source
# it; it needs Xvfb (package xvfb) and xdpyinfo (x11-utils), and the callers
# xdotool and ImageMagick.
# The game's own variables (its folders, REEFCAST_*) are set on its command
# line only, never exported into the caller's shell: another program started
# from it sees none of them. A caller may add its own for the game in the array
# GAME_ENV, start the game from an empty environment but for GAME_BASE_ENV
# (env's arguments, such as -i PATH=...), and pin the game and its X server to
# the processors listed in PIN_CORES (taskset's list).

PLAY_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
GAME_FOLDER=${GAME_FOLDER:-$PLAY_ROOT/build/release/game}
PLAY_WORK=$(mktemp -d /tmp/reefcast-play-XXXXXX)
XVFB_PID=""
GAME_PID=""
STAMPER_PID=""
GAME_ENV=()
GAME_BASE_ENV=()
PIN_CORES=${PIN_CORES:-}
# The command's prefix that pins it to PIN_CORES (none when it is empty).
pinned() { if [ -n "$PIN_CORES" ]; then echo taskset -c "$PIN_CORES"; fi; }

play_cleanup() {
  stop_game
  [ -n "${KEEP_GAME_LOG:-}" ] && cp "$PLAY_WORK/game.log" "$KEEP_GAME_LOG" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$PLAY_WORK"
}
trap play_cleanup EXIT

# A virtual display (1024 x 768 unless XVFB_SCREEN says otherwise) whose
# server's log is NAME.log in $PLAY_WORK; its server's process id in
# NEW_XVFB_PID and its name in NEW_DISPLAY once it accepts clients. Its number
# is the next of XVFB_DISPLAYS (numbers apart by spaces, taken in turn by the
# displays a script starts) when that is set, else a free one of XVFB_RANGE
# (FIRST-LAST, default 50-199), searched from a place of that range drawn at
# random, so that scripts started side by side (or other users of the low
# numbers) do not meet on one number; a number whose server does not come up
# (taken meanwhile) gives way to the next.
XVFB_TAKEN=0
xvfb_candidates() {
  if [ -n "${XVFB_DISPLAYS:-}" ]; then
    local asked
    read -r -a asked <<<"$XVFB_DISPLAYS"
    [ "$XVFB_TAKEN" -lt "${#asked[@]}" ] || { echo "XVFB_DISPLAYS names too few displays" >&2; return 1; }
    echo "${asked[$XVFB_TAKEN]}"
    return
  fi
  local range=${XVFB_RANGE:-50-199} first last count start i n
  first=${range%-*} last=${range#*-}
  count=$((last - first + 1))
  start=$((RANDOM % count))
  for ((i = 0; i < count; i++)); do
    n=$((first + (start + i) % count))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || echo "$n"
  done
}
new_xvfb() { # NAME
  local number
  NEW_XVFB_PID=""
  for number in $(xvfb_candidates); do
    $(pinned) Xvfb ":$number" -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp 2>"$PLAY_WORK/$1.log" &
    NEW_XVFB_PID=$!
    for _ in $(seq 100); do
      [ -S "/tmp/.X11-unix/X$number" ] && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1 && break
      kill -0 "$NEW_XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$NEW_XVFB_PID" 2>/dev/null && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
      XVFB_TAKEN=$((XVFB_TAKEN + 1))
      NEW_DISPLAY=":$number"
      return 0
    fi
    kill "$NEW_XVFB_PID" 2>/dev/null || true
    wait "$NEW_XVFB_PID" 2>/dev/null || true
    NEW_XVFB_PID=""
    [ -n "${XVFB_DISPLAYS:-}" ] && break
  done
  echo "no virtual display could be started (XVFB_DISPLAYS='${XVFB_DISPLAYS:-}', XVFB_RANGE=${XVFB_RANGE:-50-199})" >&2
  return 1
}

# The game's display; DISPLAY names it.
start_xvfb() {
  new_xvfb xvfb
  XVFB_PID=$NEW_XVFB_PID
  export DISPLAY=$NEW_DISPLAY
}

# The game in its folder, its diagnostics (with the time each line came, in ms
# since the launch) in $PLAY_WORK/game.log; its profile and settings are in
# $PLAY_WORK/data and $PLAY_WORK/config.
start_game() {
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
  env "${GAME_BASE_ENV[@]}" DISPLAY="$DISPLAY" XDG_DATA_HOME="$PLAY_WORK/data" XDG_CONFIG_HOME="$PLAY_WORK/config" \
    REEFCAST_DEBUG_OUTPUT=1 REEFCAST_AUDIO="${REEFCAST_AUDIO:-none}" "${GAME_ENV[@]}" \
    $(pinned) ./reefcast "$@" >/dev/null 2>"$PLAY_WORK/stderr" &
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

now_ns() { date +%s%N; }
# The peak resident memory of a process, in kB ("?" once it is gone).
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo "?"; }

# Sends the game a termination signal and waits for it to end, at most 20 s
# (then it is killed): SENT and ENDED are the moments in nanoseconds (ENDED
# empty when it was killed), STATUS its exit status.
terminate_game() {
  local state
  SENT=$(now_ns)
  ENDED=""
  kill -TERM "$GAME_PID" 2>/dev/null || true
  for _ in $(seq 4000); do
    # Ended: gone, or a zombie waiting for this shell to collect its status.
    state=$(awk '/^State:/ { print $2 }' "/proc/$GAME_PID/status" 2>/dev/null || true)
    if [ -z "$state" ] || [ "$state" = Z ]; then
      ENDED=$(now_ns)
      break
    fi
    sleep 0.005
  done
  [ -n "$ENDED" ] || kill -KILL "$GAME_PID" 2>/dev/null || true
  STATUS=0
  wait "$GAME_PID" 2>/dev/null || STATUS=$?
  GAME_PID=""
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

# The processor time of a process so far (all its threads), in clock ticks; the
# name in the second field may hold spaces, so the fields are counted after it.
ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# The largest window on a display, "WIDTH x HEIGHT".
window_size() {
  DISPLAY=$1 xwininfo -root -children | awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) {
      split($i, g, /[x+-]/); if (g[1] * g[2] > best) { best = g[1] * g[2]; size = g[1] " x " g[2] } } }
    END { print size ? size : "?" }'
}
