#!/usr/bin/env bash
# The game against gweled (Debian's match-three game, package gweled) in one run,
# measured alike: both at the same time, each in a window on a virtual X display
# of its own (two Xvfb servers), so that both see the same load; once with sound
# on, both sending it to ALSA's null device (the same ~/.asoundrc), and once
# silent (the game with REEFCAST_AUDIO=none, gweled with its music and sounds
# off in its settings file, so that it makes no sound thread). In each:
# - the launch to the first frame on the screen (tools/play/first-frame.py
#   watches the display's pixels, the same for both), LAUNCHES times each,
#   alternating, on a fresh folder and as a returning player;
# - the CPU time (all threads, from /proc) of the main menu at rest (gweled: its
#   welcome screen) and of a level at rest over SECONDS, and of a level in play
#   (a swap about once a second, tools/play/swap-each-second.py) over SECONDS
#   or until the level ends, whichever comes first, each beside the CPU time of
#   the program's own X server over the same span;
# - the resident memory at the menu and in a level.
#   tools/play/compare-gweled.sh [SECONDS]      (default 60)
# It prints the load average at its start and end, the threads' share in each
# level at rest (to show whose sound thread runs), and a table with both
# ratios (the game's figure over gweled's).
# The game: a fresh start, a profile made, the menu measured; Play opens the
# tutorial, Escape and the exit dialog's OK leave it for the level map, whose
# first level is started and left to rest once its field is in place, then
# played (tools/play/lead-game.py, reading the screen at each step). gweled:
# started on a fresh home folder; its welcome screen (the choice
# of game) is measured as its menu, then a "Normal" game is started, left to
# rest and played. The swaps made and the span played are printed (a span
# short of SECONDS means the level ended: its figure is of fewer seconds).
# LAUNCHES=N (default 3) launches of each kind; MODES="sound silent" (the
# default; either alone runs one); SHOTS=FOLDER keeps screenshots of each stage
# and each launch's first frame.
# Needs the release build, Xvfb, xdotool, ImageMagick, python3 and gweled.
set -euo pipefail
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)

seconds=${1:-60}
launches=${LAUNCHES:-3}
modes=${MODES:-sound silent}
shots=${SHOTS:-}
gweled=/usr/games/gweled
[ -x "$gweled" ] || { echo "gweled is not installed (apt-get install gweled)" >&2; exit 1; }
[ -x "$GAME_FOLDER/reefcast" ] || { echo "no game in $GAME_FOLDER (./build.sh run builds it)" >&2; exit 1; }
hz=$(getconf CLK_TCK)

GWELED_PID=""
GWELED_XVFB_PID=""
POLL_PID=""
compare_cleanup() {
  stop_gweled
  [ -n "$POLL_PID" ] && kill "$POLL_PID" 2>/dev/null
  [ -n "$GWELED_XVFB_PID" ] && kill "$GWELED_XVFB_PID" 2>/dev/null && wait "$GWELED_XVFB_PID" 2>/dev/null
  play_cleanup
}
trap compare_cleanup EXIT

