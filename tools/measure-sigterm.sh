#!/usr/bin/env bash
# The real program on the crafted blur levels: the release reefcast in a window
# under a virtual X display, started as a player starts it (a fresh profile: the
# logos, a name typed, OK, then Play, which opens the first level). The game is
# run from a copy of its folder whose first level file is replaced by a crafted
# one naming big pictures with a blur:
#   level 0: one 2048 x 2048 PNG, blur 1 to 64
#   level 1: twenty different 2048 x 2048 PNGs, blur 1 to 3 each
#   level 2: one 4096 x 3000 lossless JPEG 2000 backdrop in a single tile (its
#            decoding takes seconds), no blur; J2K_SIZE="WIDTH HEIGHT" sets
#            another size
#   level 3: four cell kinds whose names are 1 MB each, on a 24 x 24 grid (the
#            level is refused by the kinds' names)
#   level 4: one game text of 15 MB named by 200 entries of data/cellHelp.xml
#            (the helps of the level's four kinds)
# For each level, one run per moment: a termination signal (kill -TERM) that many
# seconds after the click on Play, or at "shown": the level's load done, then 30 s
# of the level on screen. Each run prints the process's peak resident memory
# (VmHWM) just before the signal, the time from the signal to the process's exit
# and its exit status. The bounds: peak under 400 MB, an exit in order (status 0)
# within 1 s; a run that misses one is marked, and the script then fails.
#   tools/measure-sigterm.sh [LEVEL...]        (default: 0 1)
#   MOMENTS="0.1 0.3 1 3 6 shown" (default) chooses the moments; KEEP_LOGS=FOLDER
#   keeps each run's game output (and at "shown" a screenshot before the signal).
# Needs the release build (build/release, game and game_data), Xvfb, xdotool,
# xdpyinfo (x11-utils) and python3.
set -euo pipefail

# tools/measure-sigterm.sh held: the program with its main thread held for ever
# in its first fsync (the termination test's library, preloaded: a disk that
# never answers), on the headless back-end, RUNS times (default 5): each run
# prints the time from the SIGTERM, sent once the main thread is held, to the
# process's exit, and its exit status. Nothing in the program answers the signal
# there but the watchdog (framework/platform/Termination.h). BUILD names the
# build folder (default build/asan: the test build, where the library is made).
if [ "${1:-}" = held ]; then
  build=${BUILD:-build/asan}
  library=$build/tests/game/app/libreefcast_test_hold_sync.so
  [ -x "$build/game/reefcast" ] && [ -e "$build/game/main.pak" ] && [ -e "$library" ] || {
    echo "no game or hold library in $build (cmake --build $build --target reefcast game_data test_game_app)" >&2
    exit 1
  }
  build=$(cd "$build" && pwd)
  library=$build/tests/game/app/libreefcast_test_hold_sync.so
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git describe --always --dirty)," \
    "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for run in $(seq "${RUNS:-5}"); do
    work=$(mktemp -d)
    mkfifo "$work/held"
    (cd "$work" && exec env REEFCAST_PLATFORM=headless XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
      LD_PRELOAD="$library" REEFCAST_HELD_SYNC_FD=3 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
      "$build/game/reefcast" -changedir="$build/game" 3>"$work/held" >"$work/said" 2>&1) &
    pid=$!
    read -r -n 1 _ <"$work/held"
    sent=$(date +%s%N)
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    ended=$(date +%s%N)
    printf 'run %s: held in its first fsync; exit %s ms after the SIGTERM, status %s\n' \
      "$run" $(((ended - sent) / 1000000)) "$status"
    rm -rf "$work"
  done
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
source "$(dirname "$0")/play/common.sh"

levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(0 1)
read -r -a moments <<<"${MOMENTS:-0.1 0.3 1 3 6 shown}"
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

