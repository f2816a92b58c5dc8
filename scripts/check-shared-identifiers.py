#!/usr/bin/env python3
"""Every reader takes the process-wide identifiers from parameters/SharedIdentifiers: no other
source under src/ spells one of them as a literal of its own (comments aside). Prints each
copy found and exits 1 when there is one."""
import pathlib
import re
import sys

HOME = pathlib.Path("src/parameters/SharedIdentifiers.cpp")

# Values whose text is theirs alone. "Filter" also names an insert effect and a heading: only
# its use as a tree type, a call's whole argument, counts.
VALUES = [
    '("Filter")',
    '"__desc__"', '"ContentSource"', '".tagging"', '"UserAttributes"', '"PluginEditor"',
    '".k48gui"', '"*.k48gui"', '".k48skin"', '"*.k48skin"', '"gui_ver"', '"1.1.1"',
    '"ContentBrowser"', '"FiltersEditor"', '"SourcesManager"', '"DrumMap"', '".k48dmmap"',
    "legacy version's bank",
]

LINE_COMMENT = re.compile(r'//.*$')
BLOCK_COMMENT = re.compile(r'/\*.*?\*/', re.S)


def code_of(text):
    text = BLOCK_COMMENT.sub(lambda m: '\n' * m.group(0).count('\n'), text)
    return [LINE_COMMENT.sub('', line) for line in text.split('\n')]


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    copies = []

    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h", ".inc") or path.relative_to(root) == HOME:
            continue

        for number, line in enumerate(code_of(path.read_text(encoding="utf-8", errors="replace")), 1):
            for value in VALUES:
                if value in line:
                    copies.append(f"{path.relative_to(root)}:{number}: {value}")

    for copy in copies:
        print(copy)

    return 1 if copies else 0


if __name__ == "__main__":
    sys.exit(main())
