#!/usr/bin/env bash
# The real program on pictures it makes itself from crafted data: the release
# reefcast in a window under a virtual X display, run from a copy of its folder
# (files replaced both on disk and in a main.pak packed again, as
# tools/measure-sigterm.sh does):
#   fonts: every font descriptor of fonts/ rewritten so that its layers ask one
#          point size less than the font's size (so each is scaled), every
#          glyph rectangle 256 x 1000 in one shared 1024 x 1024 picture; the
#          resident memory at the first menu frame and 30 s later, and a
#          termination signal 12 s after the start with the time to its answer
#   help:  the help pictures replaced by 3200 x 3200 ones, a new player's Play
#          opening the first level, whose help dialog pops in; the peak
#          resident memory over 40 s and the resident memory after
# Each run prints one line; a peak of 400 MB or more, or an answer to the
# signal later than 1 s or with a status other than 0, fails the script.
#   tools/measure-pictures.sh [fonts] [help]        (default: both)
# Needs the release build (build/release: reefcast and game_data), Xvfb,
# xdotool, xdpyinfo (x11-utils) and python3.
set -euo pipefail
source "$(dirname "$0")/play/common.sh"

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(fonts help)
peak_bound_mb=400
exit_bound_ms=1000
FAILED=0
built_game=$GAME_FOLDER
built_stage=$built_game/../gamedata
pakwriter=$built_game/../tools/pakwriter/pakwriter
[ -x "$built_game/reefcast" ] && [ -e "$built_game/main.pak" ] && [ -d "$built_stage/data" ] && [ -x "$pakwriter" ] || {
  echo "no release game in $built_game (cmake --build build/release --target reefcast game_data)" >&2
  exit 1
}

# A copy of the game folder with the crafted files of CASE, on disk and in its
# main.pak.
crafted_folder() { # CASE
  local kind=$1 folder=$PLAY_WORK/game-$1 stage=$PLAY_WORK/stage-$1
  if [ ! -d "$folder" ]; then
    cp -a "$built_game" "$folder"
    cp -a "$built_stage" "$stage"
    python3 - "$folder" "$stage" "$kind" <<'EOF'
import glob, os, struct, sys, zlib
folder, stage, kind = sys.argv[1], sys.argv[2], sys.argv[3]

def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

def png(width, height, row_of):
    rows = b"".join(b"\x00" + row_of(y) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))

def write_both(relative, data):
    for root in (folder, stage):
        path = os.path.join(root, relative)
        if os.path.isdir(os.path.dirname(path)):
            with open(path, "wb") as out:
                out.write(data)

if kind == "fonts":
    white = b"\xff\xff\xff\xff" * 1024
    write_both("fonts/crafted.png", png(1024, 1024, lambda y: white))
    chars = [chr(c) for c in range(33, 127) if chr(c) not in "'\"\\"]
    quoted = ", ".join('"%s"' % c for c in chars)
    for path in glob.glob(os.path.join(stage, "fonts", "*.txt")):
        text = open(path, "rb").read().decode("utf-16")
        size = 16
        for line in text.splitlines():
            if line.startswith("SetDefaultPointSize"):
                size = int(line.split()[1].rstrip(";"))
        descriptor = ("SetDefaultPointSize %d;\nCreateLayer Main;\nLayerSetImage Main 'crafted.png';\n"
                      "LayerSetPointSize Main %d;\nLayerSetAscent Main 800;\n"
                      "LayerSetImageMap Main (%s) (%s);\nLayerSetCharWidths Main (%s) (%s);\n"
                      % (size, size - 1, quoted, ", ".join("(0, 0, 256, 1000)" for _ in chars), quoted,
                         ", ".join("256" for _ in chars)))
        write_both(os.path.join("fonts", os.path.basename(path)), b"\xff\xfe" + descriptor.encode("utf-16-le"))
