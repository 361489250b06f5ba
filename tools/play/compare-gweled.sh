#!/usr/bin/env bash
# The game against gweled (Debian's match-three game, package gweled) in one run,
# measured alike: both at the same time, each in a window on a virtual X display
# of its own (two Xvfb servers), both programs and both servers pinned to the
# same processors (CORES, default 0,1; the measuring scripts run on the others),
# so that both see the same load. Each program starts from an empty environment
# with the same PATH and LANG and only its own variables: the game its folders
# and REEFCAST_* on its command line, gweled a home folder of its own (its
# gweled.conf in it). Twice: with sound on, both sending it to ALSA's null device
# (the same ~/.asoundrc in both homes), and silent (the game with
# REEFCAST_AUDIO=none, gweled with music_on and sounds_on false in its
# gweled.conf). Before a mode's figures count, its set-up is checked in the
# menu and in the level: the game's sound (REEFCAST_AUDIO, SDL's audio thread,
# "No sound:" in its output) and gweled's (its gweled.conf, its thread count:
# one when silent, a second, its music, when not) are printed, and a mode whose
# set-up differs between the two programs is refused: its figures are left out
# and the script ends with status 1. In each mode:
# - the launch, LAUNCHES times each, alternating, on a fresh folder and as a
#   returning player, timed by one watcher of the display's pixels
#   (tools/play/first-frame.py) to two events, the same for both: the first
#   frame of the screen a player can use (the game's main menu drawn whole, with
#   its create-profile dialog, as it stands once at rest; gweled's welcome
#   screen), told by its likeness to a picture of that screen taken at rest in
#   a first, uncounted launch of each kind; and the first frame of any kind
#   (the game's: its first logo frame);
# - the CPU time (all threads, from /proc) of the main menu at rest (gweled: its
#   welcome screen) and of a level at rest over SECONDS, and of a level in play
#   (a swap about once a second, tools/play/swap-each-second.py) over SECONDS
#   or until the level ends, whichever comes first, each beside the CPU time of
#   the program's own X server over the same span; two ratios, the programs
#   alone and each with its X server;
# - the windows' sizes and the resident memory at the menu and in a level.
#   tools/play/compare-gweled.sh [SECONDS]      (default 60)
# It prints the load average at its start and end, the threads' share in each
# stage at rest (to show whose sound thread runs), and the table.
# The game: a fresh start, a profile made, the menu measured; Play opens the
# tutorial, Escape and the exit dialog's OK leave it for the level map, whose
# first level is started and left to rest once its field is in place, then
# played (tools/play/lead-game.py, reading the screen at each step). gweled:
# started on a fresh home folder; its welcome screen (the choice
# of game) is measured as its menu, then a "Normal" game is started, left to
# rest and played. The swaps made and the span played are printed (a span
# short of SECONDS means the level ended: its figure is of fewer seconds).
# LAUNCHES=N (default 3; 0 leaves the launches out); MODES="sound silent" (the
# default; either alone runs one); STAGES="menu level play" (the default; the
# stages measured, in this order, any of them left out); CORES=LIST (taskset's
# list, default 0,1); SHOTS=FOLDER keeps screenshots of each stage (of both
# programs alike) and each launch's last frame; PERF=FILE records the game and
# its X server with perf over PERF_SECONDS (default 30) in the last mode's level
# at rest, after its measure (PERF_OPTIONS adds to perf record's options, e.g.
# "--call-graph dwarf"); GAME_FOLDER=DIR the game to measure (default
# build/release/game), LABEL=TEXT names it in the summary; LEVEL_TRIES=N
# (default 3) starts of the game to reach its level.
# The X displays: XVFB_DISPLAYS="N M" (the game's, then gweled's), else two free
# numbers of XVFB_RANGE (default 50-199) from a place drawn at random.
# In every stage at rest the pointer rests on each display outside every
# window (where a window covers its screen whole, as the game's does, in its
# corner, and the summary says so); in play both players read their screen (one screenshot each a
# second), so that both X servers do the same work for the measure.
# Needs, and checks at its start: the release build (./build.sh run), and the
# Debian packages gweled, xvfb, xdotool, imagemagick, python3, python3-numpy,
# x11-utils (xwininfo, xdpyinfo), util-linux (taskset), procps, gawk or mawk
# (awk), and linux-perf (perf) when PERF is set. Run as root, it installs the
# packages that are missing; otherwise it names them and stops.
# Unattended: e.g. MODES=silent LAUNCHES=0 STAGES="menu level" tools/play/compare-gweled.sh 60
# takes about 3 minutes; the default run (both modes, 3 launches of each kind,
# all stages, 60 s) about 20.
set -euo pipefail
source "$(dirname "$0")/common.sh"
here=$(cd "$(dirname "$0")" && pwd)

