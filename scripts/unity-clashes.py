#!/usr/bin/env python3
"""Lists the source files a unity build must compile on their own.

A unity batch includes several .cpp files in one translation unit, so names with internal
linkage (anonymous namespaces, static, file-level using/typedef, macros) of one file meet those
of the next: a clash fails to build or, worse, quietly picks the other file's overload. For each
target's sources (one folder each, as the build makes them) this keeps the first file holding a
name in the batches and leaves every later file sharing such a name out. Writes the list that
cmake/BrumveltUnity.cmake reads: run it after adding or renaming file-local helpers.

    python3 scripts/unity-clashes.py > cmake/BrumveltUnitySkip.cmake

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

import re

include_re = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def local_includes(path, seen):
    """The repository's headers a file includes, directly or through other headers."""
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return seen
    for inc in include_re.findall(text):
        for base in (os.path.dirname(path), "src", "tests", "tools", "."):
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


def visible(f):
    """name -> where it comes from, for a source and the headers it includes."""
    v = collections.defaultdict(set)
    for h in [f] + sorted(headers_of[f]):
        for n, origin in names[h]:
            v[n].add(origin)
    return v


skip = set()
for files in groups:
    batch_names = collections.defaultdict(set)
    for f in files:
        if f in skip:
            continue
        v = visible(f)
        # A file must see no name from a place it would not see on its own: the same header
        # in two files is no clash, a batch-mate's file-local name or another header is.
        clash = [n for n in v if batch_names.get(n, set()) - v[n]]
        if clash:
            skip.add(f)
        else:
            for n, origins in v.items():
                batch_names[n] |= origins

print("# Sources compiled on their own in unity builds: they share a file-local name with an")
print("# earlier source of their target. Written by scripts/unity-clashes.py.")
print("set(BV_UNITY_SKIP")
for f in sorted(skip):
    print("    " + f)
print(")")
