#include "parameters/CheckedWriter.h"
#include "parameters/MidiControlMap.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::TempFolder;
using Fault = CheckedWriter::Fault;

namespace
{
juce::String contentOf (const juce::File& f)
{
    return f.loadFileAsString();
}

// Every name in the folder, so a temporary file left behind shows.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        names.add (f.getFileName());

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

struct FaultCase
{
    const char* name;
    Fault fault;
};

const FaultCase failingFaults[] = { { "short write, then the disk is full", Fault::shortWriteThenFull },
                                    { "write error", Fault::writeFails },
                                    { "write reports all but stores half", Fault::silentlyShort },
                                    { "fsync fails", Fault::syncFails },
                                    { "rename fails", Fault::renameFails },
                                    { "temporary file cannot be made", Fault::createFails } };
} // namespace

// Each fault a full or failing disk brings: the old file stays whole, no temporary file is
// left, and the caller learns why. Small files too: they were the ones a buffered stream tore.
TEST (CheckedWriter, EveryFaultKeepsTheOldFileAndReportsIt)
{
    const juce::String oldText = juce::String::repeatedString ("<old/>", 1433);   // 8,598 bytes

    for (const auto& tc : failingFaults)
    {
        for (const size_t size : { (size_t) 1, (size_t) 4096, (size_t) 20000, (size_t) 3 * 1024 * 1024 })
        {
            SCOPED_TRACE (juce::String (tc.name) + ", " + juce::String ((juce::int64) size) + " bytes");
            TempFolder temp;
            const auto target = temp / "Pattern.bv2seq";
            ASSERT_TRUE (CheckedWriter::replaceWithText (target, oldText));

            const std::string data (size, 'n');
            juce::String whyNot;
            {
                CheckedWriter::ScopedFault fault (tc.fault);
                EXPECT_FALSE (CheckedWriter::replaceWithData (target, data.data(), data.size(), &whyNot));
            }

            EXPECT_TRUE (whyNot.isNotEmpty());
            EXPECT_EQ (contentOf (target), oldText);
            EXPECT_EQ (namesIn (temp.get()), juce::StringArray ("Pattern.bv2seq"));
        }
    }
}

TEST (CheckedWriter, NewFileIsNotLeftBehindOnFailure)
{
    TempFolder temp;
    const auto target = temp / "New.filter";

    CheckedWriter::ScopedFault fault (Fault::shortWriteThenFull);
    EXPECT_FALSE (CheckedWriter::replaceWithText (target, "<Filter/>"));
    EXPECT_TRUE (namesIn (temp.get()).isEmpty());
}

// Interrupted calls are repeated and short writes continued: the save still succeeds whole.
TEST (CheckedWriter, InterruptedWritesAreRepeated)
{
    TempFolder temp;
    const auto target = temp / "Kit.bv2dmk";
    const std::string data (100000, 'k');

    CheckedWriter::ScopedFault fault (Fault::interruptedWrite);
    ASSERT_TRUE (CheckedWriter::replaceWithData (target, data.data(), data.size()));
    EXPECT_EQ (target.getSize(), (juce::int64) data.size());
    EXPECT_EQ (namesIn (temp.get()), juce::StringArray ("Kit.bv2dmk"));
}

TEST (CheckedWriter, ReplacesKeepsPermissionsAndRefusesWhatItCannotWrite)
{
    TempFolder temp;
    const auto target = temp / "Map.bvccmap";
    ASSERT_TRUE (CheckedWriter::replaceWithText (target, "one"));
    ::chmod (target.getFullPathName().toRawUTF8(), 0640);
    ASSERT_TRUE (CheckedWriter::replaceWithText (target, "two"));
    EXPECT_EQ (contentOf (target), "two");

    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u);

    // An empty text makes an empty file.
    ASSERT_TRUE (CheckedWriter::replaceWithText (target, {}));
    EXPECT_EQ (target.getSize(), 0);

    juce::String whyNot;
    EXPECT_FALSE (CheckedWriter::replaceWithText ((temp / "missing").getChildFile ("x.txt"), "x", &whyNot));
    EXPECT_FALSE (CheckedWriter::replaceWithText (temp.get(), "x", &whyNot));
    EXPECT_FALSE (CheckedWriter::replaceWithText ({}, "x", &whyNot));
    EXPECT_TRUE (whyNot.isNotEmpty());
}

// A read-only folder refuses the save and keeps its file (root may write anyway: skipped then).
TEST (CheckedWriter, ReadOnlyFolderKeepsItsFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";

    TempFolder temp;
    const auto folder = temp / "locked";
    folder.createDirectory();
    const auto target = folder.getChildFile ("User.favorites");
    ASSERT_TRUE (CheckedWriter::replaceWithText (target, "kept"));
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);

    juce::String whyNot;
    EXPECT_FALSE (CheckedWriter::replaceWithText (target, "new", &whyNot));
    EXPECT_TRUE (whyNot.isNotEmpty());
    EXPECT_EQ (contentOf (target), "kept");
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
}

// A real full disk where the test may mount one: a small tmpfs filled to its last pages.
TEST (CheckedWriter, FullTmpfsKeepsTheOldFile)
{
    TempFolder temp;
    const auto mountPoint = temp / "small";
    mountPoint.createDirectory();

    if (::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror (errno) << ")";

    const auto target = mountPoint.getChildFile ("Pattern.bv2seq");
    const juce::String oldText = juce::String::repeatedString ("p", 8598);
    const bool wroteOld = CheckedWriter::replaceWithText (target, oldText);

    // Fill what is left, leaving about one page.
    const auto filler = mountPoint.getChildFile ("filler");
    const std::string block (4096, 'f');
    {
        juce::FileOutputStream out (filler);
        for (int i = 0; i < 12; ++i)
            out.write (block.data(), block.size());
    }

    juce::String whyNot;
    const std::string big (20000, 'n');
    const bool wroteNew = CheckedWriter::replaceWithData (target, big.data(), big.size(), &whyNot);
    const auto after = contentOf (target);
    const auto names = namesIn (mountPoint);
    ::umount (mountPoint.getFullPathName().toRawUTF8());

    ASSERT_TRUE (wroteOld);
    EXPECT_FALSE (wroteNew);
    EXPECT_TRUE (whyNot.isNotEmpty());
    EXPECT_EQ (after, oldText);
    EXPECT_EQ (names, juce::StringArray ("Pattern.bv2seq", "filler"));
}

// The MIDI CC map's own save goes through the writer.
TEST (CheckedWriter, MidiControlMapSaveReportsAFailure)
{
    TempFolder temp;
    MidiControlMap map;
    const auto file = (temp / "Map").withFileExtension (MidiControlMap::getDefaultFileExtension());
    ASSERT_TRUE (map.saveToFile (file));
    const auto before = contentOf (file);

    CheckedWriter::ScopedFault fault (Fault::shortWriteThenFull);
    EXPECT_FALSE (map.saveToFile (file));
    EXPECT_EQ (contentOf (file), before);
}