seconds=${1:-60}
launches=${LAUNCHES:-3}
modes=${MODES:-sound silent}
stages=${STAGES:-menu level play}
shots=${SHOTS:-}
perf_file=${PERF:-}
perf_seconds=${PERF_SECONDS:-30}
label=${LABEL:-}
PIN_CORES=${CORES:-0,1}
gweled=/usr/games/gweled
# What the comparison needs beyond the build (package:a command it brings),
# installed when missing (as root), else named.
needed=(gweled:/usr/games/gweled xvfb:Xvfb xdotool:xdotool imagemagick:import python3:python3 x11-utils:xwininfo
  x11-utils:xdpyinfo util-linux:taskset procps:ps)
[ -n "$perf_file" ] && needed+=(linux-perf:perf)
missing_packages() {
  local entry
  for entry in "${needed[@]}"; do
    command -v "${entry#*:}" >/dev/null 2>&1 || echo "${entry%%:*}"
  done
  command -v awk >/dev/null 2>&1 || echo gawk
  # The screen's watcher needs numpy: Debian's python3 has it with python3-numpy.
  python3 -c 'import numpy' 2>/dev/null || /usr/bin/python3 -c 'import numpy' 2>/dev/null || echo python3-numpy
}
mapfile -t missing < <(missing_packages | sort -u)
if ((${#missing[@]})) && [ "$(id -u)" = 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null || true
  mapfile -t missing < <(missing_packages | sort -u)
fi
if ((${#missing[@]})); then
  echo "compare-gweled.sh needs the packages ${missing[*]} (apt-get install ${missing[*]}, as root)" >&2
  exit 1
fi
[ -x "$GAME_FOLDER/reefcast" ] || { echo "no game in $GAME_FOLDER (./build.sh run builds it)" >&2; exit 1; }
for stage in $stages; do
  case $stage in menu | level | play) ;; *) echo "unknown stage '$stage' in STAGES" >&2; exit 2 ;; esac
done
hz=$(getconf CLK_TCK)
# The screen's watcher needs numpy (python3-numpy): Debian's python3 where the
# first on the PATH has none.
watch_python=python3
python3 -c 'import numpy' 2>/dev/null || watch_python=/usr/bin/python3
"$watch_python" -c 'import numpy' 2>/dev/null || { echo "no numpy for python3 (apt-get install python3-numpy)" >&2; exit 1; }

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
  new_xvfb gweled-xvfb
  GWELED_XVFB_PID=$NEW_XVFB_PID
  GWELED_DISPLAY=$NEW_DISPLAY
}

# Both programs start from the same empty environment, each with its own home.
base_env=(-i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games LANG=C.UTF-8)
game_home=$PLAY_WORK/home
gweled_home=$PLAY_WORK/gweled-home
GAME_BASE_ENV=("${base_env[@]}" HOME="$game_home")
# The sound of both: ALSA's default device is the null device in both homes.
asoundrc='pcm.!default { type null }\nctl.!default { type hw card 0 }\n'
mkdir -p "$game_home"
printf '%b' "$asoundrc" >"$game_home/.asoundrc"
# MODE: sound (SDL's ALSA output for the game, gweled's music and sounds on) or
# silent (no audio device for the game, gweled's music and sounds off).
set_mode() {
  mode=$1
  if [ "$mode" = sound ]; then
    GAME_ENV=(REEFCAST_AUDIO=sdl SDL_AUDIODRIVER=alsa)
    gweled_sound=true
  else
    GAME_ENV=(REEFCAST_AUDIO=none)
    gweled_sound=false
  fi
}
# gweled's home as a new player's, but for its sound setting (the keys it
# writes itself on a first start, in its [General] group).
fresh_gweled_home() {
  rm -rf "$gweled_home"
  mkdir -p "$gweled_home/.config" "$gweled_home/.local/share"
  printf '%b' "$asoundrc" >"$gweled_home/.asoundrc"
  printf '[General]\ntile_size=48\nmusic_on=%s\nsounds_on=%s\n' "$gweled_sound" "$gweled_sound" \
    >"$gweled_home/.config/gweled.conf"
}
start_gweled() {
  date +%s%N >"$PLAY_WORK/gweled-launched"
  env "${base_env[@]}" HOME="$gweled_home" XDG_CONFIG_HOME="$gweled_home/.config" \
    XDG_DATA_HOME="$gweled_home/.local/share" DISPLAY="$GWELED_DISPLAY" \
    $(pinned) "$gweled" >"$PLAY_WORK/gweled.log" 2>&1 &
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
# is launched; the times from the launch to the first frame and to the first
# frame of the usable screen, in ms, are added to the lists named by KEY in
# launch_ms (the usable screen) and first_ms (any frame).
declare -A launch_ms first_ms
launch_count=0
# The pointer rests in the same place for both, in the screen's corner.
pointer_aside() { DISPLAY=$1 xdotool mousemove 2000 2000; }
# The pointer on a display put where no window is (a corner of the screen
# outside every window), and checked there. Where every corner lies in a window
# (the game's window covers its 1024 x 768 screen whole) it rests in the
# bottom right corner, and a note says so.
declare -a pointer_notes=()
pointer_outside() { # DISPLAY NAME
  local corner x y
  for corner in "2000 2000" "0 2000" "2000 0" "0 0"; do
    DISPLAY=$1 xdotool mousemove $corner
    read -r x y < <(DISPLAY=$1 xdotool getmouselocation | sed 's/x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')
    DISPLAY=$1 xwininfo -root -children | awk -v px="$x" -v py="$y" '
      { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-][0-9-]+[+-][0-9-]+$/) {
          split($i, g, /[x+]/); if (px >= g[3] && px < g[3] + g[1] && py >= g[4] && py < g[4] + g[2]) inside = 1 } }
      END { exit inside ? 1 : 0 }' && return 0
  done
  DISPLAY=$1 xdotool mousemove 2000 2000
  pointer_notes+=("$mode, $3: the pointer rests in the corner of $2's window, which covers its screen")
}
watch_screen() { # DISPLAY SHOT_NAME SETTLED_PICTURE
  rm -f "$PLAY_WORK/watch-ready"
  pointer_aside "$1"
  local picture=""
  launch_count=$((launch_count + 1))
  if [ -n "$shots" ]; then mkdir -p "$shots" && picture=$shots/$2-$launch_count.ppm; fi
  DISPLAY=$1 "$watch_python" "$here/first-frame.py" "$PLAY_WORK/watch-ready" 60 "$3" ${picture:+"$picture"} >"$PLAY_WORK/watch" &
  POLL_PID=$!
  while [ ! -e "$PLAY_WORK/watch-ready" ]; do sleep 0.01; done
}
first_frame() { # LAUNCHED_FILE KEY
  local changed first shown launched
  wait "$POLL_PID" || true
  POLL_PID=""
  read -r changed first shown <"$PLAY_WORK/watch" || true
  launched=$(cat "$1")
  if [ "${first:-0}" = 0 ]; then first_ms[$2]+="? "; else first_ms[$2]+="$(((first - launched) / 1000000)) "; fi
  if [ "${shown:-0}" = 0 ]; then
    echo "$2: no usable screen within 60 s" >&2
    launch_ms[$2]+="? "
  else
    launch_ms[$2]+="$(((shown - launched) / 1000000)) "
  fi
}
# The picture of a program's usable screen at rest, for the watcher: taken in
# a first launch of each kind, which is not counted.
settled() { echo "$PLAY_WORK/settled-$1-$2.ppm"; } # PROGRAM KIND
take_settled() { # DISPLAY PROGRAM KIND
  DISPLAY=$1 import -window root -depth 8 "ppm:$(settled "$2" "$3")"
  if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$(settled "$2" "$3")" "$shots/settled-$2-$3.ppm"; fi
}
launch_game() { # KEY fresh|returning
  [ "$2" = fresh ] && rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  watch_screen "$GAME_DISPLAY" "launch-${1//,/-}" "$(settled game "$2")"
  start_game
  first_frame "$PLAY_WORK/launched" "$1"
  # The first start's settings (the hardware test's verdict) are complete once
  # the menu shows: a returning player's start finds them.
  wait_for_log "First main menu frame" 60
  stop_game
}
launch_gweled() { # KEY fresh|returning
  [ "$2" = fresh ] && fresh_gweled_home
  watch_screen "$GWELED_DISPLAY" "launch-${1//,/-}" "$(settled gweled "$2")"
  start_gweled
  first_frame "$PLAY_WORK/gweled-launched" "$1"
  sleep 1
  stop_gweled
}
# The first launches of a run: each program's usable screen at rest, on a fresh
# folder and as a returning player, pictured for the watcher (the game's once
# its logos have played and its menu and create-profile dialog have faded in,
# gweled's once its window shows).
take_settled_screens() {
  local kind
  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  fresh_gweled_home
  for kind in fresh returning; do
    pointer_aside "$GAME_DISPLAY"
    start_game
    # The first frame of the menu screen is its first logo's: the two logos
    # (four seconds each), then the menu's fade (a second) and the dialog's.
    wait_for_log "First main menu frame" 60
    sleep 14
    take_settled "$GAME_DISPLAY" game "$kind"
    stop_game
    pointer_aside "$GWELED_DISPLAY"
    start_gweled
    sleep 5
    take_settled "$GWELED_DISPLAY" gweled "$kind"
    stop_gweled
  done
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

# A value of a process's environment, as the process was started with it.
environ_value() { tr '\0' '\n' <"/proc/$1/environ" | sed -n "s/^$2=//p"; } # PID NAME
# The sound set-up of both as it stands at the end of a stage at rest (the
# threads' lists of measure_rest), printed; the mode is refused when the two
# programs' set-ups differ: silent, the game without an audio device and
# gweled's music and sounds off in its own gweled.conf, with one thread; with
# sound, the game's SDL audio thread running and gweled's music on, with its
# second thread.
declare -A refused
check_setup() { # STAGE
  local audio game_threads sdl_threads no_sound gweled_threads gweled_count music sounds conf_home problems=""
  audio=$(environ_value "$GAME_PID" REEFCAST_AUDIO)
  game_threads=$(awk '{ printf "%s%s", (n++ ? " " : ""), $2 }' "$PLAY_WORK/threads-game-1")
  sdl_threads=$(awk '$2 ~ /^SDLAudio/' "$PLAY_WORK/threads-game-1" | wc -l)
  no_sound=$(grep -m1 -o 'No sound:.*' "$PLAY_WORK/game.log" || true)
  gweled_threads=$(awk '{ printf "%s%s", (n++ ? " " : ""), $2 }' "$PLAY_WORK/threads-gweled-1")
  gweled_count=$(wc -l <"$PLAY_WORK/threads-gweled-1")
  conf_home=$(environ_value "$GWELED_PID" XDG_CONFIG_HOME)
  music=$(sed -n 's/^music_on=//p' "$conf_home/gweled.conf")
  sounds=$(sed -n 's/^sounds_on=//p' "$conf_home/gweled.conf")
  echo "Set-up ($mode, $1): the game: REEFCAST_AUDIO=${audio:-unset}, ${sdl_threads} SDL audio thread(s)${no_sound:+, \"$no_sound\"}, threads: $game_threads;" \
    "gweled: music_on=${music:-?} sounds_on=${sounds:-?} in $conf_home/gweled.conf, $gweled_count thread(s): $gweled_threads"
  [ "$conf_home" = "$gweled_home/.config" ] || problems+=" gweled reads its settings from $conf_home;"
  [ -e "$PLAY_WORK/config/gweled.conf" ] && problems+=" gweled's settings are in the game's folder;"
  if [ "$mode" = silent ]; then
    [ "$audio" = none ] && [ "$sdl_threads" = 0 ] || problems+=" the game has sound;"
    [ "$music,$sounds" = false,false ] || problems+=" gweled's music or sounds are on;"
    [ "$gweled_count" = 1 ] || problems+=" gweled runs $gweled_count threads, not one;"
  else
    [ "$audio" = sdl ] && [ "$sdl_threads" -ge 1 ] && [ -z "$no_sound" ] || problems+=" the game's sound is not playing;"
    [ "$music,$sounds" = true,true ] || problems+=" gweled's music or sounds are off;"
    [ "$gweled_count" -ge 2 ] || problems+=" gweled's music thread is not running;"
  fi
  if [ -n "$problems" ]; then
    echo "Set-up ($mode, $1) differs between the programs:$problems the $mode mode is refused" >&2
    refused[$mode]+="$1:$problems "
  fi
}
# A stage at rest, both at once: each one's window, memory, CPU and set-up.
measure_stage() { # NAME
  pointer_outside "$GAME_DISPLAY" "the game" "$1"
  pointer_outside "$GWELED_DISPLAY" gweled "$1"
  sleep 1
  shot "$mode-ours-$1" "$GAME_DISPLAY"
  shot "$mode-gweled-$1" "$GWELED_DISPLAY"
  result[$mode,$1-window,game]=$(window_size "$GAME_DISPLAY")
  result[$mode,$1-window,gweled]=$(window_size "$GWELED_DISPLAY")
  result[$mode,$1-rss,game]=$(rss_mb "$GAME_PID")
  result[$mode,$1-rss,gweled]=$(rss_mb "$GWELED_PID")
  measure_rest "$1"
  check_setup "$1"
}

# The game from a fresh start to its main menu with a profile made, the pointer
# at rest.
game_to_menu() {
  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  start_game
  wait_for_log "First main menu frame" 60
  # The logos, then the menu fades in with the create-profile dialog.
  python3 "$here/lead-game.py" profile Marina
  sleep 5
}
# From the menu to the map's first level, its field in place and its help closed.
game_to_level() {
  python3 "$here/lead-game.py" level "$PLAY_ROOT/data/configs/level_0.xml" || return 1
  sleep 8
}

# The measuring scripts run beside the programs, on the processors not in CORES.
others=$(python3 -c '
import os, sys
pinned = set()
for part in sys.argv[1].split(","):
    low, _, high = part.partition("-")
    pinned.update(range(int(low), int(high or low) + 1))
print(",".join(str(c) for c in sorted(os.sched_getaffinity(0) - pinned)))' "$PIN_CORES")
[ -n "$others" ] && taskset -cp "$others" $$ >/dev/null

start_xvfb
start_gweled_xvfb
GAME_DISPLAY=$DISPLAY
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
started_at=$(date +%s)
last_mode=${modes##* }

wants() { [[ " $stages " == *" $1 "* ]]; } # STAGE
first_mode=1
for mode in $modes; do
  set_mode "$mode"
  if [ -n "$first_mode" ] && [ "$launches" -gt 0 ]; then
    take_settled_screens
  fi
  first_mode=""
  # Launches, alternating between the two.
  for _ in $(seq "$launches"); do
    launch_game "$mode,game,fresh" fresh
    launch_gweled "$mode,gweled,fresh" fresh
    launch_game "$mode,game,returning" returning
    launch_gweled "$mode,gweled,returning" returning
  done
  wants menu || wants level || wants play || continue

  # The menus at rest, both at once.
  game_to_menu
  fresh_gweled_home
  start_gweled
  sleep 5
  wants menu && measure_stage menu
  if ! wants level && ! wants play; then
    stop_game
    stop_gweled
    continue
  fi

  # The levels at rest, both at once: gweled waits on its welcome screen while
  # the game is led to its level. A game whose buttons do not answer (as a
  # full-screen window without a window manager sometimes does for a whole
  # run) starts again, up to LEVEL_TRIES times in all (default 3).
  reached=""
  for try in $(seq "${LEVEL_TRIES:-3}"); do
    if game_to_level; then
      reached=1
      break
    fi
    echo "the game's level was not reached ($mode, try $try)" >&2
    stop_game
    game_to_menu || true
  done
  if [ -z "$reached" ]; then
    echo "the game's level was not reached ($mode): no level figures" >&2
    shot "$mode-ours-lost" "$GAME_DISPLAY"
    shot "$mode-gweled-lost" "$GWELED_DISPLAY"
    stop_game
    stop_gweled
    continue
  fi
  DISPLAY=$GWELED_DISPLAY xdotool mousemove 51 178 click 1 # "Normal": a game starts
  sleep 5
  if wants level; then
    measure_stage level
    if [ -n "$perf_file" ] && [ "$mode" = "$last_mode" ]; then
      perf record -q -F 999 ${PERF_OPTIONS:-} -p "$GAME_PID,$XVFB_PID" -o "$perf_file" -- sleep "$perf_seconds" >/dev/null 2>&1 ||
        echo "perf record failed" >&2
    fi
  fi

  if wants play; then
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
  fi
  stop_game
  stop_gweled
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "?" || b == "?" || b + 0 == 0) print "?"; else printf "%.1f", a / b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "?" || b == "?") print "?"; else printf "%.2f", a + b }'; }
pixels() { awk -v s="$1" 'BEGIN { split(s, g, " x "); print (g[2] ? g[1] * g[2] : "?") }'; }
median() { summary "$1" | cut -d' ' -f1; }
cells() { # the cells of one mode for a row: KEY cpu|plain|window|launch|first
  local key=$1 kind=$2 ours theirs
  if [ -n "${refused[$mode]:-}" ]; then
    echo -n " refused | refused | | |"
    return
  fi
  ours=${result[$mode,$key,game]:-?} theirs=${result[$mode,$key,gweled]:-?}
  case $kind in
    cpu)
      local ours_x=${result[$mode,$key,game-x]:-?} theirs_x=${result[$mode,$key,gweled-x]:-?}
      echo -n " $ours (X $ours_x) | $theirs (X $theirs_x) | $(ratio "$ours" "$theirs") |" \
        "$(ratio "$(sum "$ours" "$ours_x")" "$(sum "$theirs" "$theirs_x")") |"
      ;;
    plain) echo -n " $ours | $theirs | $(ratio "$ours" "$theirs") | |" ;;
    window) echo -n " $ours | $theirs | $(ratio "$(pixels "$ours")" "$(pixels "$theirs")") | |" ;;
    launch | first)
      if [ "$kind" = launch ]; then
        ours=${launch_ms[$mode,game,$key]:-} theirs=${launch_ms[$mode,gweled,$key]:-}
      else
        ours=${first_ms[$mode,game,$key]:-} theirs=${first_ms[$mode,gweled,$key]:-}
      fi
      echo -n " $(summary "$ours") | $(summary "$theirs") | $(ratio "$(median "$ours")" "$(median "$theirs")") | |"
      ;;
  esac
}
row() { # TITLE KEY KIND
  local line="| $1 |"
  for mode in $modes; do line+=$(cells "$2" "$3"); done
  echo "$line"
}

