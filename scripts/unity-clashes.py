#!/usr/bin/env python3
"""Assigns the sources of every unity target to batches that stay correct.

A unity batch includes several .cpp files in one translation unit, so names with internal
linkage (anonymous namespaces, static, file-level using/typedef, macros) of one file meet those
of the next: a clash fails to build or, worse, quietly picks the other file's overload. For each
target's sources (one folder each, as the build makes them) this puts every file into the first
batch holding no name it clashes with. Writes the table cmake/BrumveltUnity.cmake reads: run it
after adding, removing or renaming sources or file-local helpers (a source it does not list
compiles on its own, so a stale table costs time, never correctness).

    python3 scripts/unity-clashes.py > cmake/BrumveltUnityGroups.cmake
    python3 scripts/unity-clashes.py --check   # fails when the table is out of date

Needs universal-ctags.
"""
import collections
import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.chdir(root)

# The unity targets' sources, one group per target, in the order CMake globs them.
groups = []
for base in ("src", "tests"):
    for sub in sorted(os.listdir(base)):
        folder = os.path.join(base, sub)
        if os.path.isdir(folder) and sub != "data":
            files = sorted(os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs if f.endswith(".cpp"))
            groups.append(files)
content_tools = ["src/content/ContentFiles.cpp", "src/content/PackageSignature.cpp", "src/content/PackageWriter.cpp"]
groups.append(sorted(os.path.join("tools/skinbuilder", f) for f in os.listdir("tools/skinbuilder") if f.endswith(".cpp")) + content_tools)
groups.append(["tools/packer/PackerMain.cpp"] + content_tools)
groups.append(["tests/tools/ToolRenderTest.cpp"])
groups.append(sorted(os.path.join("bench", f) for f in os.listdir("bench") if f.endswith(".cpp")))

import re

include_re = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def local_includes(path, seen):
    """The repository's headers a file includes, directly or through other headers."""
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return seen
    for inc in include_re.findall(text):
        # The benchmarks see the engine tests' folder (its fixed scenes) on their include path.
        for base in (os.path.dirname(path), "src", "tests", "tools", ".", "tests/engine"):
            candidate = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(candidate):
                if candidate not in seen:
                    seen.add(candidate)
                    local_includes(candidate, seen)
                break
    return seen


all_files = sorted({f for g in groups for f in g})
headers_of = {f: local_includes(f, set()) for f in all_files}
all_headers = sorted({h for hs in headers_of.values() for h in hs})

out = subprocess.run(["ctags", "-f", "-", "--c++-kinds=+p", "--fields=+sKZf", "--extras=-q", "--language-force=C++"]
                     + all_files + all_headers, check=True, capture_output=True, text=True).stdout

ignored = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P", "main"}
names = collections.defaultdict(set)
for line in out.splitlines():
    if line.startswith("!_"):
        continue
    parts = line.split("\t")
    name, path = parts[0], os.path.normpath(parts[1])
    fields = {}
    kind = None
    for p in parts[3:]:
        if ":" in p:
            k, v = p.split(":", 1)
            fields[k] = v
        elif kind is None:
            kind = p
    kind = fields.get("kind", kind)
    is_header = not path.endswith(".cpp")
    if name in ignored or kind in ("namespace", "externvar", "member", "enumerator", "local", "parameter"):
        continue
    if kind == "prototype" and not is_header:
        continue
    scope = fields.get("scope", "")
    at_namespace_scope = scope == "" or scope.startswith("namespace:")
    internal = "file" in fields or "__anon" in scope
    # A source's own file-local names; a header's every name at namespace scope, as a
    # batch-mate's file-local name of the same spelling meets it once the header is in.
    if kind == "macro" or (at_namespace_scope and (internal or is_header)):
        # A header's name with external linkage in one namespace is one entity wherever it is seen.
        names[path].add((name, path if internal or kind == "macro" else "extern " + scope))


using_re = re.compile(r'^using\s+namespace\s+([\w:]+)\s*;', re.M)
using_name_re = re.compile(r'^using\s+([\w:]+)::(\w+)\s*;', re.M)
x11_re = re.compile(r'^\s*#\s*include\s*<X11/', re.M)


def text_of(path):
    try:
        return open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return ""


def visible(f):
    """name -> where it comes from, for a source and the headers it includes."""
    v = collections.defaultdict(set)
    for h in [f] + sorted(headers_of[f]):
        for n, origin in names[h]:
            v[n].add(origin)
    # A using-directive (or -declaration) at file scope brings its namespace's names into the global scope for the
    # rest of the batch, where they meet a batch-mate's own names of the same spelling.
    for h in [f] + sorted(headers_of[f]):
        for space in using_re.findall(text_of(h)):
            for n, origins in v.items():
                if "extern namespace:" + space in origins:
                    origins.add("using " + space)
        for space, n in using_name_re.findall(text_of(h)):
            v[n].add("using " + space)
    return v


def clash(a, b):
    """Whether a name seen from the places a and from the places b may not meet in one batch."""
    def own(origins):
        return {o for o in origins if not o.startswith(("extern ", "using "))}

    def global_scope(origins):
        return ({o for o in origins if o == "extern "} | own(origins)
                | {"extern namespace:" + o[6:] for o in origins if o.startswith("using ")})

    # A file-local name (or macro) meets only itself: the same header's macro in two files is
    # no clash, a batch-mate's own name or any other entity of that spelling is. Names of
    # different namespaces meet only when both files put one into the global scope, by
    # declaring it there or by a using-directive.
    if own(a) != own(b):
        return True
    ga, gb = global_scope(a), global_scope(b)
    return bool(ga) and bool(gb) and ga != gb


# Each target's files go into batches of at most BATCH files, first fit in their order, so no
# batch holds two files that clash; a file keeps its batch in every target that compiles it
# (the content files the tools share), as a batch's files never clash in any target.
BATCH = 8
group_of = {}
alone = set()
for files in groups:
    if not files:
        continue
    parts = files[0].split("/")
    label = parts[0] if len(parts) == 2 else ("test_" if parts[0] == "tests" else "") + parts[1]
    batches = []
    for f in files:
        if f in group_of or f in alone:
            continue
        if x11_re.search(text_of(f)):
            # X11's headers define macros (KeyPress, None, Status, ...) no tag lists.
            alone.add(f)
            continue
        v = visible(f)
        for index, (members, batch_names) in enumerate(batches):
            if len(members) < BATCH and not any(n in batch_names and clash(v[n], batch_names[n]) for n in v):
                break
        else:
            index = len(batches)
            batches.append(([], collections.defaultdict(set)))
        members, batch_names = batches[index]
        members.append(f)
        for n, origins in v.items():
            batch_names[n] |= origins
        group_of[f] = "%s_%d" % (label, index)

table = ["# The unity batch of each source: files of one batch share no file-local name. A source",
         "# not listed compiles on its own. Written by scripts/unity-clashes.py."]
table += ['set("BV_UNITY_GROUP_%s" %s)' % (f, group_of[f]) for f in sorted(group_of)]
table = "\n".join(table) + "\n"

if "--check" in sys.argv[1:]:
    # The build's table must be what the sources ask for now: a stale one may put two files
    # that have come to clash into one batch.
    stored = open("cmake/BrumveltUnityGroups.cmake", encoding="utf-8").read()
    if stored != table:
        sys.exit("cmake/BrumveltUnityGroups.cmake is out of date: run "
                 "python3 scripts/unity-clashes.py > cmake/BrumveltUnityGroups.cmake")
else:
    sys.stdout.write(table)
