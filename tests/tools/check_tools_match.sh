#!/bin/sh
# The packer and skin builder of one build (the sanitizer build's) make the same bytes as those
# of another (the Release build's, which made that build's content): every skin layout once,
# the factory skin and the test skin at another scale, and the factory packages, each signed
# with the first build's key. Fails on the first difference or tool failure.
#   check_tools_match.sh <build folder> <other build folder>
set -e
build="$1"
other="$2"
key="$build/package-keys/package-key.private"
src="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

both() {   # both <name> <arguments after the tool...>: runs the tool of each build, compares
    name="$1"
    shift
    tool="$1"
    shift
    "$build/$tool" "$@" "$tmp/$name.a"
    "$other/$tool" "$@" "$tmp/$name.b"
    if [ -d "$tmp/$name.a" ]; then
        diff -r "$tmp/$name.a" "$tmp/$name.b" >/dev/null
    else
        cmp -s "$tmp/$name.a" "$tmp/$name.b"
    fi || { echo "$tool, $name: the two builds' tools made different bytes" >&2; exit 1; }
    rm -rf "$tmp/$name.a" "$tmp/$name.b"
}

for layout in $("$build/brumvelt_skinbuilder" list | cut -f1); do
    both "$layout" brumvelt_skinbuilder "$layout" "$key"
done
"$build/brumvelt_skinbuilder" brumvelt "$key" "$tmp/scaled.a" --scale 0.75
"$other/brumvelt_skinbuilder" brumvelt "$key" "$tmp/scaled.b" --scale 0.75
cmp -s "$tmp/scaled.a" "$tmp/scaled.b" || { echo "brumvelt_skinbuilder, brumvelt at 0.75: different bytes" >&2; exit 1; }
both factory brumvelt_packer factory "$key" "$src/tools/packer/factory"
echo "the packer and the skin builder make the same bytes in both builds"