# A copy of the game folder whose level 0 (the level Play opens on a first run)
# is the crafted level KIND, its pictures in images/crafted/. The game reads a
# level's file both from disk (data/configs/) and through main.pak, so the copy
# gets both: the level file replaced, and its main.pak packed again (by the
# build's pakwriter) from a copy of the build's staging folder holding it.
crafted_folder() { # KIND
  local kind=$1 folder=$PLAY_WORK/game-$1 stage=$PLAY_WORK/stage-$1
  if [ ! -d "$folder" ] && [ "$kind" -ge 3 ]; then
    cp -a "$built_game" "$folder"
    cp -a "$built_stage" "$stage"
    python3 - "$folder" "$stage" "$kind" <<'EOF'
# The crafted files, in the copy of the game folder and of its staging folder:
#   kind 3: four cell kinds named by 1 MB names, on a 24 x 24 level 0
#   kind 4: one 15 MB game text named by 200 entries of data/cellHelp.xml
import sys, re
folder, stage, kind = sys.argv[1], sys.argv[2], int(sys.argv[3])
kinds = ("amber", "amethyst", "coral", "emerald")
for root in (folder, stage):
    if kind == 3:
        for i, k in enumerate(kinds):
            name = chr(ord("a") + i) * (1000 * 1000)
            with open("%s/data/cells/%s.xml" % (root, k), "w") as f:
                f.write('<?xml version="1.0" encoding="utf-8"?>\n<Root_Element name="%s" scores="10"/>\n' % name)
        side = 24
    else:
        words = ("reef " * (3 * 1000 * 1000)).strip()  # 15 MB
        with open("%s/data/gametexts.txt" % root, "a", encoding="utf-8") as f:
            f.write("\n9000 " + words + "\n")
        with open("%s/data/cellHelp.xml" % root, "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<CellHelp>\n')
            for i in range(200):
                f.write('  <DynamicHelp text="9000" image="images/help/help" cellName="%s"/>\n' % kinds[i % 4])
            f.write("</CellHelp>\n")
        side = 8
    cells = "".join('<Cell config="data/cells/%s.xml"/>' % k for k in kinds)
    with open("%s/data/configs/level_0.xml" % root, "w") as level:
        level.write('<Root_Element><CellManagerSettings x_cells_count="%d" y_cells_count="%d" cell_size="24" '
                    'game_arey_x_start="100" game_arey_y_start="100"><CellsConfigs>%s'
                    '</CellsConfigs></CellManagerSettings></Root_Element>' % (side, side, cells))
EOF
    "$pakwriter" "$stage" "$folder/main.pak" >/dev/null
    rm -rf "$stage"
  fi
  if [ ! -d "$folder" ]; then
    cp -a "$built_game" "$folder"
    cp -a "$built_stage" "$stage"
    mkdir -p "$folder/images/crafted"
    [ "$kind" != 2 ] || make_j2k ${J2K_SIZE:-4096 3000} "$folder/images/crafted/reef0.j2k"
    python3 - "$folder" "$kind" <<'EOF'
import struct, sys, zlib
folder, kind = sys.argv[1], int(sys.argv[2])
side = 2048
pictures, radii = {0: (1, 64), 1: (20, 3), 2: (0, 0)}[kind]

def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

objects = []
for p in range(pictures):
    # A picture of its own per p: red steps along x (shifted by p), green along y.
    red = bytes((x // 8 + p) % 256 for x in range(side))
    rows = []
    for y in range(side):
        row = bytearray(1 + side * 4)  # filter byte 0, then RGBA
        row[1::4] = red
        row[2::4] = bytes([(y // 8) % 256]) * side
        row[3::4] = b"\x40" * side
        row[4::4] = b"\xff" * side
        rows.append(bytes(row))
    data = zlib.compress(b"".join(rows), 6)
    name = "images/crafted/reef%d" % p
    with open("%s/%s.png" % (folder, name), "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
                  + chunk(b"IDAT", data) + chunk(b"IEND", b""))
    for radius in range(1, radii + 1):
        objects.append('<BackgroundObject name="%s" blur="%d"/>' % (name, radius))

if kind == 2:
    objects.append('<BackgroundObject name="images/crafted/reef0"/>')
kinds = "".join('<Cell config="data/cells/%s.xml"/>' % k for k in ("amber", "amethyst", "coral", "emerald"))
with open(folder + "/data/configs/level_0.xml", "w") as level:
    level.write('<Root_Element><CellManagerSettings x_cells_count="6" y_cells_count="5" cell_size="40" '
                'game_arey_x_start="100" game_arey_y_start="100"><CellsConfigs>' + kinds
                + "</CellsConfigs></CellManagerSettings><BackgroundObjects>" + "".join(objects)
                + "</BackgroundObjects></Root_Element>")
EOF
    cp "$folder/data/configs/level_0.xml" "$stage/data/configs/level_0.xml"
    "$pakwriter" "$stage" "$folder/main.pak" >/dev/null
    rm -rf "$stage"
  fi
  echo "$folder"
}

# A lossless single-tile JPEG 2000 picture of WIDTH x HEIGHT (smooth colour with
# some noise, as a photograph's backdrop), written by OpenJPEG's encoder through
# a small program built here.
make_j2k() { # WIDTH HEIGHT FILE
  local maker=$PLAY_WORK/make-j2k
  if [ ! -x "$maker" ]; then
    cat >"$maker.cpp" <<'CPP'
#include <openjpeg.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
int main(int, char** argv)
{
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    opj_image_cmptparm_t parameters[3];
    std::memset(parameters, 0, sizeof parameters);
    for (auto& p : parameters) {
        p.dx = p.dy = 1;
        p.w = width;
        p.h = height;
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
    image->x1 = width;
    image->y1 = height;
    unsigned seed = 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525 + 1013904223;
            const int noise = (seed >> 24) & 31, i = y * width + x;
            image->comps[0].data[i] = int(128 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013)) / 2 + noise;
            image->comps[1].data[i] = ((x ^ y) & 127) + noise;
            image->comps[2].data[i] = (x * y / 64) % 200 + noise;
        }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0; // lossless
    settings.cp_disto_alloc = 1;
    settings.tcp_mct = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create_default_file_stream(argv[3], OPJ_FALSE);
    const bool written = opj_setup_encoder(codec, &settings, image) && opj_start_compress(codec, image, stream)
        && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return written ? 0 : 1;
}
CPP
    c++ -O2 "$maker.cpp" $(pkg-config --cflags --libs libopenjp2) -o "$maker"
  fi
  "$maker" "$@"
}

loads() { grep -c "Resource Loading Time" "$PLAY_WORK/game.log" 2>/dev/null || true; }

# One run: the game to its first level, the signal at MOMENT; prints one line.
run_once() { # KIND MOMENT
  local kind=$1 moment=$2 clicked sent ended status peak before loaded="" offset=0
  GAME_FOLDER=$(crafted_folder "$kind")
  rm -rf "$PLAY_WORK/data" "$PLAY_WORK/config"
  start_game
  wait_for_log "First main menu frame" 60
  # Two logos of about four seconds each, then the menu fades in with the
  # create-profile dialog.
  sleep 10
  xdotool type --delay 60 "Marina"
  sleep 0.3
  xdotool mousemove 684 418 click 1 # the dialog's OK
  sleep 1.5
  before=$(loads)
  xdotool mousemove 875 98
  [ "$moment" = shown ] || offset=$(awk -v s="$moment" 'BEGIN { printf "%.0f", s * 1e9 }')
  xdotool click 1 # Play: on a first run it opens level 0
  clicked=$(now_ns)
  if [ "$moment" = shown ]; then
    # The level's group loaded (its loading thread's end is logged), then 30 s
    # of the level in place.
    for _ in $(seq 1200); do
      [ "$(loads)" -gt "$before" ] && break
      kill -0 "$GAME_PID" 2>/dev/null || break
      sleep 0.05
    done
    [ "$(loads)" -gt "$before" ] && loaded=$((($(now_ns) - clicked) / 1000000))
    sleep 30
    [ -n "${KEEP_LOGS:-}" ] && mkdir -p "$KEEP_LOGS" && import -window root "$KEEP_LOGS/level-$kind-shown.png"
  else
    while [ $(($(now_ns) - clicked)) -lt "$offset" ]; do sleep 0.002; done
  fi
  peak=$(peak_kb "$GAME_PID")
  terminate_game
  sent=$SENT ended=$ENDED status=$STATUS
  stop_game
  local exit_ms="no exit within 20 s (killed)"
  [ -n "$ended" ] && exit_ms="$((($ended - sent) / 1000000)) ms"
  local at="$((($sent - clicked) / 1000000)) ms after Play"
  [ "$moment" = shown ] && at="$at (level group loaded ${loaded:-?} ms after Play, then 30 s shown)"
  local refused
  refused=$(grep -c "No blurred copy" "$PLAY_WORK/game.log" 2>/dev/null || true)
  printf 'level %s, signal at %s: %s: peak resident %s MB; exit %s after the signal, status %s%s; blurred copies refused %s\n' \
    "$kind" "$moment" "$at" "$([ "$peak" = "?" ] && echo "?" || echo $((peak / 1024)))" "$exit_ms" "$status" \
    "$([ "$status" -gt 128 ] && echo " (signal $((status - 128)))" || true)" "$refused"
  # The bounds: a peak under the memory bound, an exit in order (status 0)
  # within the time bound.
  local missed=""
  { [ "$peak" = "?" ] || [ $((peak / 1024)) -ge "$peak_bound_mb" ]; } && missed="$missed peak"
  { [ -z "$ended" ] || [ $(((ended - sent) / 1000000)) -gt "$exit_bound_ms" ]; } && missed="$missed exit-time"
  [ "$status" = 0 ] || missed="$missed status"
  if [ -n "$missed" ]; then
    echo "  BOUND NOT MET:$missed"
    FAILED=1
  fi
  if [ -n "${KEEP_LOGS:-}" ]; then
    mkdir -p "$KEEP_LOGS"
    cp "$PLAY_WORK/game.log" "$KEEP_LOGS/level-$kind-$moment.log"
  fi
}

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$PLAY_ROOT" describe --always --dirty)," \
  "$(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
start_xvfb
for kind in "${levels[@]}"; do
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
