#!/usr/bin/env bash
# Measures every time docs/hostile-files.md quotes, in a Release build of its own
# (build/hostile: the benchmarks, the two test programs whose tests time a case,
# and the game's data set), and prints them in the order of the document's rows.
#   tools/measure-hostile.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build=build/hostile
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DREEFCAST_TESTS=ON -DREEFCAST_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_HostileFiles bench_HostileLevels bench_HostilePictures \
  bench_XmlTree bench_ProfileFile bench_GameStartUp bench_BackdropBlur test_game_levels test_framework_resources game_data \
  reefcast >/dev/null
export REEFCAST_PLATFORM=headless
b=$build/bench
game=$PWD/$build/game

row() { printf '\n== %s\n' "$1"; }
bench() { "$@" --benchmark_format=console 2>/dev/null | grep -E '^[A-Za-z0-9_]+/|^[A-Za-z0-9_]+ ' || true; }
# A test's own time as GoogleTest prints it (input building included).
test_time() { "$1" --gtest_filter="$2" 2>/dev/null | grep -E '^\[       OK \]|^\[  FAILED  \]' || true; }

row "pak archive: 65536 entries load / 10^6 entries refused"
bench "$b/bench_HostileFiles" --benchmark_filter='PakEntries'
row "XML level file: level start, plain (/0) and 1 MB (/1); grid of 10^6 cells (/2); pairs grid of 10^6 cards (/3); nested 300 000 deep (/4)"
REEFCAST_GAME_DATA=$game bench "$b/bench_HostileLevels" --benchmark_filter='LevelStart'
row "puzzle of 1900 screen-sized pieces"
test_time "$build/tests/game/levels/test_game_levels" 'PuzzlePieceTest.PiecesAreBoundedByThePixelsOfTheirPictures'
row "resource manifest of 25 000 images (and one of 100 000 refused)"
test_time "$build/tests/framework/resources/test_framework_resources" 'ManifestTest.ManifestsNamingManyImagesAreBoundedBySize'
row "game texts of 16 MB"
bench "$b/bench_HostileFiles" --benchmark_filter='GameTexts'
row "JPEG 2000 of repeated coding styles: check and whole read, without (/0) and with (/50000)"
bench "$b/bench_HostilePictures" --benchmark_filter='J2k'
row "many picture loads"
bench "$b/bench_HostilePictures" --benchmark_filter='ManyPictureLoads'
row "XML element of many attributes: win pictures (crafted /0-/3, plain) and a level's check (/0-/3)"
bench "$b/bench_XmlTree"
row "profile data.dat of 4 MB: load and save"
bench "$b/bench_HostileFiles" --benchmark_filter='Profile'
row "profile of million-character names: read"
bench "$b/bench_ProfileFile" --benchmark_filter='NameOfAMillionCharacters'
row "first menu frame after start, first run and with the million-character names"
REEFCAST_GAME_DATA=$game bench "$b/bench_GameStartUp"
row "a level naming one 4096 x 4096 picture six times with blur 1 to 6: its load, and decoding the picture once"
REEFCAST_GAME_DATA=$game bench "$b/bench_BackdropBlur" --benchmark_filter='CraftedLevelLoad|CraftedPicture'
row "crafted blur levels of 2048 x 2048 PNGs (/0: one picture, blur 1 to 64; /1: 20 pictures, blur 1 to 3), played: peak resident memory with 30 frames shown, and the answer to a termination request during the load (level/copies cached/request after ms)"
REEFCAST_GAME_DATA=$game bench "$b/bench_HostileLevels" --benchmark_filter='BlurLevelPlay'
row "the same levels' boards alone: peak resident memory with every object drawn once, and the answer to a termination request (level/cached/request after ms/drawn)"
REEFCAST_GAME_DATA=$game bench "$b/bench_BackdropBlur" --benchmark_filter='CraftedBlurLevel'
row "the crafted blur levels in the program itself (reefcast under a virtual X display, Play clicked): peak resident memory, and a SIGTERM's answer at moments of the load"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xdpyinfo >/dev/null; then
  GAME_FOLDER=$game tools/measure-sigterm.sh
else
  echo "not measured: tools/measure-sigterm.sh needs Xvfb, xdotool and xdpyinfo"
fi
