#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12. Installs what is missing (as root).
#   ./build.sh run    build the game and its data set, and start it in build/release/game
#   ./build.sh test   build with sanitizers and run every test (threaded ones also
#                     under ThreadSanitizer)
#   ./build.sh bench  build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev libjpeg-dev zlib1g-dev libtinyxml-dev libvorbisidec-dev libvorbis-dev
  libx11-dev libxext-dev libxss-dev libxtst-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libopenjp2-7-dev libpixman-1-dev
  clang-format libdw-dev libgl-dev libgl1-mesa-dri xvfb openbox)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

jobs=$(nproc)
# Compiler caches are shared between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

configure_and_build() {  # build folder, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

# Every C++ file of the project follows .clang-format; a difference fails the test command.
check_format() {
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find framework game tests tools bench fuzz -name '*.cpp' -o -name '*.h')
  if ((${#files[@]})) && ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "Formatting differs from .clang-format (run: clang-format -i on the files above)" >&2
    exit 1
  fi
}

case "${1:-}" in
  run)
    install_packages
    configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREEFCAST_TESTS=OFF
    shift
    # The game folder holds the program beside main.pak, play.url and the files
    # read from disk; the game runs there.
    cd build/release/game
    exec ./reefcast "$@"
    ;;
  test)
    install_packages
    check_format
    configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DREEFCAST_SANITIZE=ON
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export REEFCAST_PLATFORM=headless
    # Each test program whole (its tests in one process, in order: the tests
    # named <program>.whole, labelled "whole"; the long ones in several
    # processes, every n-th test in each), so that what one test leaves behind
    # for the next fails; the cases that run once more on a 16-bit desktop
    # or through the 3-D device; and the tests that run the game program itself
    # (labelled "reefcast"). Every test runs once, and a test that no stage
    # would run fails the command; ctest -L <program> runs a program's tests
    # each in a process of its own.
    stage_labels='^(whole|16bit|3d|reefcast)$'
    tools/check-test-stages.sh build/asan "$stage_labels"
    ctest --test-dir build/asan --output-on-failure -j "$jobs" -L "$stage_labels"
    # The OpenGL 3-D device needs a display: its tests run once more under a
    # virtual X display, where Mesa draws in software; so do those of the
    # primary in X shared memory, of the privacy of every frame's memory and
    # (in a process of its own, as it starts and ends SDL whole) of a window on
    # a desktop that reports 16 bits.
    SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/asan/tests/framework/display/test_framework_display \
      --gtest_filter='*OpenGl*:SharedPrimaryTest.*:PrivateFramesTest.*' 2>&1 | tee build/asan/opengl-tests.log
    SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/asan/tests/framework/display/test_framework_display \
      --gtest_filter='SixteenBitWindowTest.*' 2>&1 | tee -a build/asan/opengl-tests.log
    # A click on the window after another client took the X input focus, on a
    # server without a window manager (a process of its own for the same reason).
    SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/asan/tests/framework/display/test_framework_display \
      --gtest_filter='ClickActivationTest.*' 2>&1 | tee -a build/asan/opengl-tests.log
    # The main menu and the level map woken by the pointer and by the click that
    # takes the focus back from another client: on a server without a window
    # manager, then under openbox (the test starts once it has taken the screen).
    menu_focus=(build/asan/tests/game/screens/test_game_screens --gtest_filter='*/MenuFocusXTest.*')
    SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" "${menu_focus[@]}" 2>&1 | tee -a build/asan/opengl-tests.log
    SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" bash -c '
      ready=$(mktemp -u); openbox --sm-disable --startup "touch $ready" & wm=$!
      for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
      [ -e "$ready" ] || echo "Menu focus not tested: openbox did not start"
      "$@"; rc=$?; kill $wm; rm -f "$ready"; exit $rc' menu-focus "${menu_focus[@]}" 2>&1 | tee -a build/asan/opengl-tests.log
    if grep -q "SKIPPED\|FAILED\|Private frames not tested\|Shared primary not tested\|Sixteen-bit window not tested\|Click activation not tested\|Menu focus not tested" build/asan/opengl-tests.log || ! grep -q "PASSED" build/asan/opengl-tests.log || grep -q "PASSED  \] 0 tests" build/asan/opengl-tests.log; then
      echo "The tests of the OpenGL device, the shared primary, private frames, the 16-bit window, click activation or the menu's focus did not pass under the virtual X display" >&2
      exit 1
    fi
    # A server without the shared-memory extension (as ssh forwarding and some
    # remote desktops give): the windows' own pixels go through the connection.
    # Private frames once more, and the program itself started for real: a
    # failed start shows its box and fails, a crash shows the crash window.
    no_shm_log=build/asan/no-shared-memory-tests.log
    SDL_VIDEODRIVER=x11 xvfb-run -a -s "-extension MIT-SHM -screen 0 1024x768x24 -noreset" build/asan/tests/framework/display/test_framework_display \
      --gtest_filter='PrivateFramesTest.*' 2>&1 | tee "$no_shm_log"
    xvfb-run -a -s "-extension MIT-SHM -screen 0 1024x768x24 -noreset" build/asan/tests/game/app/test_game_app \
      --gtest_filter='WindowsOnScreen.*' 2>&1 | tee -a "$no_shm_log"
    if grep -q "SKIPPED\|FAILED\|not tested\|The server takes shared memory" "$no_shm_log" || [ "$(grep -c "PASSED" "$no_shm_log")" -ne 2 ] || grep -q "PASSED  \] 0 tests" "$no_shm_log"; then
      echo "The windows' own pixels were not tested, or did not pass, on a virtual X display without shared memory" >&2
      exit 1
    fi
    # The test programs that start threads (loading, cursor, display, demo,
    # settings, the sound mixer, the rasterizer's shared tables) once more under
    # ThreadSanitizer; any report fails the run.
    tsan_programs=(test_framework_core test_framework_display test_framework_platform test_framework_audio
      test_framework_rasterizer)
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DREEFCAST_TSAN=ON
    cmake --build build/tsan -j "$jobs" --target "${tsan_programs[@]}"
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R "^($(IFS='|'; echo "${tsan_programs[*]}"))\\.whole\$"
    # The X shared-memory primary and the private pixels of every frame share
    # their own connections and the X error handler between threads under
    # locks: those tests run under ThreadSanitizer too, on the virtual X display
    # (the 16-bit window in a process of its own, as it starts and ends SDL whole).
    # The server does not reset when a test's last connection closes: on a busy
    # machine the next test's connection would find it still resetting.
    tsan_x_log=build/tsan/x-display-tests.log
    : >"$tsan_x_log"
    for filter in 'SharedPrimaryTest.*:PrivateFramesTest.*' 'SixteenBitWindowTest.*'; do
      SDL_VIDEODRIVER=x11 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        xvfb-run -a -s "-screen 0 1024x768x24 -noreset" build/tsan/tests/framework/display/test_framework_display \
        --gtest_filter="$filter" 2>&1 | tee -a "$tsan_x_log"
    done
    if grep -q "SKIPPED\|FAILED\|not tested\|only on 24-bit\|ThreadSanitizer" "$tsan_x_log" || ! grep -q "PASSED" "$tsan_x_log" || grep -q "PASSED  \] 0 tests" "$tsan_x_log"; then
      echo "The tests of the shared primary, private frames or the 16-bit window did not pass under ThreadSanitizer on the virtual X display" >&2
      exit 1
    fi
    ;;
  bench)
    install_packages
    configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release -DREEFCAST_TESTS=OFF -DREEFCAST_BENCH=ON
    for b in build/bench/bench/bench_*; do "$b"; done
    ;;
  *)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