echo
echo "Reefcast${label:+ ($label)}, from $GAME_FOLDER, against gweled $(dpkg-query -W -f '${Version}' gweled 2>/dev/null || echo '?'), both at once, each on a virtual display of its own,"
echo "both programs and both X servers pinned to processors $PIN_CORES (the measuring scripts on ${others:-the same});"
echo "displays: the game's $GAME_DISPLAY, gweled's $GWELED_DISPLAY;"
echo "$(getconf _NPROCESSORS_ONLN) processors; load average at the start $load_before, at the end $load_after; $(($(date +%s) - started_at)) s."
echo
for mode in $modes; do
  echo "Threads in the main menu at rest ($mode), % of one core: the game: ${result[$mode,menu,game-threads]:-?}; gweled: ${result[$mode,menu,gweled-threads]:-?}"
  echo "Threads in the level at rest ($mode), % of one core: the game: ${result[$mode,level,game-threads]:-?}; gweled: ${result[$mode,level,gweled-threads]:-?}"
  echo "In play ($mode): the game's swaps ${result[$mode,play,game-swaps]:-?}; gweled's attempts ${result[$mode,play,gweled-swaps]:-?}"
  if [ -n "${refused[$mode]:-}" ]; then
    echo "The $mode mode is refused: its set-up differs between the programs (${refused[$mode]% })"
  fi