# The processor time of a process so far (all its threads), in clock ticks; the
# name in the second field may hold spaces, so the fields are counted after it.
ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# TICKS over NANOSECONDS of wall time as a percentage of one core.
percent() { awk -v t="$1" -v ns="$2" -v hz="$hz" 'BEGIN { printf "%.2f", t / hz / (ns / 1e9) * 100 }'; }
# Each thread of a process: its id, name and ticks, one a line.
thread_ticks() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(tr ' ' '_' <"$task/comm") $(ticks "$1/task/${task##*/}")"
  done 2>/dev/null
}
# The threads' share of one core between two thread_ticks lists over NANOSECONDS.
thread_shares() {
  awk -v ns="$3" -v hz="$hz" 'NR == FNR { before[$1] = $3; next }
    { printf "%s%s %.2f", (n++ ? ", " : ""), $2, ($3 - before[$1]) / hz / (ns / 1e9) * 100 }
    END { print "" }' "$1" "$2"
}
rss_mb() { awk '/^VmRSS/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
shot() { # NAME DISPLAY
  if [ -n "$shots" ]; then mkdir -p "$shots" && DISPLAY=$2 import -window root "$shots/$1.png" || true; fi
}

# The second display, gweled's; the first (start_xvfb's, the game's) is DISPLAY.
start_gweled_xvfb() {
  local fd_file=$PLAY_WORK/gweled-display
  Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp 3>"$fd_file" 2>"$PLAY_WORK/gweled-xvfb.log" &
  GWELED_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$fd_file" ] && break
    sleep 0.05
  done
  GWELED_DISPLAY=":$(tr -d '\n' <"$fd_file")"
}

# The sound of both: ALSA's default device is the null device in both homes.
asoundrc='pcm.!default { type null }\nctl.!default { type hw card 0 }\n'
export HOME=$PLAY_WORK/home
mkdir -p "$HOME"
printf '%b' "$asoundrc" >"$HOME/.asoundrc"
gweled_home=$PLAY_WORK/gweled-home
# MODE: sound (SDL's ALSA output for the game, gweled's music and sounds on) or
# silent (no audio device for the game, gweled's music and sounds off).
set_mode() {
  mode=$1
  if [ "$mode" = sound ]; then
    export REEFCAST_AUDIO=sdl SDL_AUDIODRIVER=alsa
    gweled_sound=true
  else
    export REEFCAST_AUDIO=none
    unset SDL_AUDIODRIVER
    gweled_sound=false
  fi
}
# gweled's home as a new player's, but for its sound setting.
fresh_gweled_home() {
  rm -rf "$gweled_home"
  mkdir -p "$gweled_home/.config"
  printf '%b' "$asoundrc" >"$gweled_home/.asoundrc"
  printf '[General]\ntile_size=48\nmusic_on=%s\nsounds_on=%s\n' "$gweled_sound" "$gweled_sound" \
    >"$gweled_home/.config/gweled.conf"
}
start_gweled() {
  date +%s%N >"$PLAY_WORK/gweled-launched"
  HOME=$gweled_home DISPLAY=$GWELED_DISPLAY "$gweled" >/dev/null 2>&1 &
  GWELED_PID=$!
}
stop_gweled() {
  if [ -n "$GWELED_PID" ]; then
    kill "$GWELED_PID" 2>/dev/null || true
    wait "$GWELED_PID" 2>/dev/null || true
  fi
  GWELED_PID=""
}

# Launch timing: the watcher reads the display's empty screen, then the program
# is launched; the time from the launch to the first frame in ms is added to the
# list named by KEY.
declare -A launch_ms
launch_count=0
watch_screen() { # DISPLAY SHOT_NAME
  rm -f "$PLAY_WORK/watch-ready"
  # The pointer rests in the same place for both, in the screen's corner.
  DISPLAY=$1 xdotool mousemove 2000 2000
  local picture=""
  launch_count=$((launch_count + 1))
  if [ -n "$shots" ]; then mkdir -p "$shots" && picture=$shots/$2-$launch_count.ppm; fi
  DISPLAY=$1 python3 "$here/first-frame.py" "$PLAY_WORK/watch-ready" 60 ${picture:+"$picture"} >"$PLAY_WORK/watch" &
  POLL_PID=$!
  while [ ! -e "$PLAY_WORK/watch-ready" ]; do sleep 0.01; done
}
first_frame() { # LAUNCHED_FILE KEY
  local frame
  wait "$POLL_PID" || true
  POLL_PID=""
  frame=$(awk '{ print $2 }' "$PLAY_WORK/watch")
  if [ "${frame:-0}" = 0 ]; then
    echo "$2: no frame within 60 s" >&2
    launch_ms[$2]+="? "
  else
    launch_ms[$2]+="$(((frame - $(cat "$1")) / 1000000)) "
  fi
}
launch_game() { # KEY [fresh]
  [ "${2:-}" = fresh ] && rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  watch_screen "$GAME_DISPLAY" "launch-${1//,/-}"
  start_game
  first_frame "$PLAY_WORK/launched" "$1"
  # The first start's settings (the hardware test's verdict) are complete once
  # the menu shows: a returning player's start finds them.
  wait_for_log "First main menu frame" 60
  stop_game
}
launch_gweled() { # KEY [fresh]
  [ "${2:-}" = fresh ] && fresh_gweled_home
  watch_screen "$GWELED_DISPLAY" "launch-${1//,/-}"
  start_gweled
  first_frame "$PLAY_WORK/gweled-launched" "$1"
  sleep 1
  stop_gweled
}
# The median and the range of a list of milliseconds.
summary() {
  tr ' ' '\n' <<<"$1" | grep -E '^[0-9]+$' | sort -n | awk '{ v[NR] = $1 }
    END { if (NR == 0) { print "?"; exit }
          m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "%d (%d - %d)", m, v[1], v[NR] }'
}

# Both at rest over SECONDS: each program's CPU and its X server's, and the
# threads' shares; into rest[MODE,NAME,...].
declare -A result
measure_rest() { # NAME
  local begun ended game_game game_x gweled_gweled gweled_x
  thread_ticks "$GAME_PID" >"$PLAY_WORK/threads-game-0"
  thread_ticks "$GWELED_PID" >"$PLAY_WORK/threads-gweled-0"
  game_game=$(ticks "$GAME_PID") game_x=$(ticks "$XVFB_PID")
  gweled_gweled=$(ticks "$GWELED_PID") gweled_x=$(ticks "$GWELED_XVFB_PID")
  begun=$(date +%s%N)
  sleep "$seconds"
  game_game=$(($(ticks "$GAME_PID") - game_game)) game_x=$(($(ticks "$XVFB_PID") - game_x))
  gweled_gweled=$(($(ticks "$GWELED_PID") - gweled_gweled)) gweled_x=$(($(ticks "$GWELED_XVFB_PID") - gweled_x))
  ended=$(date +%s%N)
  thread_ticks "$GAME_PID" >"$PLAY_WORK/threads-game-1"
  thread_ticks "$GWELED_PID" >"$PLAY_WORK/threads-gweled-1"
  result[$mode,$1,game]=$(percent "$game_game" $((ended - begun)))
  result[$mode,$1,game-x]=$(percent "$game_x" $((ended - begun)))
  result[$mode,$1,gweled]=$(percent "$gweled_gweled" $((ended - begun)))
  result[$mode,$1,gweled-x]=$(percent "$gweled_x" $((ended - begun)))
  result[$mode,$1,game-threads]=$(thread_shares "$PLAY_WORK/threads-game-0" "$PLAY_WORK/threads-game-1" $((ended - begun)))
  result[$mode,$1,gweled-threads]=$(thread_shares "$PLAY_WORK/threads-gweled-0" "$PLAY_WORK/threads-gweled-1" $((ended - begun)))
}
# A program's CPU and its X server's while a command runs (the command's output
# last), into OUT: cpu_while OUT PROGRAM_PID XVFB_PID COMMAND...
cpu_while() {
  local out=$1 program=$2 server=$3 begun ended program_ticks server_ticks
  shift 3
  program_ticks=$(ticks "$program") server_ticks=$(ticks "$server")
  begun=$(date +%s%N)
  "$@" >"$out.output" || true
  program_ticks=$(($(ticks "$program") - program_ticks)) server_ticks=$(($(ticks "$server") - server_ticks))
  ended=$(date +%s%N)
  echo "$(percent "$program_ticks" $((ended - begun))) $(percent "$server_ticks" $((ended - begun))) $(cat "$out.output")" >"$out"
}

# The game from a fresh start to its main menu with a profile made, the pointer
# at rest.
game_to_menu() {
  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  start_game
  wait_for_log "First main menu frame" 60
  if [ "$mode" = sound ] && grep -q "No sound:" "$PLAY_WORK/game.log"; then
    echo "warning: the game's sound did not open: $(grep -m1 'No sound:' "$PLAY_WORK/game.log")" >&2
  fi
  # The logos, then the menu fades in with the create-profile dialog.
  python3 "$here/lead-game.py" profile Marina
  sleep 5
}
# From the menu to the map's first level, its field in place and its help closed.
game_to_level() {
  python3 "$here/lead-game.py" level "$PLAY_ROOT/data/configs/level_0.xml" || return 1
  sleep 8
}

start_gweled_xvfb
start_xvfb
GAME_DISPLAY=$DISPLAY
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started_at=$(date +%s)

first_mode=1
for mode in $modes; do
  set_mode "$mode"
  # Launches, alternating between the two; the first pair of a run warms the
  # caches and is not counted.
  if [ -n "$first_mode" ]; then
    launch_game warm fresh
    launch_gweled warm fresh
    first_mode=""
  fi
  for _ in $(seq "$launches"); do
    launch_game "$mode,game,fresh" fresh
    launch_gweled "$mode,gweled,fresh" fresh
    launch_game "$mode,game,returning"
    launch_gweled "$mode,gweled,returning"
  done

  # The menus at rest, both at once.
  game_to_menu
  fresh_gweled_home
  start_gweled
  sleep 5
  shot "$mode-ours-menu" "$GAME_DISPLAY"
  shot "$mode-gweled-welcome" "$GWELED_DISPLAY"
  result[$mode,menu-rss,game]=$(rss_mb "$GAME_PID")
  result[$mode,menu-rss,gweled]=$(rss_mb "$GWELED_PID")
  measure_rest menu

  # The levels at rest, both at once: gweled waits on its welcome screen while
  # the game is led to its level.
  if ! game_to_level; then
    echo "the game's level was not reached ($mode): no level figures" >&2
    shot "$mode-ours-lost" "$GAME_DISPLAY"
    stop_game
    stop_gweled
    continue
  fi
  DISPLAY=$GWELED_DISPLAY xdotool mousemove 51 178 click 1 # "Normal": a game starts
  DISPLAY=$GWELED_DISPLAY xdotool mousemove 600 700
  sleep 5
  shot "$mode-ours-level" "$GAME_DISPLAY"
  shot "$mode-gweled-game" "$GWELED_DISPLAY"
  result[$mode,level-rss,game]=$(rss_mb "$GAME_PID")
  result[$mode,level-rss,gweled]=$(rss_mb "$GWELED_PID")
  measure_rest level

  # Both in play at once. The map's first level has the first dive's grid.
  cpu_while "$PLAY_WORK/play-game" "$GAME_PID" "$XVFB_PID" \
    python3 "$here/swap-each-second.py" reefcast "$PLAY_ROOT/data/configs/level_0.xml" "$seconds" &
  game_player=$!
  DISPLAY=$GWELED_DISPLAY cpu_while "$PLAY_WORK/play-gweled" "$GWELED_PID" "$GWELED_XVFB_PID" \
    python3 "$here/swap-each-second.py" gweled "$seconds" &
  gweled_player=$!
  wait "$game_player" "$gweled_player"
  read -r "result[$mode,play,game]" "result[$mode,play,game-x]" "result[$mode,play,game-swaps]" <"$PLAY_WORK/play-game"
  read -r "result[$mode,play,gweled]" "result[$mode,play,gweled-x]" "result[$mode,play,gweled-swaps]" <"$PLAY_WORK/play-gweled"
  shot "$mode-ours-play" "$GAME_DISPLAY"
  shot "$mode-gweled-play" "$GWELED_DISPLAY"
  stop_game
  stop_gweled
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "?" || b == "?" || b + 0 == 0) print "?"; else printf "%.1f", a / b }'; }
median() { summary "$1" | cut -d' ' -f1; }
cells() { # the cells of one mode for a row: KEY [cpu|plain|launch]
  local key=$1 kind=$2 ours theirs
  case $kind in
    cpu)
      echo -n " ${result[$mode,$key,game]:-?} (X ${result[$mode,$key,game-x]:-?}) | ${result[$mode,$key,gweled]:-?} (X ${result[$mode,$key,gweled-x]:-?}) | $(ratio "${result[$mode,$key,game]:-?}" "${result[$mode,$key,gweled]:-?}") |"
      ;;
    plain)
      echo -n " ${result[$mode,$key,game]:-?} | ${result[$mode,$key,gweled]:-?} | $(ratio "${result[$mode,$key,game]:-?}" "${result[$mode,$key,gweled]:-?}") |"
      ;;
    launch)
      ours=${launch_ms[$mode,game,$key]:-} theirs=${launch_ms[$mode,gweled,$key]:-}
      echo -n " $(summary "$ours") | $(summary "$theirs") | $(ratio "$(median "$ours")" "$(median "$theirs")") |"
      ;;
  esac
}
row() { # TITLE KEY KIND
  local line="| $1 |"
  for mode in $modes; do line+=$(cells "$2" "$3"); done
  echo "$line"
}

