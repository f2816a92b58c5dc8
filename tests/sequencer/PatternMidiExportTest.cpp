/*
 * Exports patterns as MIDI files and checks timing, velocities, names and target paths.
 * exportAndRead() is the shared route: it writes to a temporary folder, reads the file back with
 * JUCE and reduces it to a list of notes in ticks. At 960 ticks per quarter note a sixteenth step
 * is 240 ticks, which most of the expected numbers are built on. The last tests look at the file
 * itself, its header bytes and where it ends up.
 */
#include <gtest/gtest.h>

#include "support/TestHelpers.h"
#include "sequencer/Pattern.h"

using testing_support::TempFolder;

namespace
{
// The last entry is 177, which has to come out as note 49.
const int notes[7] = { 36, 38, 41, 48, 42, 46, 49 + 128 }; // used modulo 128

// Start and end are in ticks. An offTick of -1 means that the reader found no matching note-off.
struct Note
{
    int tick, note, velocity, offTick;
};

// Writes the pattern as a MIDI file and reads it back with JUCE's reader.
std::vector<Note> exportAndRead (const Pattern& p, juce::String* trackName = nullptr, int* numEvents = nullptr)
{
    TempFolder tmp;
    juce::String path;
    p.exportToFile (path, tmp.get(), 1, notes, ".bv2seq");
    EXPECT_TRUE (path.isNotEmpty());

    // The braces matter: with round brackets this line would declare a function.
    juce::FileInputStream in { juce::File (path) };
    juce::MidiFile file;
    EXPECT_TRUE (file.readFrom (in));
    EXPECT_EQ (file.getTimeFormat(), 960);
    EXPECT_EQ (file.getNumTracks(), 1);

    std::vector<Note> result;
    auto* track = file.getTrack (0);
    if (numEvents != nullptr)
        *numEvents = track->getNumEvents();

    for (int i = 0; i < track->getNumEvents(); ++i)
    {
        const auto* e = track->getEventPointer (i);
        const auto& m = e->message;
        if (m.isTrackNameEvent() && trackName != nullptr)
            *trackName = m.getTextFromTextMetaEvent();
        // JUCE does not count a note-on with velocity 0 as a note-on here, so such events would be
        // missing from the result.
        if (m.isNoteOn())
        {
            EXPECT_EQ (m.getChannel(), 1);
            result.push_back ({ (int) m.getTimeStamp(), m.getNoteNumber(), m.getVelocity(),
                                e->noteOffObject != nullptr ? (int) e->noteOffObject->message.getTimeStamp() : -1 });
        }
    }
    return result;
}

// Sixteen steps of 240 ticks make 3840, one bar of four quarters. Plain steps have velocity 64 and
// accented ones 96, and a note lasts until the next step begins.
TEST (PatternMidiExport, SixteenthsSpanOneBar)
{
    Pattern p;
    for (int i = 0; i < 16; ++i)
        p.track (0).setStep (i, i == 4 ? 3 : 1);
    p.track (6).setStep (15, 1);

    const auto ns = exportAndRead (p);
    ASSERT_EQ (ns.size(), 17u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (ns[(size_t) i].tick, i * 240);
        EXPECT_EQ (ns[(size_t) i].offTick, i * 240 + 240);
        EXPECT_EQ (ns[(size_t) i].velocity, i == 4 ? 96 : 64);
        EXPECT_EQ (ns[(size_t) i].note, 36);
    }
    // Both tracks play on step 15 at tick 3600. The note of track 6 comes after that of track 0,
    // so it is the last one in the list.
    EXPECT_EQ (ns[16].note, 49);
    EXPECT_EQ (ns[16].offTick, 3840);
}

TEST (PatternMidiExport, RateShuffleFlamAndSubSteps)
{
    {
        Pattern p;
        // Rate 3 is an eighth of 480 ticks, and modifier 2 shortens it to two thirds, which gives
        // 320.
        p.setRate (3);
        p.setModifier (2);
        p.track (0).setStep (0, 1);
        p.track (0).setStep (1, 1);
        const auto ns = exportAndRead (p);
        ASSERT_EQ (ns.size(), 2u);
        EXPECT_EQ (ns[1].tick, 320);
    }
    {
        Pattern p;
        // Full shuffle delays the second step from 240 to 326.4, written as 326, and the first
        // note is held until then. The third step stays at 480, as only the off-beat moves.
        p.setShuffle (100);
        p.track (1).setStep (0, 1);
        p.track (1).setStep (1, 1);
        p.track (1).setStep (2, 1);
        const auto ns = exportAndRead (p);
        ASSERT_EQ (ns.size(), 3u);
        EXPECT_EQ (ns[0].offTick, 326); // 326.4
        EXPECT_EQ (ns[1].tick, 326);
        EXPECT_EQ (ns[2].tick, 480);
    }
    {
        Pattern p;
        // A delay of 50 percent puts the main hit half a step late, at 120. The grace note takes
        // the step's own position at half the velocity and ends where the main hit starts.
        p.setGraceDelay (50);
        p.setNormalVelocity (100);
        p.track (2).setStep (0, 5);
        const auto ns = exportAndRead (p);
        ASSERT_EQ (ns.size(), 2u);
        EXPECT_EQ (ns[0].tick, 0);
        EXPECT_EQ (ns[0].velocity, 50);
        EXPECT_EQ (ns[0].offTick, 120);
        EXPECT_EQ (ns[1].tick, 120);
        EXPECT_EQ (ns[1].velocity, 100);
        EXPECT_EQ (ns[1].offTick, 240);
    }
    {
        Pattern p;
        // Value 33 splits the step into four hits 60 ticks apart and 17 into three hits 80 apart.
        // Velocity falls evenly from 90 to 40 percent of it, 36, so three hits give 90, 63 and 36.
        // With four hits the middle ones are expected as 71 and 53, one below 72 and 54.
        p.setNormalVelocity (90);
        p.setEndVolume (40);
        p.track (4).setStep (0, 33);
        p.track (5).setStep (1, 17);
        const auto ns = exportAndRead (p);
        ASSERT_EQ (ns.size(), 7u);
        const int ticks[] = { 0, 60, 120, 180, 240, 320, 400 };
        const int vels[] = { 90, 71, 53, 36, 90, 63, 36 };
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ (ns[(size_t) i].tick, ticks[i]) << i;
            EXPECT_EQ (ns[(size_t) i].velocity, vels[i]) << i;
        }
        EXPECT_EQ (ns[0].offTick, 60);
        EXPECT_EQ (ns[3].offTick, 240);
    }
}

