#!/usr/bin/env python3
"""prepare_session.py DIR LV2|VST3 SEQ(0/1) LIMITER(0/1) [STEPS] [SECONDS] [HOSTLINK(0/1)] [LOOP-SAMPLES]

Prepares an Ardour session made by make_session.lua: the instance's state (internal sequencer
on or off, master on Output 1, limiter on or off, Host Link off unless given, pattern 1 a bass
drum every half bar, or the STEPS given: 32 make a two-bar pattern), the session range, a loop range from 0 when LOOP-SAMPLES is given and, for
the host's notes, a MIDI region with note 36 on the same grid."""
import base64, glob, os, re, struct, sys
import xml.etree.ElementTree as ET

JUCE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
SC_PER_SAMPLE = 282240000 // 48000

def juce_decode(text):
    size, chars = text.split(".", 1)
    size = int(size)
    bits = 0; nbits = 0; out = bytearray()
    for i, ch in enumerate(chars):
        bits |= JUCE64.index(ch) << nbits
        nbits += 6
    return bits.to_bytes((nbits + 7) // 8, "little")[:size]

def juce_encode(data):
    n = int.from_bytes(data, "little")
    nchars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(JUCE64[(n >> (6 * i)) & 63] for i in range(nchars)))

def chunk_to_xml(chunk):
    assert chunk[:4] == b"VC2!", chunk[:8]
    n = struct.unpack("<i", chunk[4:8])[0]
    return chunk[8:8 + n], chunk[8 + n:]

def xml_to_chunk(text, rest=b""):
    return b"VC2!" + struct.pack("<i", len(text)) + text + rest

def find_param(root, section, name):
    for p in root.find(section).find("Preset").find("Parameters").iter("param"):
        if p.get("name") == name:
            return p
    raise KeyError(name)

def edit_state(xml_bytes, seq_on, limiter_on, steps, host_link=False):
    text = xml_bytes.rstrip(b"\0").decode("utf-8")
    root = ET.fromstring(text)
    find_param(root, "ParametersState", "Int Seq").set("value", "On" if seq_on else "Off")
    find_param(root, "NotPresetableParams", "Master Out").set("value", "Output 1")
    find_param(root, "ParametersState", "Master Limiter Active").set("value", "On" if limiter_on else "Off")
    find_param(root, "Editor", "Host Link").set("value", "On" if host_link else "Off")
    pattern = root.find("ParametersState").find("Preset").find("ExtraData").find("Sequencer").find("Patterns")[0]
    pattern.set("rate", "1/16"); pattern.set("shuffle", "0")
    for track in pattern.find("Tracks"):
        track.set("steps", steps if track.tag == "BD" else "." * len(steps))
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8").split(b"?>", 1)[-1].lstrip()

def edit_vst3_chunk(data, fn):
    assert data[:4] == b"VST3"
    list_at = struct.unpack("<q", data[40:48])[0]
    assert data[list_at:list_at + 4] == b"List"
    count = struct.unpack("<i", data[list_at + 4:list_at + 8])[0]
    entries = []
    for i in range(count):
        e = data[list_at + 8 + 20 * i:list_at + 28 + 20 * i]
        entries.append((e[:4], struct.unpack("<q", e[4:12])[0], struct.unpack("<q", e[12:20])[0]))
    out = bytearray(data[:48]); new = []
    for cid, off, size in entries:
        blob = data[off:off + size]
        if cid == b"Comp":
            x, rest = chunk_to_xml(blob)
            blob = xml_to_chunk(fn(x), rest)
        new.append((cid, len(out), len(blob))); out += blob
    list_at = len(out)
    out += b"List" + struct.pack("<i", len(new))
    for cid, off, size in new:
        out += cid + struct.pack("<qq", off, size)
    out[40:48] = struct.pack("<q", list_at)
    return bytes(out)

