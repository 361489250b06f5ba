#!/usr/bin/env python3
"""Fails, naming them, when a test would run in none of the test command's ctest
stages, when a case would run twice in them, or when a stage test has no time
limit.

Counted at the level of what runs: every case of every GoogleTest program the
build registers (as the program itself lists them) must be run by a stage test,
a test whose labels match the stages' pattern: the program's whole run (all its
shards), an X stage (tests/support/on-x-display.sh), a case registered alone
(16-bit, 3-D), each with its --gtest_filter. Every other registered test (the
runs of the game program itself) must be in a stage itself. A disabled test, or
a case whose name GoogleTest disables (DISABLED_), is not run. Which cases a
run picks is worked out as GoogleTest does: its filter, the disabled cases, and
for a shard (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) every n-th of those in the
program's order.

Every case runs once in each variant: two stage tests of one program that both
run a case must differ in a variant setting (the platform, the headless
desktop's depth, the 3-D device: REEFCAST_PLATFORM, REEFCAST_HEADLESS_DEPTH,
REEFCAST_HEADLESS_3D) or in the launcher that runs them (an X display of
another kind: tests/support/on-x-display.sh and its options). Runs alike in
those run the case twice, whatever else they set. Every stage test has a time limit (TIMEOUT).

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


def is_disabled(case):
    """GoogleTest's own rule: a suite or test named DISABLED_... (after a prefix and '/')."""
    suite, _, name = case.partition(".")
    return any(fnmatchcase(part, pattern) for part in (suite, name) for pattern in ("DISABLED_*", "*/DISABLED_*"))


def cases_run(cases, gtest_filter, total, index, disabled_too):
    """The cases a run of a program runs, as GoogleTest picks them: those its
    filter matches (and not disabled, unless it runs those too), numbered in the
    program's order, each n-th in shard i of n."""
    chosen, runnable = [], 0
    for case in cases:
        if not filter_matches(gtest_filter, case) or (is_disabled(case) and not disabled_too):
            continue
        if runnable % total == index:
            chosen.append(case)
        runnable += 1
    return chosen


# The settings that make a run of a program a variant of its own: the platform,
# the headless desktop's depth, the 3-D device. Each as the run's environment
# gives it, or changes it (ENVIRONMENT_MODIFICATION set:/reset:); unset, the
# test command's own (REEFCAST_PLATFORM=headless) or the program's default.
VARIANT_VARIABLES = {"REEFCAST_PLATFORM": "headless", "REEFCAST_HEADLESS_DEPTH": "", "REEFCAST_HEADLESS_3D": ""}


def variant(test, props, program):
    """What makes a run a variant of the program's cases, meant to run them once
    more: the variant settings, and the launcher it runs the program through
    with the launcher's options (an X display of a kind). Two runs of one
    variant that both run a case run it twice."""
    values = dict(VARIANT_VARIABLES)
    for name, value in environment(props).items():
        if name in values:
            values[name] = value
    changes = props.get("ENVIRONMENT_MODIFICATION", [])
    if isinstance(changes, str):
        changes = [changes]
    for change in changes:
        name, _, operation = change.partition("=")
        action, _, value = operation.partition(":")
        if name in values and action == "set":
            values[name] = value
        elif name in values and action == "reset":
            values[name] = VARIANT_VARIABLES[name]
    command = test.get("command", [])
    launcher = tuple(command[:command.index(program)]) if program in command else ()
    return launcher, tuple(sorted(values.items()))


def describe_variant(key):
    launcher, values = key
    parts = [" ".join(launcher) or "the program itself"]
    parts += [f"{name}={value}" for name, value in values if value]
    return ", ".join(parts)


def one_case_filter(command):
    """The case a test's command picks by its full name alone, or None."""
    for word in command:
        if word.startswith("--gtest_filter="):
            picked = word[len("--gtest_filter="):]
            if picked and not any(c in picked for c in "*?:-"):
                return picked
    return None


