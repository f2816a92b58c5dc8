#!/bin/sh
# The packer and skin builder of one build (the sanitizer build's) make the same bytes as those
# of another (the Release build's, which made that build's content): every skin layout once,
# the product's and the test skins at the other scales the build uses, and the factory packages,
# each signed with the first build's key. Fails on the first difference or tool failure.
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
# The scales the build makes besides 1.
for entry in brumvelt:0.75 brumvelt:2 widgets-test:2 editor-default:1.5; do
    layout="${entry%:*}"
    scale="${entry#*:}"
    "$build/brumvelt_skinbuilder" "$layout" "$key" "$tmp/scaled.a" --scale "$scale"
    "$other/brumvelt_skinbuilder" "$layout" "$key" "$tmp/scaled.b" --scale "$scale"
    cmp -s "$tmp/scaled.a" "$tmp/scaled.b" ||
        { echo "brumvelt_skinbuilder, $layout at $scale: the two builds' tools made different bytes" >&2; exit 1; }
done
both factory brumvelt_packer factory "$key" "$src/tools/packer/factory"
echo "the packer and the skin builder make the same bytes in both builds"