// An accented step starts from 96, and the boost of the accent row takes it up to 127, the highest
// velocity MIDI allows.
TEST (PatternMidiExport, GlobalAccentBoostIsCapped)
{
    Pattern p;
    p.track (0).setStep (0, 3);
    p.globalAccent().setStep (0, 1);
    const auto ns = exportAndRead (p);
    ASSERT_EQ (ns.size(), 1u);
    EXPECT_EQ (ns[0].velocity, 127);
}

// The modified star is dropped from the file name but kept in the track name. A pattern without
// notes still gives a valid file with two events.
TEST (PatternMidiExport, NamesAndEmptyPattern)
{
    TempFolder tmp;
    Pattern p;
    p.name = "Break*";
    juce::String path;
    p.exportToFile (path, tmp.get(), 1, notes, ".bv2seq");
    EXPECT_EQ (juce::File (path), tmp / "Break.mid");

    juce::String trackName;
    int events = 0;
    EXPECT_TRUE (exportAndRead (p, &trackName, &events).empty());
    EXPECT_EQ (trackName, "Break*");
    EXPECT_EQ (events, 2); // name and end of track

    // Header: format 1, one track, 960 ticks.
    const juce::File written (path);
    juce::MemoryBlock data;
    ASSERT_TRUE (written.loadFileAsData (data));
    const auto* b = static_cast<const unsigned char*> (data.getData());
    ASSERT_GE (data.getSize(), 14u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) b, 4), "MThd");
    // Big-endian fields: a header length of 6, format 1, one track and the division, where 0x03C0
    // is 3 * 256 + 192 = 960.
    const unsigned char header[] = { 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0 };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (b[4 + i], header[i]) << i;
}

// Kind 0 writes the same text as toXmlText (false), so without the name. The path left from that
// export must be cleared when an unknown kind is asked for.
TEST (PatternMidiExport, PatternFileKindAndUnknownKind)
{
    TempFolder tmp;
    Pattern p;
    p.name = "Groove*";
    p.track (0).setStep (0, 1);
    juce::String path;
    p.exportToFile (path, tmp.get(), 0, notes, ".bv2seq");
    EXPECT_EQ (juce::File (path), tmp / "Groove.bv2seq");
    EXPECT_EQ (juce::File (path).loadFileAsString(), p.toXmlText (false));

    p.exportToFile (path, tmp.get(), 2, notes, ".bv2seq");
    EXPECT_TRUE (path.isEmpty());

    p.exportToFile (path, tmp / "missing folder", 1, notes, ".bv2seq");
    EXPECT_TRUE (path.isEmpty());
}

TEST (PatternMidiExport, ExportNameStaysInsideTheFolder)
{
    TempFolder tmp;
    const auto inner = tmp / "inner";
    ASSERT_TRUE (inner.createDirectory());

    // Names with separators, parent references or nothing usable at all. Even "*" and the empty
    // name must produce a file, and it has to lie directly in the given folder.
    for (auto name : { "../escape", "..", "a/b\\c", "/etc/passwd", "..\\..\\x", "*", "" })
    {
        Pattern p;
        p.name = name;
        for (int kind : { 0, 1 })
        {
            juce::String path;
            p.exportToFile (path, inner, kind, notes, ".bv2seq");
            ASSERT_TRUE (path.isNotEmpty()) << name;
            EXPECT_EQ (juce::File (path).getParentDirectory(), inner) << name;
        }
    }
    // The outer folder holds only the subfolder, so a file here would have climbed out of it.
    EXPECT_EQ (tmp.get().getNumberOfChildFiles (juce::File::findFiles), 0);
}
} // namespace
