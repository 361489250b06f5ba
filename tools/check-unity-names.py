#!/usr/bin/env python3
"""Fails, naming them, when two source files compiled together as one unity unit
define functions of the same name.

Files compiled as one unit (cmake's UNITY_BUILD: the test programs, eight files
a unit) share one translation unit: a helper one file keeps to itself (in an
unnamed namespace, or static) is seen by the files after it. Where two files
define a function of one name with different parameters, the two are overloads
of each other there, and a call in one file may bind to the other file's
function: a test that passes in the unit and fails when its file is compiled
alone. Same-named functions with the same parameters, classes and variables
fail the compile instead.

Checked on what is built: the debug information of each unit's object file
names each function it defines and the file that declares it, the symbol table
the scope of the functions that have no linkage name there. For every function
to be there, the test programs are compiled with -fkeep-static-functions (a
helper no call reaches is still emitted). A name is a function's scope, at any
depth of namespaces, and name without its parameters and template arguments,
and without its unnamed namespaces: "tests::Bits" for a Bits in an unnamed
namespace inside namespace tests, for a static one in tests, or for one of tests
itself. The unit's unnamed namespaces are one, and what one holds is seen in
the namespace around it, where a call finds it beside that namespace's own. A
namespace that a file of the unit brings in (`using namespace tests;`) gives
its functions their names without it as well, for every file of the unit:
"Bits" for tests::Bits, seen beside another file's Bits of its own namespace.
Names overloaded by design are left out: operators, and GoogleTest's printer
hook PrintTo, each file's for a type of its own (KEPT_APART).

    tools/check-unity-names.py <build folder> [<unity source>...]

With unity sources named (CMake's unity_<n>_cxx.cxx, with their objects
<source>.o beside them), checks those; else every one in the build folder.
"""

import glob
import os
import re
import subprocess
import sys


# Names whose overloads are chosen by the type they take, each file's for types of its own.
KEPT_APART = re.compile(r"(^|::)(PrintTo|operator\W.*|operator [\w:]+)$")


def unit_files(unity_source):
    """The files a unity source includes, as absolute paths."""
    files = []
    with open(unity_source) as text:
        for line in text:
            found = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if found:
                files.append(os.path.normpath(found.group(1)))
    return files


def file_table(object_file):
    """The line table's file names, by index, as absolute paths (DWARF 5, as GCC writes it)."""
    shown = subprocess.run(["readelf", "--debug-dump=rawline", object_file], check=True, capture_output=True,
                           text=True, errors="replace").stdout
    directories, files = {}, {}
    part = None
    compile_folder = None
    for line in shown.splitlines():
        if "The Directory Table" in line:
            part = "directories"
            continue
        if "The File Name Table" in line:
            part = "files"
            continue
        if "Line Number Statements" in line or not line.strip():
            if files:
                break
            continue
        if part == "directories":
            found = re.match(r"\s*(\d+)\s+(?:\(.*\):\s*)?(.*)$", line)
            if found:
                directory = found.group(2).strip()
                index = int(found.group(1))
                if index == 0:
                    compile_folder = directory
                elif not os.path.isabs(directory) and compile_folder:
                    directory = os.path.join(compile_folder, directory)
                directories[index] = directory
        elif part == "files":
            found = re.match(r"\s*(\d+)\s+(\d+)\s+(?:\(.*\):\s*)?(.*)$", line)
            if found:
                name = found.group(3).strip()
                path = name if os.path.isabs(name) else os.path.join(directories.get(int(found.group(2)), ""), name)
                files[int(found.group(1))] = os.path.normpath(path)
    return files


def subprograms(object_file):
    """The debug information's functions: their entries' attributes, by offset."""
    shown = subprocess.run(["readelf", "--debug-dump=info", object_file], check=True, capture_output=True,
                           text=True, errors="replace").stdout
    entries, current = {}, None
    for line in shown.splitlines():
        start = re.match(r"\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: \d+ \((DW_TAG_\w+)\)", line)
        if start:
            current = None
            if start.group(3) == "DW_TAG_subprogram":
                current = {"offset": int(start.group(2), 16)}
                entries[current["offset"]] = current
            continue
        if current is None:
            continue
        attribute = re.match(r"\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s*(.*)$", line)
        if not attribute:
            continue
        name, value = attribute.groups()
        value = value.strip()
        if name in ("DW_AT_name", "DW_AT_linkage_name", "DW_AT_MIPS_linkage_name"):
            current["linkage" if "linkage" in name else "name"] = re.sub(r"^\(.*?\):\s*", "", value)
        elif name == "DW_AT_decl_file":
            current["file"] = int(value.split()[0])
        elif name == "DW_AT_low_pc":
            current["low_pc"] = int(value.split()[0], 16)
        elif name in ("DW_AT_abstract_origin", "DW_AT_specification"):
            found = re.search(r"<0x([0-9a-f]+)>", value)
            if found:
                current.setdefault("origins", []).append(int(found.group(1), 16))
    return entries


def local_functions(object_file):
    """The symbol table's functions of no linkage name in the debug information: mangled names by address."""
    shown = subprocess.run(["readelf", "-sW", object_file], check=True, capture_output=True, text=True,
                           errors="replace").stdout
    by_address = {}
    for line in shown.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[3] == "FUNC":
            by_address.setdefault(int(fields[1], 16), []).append(fields[7])
    return by_address


