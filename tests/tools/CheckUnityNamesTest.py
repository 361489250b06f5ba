#!/usr/bin/env python3
"""The unity-unit check (tools/check-unity-names.py) on units compiled here as
the test programs' units are (g++, the sanitized test build's debug information
and optimisation, -fkeep-static-functions): files that define helpers of one
name, and files that do not.

    tests/tools/CheckUnityNamesTest.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-unity-names.py")
FLAGS = ["-std=c++20", "-g1", "-gz", "-Og", "-fkeep-static-functions", "-Wno-subobject-linkage"]

HEADER = """#pragma once
namespace shared {
inline int Twice(int v) { return 2 * v; }
struct Counter { int Add(int v); };
}
"""

# The planted pair: the second file's faulty helper takes unsigned long and is
# called elsewhere; its call with an unsigned binds to the first file's helper
# in the unit.
BITS_FIRST = """#include "Shared.h"
namespace {
unsigned PlantedBits(unsigned v) { return v & 0xFu; }
}
unsigned FirstBits(unsigned v) { return PlantedBits(v) + unsigned(shared::Twice(1)); }
"""
BITS_SECOND = """#include "Shared.h"
namespace {
unsigned long PlantedBits(unsigned long v) { return v & 0xFFul; }
}
unsigned long SecondBits(unsigned v) { return PlantedBits(v); }
unsigned long SecondWide(unsigned long v) { return PlantedBits(v); }
"""
# The same, with the faulty helper called nowhere but by the call that binds
# to the other file's helper: it is still emitted, and so seen.
UNCALLED_SECOND = """namespace {
long Scaled(long v) { return v * 3; }
}
int Second(int v) { return int(Scaled(v)); }
"""
UNCALLED_FIRST = """namespace {
int Scaled(int v) { return v * 2; }
}
int First(int v) { return Scaled(v); }
"""
# The same in namespaces nested in the files' own: a helper in an unnamed
# namespace is seen in the namespace around it, beside that namespace's own
# functions, and the files' unnamed namespaces are one in the unit.
NESTED_FIRST = """namespace reef::planted {
namespace {
unsigned NestedBits(unsigned v) { return v & 0xFu; }
}
unsigned FirstNested(unsigned v) { return NestedBits(v); }
}
"""
NESTED_SECOND = """namespace reef::planted {
namespace {
unsigned long NestedBits(unsigned long v) { return v & 0xFFul; }
}
unsigned long SecondNested(unsigned v) { return NestedBits(v); }
unsigned long SecondWideNested(unsigned long v) { return NestedBits(v); }
}
"""
BESIDE_SECOND = """namespace reef::planted {
static unsigned long NestedBits(unsigned long v) { return v & 0xFFul; }
unsigned long SecondNested(unsigned v) { return NestedBits(v); }
}
"""
DEEP_FIRST = """namespace reef { namespace { namespace planted {
namespace {
int Deep(int v) { return v; }
}
int FirstDeep(int v) { return Deep(v); }
} } }
"""
DEEP_SECOND = """namespace reef { namespace { namespace planted {
long Deep(long v) { return v + 1; }
long SecondDeep(int v) { return Deep(v); }
} } }
"""
# Each file's own namespace, brought in by a using-directive: the second file's
# call with an unsigned binds to the first file's helper.
USING_FIRST = """namespace firstown {
namespace {
unsigned UsedBits(unsigned v) { return v & 0xFu; }
}
}
using namespace firstown;
unsigned FirstUsed(unsigned v) { return UsedBits(v); }
"""
USING_SECOND = """namespace secondown {
namespace {
unsigned long UsedBits(unsigned long v) { return v & 0xFFul; }
}
}
using namespace secondown;
unsigned long SecondUsed(unsigned v) { return UsedBits(v); }
unsigned long SecondWideUsed(unsigned long v) { return UsedBits(v); }
"""
STATIC_FIRST = "static int Offset(int v) { return v + 1; }\nint UseOffset(int v) { return Offset(v); }\n"
STATIC_SECOND = "static double Offset(double v) { return v + 0.5; }\ndouble UseHalf(double v) { return Offset(v); }\n"
STATIC_SCALED = "static long Scaled(long v) { return v * 3; }\nint Second(int v) { return int(Scaled(v)); }\n"
NAMED_FIRST = "namespace helpers { int Level(int v) { return v; } }\n"
NAMED_SECOND = "namespace helpers { long Level(long v) { return v; } }\n"
TEMPLATE_FIRST = "namespace {\ntemplate <typename T> T Pick(T v) { return v; }\n}\nint UsePick(int v) { return Pick(v); }\n"
TEMPLATE_SECOND = "namespace {\nlong Pick(long v) { return v + 1; }\n}\nlong UsePick2(long v) { return Pick(v); }\n"
# Names of their own: each file's helpers (in namespaces of their own too),
# methods of its own classes and lambdas, and a header's function used by both; and the names overloaded by design, each
# file's for a type of its own (GoogleTest's PrintTo, operators).
OWN_FIRST = """#include "Shared.h"
namespace {
struct FirstFixture { int SetUp(int v) { return v; } };
int FirstHelper(int v) { auto twice = [](int x) { return shared::Twice(x); }; return twice(v); }
struct FirstThing { int v; };
void PrintTo(const FirstThing& thing, int* out) { *out = thing.v; }
bool operator==(const FirstThing& a, const FirstThing& b) { return a.v == b.v; }
}
namespace firstown { namespace { int Step(int v) { return v; } } }
int shared::Counter::Add(int v) { return FirstFixture().SetUp(FirstHelper(firstown::Step(v))); }
"""
OWN_SECOND = """#include "Shared.h"
namespace {
struct SecondFixture { long SetUp(long v) { return v; } };
long SecondHelper(long v) { auto twice = [](long x) { return x * 2; }; return twice(v); }
struct SecondThing { long v; };
void PrintTo(const SecondThing& thing, long* out) { *out = thing.v; }
bool operator==(const SecondThing& a, const SecondThing& b) { return a.v == b.v; }
}
namespace secondown { namespace { long Step(long v) { return v; } } }
long UseSecond(long v) { return SecondFixture().SetUp(SecondHelper(secondown::Step(v))) + shared::Twice(1); }
"""


class CheckUnityNamesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        self.sources = os.path.join(self.root, "tests", "folder")
        os.makedirs(self.sources)
        self.write("Shared.h", HEADER)

    def tearDown(self):
        self.folder.cleanup()

    def write(self, name, text):
        path = os.path.join(self.sources, name)
        with open(path, "w") as out:
            out.write(text)
        return path

    def unit(self, number, files):
        """A unity unit of these files (name, text), compiled in the build folder as CMake lays it out."""
        unity = os.path.join(self.root, "build", "tests", "folder", "CMakeFiles", "test_folder.dir", "Unity")
        os.makedirs(unity, exist_ok=True)
        source = os.path.join(unity, f"unity_{number}_cxx.cxx")
        with open(source, "w") as out:
            out.write("/* generated by CMake */\n\n")
            for name, text in files:
                out.write(f'#include "{self.write(name, text)}"\n\n')
        subprocess.run(["g++", *FLAGS, "-c", source, "-o", source + ".o"], check=True, cwd=os.path.join(self.root,
                                                                                                          "build"))
        return source

    def check(self, *sources):
        ran = subprocess.run([sys.executable, CHECKER, os.path.join(self.root, "build"), *sources],
                             capture_output=True, text=True, timeout=120, cwd=self.root)
        return ran.returncode, ran.stdout + ran.stderr

    def test_two_files_of_a_unit_that_define_a_helper_of_one_name(self):
        cases = [
            # (what, first file, second file, the name that must be printed)
            ("the planted bits: unsigned and a faulty unsigned long called elsewhere", BITS_FIRST, BITS_SECOND,
             "PlantedBits"),
            ("a faulty overload no call reaches in the unit", UNCALLED_FIRST, UNCALLED_SECOND,
             "Scaled"),
            ("static functions", STATIC_FIRST, STATIC_SECOND, "Offset"),
            ("functions of a named namespace", NAMED_FIRST, NAMED_SECOND, "helpers::Level"),
            ("a template and a function", TEMPLATE_FIRST, TEMPLATE_SECOND, "Pick"),
            ("unnamed namespaces nested in the files' own", NESTED_FIRST, NESTED_SECOND, "reef::planted::NestedBits"),
            ("an unnamed namespace's and its namespace's", NESTED_FIRST, BESIDE_SECOND, "reef::planted::NestedBits"),
            ("unnamed namespaces at several depths", DEEP_FIRST, DEEP_SECOND, "reef::planted::Deep"),
            ("an unnamed namespace's and a static function", UNCALLED_FIRST, STATIC_SCALED, "Scaled"),
            ("the files' own namespaces, each brought in by a using-directive", USING_FIRST, USING_SECOND,
             "UsedBits"),
            ("a namespace both files use, one name in it", NESTED_FIRST,
             NESTED_SECOND + "using namespace reef::planted;\n", "reef::planted::NestedBits"),
        ]
        for number, (what, first, second, name) in enumerate(cases):
            with self.subTest(what):
                source = self.unit(number, [(f"First{number}Test.cpp", first), (f"Second{number}Test.cpp", second)])
                status, printed = self.check(source)
                self.assertEqual(status, 1, printed)
                self.assertIn(f"  {name}: tests/folder/First{number}Test.cpp, tests/folder/Second{number}Test.cpp"
                              f" (tests/folder/CMakeFiles/test_folder.dir/Unity/unity_{number}_cxx.cxx)",
                              printed.splitlines())
                self.assertEqual(len([line for line in printed.splitlines() if line.startswith("  ")]), 1, printed)

    def test_files_whose_helpers_have_names_of_their_own(self):
        own = self.unit(0, [("FirstTest.cpp", OWN_FIRST), ("SecondTest.cpp", OWN_SECOND)])
        # The same helper names in two units: each unit is a translation unit of its own.
        apart = [self.unit(1, [("BitsOneTest.cpp", BITS_FIRST)]), self.unit(2, [("BitsTwoTest.cpp", BITS_SECOND)])]
        status, printed = self.check(own, *apart)
        self.assertEqual(status, 0, printed)
        self.assertIn("No two files of the 3 unity units define a function of the same name", printed)
        # Every unit of the build folder when none is named.
        status, printed = self.check()
        self.assertEqual(status, 0, printed)
        self.assertIn("of the 3 unity units", printed)

    def test_a_build_folder_without_units(self):
        status, printed = self.check()
        self.assertEqual(status, 1, printed)
        self.assertIn("No unity unit with its object file in", printed)


if __name__ == "__main__":
    unittest.main()