echo
echo "Reefcast against gweled $(dpkg-query -W -f '${Version}' gweled 2>/dev/null || echo '?'), both at once, each on a virtual display of its own;"
echo "$(nproc) processors; load average at the start $load_before, at the end $load_after; $(($(date +%s) - started_at)) s."
echo
for mode in $modes; do
  echo "Threads in the main menu at rest ($mode), % of one core: the game: ${result[$mode,menu,game-threads]:-?}; gweled: ${result[$mode,menu,gweled-threads]:-?}"
  echo "Threads in the level at rest ($mode), % of one core: the game: ${result[$mode,level,game-threads]:-?}; gweled: ${result[$mode,level,gweled-threads]:-?}"
  echo "In play ($mode): the game's swaps ${result[$mode,play,game-swaps]:-?}; gweled's attempts ${result[$mode,play,gweled-swaps]:-?}"
done
echo
header="| measure |"
rule="|---|"
for mode in $modes; do
  [ "$mode" = sound ] && title="sound on" || title=$mode
  header+=" $title: Reefcast | gweled | ratio |"
  rule+="---|---|---|"
done
echo "$header"
echo "$rule"
row "main menu at rest (gweled: its welcome screen), % of one core over $seconds s (its X server's)" menu cpu
row "level at rest (the first map level; gweled: a Normal game), % of one core over $seconds s (its X server's)" level cpu
row "level in play (a swap a second), % of one core (its X server's)" play cpu
row "launch to the first frame on the screen, fresh folder, ms: median (range) of $launches" fresh launch
row "launch to the first frame on the screen, returning player, ms: median (range) of $launches" returning launch
row "resident memory at the menu, MB" menu-rss plain
row "resident memory in a level, MB" level-rss plain
