#!/usr/bin/env bash
# Runs one command on a virtual X display of its own (Xvfb), for the tests that
# need a real X server: SDL's X11 windows, the shared-memory primary, the
# server's pointer and focus, OpenGL through Mesa.
#   on-x-display.sh [--screen WxHxD] [--no-shm] [--openbox] -- COMMAND [ARG...]
# --no-shm starts the server without the shared-memory extension (as ssh
# forwarding and some remote desktops give); --openbox runs the command once the
# openbox window manager has taken the screen. The command learns that it must
# run (REEFCAST_TESTS_MUST_RUN=1): a test that finds no server, or not the server
# asked for, fails instead of passing untested. A GoogleTest program whose
# --gtest_filter names no test fails here before it starts. The command's exit
# status is the launcher's; the server and the window manager end with it.
set -euo pipefail

screen=1024x768x24
no_shm=0
openbox=0
while (($#)); do
  case $1 in
    --screen) screen=$2; shift 2 ;;
    --no-shm) no_shm=1; shift ;;
    --openbox) openbox=1; shift ;;
    --) shift; break ;;
    *) echo "on-x-display: unknown option $1" >&2; exit 2 ;;
  esac
done
if (($# == 0)); then
  echo "usage: $0 [--screen WxHxD] [--no-shm] [--openbox] -- COMMAND [ARG...]" >&2
  exit 2
fi

# A GoogleTest filter that names no test would run nothing and pass.
for arg in "$@"; do
  if [[ $arg == --gtest_filter=* ]]; then
    listed=$("$1" --gtest_list_tests "$arg" | grep -c '^  ' || true)
    if ((listed == 0)); then
      echo "on-x-display: $1 $arg names no test" >&2
      exit 1
    fi
  fi
done

work=$(mktemp -d)
server=""
manager=""
finish() {
  [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

# Only clients holding the cookie reach the server. The server takes the cookies
# of its authority file whatever display they name; clients look theirs up by
# display, which is known only once the server has chosen a free one.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
export XAUTHORITY=$work/Xauthority
(umask 077 && : >"$XAUTHORITY")
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
server_options=(-screen 0 "$screen" -noreset -nolisten tcp -auth "$XAUTHORITY")
((no_shm)) && server_options+=(-extension MIT-SHM)

# The server writes its display number to the pipe once it takes connections;
# should it end first, the read finds the pipe closed.
mkfifo "$work/ready"
Xvfb -displayfd 3 "${server_options[@]}" 3>"$work/ready" 2>"$work/server.log" &
server=$!
number=""
read -r number <"$work/ready" || true
if [[ ! $number =~ ^[0-9]+$ ]]; then
  echo "on-x-display: the virtual X server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
export DISPLAY=:$number
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

if ((openbox)); then
  openbox --sm-disable --startup "touch $work/managed" >"$work/openbox.log" 2>&1 &
  manager=$!
  # openbox starts its startup command once it manages the screen.
  for _ in $(seq 1200); do
    [ -e "$work/managed" ] && break
    kill -0 "$manager" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -e "$work/managed" ]; then
    echo "on-x-display: openbox did not take the screen:" >&2
    cat "$work/openbox.log" >&2
    exit 1
  fi
fi

export SDL_VIDEODRIVER=x11 REEFCAST_TESTS_MUST_RUN=1
((no_shm)) && export REEFCAST_X_WITHOUT_SHM=1
status=0
"$@" || status=$?
exit "$status"
