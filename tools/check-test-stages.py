#!/usr/bin/env python3
"""Fails, naming them, when a test would run in none of the test command's ctest
stages.

Counted at the level of what runs: every case of every GoogleTest program the
build registers (as the program itself lists them) must be run by a stage test,
a test whose labels match the stages' pattern: the program's whole run (all its
shards), an X stage (tests/support/on-x-display.sh), a case registered alone
(16-bit, 3-D), each with its --gtest_filter. Every other registered test (the
runs of the game program itself) must be in a stage itself. A disabled test, or
a case whose name GoogleTest disables (DISABLED_), is not run.

And the other way round: every test registered in the build folder is in a
stage, so that a plain ctest there runs what the test command runs and no case
twice (the cases registered one by one, for running one alone, are in the
build's cases folder; see cmake/ReefcastTargets.cmake).

    tools/check-test-stages.py <build folder> '<label pattern of the stages>'
"""

import json
import os
import re
import subprocess
import sys
from fnmatch import fnmatchcase


def registered_tests(build):
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                           check=True, capture_output=True, text=True).stdout
    return json.loads(shown)["tests"]


def properties(test):
    return {entry["name"]: entry["value"] for entry in test.get("properties", [])}


def gtest_program(command):
    """The GoogleTest program a test's command runs: its own program, or the one
    a launcher runs after '--'."""
    for word in command:
        name = os.path.basename(word)
        if name.startswith("test_") and os.path.isfile(word) and os.access(word, os.X_OK):
            return word
    return None


def environment(props):
    values = props.get("ENVIRONMENT", [])
    if isinstance(values, str):
        values = [values]
    return dict(value.split("=", 1) for value in values if "=" in value)


def filter_matches(gtest_filter, name):
    """GoogleTest's filter: positive patterns, then '-' and negative ones, each
    list split at ':', '*' and '?' as wildcards."""
    positive, _, negative = gtest_filter.partition("-")

    def any_match(patterns):
        return any(fnmatchcase(name, pattern.replace("[", "[[]")) for pattern in patterns.split(":") if pattern)

    return any_match(positive or "*") and not any_match(negative)


def listed_cases(program):
    """The cases a GoogleTest program holds, by full name."""
    listing = subprocess.run([program, "--gtest_list_tests"], check=True, capture_output=True, text=True,
                             env=dict(os.environ, GTEST_FILTER="*")).stdout
    cases, suite = [], ""
    for line in listing.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            cases.append(suite + line.split("#")[0].strip())
    return cases


def main():
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} <build folder> <label pattern>", file=sys.stderr)
        return 2
    build, stages = sys.argv[1], re.compile(sys.argv[2])

    # What each stage test runs: (program, filter, shard count, shard index, disabled cases too).
    runs = []
    not_run = []
    outside = []
    programs = set()
    for test in registered_tests(build):
        props = properties(test)
        command = test.get("command", [])
        program = gtest_program(command)
        if program:
            programs.add(program)
        elif test["name"].endswith("_NOT_BUILT"):
            not_run.append(test["name"] + " (the program was not built)")
            continue
        labels = props.get("LABELS", [])
        in_stage = any(stages.fullmatch(label) for label in labels)
        if program and not in_stage:
            outside.append(test["name"])
            continue
        in_stage = in_stage and not props.get("DISABLED", False)
        if not program:
            if not in_stage:
                not_run.append(test["name"])
            continue
        if not in_stage:
            continue
        env = environment(props)
        gtest_filter = env.get("GTEST_FILTER", "*")
        for word in command:
            if word.startswith("--gtest_filter="):
                gtest_filter = word[len("--gtest_filter="):]
        runs.append((program, gtest_filter, int(env.get("GTEST_TOTAL_SHARDS", "1")),
                     int(env.get("GTEST_SHARD_INDEX", "0")), "--gtest_also_run_disabled_tests" in command))

    # A sharded run covers its filter only when every shard of it runs.
    shards = {}
    for program, gtest_filter, total, index, disabled_too in runs:
        shards.setdefault((program, gtest_filter, total, disabled_too), set()).add(index)
    whole_runs = [(program, gtest_filter, disabled_too)
                  for (program, gtest_filter, total, disabled_too), indices in shards.items()
                  if indices == set(range(total))]

    cases_counted = 0
    for program in sorted(programs):
        for case in listed_cases(program):
            cases_counted += 1
            disabled = any(part.startswith("DISABLED_") for part in re.split(r"[./]", case))
            if not any(run_program == program and filter_matches(gtest_filter, case) and (disabled_too or not disabled)
                       for run_program, gtest_filter, disabled_too in whole_runs):
                not_run.append(f"{os.path.basename(program)}: {case}")

    if cases_counted == 0:
        print(f"No test cases are registered in {build}", file=sys.stderr)
        return 1
    if outside:
        print(f"These tests are registered in {build} outside the stages of the test command (labels matching"
              f" '{stages.pattern}'): a plain ctest there would run their cases once more; register a case on its"
              " own in the cases folder only:", file=sys.stderr)
        for name in outside:
            print(f"  {name}", file=sys.stderr)
    if not_run:
        print(f"These tests run in no stage of the test command (labels matching '{stages.pattern}'),"
              " or are disabled; make a stage run them:", file=sys.stderr)
        for name in not_run:
            print(f"  {name}", file=sys.stderr)
    if outside or not_run:
        return 1
    print(f"Every one of the {cases_counted} cases of {len(programs)} test programs runs in a stage of the test command")
    return 0


if __name__ == "__main__":
    sys.exit(main())