def demangled(names):
    if not names:
        return {}
    names = sorted(set(names))
    shown = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True,
                           text=True).stdout.splitlines()
    return dict(zip(names, shown))


def matching_back(text, end, opening, closing):
    """The index of the bracket that opens the one closing at `end`."""
    depth = 0
    for index in range(end, -1, -1):
        if text[index] == closing:
            depth += 1
        elif text[index] == opening:
            depth -= 1
            if depth == 0:
                return index
    return 0


def function_key(name):
    """A demangled function's scope and name, without parameters, template
    arguments, return type, qualifiers and GCC's clone suffixes."""
    name = re.sub(r"( \[clone [^\]]*\])+$", "", name).strip()
    while True:
        stripped = re.sub(r"\s*(const|volatile|&&|&|noexcept)$", "", name)
        if stripped == name:
            break
        name = stripped
    if name.endswith(")"):
        name = name[:matching_back(name, len(name) - 1, "(", ")")]
    last = name.rsplit("::", 1)[-1]
    if name.endswith(">") and "operator" not in last:
        name = name[:matching_back(name, len(name) - 1, "<", ">")]
    # A template's return type stands before its name, apart by a space outside brackets.
    depth, cut = 0, 0
    for index, char in enumerate(name):
        if char in "(<":
            depth += 1
        elif char in ")>":
            depth -= 1
        elif char == " " and depth == 0 and "operator" not in name[max(0, index - 8):index]:
            cut = index + 1
    return name[cut:]


def merged_name(key):
    """A function's name as the calls of a unity unit see it: without unnamed namespaces."""
    return key.replace("(anonymous namespace)::", "")


def used_namespaces(files):
    """The namespaces the unit's files bring in with using-directives (`using
    namespace tests;`), as merged names: in a unit, one file's directive holds for
    the files after it as well."""
    used = set()
    for path in files:
        try:
            with open(path, errors="replace") as text:
                source = text.read()
        except OSError:
            continue
        for found in re.finditer(r"\busing\s+namespace\s+((?:::)?\s*\w+(?:\s*::\s*\w+)*)\s*;", source):
            used.add(re.sub(r"\s+", "", found.group(1)).lstrip(":"))
    return used


def names_seen(name, used):
    """The names under which a call finds a function: its own, and the shorter
    ones a using-directive of one of its namespaces gives it."""
    seen = {name}
    for namespace in used:
        if name.startswith(namespace + "::"):
            seen.add(name[len(namespace) + 2:])
    return seen


def unit_functions(object_file, files):
    """(function key, declaring file) for every function the unit's own files define in the object."""
    table = file_table(object_file)
    entries = subprograms(object_file)
    symbols = local_functions(object_file)

    def resolved(entry, field, seen=()):
        if field in entry:
            return entry[field]
        for origin in entry.get("origins", []):
            if origin in entries and origin not in seen:
                found = resolved(entries[origin], field, seen + (origin,))
                if found is not None:
                    return found
        return None

    wanted = set(files)
    found = []
    for entry in entries.values():
        if "low_pc" not in entry:
            continue
        declared = resolved(entry, "file")
        path = table.get(declared) if declared is not None else None
        if path not in wanted:
            continue
        plain = resolved(entry, "name")
        linkage = resolved(entry, "linkage")
        if linkage is None:
            # No linkage name in the debug information (a function of internal
            # linkage): the symbol at its address whose name it is.
            candidates = symbols.get(entry["low_pc"], [])
            linkage = next((symbol for symbol in candidates if plain and plain.split("<")[0] in symbol), None)
        found.append((linkage, plain, path))
    names = demangled([linkage for linkage, _, _ in found if linkage])
    return [(function_key(names[linkage]) if linkage else plain, path) for linkage, plain, path in found if
            linkage or plain]


def main():
    if len(sys.argv) < 2:
        print(f"usage: {sys.argv[0]} <build folder> [<unity source>...]", file=sys.stderr)
        return 2
    build = sys.argv[1]
    sources = sys.argv[2:] or sorted(glob.glob(os.path.join(build, "**", "Unity", "unity_*.cxx"), recursive=True))
    units = [(source, source + ".o") for source in sources if os.path.exists(source + ".o")]
    if not units:
        print(f"No unity unit with its object file in {build}", file=sys.stderr)
        return 1
    clashes = []
    functions = 0
    for source, object_file in units:
        files = unit_files(source)
        used = used_namespaces(files)
        by_key = {}
        for key, path in unit_functions(object_file, files):
            functions += 1
            if KEPT_APART.search(key):
                continue
            for name in names_seen(merged_name(key), used):
                by_key.setdefault(name, set()).add(path)
        for key, paths in sorted(by_key.items()):
            # Once for each clash: under the longest of its names.
            if len(paths) > 1 and not any(
                    other.endswith("::" + key) and by_key[other] == paths for other in by_key):
                clashes.append(f"{key}: " + ", ".join(os.path.relpath(path) for path in sorted(paths))
                               + f" ({os.path.relpath(source, build)})")
    if clashes:
        print("These functions are defined by two files compiled as one unity unit: a call in one may bind to the"
              " other's; give each file's helper a name of its own:", file=sys.stderr)
        for line in clashes:
            print(f"  {line}", file=sys.stderr)
        return 1
    print(f"No two files of the {len(units)} unity units define a function of the same name"
          f" ({functions} functions)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