def smf(notes_samples, rate=48000, bpm=120, ppq=1920):
    ev = []
    for s in notes_samples:
        t = round(s * bpm * ppq / (60 * rate))
        ev += [(t, b"\x90\x24\x64"), (t + ppq // 8, b"\x80\x24\x00")]
    ev.sort(key=lambda e: e[0])
    def vlq(v):
        b = [v & 0x7f]; v >>= 7
        while v: b.insert(0, 0x80 | (v & 0x7f)); v >>= 7
        return bytes(b)
    trk = bytearray(); last = 0
    for t, m in ev:
        trk += vlq(t - last) + m; last = t
    trk += b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">ihhh", 6, 0, 1, ppq) + b"MTrk" + struct.pack(">i", len(trk)) + trk

def main():
    d, fmt, seq_on, lim_on = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4] == "1"
    steps = sys.argv[5] if len(sys.argv) > 5 else "o.......o......."
    seconds = float(sys.argv[6]) if len(sys.argv) > 6 else 6.0
    host_link = len(sys.argv) > 7 and sys.argv[7] == "1"
    loop = int(sys.argv[8]) if len(sys.argv) > 8 else 0
    name = os.path.basename(d.rstrip("/"))
    path = os.path.join(d, name + ".ardour")
    text = open(path, encoding="utf-8").read()
    edit = lambda x: edit_state(x, seq_on, lim_on, steps, host_link)
    if fmt == "LV2":
        (ttl,) = glob.glob(os.path.join(d, "plugins", "*", "state*", "state.ttl"))
        t = open(ttl).read()
        m = re.search(r'(:StateString> ")([0-9]+\.[^"]*)(")', t)
        x, rest = chunk_to_xml(juce_decode(m.group(2)))
        t = t[:m.start(2)] + juce_encode(xml_to_chunk(edit(x), rest)) + t[m.end(2):]
        open(ttl, "w").write(t)
    else:
        m = re.search(r"<chunk>([^<]*)</chunk>", text)
        data = edit_vst3_chunk(base64.b64decode(m.group(1)), edit)
        text = text[:m.start(1)] + base64.b64encode(data).decode() + text[m.end(1):]
    end = int(seconds * 48000) * SC_PER_SAMPLE
    text = text.replace("<Locations/>", '<Locations><Location id="9001" name="session" start="a0" end="a%d" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>%s</Locations>' % (end,
        '<Location id="9005" name="Loop" start="a0" end="a%d" flags="IsAutoLoop,IsHidden" locked="0" timestamp="0" cue="0"/>' % (loop * SC_PER_SAMPLE) if loop > 0 else ""), 1)
    if not seq_on:
        # host notes at the pattern's steps (1/16 at 120 BPM = 6000 samples per step)
        hits = [i * 6000 for i in range(int(seconds * 8)) if steps[i % 16] == "o"]
        midi_dir = os.path.join(d, "interchange", name, "midifiles")
        open(os.path.join(midi_dir, "notes.mid"), "wb").write(smf(hits))
        length_b = int(seconds * 2 * 1920)
        text = text.replace("<Sources/>", '<Sources><Source name="notes.mid" type="midi" flags="" id="9002" origin=""/></Sources>', 1)
        region = ('<Region name="notes" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="%s" import="0" external="0" '
                  'sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0" start="b0" length="b%d@b0" '
                  'position="b0" sync-position="b0" ancestral-start="b0" ancestral-length="b0@b0" stretch="1" shift="1" layering-index="0" '
                  'id="%s" type="midi" source-0="9002" master-source-0="9002"/>')
        text = text.replace("<Regions/>", "<Regions>" + region % ("1", length_b, "9003") + "</Regions>", 1)
        text = re.sub(r'(<Playlist id="[0-9]+" name="[^"]*" type="midi"[^>]*)/>', lambda mm: mm.group(1) + ">" + region % ("0", length_b, "9004") + "</Playlist>", text, count=1)
    open(path, "w", encoding="utf-8").write(text)

main()
