#!/usr/bin/env python3
"""Writes the factory content sources (one folder per package) in the item formats.

Run it after changing the content below; the build packs the folders it writes."""
import os
import shutil
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "factory")
HEADER = '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n'
ROWS = ["BD", "SD", "LT", "HT", "CH", "OH", "CY"]
INSTRUMENTS = [("Bass Drum", "bd"), ("Snare Drum", "sd"), ("Low Tom", "lt"), ("Hi Tom", "ht"),
               ("Closed Hi Hat", "ch"), ("Open Hi Hat", "oh"), ("Cymbal", "cy")]


def attrs(d):
    return "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in d.items() if v != "" and v is not None)


def preset_xml(values, tags="", desc="", extra=""):
    head = {"version": "2.0.2", "author": "K48 Group Audio Software", "desc": desc, "tags": tags}
    params = "".join('\r\n    <param name=%s value=%s/>' % (quoteattr(n), quoteattr(str(v))) for n, v in values)
    body = "\r\n  <Parameters>%s\r\n  </Parameters>" % params if values else "\r\n  <Parameters/>"
    return HEADER + "<Preset%s>%s%s\r\n</Preset>\r\n" % (attrs(head), body, extra)


def pattern_tree(p, with_name):
    length = p.get("length", 16)
    rows = p["rows"]
    a = {"shuffle": p.get("shuffle", 0), "rate": p.get("rate", "1/16"), "modifier": p.get("modifier", "Full")}
    if with_name:
        a["name"] = p["name"]
    for key in ("author", "desc", "tags"):
        if p.get(key):
            a[key] = p[key]
    def steps(code):
        s = rows.get(code, "")
        s = (s * (length // max(1, len(s)) + 1))[:length] if s else "." * length
        return s
    tracks = '<GA steps="%s"/>' % steps("GA") + "".join('<%s steps="%s"/>' % (r, steps(r)) for r in ROWS)
    return ('<Pattern%s><Dynamics normalVelocity="%d" accentedVelocity="%d" globalAccentBoost="%d"/>'
            '<Flam graceDelay="%d" graceVolume="%d"/><SubStep startVolume="%d" endVolume="%d"/>'
            '<Tracks>%s</Tracks></Pattern>') % (
        attrs(a), p.get("normal", 80), p.get("accented", 112), p.get("boost", 24),
        p.get("graceDelay", 25), p.get("graceVolume", 50), p.get("startVolume", 100), p.get("endVolume", 70), tracks)


def pattern_file(p):
    q = dict(p)
    q["author"] = "K48 Group Audio Software"
    return HEADER + pattern_tree(q, False) + "\r\n"


# ---------------------------------------------------------------------------- patterns
def pat(name, tags, rows, **kw):
    d = {"name": name, "tags": tags, "rows": rows}
    d.update(kw)
    return d

PATTERNS = [
    # Straight
    pat("Four On The Floor", "Straight|House", {"BD": "o...o...o...o...", "CH": "..o...o...o...o.", "SD": "....o.......o...", "OH": "..o...o...o...o.".replace("o", ".")[:-2] + "o."}),
    pat("Basic Rock", "Straight|Rock", {"BD": "o.......o.o.....", "SD": "....O.......O...", "CH": "o.o.o.o.o.o.o.o.", "CY": "o..............."}),
    pat("Disco Drive", "Straight|Disco", {"BD": "o...o...o...o...", "SD": "....o.......o...", "CH": "o.o.o.o.o.o.o.o.", "OH": "..o...o...o...o."}),
    pat("Electro Funk", "Straight|Electro", {"BD": "o.....o...o.....", "SD": "....o.......o...", "CH": "oooooooooooooooo", "LT": "..............o."}),
    pat("Boom Bap", "Straight|Hip Hop", {"BD": "o......o..o.....", "SD": "....O.......O...", "CH": "o.o.o.o.o.o.o.o."}),
    pat("Half Time", "Straight|Half Time", {"BD": "o.........o.....", "SD": "........O.......", "CH": "o.o.o.o.o.o.o.o.", "CY": "o..............."}),
    # Shuffled
    pat("Shuffle House", "Shuffle|House", {"BD": "o...o...o...o...", "SD": "....o.......o...", "CH": "o.oo.oo.oo.oo.oo", "OH": "..o...o...o...o."}, shuffle=45),
    pat("Swing Hop", "Shuffle|Hip Hop", {"BD": "o.....o...o.....", "SD": "....O.......O...", "CH": "o.o.o.o.o.o.o.o."}, shuffle=60),
    pat("Garage Skip", "Shuffle|Garage", {"BD": "o......o..o.....", "SD": "....o.......o..o", "CH": "..o...o...o...o.", "OH": "......o.......o."}, shuffle=55),
    pat("Blues Shuffle", "Shuffle|Blues", {"BD": "o.....o.o.....o.", "SD": "....o.......o...", "CH": "o.oo.oo.oo.oo.oo", "CY": "o..............."}, shuffle=66),
    pat("Funky Swing", "Shuffle|Funk", {"BD": "o..o..o...o..o..", "SD": "....O..o.o..O...", "CH": "oooooooooooooooo"}, shuffle=40),
    pat("Lazy Groove", "Shuffle|Lo-Fi", {"BD": "o.......o..o....", "SD": "....o.......o...", "CH": "o.o.o.o.o.o.o.o.", "OH": "..............o."}, shuffle=50),
    # Flams
    pat("Marching Flams", "Flam|Marching", {"BD": "o.......o.......", "SD": "x.o.x.o.x.ooX.o.", "CY": "o..............."}),
    pat("Flam Funk", "Flam|Funk", {"BD": "o..o......o..o..", "SD": "....X.......X...", "CH": "o.o.o.o.o.o.o.o."}),
    pat("Tom Flams", "Flam|Toms", {"BD": "o.......o.......", "LT": "x...x...x...x..x", "HT": "..x...x...x...x.", "CH": "o.o.o.o.o.o.o.o."}),
    pat("Flam Backbeat", "Flam|Rock", {"BD": "o.o.....o.o.....", "SD": "....X.......X...", "CH": "oooooooooooooooo"}),
    pat("Breakbeat Flams", "Flam|Breakbeat", {"BD": "o.........o.....", "SD": "....x..x.x..X...", "CH": "o.o.o.o.o.o.o.o.", "OH": "..............o."}),
    pat("Flam Fill", "Flam|Fill", {"BD": "o...............", "SD": "x.x.x.x.X.X.X.X.", "HT": "........x.x.....", "LT": "............x.x.", "CY": "o..............."}),
    # Sub-steps and accents
    pat("Trap Rolls", "Sub-steps|Trap", {"BD": "o......o..o.....", "SD": "........O.......", "CH": "o.o.3.o.o.o.4.o2"}, normal=72, accented=120),
    pat("Drill Slide", "Sub-steps|Drill", {"BD": "o.....o.....o...", "SD": "......O.......O.", "CH": "o.o2o.o.o3o.o.4."}),
    pat("Roll Fill", "Sub-steps|Fill", {"BD": "o...............", "SD": "2.2.3.3.4.4.$.$.", "CY": "o..............."}),
    pat("Accent Techno", "Accents|Techno", {"BD": "O...O...O...O...", "CH": "ooOoooOoooOoooOo", "SD": "....o.......o...", "GA": "O.......O......."}, boost=40),
    pat("Accent Groove", "Accents|Funk", {"BD": "O..o..O...o..o..", "SD": "....O..o....O...", "CH": "OoOoOoOoOoOoOoOo", "GA": "....O.......O..."}),
    pat("Triplet Feel", "Accents|Triplet", {"BD": "o..o..o..o..", "SD": "...O.....O..", "CH": "ooooooOooooo"}, length=12, modifier="Triplet"),
]

# ---------------------------------------------------------------------------- kits and instruments
def instrument_values(bd=(50, 100, 50), sd=(50, 50, 100), lt=(50, 50, 100), ht=(50, 50, 100), ch=50, oh=50, cy=(100, 100)):
    return [("BD Tune", bd[0]), ("BD Attack", bd[1]), ("BD Decay", bd[2]),
            ("SD Tune", sd[0]), ("SD Tone", sd[1]), ("SD Snappy", sd[2]),
            ("LT Tune", lt[0]), ("LT Decay", lt[1]), ("LT Snappy", lt[2]),
            ("HT Tune", ht[0]), ("HT Decay", ht[1]), ("HT Snappy", ht[2]),
            ("CH Decay", ch), ("OH Decay", oh), ("CY Tone", cy[0]), ("CY Decay", cy[1])]

# Switching kits must not make a drum jump or vanish: at velocity 127 every voice stays within
# 4 dB (about 3 dB here) of the same voice in the other kits, measured with brumvelt_kit_levels
# and held by its test. A tom's, hat's and cymbal's level follows its decay (a snare's its
# Tone and Snappy), so the kits keep the order of their decays within a narrow span; every
# snare keeps Snappy high enough that its snares are heard.
KITS = [
    ("Deep Boom", "Deep|Long", "Long, low kick with a soft snare.", instrument_values((30, 80, 85), (45, 52, 85), (35, 57, 60), (45, 56, 60), 40, 70, (80, 90)), [("Hi Hats Choke", "On")]),
    ("Tight Punch", "Punchy|Short", "Short attack-heavy kick and a bright snare.", instrument_values((55, 100, 30), (60, 57, 100), (55, 41, 100), (65, 41, 100), 25, 40, (100, 66)), [("Hi Hats Choke", "On")]),
    ("Warm Vintage", "Warm|Vintage", "Rounded tones with gentle decays.", instrument_values((45, 70, 60), (48, 52, 85), (45, 55, 80), (52, 55, 80), 45, 60, (70, 84)), [("Hi Hats Choke", "On"), ("Toms Choke", "On")]),
    ("Bright Crisp", "Bright|Crisp", "Crisp hats and a snappy snare.", instrument_values((60, 100, 40), (65, 60, 100), (60, 45, 100), (70, 45, 100), 30, 50, (100, 70)), []),
    ("Lo-Fi Dust", "Lo-Fi|Dark", "Dull, dusty and short.", instrument_values((40, 60, 45), (40, 48, 90), (40, 43, 50), (45, 43, 50), 24, 35, (65, 82)), [("Hi Hats Choke", "On")]),
    ("Big Room", "Big|Long", "Huge kick and long cymbals.", instrument_values((35, 100, 95), (50, 60, 90), (40, 58, 90), (50, 58, 90), 50, 85, (100, 100)), []),
    ("Short And Dry", "Short|Dry", "Everything short, nothing rings.", instrument_values((55, 90, 15), (55, 45, 100), (55, 38, 60), (60, 38, 60), 22, 20, (100, 64)), [("Hi Hats Choke", "On"), ("Toms Choke", "On")]),
    ("Heavy Toms", "Toms|Big", "Deep, long toms for fills.", instrument_values((45, 90, 60), (50, 50, 90), (25, 60, 100), (35, 60, 100), 40, 60, (90, 90)), [("Toms Choke", "Off")]),
]

INSTRUMENT_PRESETS = {
    "bd": [("Sub Boom", [("BD Tune", 25), ("BD Attack", 70), ("BD Decay", 90)]), ("Click Punch", [("BD Tune", 60), ("BD Attack", 100), ("BD Decay", 25)])],
    "sd": [("Fat Body", [("SD Tune", 40), ("SD Tone", 30), ("SD Snappy", 60)]), ("Crack", [("SD Tune", 65), ("SD Tone", 80), ("SD Snappy", 100)])],
    "lt": [("Deep Floor", [("LT Tune", 25), ("LT Decay", 85), ("LT Snappy", 100)]), ("Short Low", [("LT Tune", 50), ("LT Decay", 25), ("LT Snappy", 70)])],
    "ht": [("Ringing High", [("HT Tune", 70), ("HT Decay", 80), ("HT Snappy", 100)]), ("Tight High", [("HT Tune", 60), ("HT Decay", 25), ("HT Snappy", 70)])],
    "ch": [("Tick", [("CH Decay", 10)]), ("Loose", [("CH Decay", 70)])],
    "oh": [("Short Open", [("OH Decay", 30)]), ("Wash", [("OH Decay", 90)])],
    "cy": [("Dark Ride", [("CY Tone", 40), ("CY Decay", 90)]), ("Splash", [("CY Tone", 100), ("CY Decay", 30)])],
}

MASTER_PRESETS = [
    ("Soft Limit", "Limiter|Loud", [("Master Limiter Active", "On"), ("Master Limiter Threshold", -6), ("Master Limiter Soft Clip", "On")]),
    ("Glue Comp", "Compressor|Glue", [("Master MB Comp Active", "On"), ("Master MB Comp B1 Enable", "On"), ("Master MB Comp B1 Thresh", -18), ("Master MB Comp B1 Ratio", 3)]),
]

SCENES = [
    ("Deep House Night", "House|Deep", "Deep Boom", [0, 6, 2, 21, 11, 8]),
    ("Hip Hop Swing", "Hip Hop|Swing", "Warm Vintage", [4, 7, 11, 9, 22, 5]),
    ("Marching Flams", "Flam|Marching", "Heavy Toms", [12, 13, 14, 15, 16, 17]),
    ("Trap Rolls", "Trap|Sub-steps", "Short And Dry", [18, 19, 20, 5, 23, 3]),
]


def write(folder, name, text):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "w", newline="") as f:
        f.write(text)


def descriptor(type_name):
    return HEADER + '<Package product="Brumvelt 2" module="Presets" type=%s name="Factory" author="K48 Group Audio Software" organization="K48 Group" revision="1"/>\r\n' % quoteattr(type_name)


def main():
    shutil.rmtree(OUT, ignore_errors=True)

    def package(type_name):
        folder = os.path.join(OUT, type_name)
        write(folder, "__desc__", descriptor(type_name))
        return folder

    kits = package("Drum Kit Presets")
    write(kits, "- Init -.bv2dmk", preset_xml([], "Init", "Every drum-kit setting at its default."))
    for name, tags, desc, values, extra in KITS:
        write(kits, name + ".bv2dmk", preset_xml(values + extra, tags, desc))

    master = package("Master Bus Presets")
    write(master, "- Init -.bv2msb", preset_xml([], "Init", "The master bus at its defaults."))
    for name, tags, values in MASTER_PRESETS:
        write(master, name + ".bv2msb", preset_xml(values, tags))

    for display, code in INSTRUMENTS:
        folder = package(display + " Presets")
        write(folder, "- Init -.bv2" + code, preset_xml([], "Init", display + " at its defaults."))
        for name, values in INSTRUMENT_PRESETS[code]:
            write(folder, name + ".bv2" + code, preset_xml(values, display))

    patterns = package("Sequencer Patterns")
    write(patterns, "- Empty -.bv2seq", pattern_file({"name": "- Empty -", "rows": {}, "tags": "Init"}))
    for p in PATTERNS:
        write(patterns, p["name"] + ".bv2seq", pattern_file(p))

    scenes = package("Scene Presets")
    empty = {"name": "- Empty -", "rows": {}}
    init_bank = "".join(pattern_tree(empty, True) for _ in range(48))
    write(scenes, "- Init -.bv2scn", preset_xml([("Int Seq", "On")], "Init", "Everything at its default, empty patterns.",
                                                "\r\n  <ExtraData><Sequencer><Patterns>%s</Patterns></Sequencer></ExtraData>" % init_bank))
    kit_by_name = {k[0]: k for k in KITS}
    for name, tags, kit_name, picks in SCENES:
        kit = kit_by_name[kit_name]
        bank = []
        for i in range(48):
            # Each bank of twelve: the six picks, then the same six as variations with a crash on the one.
            p = dict(PATTERNS[picks[(i % 12) % 6]])
            if (i % 12) >= 6:
                p = dict(p, rows=dict(p["rows"], CY="o" + "." * (p.get("length", 16) - 1)), name=p["name"] + " Crash")
            bank.append(pattern_tree(p, True))
        values = kit[3] + kit[4] + [("Drum Kit Preset", kit_name), ("Int Seq", "On")]
        write(scenes, name + ".bv2scn", preset_xml(values, tags, "Scene with the %s kit and four banks of patterns." % kit_name,
                                                   "\r\n  <ExtraData><Sequencer><Patterns>%s</Patterns></Sequencer></ExtraData>" % "".join(bank)))


if __name__ == "__main__":
    main()
