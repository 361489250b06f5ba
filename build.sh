#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12. Installs what is missing (as root).
#   ./build.sh run    build the game and its data set, and start it in build/release/game
#   ./build.sh test   build with sanitizers and run every test (threaded ones also
#                     under ThreadSanitizer)
#   ./build.sh bench  build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev libjpeg-dev zlib1g-dev libtinyxml-dev libvorbisidec-dev libvorbis-dev
  libx11-dev libxext-dev libxss-dev libxtst-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libopenjp2-7-dev libpixman-1-dev
  clang-format libdw-dev libgl-dev libgl1-mesa-dri xvfb xauth openbox python3)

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

configure_and_build() {  # build folder, cmake options... [--target targets...]
  local dir=$1 options=() targets=()
  shift
  while (($#)) && [ "$1" != --target ]; do options+=("$1"); shift; done
  (($#)) && shift && targets=(--target "$@")
  cmake -S . -B "$dir" -G Ninja "${options[@]}"
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

# The processor seconds (user and system) of the commands this shell has run
# and waited for so far: `times` is called in this shell itself, not in a
# subshell, so that it counts this shell's children.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu() {
  awk 'NR == 2 { split($0, f, /[ ms]+/); printf "%.0f", f[1] * 60 + f[2] + f[3] * 60 + f[4] }' "$times_file"
}

stage() {  # name, command...
  local name=$1 start=$SECONDS before
  echo "=== $name"
  shift
  times >"$times_file"
  before=$(children_cpu)
  "$@"
  times >"$times_file"
  echo "=== $name: $((SECONDS - start)) s, $(($(children_cpu) - before)) s of processor time"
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
    # Every stage must pass; each says its name as it starts.
    stage "Formatting" check_format
    stage "Build with AddressSanitizer and UBSan" \
      configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DREEFCAST_SANITIZE=ON
    # Test files compiled as one unit (a unity build) must not define helpers of
    # one name: a call in one file could bind to the other's.
    stage "No two test files of a unit define a function of one name" tools/check-unity-names.py build/asan
    # The tests build in every configuration, the plain one (no sanitizer) too:
    # their shared code, whose headers hold branches for each, is compiled there.
    stage "The tests' shared code builds without a sanitizer" \
      configure_and_build build/plain -DREEFCAST_SANITIZE=OFF -DREEFCAST_TSAN=OFF --target reefcast_test_shared_code
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export REEFCAST_PLATFORM=headless
    # A test that finds nothing to test on here fails instead of passing untested.
    export REEFCAST_TESTS_MUST_RUN=1
    # Each test program whole (its tests in one process, in order, so that what
    # one test leaves behind for the next fails; the long ones in several
    # processes, every n-th test in each), the cases run once more on a 16-bit
    # desktop or through the 3-D device, the tests that run the game program
    # itself, and the cases that need a real X server, each group on a virtual
    # display of its own. ctest --test-dir build/asan/cases -L <program> runs a
    # program's cases each in a process of its own.
    headless='whole|16bit|3d|reefcast'
    # Every case runs once in each of its variants, each stage test within a time
    # limit of its own (ctest's --timeout below is the limit of any test without one).
    stage "Every test runs in a stage" tools/check-test-stages.py build/asan "^($headless|x)\$"
    stage "Tests: headless, 16-bit, 3-D and the game program" \
      ctest --test-dir build/asan --output-on-failure --no-tests=error --timeout 2400 -j "$jobs" -L "^($headless)\$"
    stage "Tests on virtual X displays (Mesa, without shared memory, under openbox)" \
      ctest --test-dir build/asan --output-on-failure --no-tests=error --timeout 2400 -j "$jobs" -L '^x$'
    # The test programs that start threads (loading, cursor, display, demo,
    # settings, the sound mixer, the rasterizer's shared tables) once more under
    # ThreadSanitizer, and the X stages whose connections and X error handler
    # are shared between threads; any report fails the run.
    tsan_programs=(test_framework_core test_framework_display test_framework_platform test_framework_audio
      test_framework_rasterizer)
    stage "Build with ThreadSanitizer" \
      configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DREEFCAST_TSAN=ON --target "${tsan_programs[@]}"
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    stage "Tests under ThreadSanitizer" \
      ctest --test-dir build/tsan --output-on-failure --no-tests=error --timeout 2400 -j "$jobs" \
      -R "^($(IFS='|'; echo "${tsan_programs[*]}"))\\.whole\$"
    stage "Tests on virtual X displays under ThreadSanitizer" \
      ctest --test-dir build/tsan --output-on-failure --no-tests=error --timeout 2400 -j "$jobs" -L '^x-tsan$'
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