elif kind == "help":
    side = 3200
    pattern = bytes((x // 16) % 256 for x in range(side))
    for path in glob.glob(os.path.join(stage, "images", "help", "*.png")):
        def row(y):
            r = bytearray(side * 4)
            r[0::4] = pattern
            r[1::4] = bytes([(y // 16) % 256]) * side
            r[2::4] = b"\x80" * side
            r[3::4] = b"\xff" * side
            return bytes(r)
        write_both(os.path.join("images", "help", os.path.basename(path)), png(side, side, row))
EOF
    "$pakwriter" "$stage" "$folder/main.pak" >/dev/null
    rm -rf "$stage"
  fi
  echo "$folder"
}

field_kb() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
mb() { echo $((${1:-0} / 1024)); }

# Ends the game by a termination signal; sets ANSWER_MS (empty when it did not
# end within 20 s and was killed) and STATUS.
signal_and_wait() {
  terminate_game
  stop_game
  ANSWER_MS=${ENDED:+$(((ENDED - SENT) / 1000000))}
}

check() { # PEAK_MB [EXIT_MS STATUS]
  local missed=""
  [ "$1" -lt "$peak_bound_mb" ] || missed="$missed peak"
  if [ $# -gt 1 ]; then
    { [ -z "$2" ] || [ "$2" -gt "$exit_bound_ms" ]; } && missed="$missed exit-time"
    [ "$3" = 0 ] || missed="$missed status"
  fi
  if [ -n "$missed" ]; then
    echo "  BOUND NOT MET:$missed"
    FAILED=1
  fi
}

run_fonts() {
  local first rss_first hwm_first rss_later hwm_later named
  GAME_FOLDER=$(crafted_folder fonts)
  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  start_game
  wait_for_log "First main menu frame" 120
  first=$(awk '/First main menu frame/ { print $1; exit }' "$PLAY_WORK/game.log")
  rss_first=$(field_kb "$GAME_PID" VmRSS)
  hwm_first=$(field_kb "$GAME_PID" VmHWM)
  sleep 30
  rss_later=$(field_kb "$GAME_PID" VmRSS)
  hwm_later=$(field_kb "$GAME_PID" VmHWM)
  signal_and_wait
  named=$(grep -c "a layer of fonts/" "$PLAY_WORK/game.log" || true)
  printf 'fonts: first menu frame %s ms after the start: resident %s MB (peak %s MB); 30 s later %s MB (peak %s MB); layers refused by name %s\n' \
    "$first" "$(mb "$rss_first")" "$(mb "$hwm_first")" "$(mb "$rss_later")" "$(mb "$hwm_later")" "$named"
  check "$(mb "$hwm_later")"
  [ -n "${KEEP_LOGS:-}" ] && mkdir -p "$KEEP_LOGS" && cp "$PLAY_WORK/game.log" "$KEEP_LOGS/fonts.log"

  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  start_game
  sleep 12
  local peak
  peak=$(field_kb "$GAME_PID" VmHWM)
  signal_and_wait
  printf 'fonts: SIGTERM 12 s after the start: peak resident %s MB; exit %s after the signal, status %s\n' \
    "$(mb "$peak")" "${ANSWER_MS:-no exit within 20 s (killed)}${ANSWER_MS:+ ms}" "$STATUS"
  check "$(mb "$peak")" "$ANSWER_MS" "$STATUS"
}

run_help() {
  local peak=0 hwm rss named
  GAME_FOLDER=$(crafted_folder help)
  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  start_game
  wait_for_log "First main menu frame" 120
  sleep 10
  xdotool type --delay 60 "Marina"
  sleep 0.3
  xdotool mousemove 684 418 click 1 # the dialog's OK
  sleep 1.5
  xdotool mousemove 875 98 click 1 # Play: on a first run it opens the first level
  for _ in $(seq 400); do
    hwm=$(field_kb "$GAME_PID" VmHWM)
    [ "${hwm:-0}" -gt "$peak" ] && peak=$hwm
    sleep 0.1
  done
  rss=$(field_kb "$GAME_PID" VmRSS)
  if [ -n "${KEEP_LOGS:-}" ] && command -v import >/dev/null; then
    mkdir -p "$KEEP_LOGS"
    import -window root "$KEEP_LOGS/help.png"
  fi
  signal_and_wait
  named=$(grep -c "the rendering of" "$PLAY_WORK/game.log" || true)
  printf 'help: 40 s after Play: peak resident %s MB, resident %s MB at the end; renderings refused by name %s; exit %s ms after a SIGTERM, status %s\n' \
    "$(mb "$peak")" "$(mb "$rss")" "$named" "${ANSWER_MS:-?}" "$STATUS"
  check "$(mb "$peak")" "$ANSWER_MS" "$STATUS"
  [ -n "${KEEP_LOGS:-}" ] && cp "$PLAY_WORK/game.log" "$KEEP_LOGS/help.log"
  return 0
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$PLAY_ROOT" describe --always --dirty)," \
  "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start_xvfb
for kind in "${cases[@]}"; do
  "run_$kind"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$FAILED" = 1 ]; then
  echo "some runs did not meet the bounds (peak under $peak_bound_mb MB, exit status 0 within $exit_bound_ms ms)"
  exit 1
fi
echo "every run met the bounds (peak under $peak_bound_mb MB, exit status 0 within $exit_bound_ms ms)"
