#!/usr/bin/env bash
# Fails, naming them, when tests registered in a build folder would run in none
# of the test command's ctest stages: a test runs when one of its labels matches
# the stages' label pattern, or when it is labelled by its program (the tests
# each in a process of their own) and that program's whole run does (it runs
# every test of the program in one process).
#   tools/check-test-stages.sh <build folder> '<label pattern of the stages>'
set -euo pipefail
if (($# != 2)); then
  echo "usage: $0 <build folder> <label pattern>" >&2
  exit 2
fi
build=$1
stages=$2

# Test names as ctest -N lists them, one a line.
test_names() {
  ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test  *#[0-9][0-9]*: //p'
}

declare -A runs=()
while IFS= read -r name; do
  runs[$name]=1
done < <(test_names -L "$stages")

# Each label of a program whose whole run (or one of its shards: each runs
# every n-th test, so together they run all) is in a stage.
while IFS= read -r label; do
  [[ -n ${runs[$label.whole]:-} || -n ${runs[$label.whole.0]:-} ]] || continue
  while IFS= read -r name; do
    runs[$name]=1
  done < <(test_names -L "^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$label")\$")
done < <(ctest --test-dir "$build" --print-labels | sed -n 's/^  *//p')

missing=()
total=0
while IFS= read -r name; do
  total=$((total + 1))
  [[ -n ${runs[$name]:-} ]] || missing+=("$name")
done < <(test_names)

if ((total == 0)); then
  echo "No tests are registered in $build" >&2
  exit 1
fi
if ((${#missing[@]})); then
  echo "These tests run in no stage of the test command (labels matching '$stages'," \
    "or a program label whose .whole runs); label them so that one runs them:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  echo "(a name ending in _NOT_BUILT stands for the tests of a program not built)" >&2
  exit 1
fi
echo "Every one of the $total tests registered runs in a stage of the test command"
