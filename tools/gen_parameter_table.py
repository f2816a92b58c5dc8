#!/usr/bin/env python3
"""Writes resources/PluginParameters.xml (and the expected rows the table test checks)
from the markdown description of the parameter table.

usage: gen_parameter_table.py SOURCE.md [REPO_ROOT]
"""
import re
import sys
from pathlib import Path
from xml.sax.saxutils import quoteattr

# Raw attribute texts the shipped table carries where the description gives the number only.
RAW_OVERRIDES = {
    120: {"min": "01234", "value": "01234"},
    85: {"value": "100,"},
}

COMMON_BEGIN_GROUP = "Trigger 1"
COMMON_END_INDEX = 350


def section(text):
    start = re.search(r"^# [^\n]*: Embedded parameter table$", text, re.M)
    end = re.search(r"^# [^\n]*: Common value curves$", text, re.M)
    if not start or not end:
        sys.exit("table section not found")
    return text[start.end():end.start()]


def unquote(cell):
    cell = cell.strip()
    if len(cell) >= 2 and cell[0] == '"' and cell[-1] == '"':
        return cell[1:-1]
    return cell


def parse_row(line):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) != 8:
        sys.exit("bad row: " + line)
    index, name, typ, rng, default, fmt, unit, flags = cells
    row = {"index": int(index), "name": unquote(name)}
    parts = typ.split()
    row["type"] = parts[0]
    row["subtype"] = parts[1] if len(parts) > 1 else None
    row["min"] = row["max"] = row["enum"] = None
    if rng and rng not in ("(not given)", "(from the subtype)"):
        if rng.startswith('"'):
            row["enum"] = unquote(rng)
        else:
            m = re.fullmatch(r"(-?[0-9.]+) to (-?[0-9.]+)", rng)
            if not m:
                sys.exit("bad range: " + line)
            row["min"], row["max"] = m.group(1), m.group(2)
    row["value"] = None if default in ("", "(none)") else unquote(default)
    row["format"] = unquote(fmt) if fmt else None
    row["unit"] = unquote(unit) if unit else None
    row["auto"] = "A" in flags
    row["affectLatency"] = "L" in flags
    row["meta"] = "M" in flags
    return row


def parse_groups(sec):
    groups = []
    current = None
    for line in sec.splitlines():
        m = re.match(r'^Group "([^"]+)", range \[(\d+), (\d+)\):(.*)$', line)
        if m:
            current = {"name": m.group(1), "first": int(m.group(2)), "end": int(m.group(3)), "rows": []}
            groups.append(current)
            rule = m.group(4).strip()
            if rule:
                r = re.match(r'the rows of group "([^"]+)" with every index raised by (\d+) and "([^"]+)" '
                             r'in each name replaced by "([^"]+)"', rule)
                if not r:
                    sys.exit("bad rule: " + line)
                source = next(g for g in groups if g["name"] == r.group(1))
                offset, old, new = int(r.group(2)), r.group(3), r.group(4)
                for src in source["rows"]:
                    row = dict(src)
                    row["index"] = src["index"] + offset
                    row["name"] = src["name"].replace(old, new)
                    current["rows"].append(row)
            continue
        if current is not None and re.match(r"^\| -?\d+ \|", line):
            current["rows"].append(parse_row(line))
    return groups


def param_xml(row):
    raw = RAW_OVERRIDES.get(row["index"], {})
    attrs = [("index", str(row["index"])), ("name", row["name"]), ("type", row["type"])]
    if row["subtype"]:
        attrs.append(("subtype", row["subtype"]))
    if row["min"] is not None:
        attrs.append(("min", raw.get("min", row["min"])))
        attrs.append(("max", raw.get("max", row["max"])))
    if row["enum"] is not None:
        attrs.append(("enum", row["enum"]))
    if row["value"] is not None:
        attrs.append(("value", raw.get("value", row["value"])))
    if row["format"]:
        attrs.append(("format", row["format"]))
    if row["unit"]:
        attrs.append(("unit", row["unit"]))
    if row["auto"]:
        attrs.append(("auto", "true"))
    if row["affectLatency"]:
        attrs.append(("affectLatency", "true"))
    if row["meta"]:
        attrs.append(("meta", "true"))
    return "    <param " + " ".join(k + "=" + quoteattr(v) for k, v in attrs) + "/>"


def write_xml(groups, path):
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "", '<PluginParameters application="Brumvelt">']
    for g in groups:
        if g["name"] == COMMON_BEGIN_GROUP:
            out.append("  <!-- COMMON_DM_PARAMETERS_TAG_BEGIN -->")
        out.append("  <group name=" + quoteattr(g["name"]) + ">")
        out.extend(param_xml(r) for r in g["rows"])
        out.append("  </group>")
        if g["rows"] and g["rows"][-1]["index"] == COMMON_END_INDEX:
            out.append("  <!-- COMMON_DM_PARAMETERS_TAG_END -->")
    out.append("</PluginParameters>")
    path.write_text("\n".join(out) + "\n", encoding="utf-8", newline="\n")


def cstr(s):
    if s is None:
        return "nullptr"
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_expected(groups, path):
    out = ["// Generated by tools/gen_parameter_table.py: the rows of the parameter table as described.",
           "// { index, name, type, subtype, min, max, enum, value, format, unit, auto, affectLatency, meta }",
           "#ifndef BV_TABLE_GROUPS"]
    for g in groups:
        for r in g["rows"]:
            out.append("{ %d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s }," % (
                r["index"], cstr(r["name"]), cstr(r["type"]), cstr(r["subtype"]), cstr(r["min"]),
                cstr(r["max"]), cstr(r["enum"]), cstr(r["value"]), cstr(r["format"]), cstr(r["unit"]),
                str(r["auto"]).lower(), str(r["affectLatency"]).lower(), str(r["meta"]).lower()))
    out.append("#else")
    for g in groups:
        out.append("BV_TABLE_GROUPS (%s, %d, %d)" % (cstr(g["name"]), g["first"], g["end"]))
    out.append("#endif")
    path.write_text("\n".join(out) + "\n", encoding="utf-8", newline="\n")


def main():
    src = Path(sys.argv[1])
    root = Path(sys.argv[2]) if len(sys.argv) > 2 else Path(__file__).resolve().parent.parent
    groups = parse_groups(section(src.read_text(encoding="utf-8")))
    rows = [r for g in groups for r in g["rows"]]
    for g in groups:
        idx = [r["index"] for r in g["rows"]]
        if idx != list(range(g["first"], g["end"])):
            sys.exit("group %s does not cover its range" % g["name"])
    if len(groups) != 33 or len(rows) != 365 or sorted(r["index"] for r in rows) != list(range(365)):
        sys.exit("expected 365 rows in 33 groups, got %d in %d" % (len(rows), len(groups)))
    write_xml(groups, root / "resources" / "PluginParameters.xml")
    write_expected(groups, root / "tests" / "parameters" / "ParameterTableRows.inc")
    print("%d rows in %d groups" % (len(rows), len(groups)))


if __name__ == "__main__":
    main()
