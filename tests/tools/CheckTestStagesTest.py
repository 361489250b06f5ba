#!/usr/bin/env python3
"""The stage checker (tools/check-test-stages.py) on small fake build folders: a
ctest on the path that shows the folder's tests.json, and GoogleTest programs
that are shell scripts listing their cases. Each case is a set of registered
tests, the answer the checker must give, and the lines it must name.

    tests/tools/CheckTestStagesTest.py
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-test-stages.py")
STAGES = "^(whole|16bit|3d|reefcast|x)$"

# The fake programs: their cases as --gtest_list_tests prints them.
LISTINGS = {
    "test_alpha": "Suite.\n  One\n  Two\n  DISABLED_Three\nScreens/Param.  # TypeParam\n  Case/0  # GetParam() = 0\n",
    "test_beta": "Other.\n  Only\n",
}
ALPHA_CASES = ["Suite.One", "Suite.Two", "Suite.DISABLED_Three", "Screens/Param.Case/0"]

FAKE_CTEST = """#!/bin/sh
# ctest --test-dir <folder> --show-only=json-v1: the folder's tests.json.
while [ $# -gt 0 ]; do
  case "$1" in --test-dir) shift; folder="$1" ;; esac
  shift
done
cat "$folder/tests.json"
"""


def test(name, command, labels=(), environment=(), disabled=False, timeout=600):
    """A registered test as ctest --show-only=json-v1 shows it."""
    properties = []
    if timeout:
        properties.append({"name": "TIMEOUT", "value": timeout})
    if labels:
        properties.append({"name": "LABELS", "value": list(labels)})
    if environment:
        properties.append({"name": "ENVIRONMENT", "value": list(environment)})
    if disabled:
        properties.append({"name": "DISABLED", "value": True})
    return {"name": name, "command": command, "properties": properties}


class CheckTestStagesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        os.makedirs(os.path.join(self.root, "build"))
        self.write_program(os.path.join(self.bin, "ctest"), FAKE_CTEST)
        for program, listing in LISTINGS.items():
            self.write_program(self.program(program), "#!/bin/sh\ncat <<'EOF'\n" + listing + "EOF\n")
        self.launcher = os.path.join(self.root, "on-x-display.sh")
        self.write_program(self.launcher, "#!/bin/sh\nexit 0\n")

    def tearDown(self):
        self.folder.cleanup()

    @staticmethod
    def write_program(path, text):
        with open(path, "w") as out:
            out.write(text)
        os.chmod(path, 0o755)

    def program(self, name):
        return os.path.join(self.root, "build", name)

    def whole(self, name="test_alpha", *arguments, shards=None, labels=("whole",), disabled=False):
        """The whole run of a program, or its shards: (total, [indices])."""
        command = [self.program(name), *arguments]
        if shards is None:
            return [test(name + ".whole", command, labels, ["REEFCAST_PLATFORM=headless"], disabled)]
        total, indices = shards
        return [test(f"{name}.whole.{index}", command, labels,
                     ["REEFCAST_PLATFORM=headless", f"GTEST_TOTAL_SHARDS={total}", f"GTEST_SHARD_INDEX={index}"],
                     disabled)
                for index in indices]

    def on_x(self, name, gtest_filter, stage="stage", *options):
        return [test(f"{name}.x.{stage}", [self.launcher, "--screen", "1600x1200x24", *options, "--",
                                           self.program(name), "--gtest_filter=" + gtest_filter], ["x"])]

    def alone(self, case, program="test_beta", suffix="", labels=("16bit",), environment=("REEFCAST_HEADLESS_DEPTH=16",)):
        """A case registered on its own, as the discovery registers it."""
        return [test(case + suffix, [self.program(program), "--gtest_filter=" + case, "--gtest_also_run_disabled_tests"],
                     labels, environment)]

    def check(self, tests, single_cases=None):
        """The checker's exit status and what it printed, on a build folder of these tests (and a
        cases folder of those, where given)."""
        build = os.path.join(self.root, "build")
        with open(os.path.join(build, "tests.json"), "w") as out:
            json.dump({"kind": "ctestInfo", "tests": tests}, out)
        if single_cases is not None:
            os.makedirs(os.path.join(build, "cases"), exist_ok=True)
            with open(os.path.join(build, "cases", "tests.json"), "w") as out:
                json.dump({"kind": "ctestInfo", "tests": single_cases}, out)
        environment = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        ran = subprocess.run([sys.executable, CHECKER, build, STAGES], capture_output=True, text=True,
                             env=environment, timeout=60)
        return ran.returncode, ran.stdout + ran.stderr

    def test_the_runs_that_cover_every_case_and_those_that_do_not(self):
        beta = self.whole("test_beta")
        not_run = ("These tests run in no stage of the test command",)
        outside = ("outside the stages of the test command",)
        twice = ("These cases run more than once in the stages of the test command",)
        cases = [
            # (what, tests, passes, lines that must be printed[, texts that must not be])
            ("every case in a whole run", self.whole("test_alpha", "--gtest_also_run_disabled_tests") + beta, True,
             ["Every one of the 5 cases of 2 test programs runs in a stage of the test command"]),
            ("a disabled case left out", self.whole("test_alpha") + beta, False,
             [*not_run, "  test_alpha: Suite.DISABLED_Three"]),
            ("every shard of three", self.whole("test_alpha", "--gtest_also_run_disabled_tests", shards=(3, [0, 1, 2]))
             + beta, True, ["Every one of the 5 cases"]),
            # Shard i of n runs every n-th of the cases the run picks, in the program's order, as
            # GoogleTest picks them (with the disabled case, in three: One and Case/0, Two, DISABLED_Three;
            # in two: One and DISABLED_Three, Two and Case/0).
            ("the middle shard of three missing",
             self.whole("test_alpha", "--gtest_also_run_disabled_tests", shards=(3, [0, 2])) + beta, False,
             [*not_run, "  test_alpha: Suite.Two"], ["Suite.One", "Suite.DISABLED_Three", "Case/0"]),
            ("only the first shard of two, without the disabled case",
             self.whole("test_alpha", shards=(2, [0])) + beta, False,
             [*not_run, "  test_alpha: Suite.Two", "  test_alpha: Suite.DISABLED_Three"], ["Suite.One", "Case/0"]),
            ("shards of two different splits: one case twice, another in neither",
             self.whole("test_alpha", "--gtest_also_run_disabled_tests", shards=(2, [0]))
             + self.whole("test_alpha", "--gtest_also_run_disabled_tests", shards=(3, [1, 2])) + beta, False,
             [*twice, "  test_alpha: Suite.DISABLED_Three in test_alpha.whole.0, test_alpha.whole.2"
              " (alike: the program itself, REEFCAST_PLATFORM=headless)", *not_run, "  test_alpha: Screens/Param.Case/0"],
             ["Suite.One in", "Suite.Two in", "test_alpha: Suite.One\n"]),
            ("a case left out of the whole run and of every X stage",
             self.whole("test_alpha", "--gtest_also_run_disabled_tests", "--gtest_filter=-Suite.Two") + beta, False,
             [*not_run, "  test_alpha: Suite.Two"]),
            ("the case left out run on an X display",
             self.whole("test_alpha", "--gtest_also_run_disabled_tests", "--gtest_filter=-Suite.Two")
             + self.on_x("test_alpha", "Suite.Two") + beta, True, ["Every one of the 5 cases"]),
            ("a filter in the environment",
             [test("test_beta.one", [self.program("test_beta")], ["16bit"], ["GTEST_FILTER=Other.*"])], True,
             ["Every one of the 1 cases of 1 test programs"]),
            ("a filter that matches nothing",
             [test("test_beta.one", [self.program("test_beta")], ["16bit"], ["GTEST_FILTER=Else.*"])], False,
             ["  test_beta: Other.Only"]),
            ("a label of no stage", self.whole("test_beta", labels=("test_beta", "slow")), False,
             [*outside, "  test_beta.whole", "  test_beta: Other.Only"]),
            ("a case registered on its own beside the whole run, in no stage",
             beta + [test("Other.Only", [self.program("test_beta"), "--gtest_filter=Other.Only"], ["test_beta"],
                          ["REEFCAST_PLATFORM=headless"])], False, [*outside, "  Other.Only"]),
            ("a case registered on its own in a stage beside the whole run",
             beta + [test("Other.Only.16bit", [self.program("test_beta"), "--gtest_filter=Other.Only"], ["16bit"],
                          ["REEFCAST_HEADLESS_DEPTH=16"])], True, ["Every one of the 1 cases"]),
            ("a disabled stage test", self.whole("test_beta", disabled=True), False, ["  test_beta: Other.Only"]),
            ("a run of the game program in no stage", beta + [test("reefcast.Starts", ["sh", "-c", "true"])], False,
             [*not_run, "  reefcast.Starts"]),
            ("a run of the game program in its stage",
             beta + [test("reefcast.Starts", ["sh", "-c", "true"], ["reefcast"])], True,
             ["Every one of the 1 cases"]),
            ("a program that was not built", beta + [test("test_gamma_NOT_BUILT", ["test_gamma_NOT_BUILT"])], False,
             ["  test_gamma_NOT_BUILT (the program was not built)"]),
            ("no test at all", [], False, ["No test cases are registered in"]),
            # A case runs once in each of its variants.
            ("a program's whole run registered twice", beta + [test("test_beta.again", [self.program("test_beta")],
                                                                    ["whole"], ["REEFCAST_PLATFORM=headless"])],
             False, [*twice, "  test_beta: Other.Only in test_beta.whole, test_beta.again"
                             " (alike: the program itself, REEFCAST_PLATFORM=headless)"], ["no stage"]),
            ("a program's whole run registered twice, the second without the environment the command gives",
             beta + [test("test_beta.again", [self.program("test_beta")], ["whole"])], False,
             [*twice, "  test_beta: Other.Only in test_beta.whole, test_beta.again"
                      " (alike: the program itself, REEFCAST_PLATFORM=headless)"]),
            ("two runs apart only in a setting that makes no variant",
             beta + [test("test_beta.again", [self.program("test_beta")], ["whole"],
                          ["REEFCAST_PLATFORM=headless", "REEFCAST_CHECK_FRAMES=5"])], False,
             [*twice, "  test_beta: Other.Only in test_beta.whole, test_beta.again"
                      " (alike: the program itself, REEFCAST_PLATFORM=headless)"]),
            ("a 3-D run by the environment's change beside one by its environment",
             beta + [test("Other.Only.3d", [self.program("test_beta"), "--gtest_filter=Other.Only"], ["3d"],
                          ["REEFCAST_HEADLESS_3D=1"]),
                     {**test("test_beta.3d", [self.program("test_beta")], ["3d"]),
                      "properties": test("x", [], ["3d"])["properties"]
                      + [{"name": "ENVIRONMENT_MODIFICATION", "value": ["REEFCAST_HEADLESS_3D=set:1"]}]}], False,
             [*twice, "  test_beta: Other.Only in Other.Only.3d, test_beta.3d"
                      " (alike: the program itself, REEFCAST_HEADLESS_3D=1, REEFCAST_PLATFORM=headless)"]),
            ("a case registered on its own beside the whole run, in a stage and alike",
             beta + self.alone("Other.Only", labels=("whole",), environment=("REEFCAST_PLATFORM=headless",)), False,
             [*twice, "  test_beta: Other.Only in test_beta.whole, Other.Only (alike: the program itself,"
                      " REEFCAST_PLATFORM=headless)"]),
            ("a case on its own on the 16-bit desktop, registered twice",
             beta + self.alone("Other.Only", suffix=".16bit") + self.alone("Other.Only", suffix=".16bit"), False,
             [*twice, "  test_beta: Other.Only in Other.Only.16bit, Other.Only.16bit (alike: the program itself,"
                      " REEFCAST_HEADLESS_DEPTH=16, REEFCAST_PLATFORM=headless)"]),
            ("a case in two X stages of one kind", beta + self.on_x("test_beta", "Other.*", "one")
             + self.on_x("test_beta", "Other.Only", "two"), False,
             [*twice, f"  test_beta: Other.Only in test_beta.x.one, test_beta.x.two (alike: {self.launcher}"
                      " --screen 1600x1200x24 --, REEFCAST_PLATFORM=headless)"]),
            ("a case in X stages of two kinds", beta + self.on_x("test_beta", "Other.*", "one")
             + self.on_x("test_beta", "Other.Only", "without-shm", "--no-shm"), True, ["Every one of the 1 cases"]),
            ("the same case in a whole run and on the 3-D device",
             beta + [test("Other.Only.3d", [self.program("test_beta"), "--gtest_filter=Other.Only"], ["3d"],
                          ["REEFCAST_PLATFORM=headless", "REEFCAST_HEADLESS_3D=set:1"])], True,
             ["Every one of the 1 cases"]),
            # Every stage test has a time limit.
            ("a whole run without a time limit",
             [test("test_beta.whole", [self.program("test_beta")], ["whole"], timeout=0)], False,
             ["These stage tests have no time limit", "  test_beta.whole"]),
            ("a run of the game program without a time limit",
             beta + [test("reefcast.Starts", ["sh", "-c", "true"], ["reefcast"], timeout=0)], False,
             ["These stage tests have no time limit", "  reefcast.Starts"]),
            # A case registered on its own is named as GoogleTest names it, in the stages and the cases folder.
            ("a case on its own named after a printed value",
             self.whole("test_alpha", "--gtest_also_run_disabled_tests") + beta
             + [test("Screens/Param.Case/0x55d0c0a8.16bit",
                     [self.program("test_alpha"), "--gtest_filter=Screens/Param.Case/0"], ["16bit"])], False,
             ["These tests are named otherwise than the case they run",
              "  Screens/Param.Case/0x55d0c0a8.16bit runs test_alpha: Screens/Param.Case/0"]),
            ("a case named after a printed value in the cases folder", None, False,
             ["  Screens/Param.Case/16-byte object <A0-1B 40-00> runs test_alpha: Screens/Param.Case/0"]),
            ("cases named as GoogleTest names them in the cases folder", None, True, ["Every one of the 5 cases"]),
        ]
        for what, tests, passes, lines, *absent in cases:
            with self.subTest(what):
                single_cases = None
                if tests is None:
                    tests = self.whole("test_alpha", "--gtest_also_run_disabled_tests") + beta
                    name = "Screens/Param.Case/0" if passes else "Screens/Param.Case/16-byte object <A0-1B 40-00>"
                    single_cases = [test(name, [self.program("test_alpha"), "--gtest_filter=Screens/Param.Case/0"],
                                         ["test_alpha"]),
                                    test("Other.Only", [self.program("test_beta"), "--gtest_filter=Other.Only"],
                                         ["test_beta"])]
                status, printed = self.check(tests, single_cases)
                self.assertEqual(status, 0 if passes else 1, printed)
                for line in lines:
                    self.assertIn(line, printed.splitlines() if line.startswith("  ") else printed)
                for text in (absent[0] if absent else []):
                    self.assertNotIn(text, printed)
                if passes:
                    self.assertNotIn("no stage", printed)
                    self.assertNotIn("outside the stages", printed)
                    self.assertNotIn("more than once", printed)
                    self.assertNotIn("no time limit", printed)
                    self.assertNotIn("named otherwise", printed)


if __name__ == "__main__":
    unittest.main()