done
for note in "${pointer_notes[@]}"; do echo "Note ($note)"; done
echo
header="| measure |"
rule="|---|"
for mode in $modes; do
  [ "$mode" = sound ] && title="sound on" || title=$mode
  header+=" $title: Reefcast | gweled | ratio alone | ratio with X servers |"
  rule+="---|---|---|---|"
done
echo "$header"
echo "$rule"
row "window in the main menu (gweled: its welcome screen), pixels" menu-window window
row "window in a level, pixels" level-window window
row "main menu at rest (gweled: its welcome screen), % of one core over $seconds s (its X server's)" menu cpu
row "level at rest (the first map level; gweled: a Normal game), % of one core over $seconds s (its X server's)" level cpu
row "level in play (a swap a second), % of one core (its X server's)" play cpu
row "launch to the usable screen (the game: its main menu drawn whole; gweled: its welcome screen), fresh folder, ms: median (range) of $launches" fresh launch
row "launch to the usable screen, returning player, ms: median (range) of $launches" returning launch
row "launch to the first frame of any kind (the game: its first logo frame; gweled: its welcome screen), fresh folder, ms" fresh first
row "launch to the first frame of any kind, returning player, ms" returning first
row "resident memory at the menu, MB" menu-rss plain
row "resident memory in a level, MB" level-rss plain
[ -z "${refused[*]:-}" ]