def names_unlike_their_cases(tests, cases_of):
    """The tests registered for one case (named after its suite) but named
    otherwise than the case (and a suffix such as .16bit): a name made from a printed parameter value, which may
    differ from build to build (an address), where GoogleTest's own name does not."""
    unlike = []
    for test in tests:
        command = test.get("command", [])
        program = gtest_program(command)
        case = one_case_filter(command)
        if not program or case is None or case not in cases_of(program):
            continue
        name = test["name"]
        # A stage of its own name (an X stage running one case) is no case's registration.
        if not name.startswith(case.split(".", 1)[0] + "."):
            continue
        if not (name == case or re.fullmatch(re.escape(case) + r"\.[A-Za-z0-9_]+", name)):
            unlike.append(f"{name} runs {os.path.basename(program)}: {case}")
    return unlike


def main():
    if len(sys.argv) != 3:
        print(f"usage: {sys.argv[0]} <build folder> <label pattern>", file=sys.stderr)
        return 2
    build, stages = sys.argv[1], re.compile(sys.argv[2])

    # What each stage test runs: (test name, program, filter, shard count, shard index, disabled cases too, variant).
    runs = []
    not_run = []
    outside = []
    no_timeout = []
    programs = set()
    tests = registered_tests(build)
    # The cases registered one by one beside the build folder's stages (see
    # cmake/ReefcastTargets.cmake), where a build has them.
    cases_folder = os.path.join(build, "cases")
    single_cases = registered_tests(cases_folder) if os.path.isdir(cases_folder) else []
    for test in tests:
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
        if in_stage and not float(props.get("TIMEOUT", 0) or 0) > 0:
            no_timeout.append(test["name"])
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
        runs.append((test["name"], program, gtest_filter, int(env.get("GTEST_TOTAL_SHARDS", "1")),
                     int(env.get("GTEST_SHARD_INDEX", "0")), "--gtest_also_run_disabled_tests" in command,
                     variant(test, props, program)))

    # Each case of each program: the stage tests that run it, by variant.
    cases_counted = 0
    twice = []
    listings = {}

    def cases_of(program):
        if program not in listings:
            listings[program] = listed_cases(program)
        return listings[program]

    for program in sorted(programs):
        cases = cases_of(program)
        cases_counted += len(cases)
        ran_by = {case: {} for case in cases}
        for name, run_program, gtest_filter, total, index, disabled_too, key in runs:
            if run_program != program:
                continue
            for case in cases_run(cases, gtest_filter, total, index, disabled_too):
                ran_by[case].setdefault(key, []).append(name)
        for case in cases:
            if not ran_by[case]:
                not_run.append(f"{os.path.basename(program)}: {case}")
            for key, names in ran_by[case].items():
                if len(names) > 1:
                    twice.append(f"{os.path.basename(program)}: {case} in {', '.join(names)}"
                                 f" (alike: {describe_variant(key)})")

    unlike = names_unlike_their_cases(tests + single_cases, cases_of)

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
    if twice:
        print("These cases run more than once in the stages of the test command, in runs of one variant (alike"
              " in platform, depth, 3-D device and launcher); run each case once in each of its variants:",
              file=sys.stderr)
        for line in twice:
            print(f"  {line}", file=sys.stderr)
    if no_timeout:
        print("These stage tests have no time limit (ctest's TIMEOUT property): a hang in them would hold the"
              " test command instead of failing by name:", file=sys.stderr)
        for name in no_timeout:
            print(f"  {name}", file=sys.stderr)
    if unlike:
        print("These tests are named otherwise than the case they run (a printed parameter value in place of"
              " GoogleTest's name, which may differ between builds): register them under the case's name",
              file=sys.stderr)
        for line in unlike:
            print(f"  {line}", file=sys.stderr)
    if outside or not_run or twice or no_timeout or unlike:
        return 1
    print(f"Every one of the {cases_counted} cases of {len(programs)} test programs runs in a stage of the test"
          " command, once in each of its variants, and every stage test has a time limit")
    return 0


if __name__ == "__main__":
    sys.exit(main())
