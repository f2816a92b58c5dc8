#include "parameters/BoundedXml.h"
#include "parameters/CheckedWriter.h"
#include "parameters/MidiControlMap.h"
#include "support/InPlaceWrite.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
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

namespace
{
mode_t modeOf (const juce::File& f)
{
    struct stat info {};
    return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : (mode_t) 0;
}

bool isLink (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

std::string linkText (const juce::File& f)
{
    char buffer[4096];
    const auto n = ::readlink (f.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));
    return n < 0 ? std::string() : std::string (buffer, (size_t) n);
}

// Every entry of the folder, links that lead nowhere included.
std::vector<std::string> entriesIn (const juce::File& folder)
{
    std::vector<std::string> names;

    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.push_back (entry->d_name);

        ::closedir (dir);
    }

    std::sort (names.begin(), names.end());
    return names;
}

juce::String octal (mode_t mode)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0%o", (unsigned) mode);
    return text;
}

void makeLink (const std::string& text, const juce::File& at)
{
    ASSERT_EQ (::symlink (text.c_str(), at.getFullPathName().toRawUTF8()), 0) << std::strerror (errno);
}

// Sets the creation mask for a test's lifetime.
struct ScopedMask
{
    explicit ScopedMask (mode_t mask) : previous (::umask (mask)) {}
    ~ScopedMask() { ::umask (previous); }
    mode_t previous;
};
} // namespace

// A save through a link writes the file the link leads to and leaves the link as it was, for a
// link in the same folder, one into another folder, a chain of links and a link to a file not
// made yet; a link into a missing folder or round in a circle is refused and left alone.
TEST (CheckedWriter, SaveThroughALinkKeepsTheLinkAndWritesWhatItLeadsTo)
{
    struct LinkCase
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;   // where (in the temporary folder), text
        const char* reached;      // the file that gets the content; null: the save is refused
        const char* made;         // a file the save makes, or null
    };

    const LinkCase cases[] = {
        { "link beside its file", { { "presets/Kick.bv2dmk", "Kick real.bv2dmk" } }, "presets/Kick real.bv2dmk", nullptr },
        { "link into another folder", { { "presets/Kick.bv2dmk", "../shared/Kick.bv2dmk" } }, "shared/Kick.bv2dmk", nullptr },
        { "absolute link", { { "presets/Kick.bv2dmk", "@/shared/Kick.bv2dmk" } }, "shared/Kick.bv2dmk", nullptr },
        { "chain of links",
          { { "presets/Kick.bv2dmk", "Middle.bv2dmk" }, { "presets/Middle.bv2dmk", "../shared/Link.bv2dmk" }, { "shared/Link.bv2dmk", "Kick.bv2dmk" } },
          "shared/Kick.bv2dmk", nullptr },
        { "link to a file not made yet", { { "presets/Kick.bv2dmk", "../shared/New.bv2dmk" } }, "shared/New.bv2dmk", "shared/New.bv2dmk" },
        { "link into a missing folder", { { "presets/Kick.bv2dmk", "../gone/Kick.bv2dmk" } }, nullptr, nullptr },
        { "link to itself", { { "presets/Kick.bv2dmk", "Kick.bv2dmk" } }, nullptr, nullptr },
        { "links round in a circle",
          { { "presets/Kick.bv2dmk", "B.bv2dmk" }, { "presets/B.bv2dmk", "../shared/C.bv2dmk" }, { "shared/C.bv2dmk", "../presets/Kick.bv2dmk" } },
          nullptr, nullptr },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        TempFolder temp;
        const auto presets = temp / "presets";
        const auto shared = temp / "shared";
        presets.createDirectory();
        shared.createDirectory();
        ASSERT_TRUE (CheckedWriter::replaceWithText (presets.getChildFile ("Kick real.bv2dmk"), "old"));
        ASSERT_TRUE (CheckedWriter::replaceWithText (shared.getChildFile ("Kick.bv2dmk"), "old"));

        auto textOf = [&] (const char* text)
        {
            return text[0] == '@' ? (temp.get().getFullPathName() + (text + 1)).toStdString() : std::string (text);
        };

        for (const auto& [at, text] : tc.links)
            makeLink (textOf (text), temp / at);

        auto entries = [&]
        {
            std::vector<std::string> all;
            for (const auto* sub : { "presets", "shared" })
                for (const auto& n : entriesIn (temp / sub))
                    all.push_back (std::string (sub) + "/" + n);
            std::sort (all.begin(), all.end());
            return all;
        };

        auto expected = entries();

        if (tc.made != nullptr)
        {
            expected.push_back (tc.made);
            std::sort (expected.begin(), expected.end());
        }

        juce::String whyNot;
        const bool saved = CheckedWriter::replaceWithText (presets.getChildFile ("Kick.bv2dmk"), "new", &whyNot);

        // Every link is still a link with its own text.
        for (const auto& [at, text] : tc.links)
        {
            EXPECT_TRUE (isLink (temp / at)) << at;
            EXPECT_EQ (linkText (temp / at), textOf (text)) << at;
        }

        if (tc.reached != nullptr)
        {
            EXPECT_TRUE (saved) << whyNot;
            EXPECT_FALSE (isLink (temp / tc.reached));
            EXPECT_EQ (contentOf (temp / tc.reached), juce::String ("new"));
        }
        else
        {
            EXPECT_FALSE (saved);
            EXPECT_TRUE (whyNot.isNotEmpty());
        }

        // The files that were not reached keep their content, and no temporary file is left.
        for (const auto* other : { "presets/Kick real.bv2dmk", "shared/Kick.bv2dmk" })
            if (tc.reached == nullptr || juce::String (other) != tc.reached)
                EXPECT_EQ (contentOf (temp / other), juce::String ("old")) << other;

        EXPECT_EQ (entries(), expected);
    }
}

// A file nobody may write is never replaced, whoever saves (root included: the file's own
// permissions decide), and the caller learns why; the file keeps its content and mode, also
// when the save comes through a link.
TEST (CheckedWriter, ReadOnlyFileIsRefusedAndKept)
{
    for (const mode_t mode : { (mode_t) 0444, (mode_t) 0400, (mode_t) 0440, (mode_t) 0555 })
    {
        for (const bool throughLink : { false, true })
        {
            SCOPED_TRACE (octal (mode) + (throughLink ? ", through a link" : ""));
            TempFolder temp;
            const auto file = temp / "Kept.bv2dmk";
            ASSERT_TRUE (CheckedWriter::replaceWithText (file, "kept"));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

            const auto saved = throughLink ? temp / "Link.bv2dmk" : file;

            if (throughLink)
                makeLink ("Kept.bv2dmk", saved);

            const auto before = namesIn (temp.get());
            juce::String whyNot;
            EXPECT_FALSE (CheckedWriter::replaceWithText (saved, "replaced", &whyNot));
            EXPECT_EQ (whyNot, "The file is read-only.");
            EXPECT_EQ (CheckedWriter::describeFailure (saved, whyNot), "Could not save \"" + saved.getFileName() + "\": The file is read-only.");
            EXPECT_EQ (contentOf (file), "kept");
            EXPECT_EQ (modeOf (file), mode);
            EXPECT_EQ (namesIn (temp.get()), before);
        }
    }
}

// The replaced file keeps its permissions whatever the creation mask (a group-shared 0664 file
// stays 0664 under the usual 022) and, where the process may give them, its owner and group.
TEST (CheckedWriter, ReplacedFileKeepsItsModeAndOwner)
{
    const ScopedMask mask (022);

    for (const mode_t mode : { (mode_t) 0664, (mode_t) 0666, (mode_t) 0660, (mode_t) 0646, (mode_t) 0600, (mode_t) 0200, (mode_t) 0775 })
    {
        SCOPED_TRACE (octal (mode));
        TempFolder temp;
        const auto file = temp / "Shared.bv2seq";
        ASSERT_TRUE (CheckedWriter::replaceWithText (file, "one"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);

        ASSERT_TRUE (CheckedWriter::replaceWithText (file, "two"));
        EXPECT_EQ (modeOf (file), mode);
        EXPECT_EQ (file.getSize(), 3);
    }

    // A new file still gets the usual permissions.
    TempFolder temp;
    ASSERT_TRUE (CheckedWriter::replaceWithText (temp / "New.bv2seq", "new"));
    EXPECT_EQ (modeOf (temp / "New.bv2seq"), (mode_t) 0644);

    // Another user's file that root saves stays that user's.
    if (::geteuid() == 0)
    {
        const auto file = temp / "Theirs.bv2seq";
        ASSERT_TRUE (CheckedWriter::replaceWithText (file, "one"));
        ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), 4321, 8765), 0);
        ASSERT_TRUE (CheckedWriter::replaceWithText (file, "two"));

        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_uid, (uid_t) 4321);
        EXPECT_EQ (info.st_gid, (gid_t) 8765);
        EXPECT_EQ (contentOf (file), "two");
    }
}

// A name the file system takes is saved, however little room its length leaves for the
// temporary name: that one is shortened, on a character boundary, to fit the same limit.
TEST (CheckedWriter, LongestNamesAreSaved)
{
    TempFolder temp;
    const auto limit = ::pathconf (temp.get().getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    ASSERT_GT (limit, 20);

    auto repeated = [] (const char* utf8, int times) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), times); };

    struct NameCase
    {
        const char* what;
        juce::String name;
    };

    const NameCase cases[] = {
        { "80 x U+3042 and an extension (247 bytes)", repeated ("\xe3\x81\x82", 80) + ".bv2dmk" },
        { "letters to the limit", juce::String::repeatedString ("k", (int) limit - 7) + ".bv2dmk" },
        { "four-byte characters to the limit", repeated ("\xf0\x9f\xa5\x81", ((int) limit - 9) / 4) + "ab.bv2dmk" },
        { "two-byte characters a byte short of it", repeated ("\xc3\xa9", ((int) limit - 8) / 2) + ".bv2dmk" },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        const auto bytes = (long) tc.name.getNumBytesAsUTF8();
        ASSERT_LE (bytes, limit);
        ASSERT_GE (bytes, limit - 10);

        const auto folder = temp / juce::String ((int) (&tc - cases));
        folder.createDirectory();
        const auto file = folder.getChildFile (tc.name);
        juce::String whyNot;
        ASSERT_TRUE (CheckedWriter::replaceWithText (file, "first", &whyNot)) << whyNot;
        ASSERT_TRUE (CheckedWriter::replaceWithText (file, "second", &whyNot)) << whyNot;
        EXPECT_EQ (contentOf (file), "second");
        EXPECT_EQ (namesIn (folder), juce::StringArray (tc.name));

        // The temporary name a killed save leaves fits, is well-formed text and is known as this
        // writer's own.
        {
            CheckedWriter::ScopedFault fault (Fault::killedBeforeRename);
            EXPECT_FALSE (CheckedWriter::replaceWithText (file, "third"));
        }

        const auto names = namesIn (folder);
        ASSERT_EQ (names.size(), 2);
        const auto left = names[0] == tc.name ? names[1] : names[0];
        const auto raw = std::string (left.toRawUTF8());
        EXPECT_LE ((long) raw.size(), limit);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (raw.c_str(), (int) raw.size())) << raw;
        EXPECT_TRUE (CheckedWriter::isTempFileName (raw.c_str())) << raw;
        EXPECT_TRUE (tc.name.startsWith (left.substring (1, 4))) << raw;
        EXPECT_EQ (contentOf (file), "second");
    }
}

// A save that was killed leaves its temporary file; a save in progress elsewhere looks the same
// while it is fresh, so that one stays. Once stale, the next save in the folder removes it; other
// names, links and folders that merely look alike stay whatever their age.
TEST (CheckedWriter, StaleTemporaryFileOfAKilledSaveIsRemovedByTheNextSave)
{
    TempFolder temp;
    const auto killed = temp / "Killed.bv2dmk";
    ASSERT_TRUE (CheckedWriter::replaceWithText (killed, "before"));
    {
        CheckedWriter::ScopedFault fault (Fault::killedBeforeRename);
        ASSERT_FALSE (CheckedWriter::replaceWithText (killed, "killed"));
    }

    auto leftovers = [&]
    {
        juce::StringArray found;
        for (const auto& n : namesIn (temp.get()))
            if (n.startsWith (".Killed.bv2dmk.") && n.endsWith (".tmp"))
                found.add (n);
        return found;
    };

    ASSERT_EQ (leftovers().size(), 1);
    const auto leftover = temp / leftovers()[0];
    EXPECT_EQ (contentOf (leftover), "killed");
    EXPECT_EQ (contentOf (killed), "before");

    // Look-alikes: none is this writer's temporary file. Without the writer's mark a name is a
    // user's own, a date stamp's 12 digits and an earlier version's unmarked name included.
    const char* const lookAlikes[] = { "notes.tmp", ".Kick.bv2dmk.0123456789ab.tmp", ".Groove notes.202612161030.tmp",
                                       ".Kick.bv2dmk.brumvelt2-unsaved-0123456789AB.tmp", ".Kick.bv2dmk.brumvelt2-unsaved-0123456789a.tmp",
                                       ".Kick.bv2dmk.brumvelt2-unsaved-0123456789abc.tmp", "Kick.bv2dmk.brumvelt2-unsaved-0123456789ab.tmp",
                                       ".Kick.bv2dmk.brumvelt2-unsaved-0123456789ab.tmp.bak", ".Kick.bv2dmk.brumvelt2-unsaved0123456789ab.tmp",
                                       ".Kick.bv2dmk.Brumvelt2-unsaved-0123456789ab.tmp", "brumvelt2-unsaved-0123456789ab.tmp" };

    for (const auto* name : lookAlikes)
    {
        EXPECT_FALSE (CheckedWriter::isTempFileName (name)) << name;
        ASSERT_TRUE (CheckedWriter::replaceWithText (temp / name, "mine"));
    }

    // A link and a folder with the writer's own pattern are not removed, nor what the link leads to.
    ASSERT_TRUE (CheckedWriter::replaceWithText (temp / "Linked.txt", "kept"));
    makeLink ("Linked.txt", temp / ".Linked.txt.brumvelt2-unsaved-00000000000a.tmp");
    (temp / ".Folder.brumvelt2-unsaved-000000000000.tmp").createDirectory();

    auto age = [] (const juce::File& f, long seconds)
    {
        const struct timeval times[2] = { { std::time (nullptr) - seconds, 0 }, { std::time (nullptr) - seconds, 0 } };
        ASSERT_EQ (::lutimes (f.getFullPathName().toRawUTF8(), times), 0) << f.getFileName();
    };

    for (const auto& n : namesIn (temp.get()))
        if (n != leftover.getFileName())
            age (temp / n, 10 * CheckedWriter::staleTempFileSeconds);

    // Fresh, it may be another instance's save in progress: later saves keep it.
    ASSERT_TRUE (CheckedWriter::replaceWithText (killed, "again"));
    ASSERT_TRUE (CheckedWriter::replaceWithText (temp / "Other.bv2dmk", "other"));
    EXPECT_TRUE (leftover.existsAsFile());

    const auto allButLeftover = [&]
    {
        auto names = namesIn (temp.get());
        names.removeString (leftover.getFileName());
        return names;
    }();

    // Stale, the next save of any file in the folder removes it.
    age (leftover, CheckedWriter::staleTempFileSeconds + 60);
    ASSERT_TRUE (CheckedWriter::replaceWithText (temp / "Other.bv2dmk", "other again"));
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (leftovers().isEmpty());
    EXPECT_EQ (namesIn (temp.get()), allButLeftover);
    EXPECT_EQ (contentOf (killed), "again");
    EXPECT_EQ (contentOf (temp / "Linked.txt"), "kept");
}

// In a folder everyone may write (as /tmp), a link another user placed is not followed, as the
// system's own guard for such folders would not: the save is refused and the file it leads to
// stays. This user's own link there is followed.
TEST (CheckedWriter, OtherUsersLinkInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can place a link that another user owns";

    TempFolder temp;
    const auto shared = temp / "shared";
    shared.createDirectory();
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    const auto mine = temp / "Mine.bv2seq";
    ASSERT_TRUE (CheckedWriter::replaceWithText (mine, "mine"));

    const auto planted = shared.getChildFile ("Export.bv2seq");
    makeLink (mine.getFullPathName().toStdString(), planted);
    ASSERT_EQ (::lchown (planted.getFullPathName().toRawUTF8(), 4321, 4321), 0);

    juce::String whyNot;
    EXPECT_FALSE (CheckedWriter::replaceWithText (planted, "planted", &whyNot));
    EXPECT_EQ (whyNot, "The file is a link that another user placed in a shared folder.");
    EXPECT_EQ (contentOf (mine), "mine");
    EXPECT_TRUE (isLink (planted));
    EXPECT_EQ (entriesIn (shared), std::vector<std::string> { "Export.bv2seq" });

    const auto own = shared.getChildFile ("Own.bv2seq");
    makeLink (mine.getFullPathName().toStdString(), own);
    ASSERT_TRUE (CheckedWriter::replaceWithText (own, "own", &whyNot)) << whyNot;
    EXPECT_EQ (contentOf (mine), "own");
    EXPECT_TRUE (isLink (own));
}

// A writer that read a file replaces it only while it holds exactly the bytes read, checked at
// the last moment; after a replace, while it holds exactly what was written. Another program's
// write in place that leaves the stamp as it was is kept. The bytes are those the bounded reader
// read on the writer's thread; a second read of the file that finds it changed leaves none.
TEST (CheckedWriter, AReplaceGoesAheadOnlyWhileTheFileHoldsTheBytesRead)
{
    struct Case
    {
        const char* what;
        int writeBeforeReplace;    // another program's write before the first or the second replace; 0: none
        const char* written;       // what it writes in place
        bool first, second;        // whether each of the two replaces goes ahead
        const char* kept;          // what the file holds at the end
    };

    const Case cases[] = {
        { "no other write", 0, "", true, true, "second" },
        { "other bytes before the first replace", 1, "abcXef", false, false, "abcXef" },
        { "the same bytes before the first replace", 1, "abcdef", true, true, "second" },
        { "other bytes before the second replace", 2, "fXrst-", true, false, "fXrst-" },
        { "the bytes written, before the second replace", 2, "first-", true, true, "second" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto file = temp / "item.txt";
        const auto other = temp / "other.txt";
        ASSERT_TRUE (file.replaceWithText ("abcdef"));
        ASSERT_TRUE (other.replaceWithText ("unrelated"));
        const auto stamp = CheckedWriter::stampOf (file);

        juce::MemoryBlock read;
        {
            BoundedXml::ScopedReadCopy copy (file);
            juce::MemoryBlock data;
            ASSERT_TRUE (BoundedXml::readData (file, data, 1024));
            ASSERT_TRUE (BoundedXml::readData (other, data, 1024));
            ASSERT_NE (copy.getBytes(), nullptr);
            read = *copy.getBytes();
        }

        ASSERT_TRUE (read == juce::MemoryBlock ("abcdef", 6)) << "the file's own bytes";
        const CheckedWriter::UnchangedSince unchanged (file, stamp, read);

        int replaces = 0;
        const CheckedWriter::ScopedBeforeReplace beforeReplace ([&] (const juce::File&)
        {
            if (++replaces == c.writeBeforeReplace)
                ASSERT_TRUE (testing_support::writeInPlaceKeepingTheStamp (file, c.written));
        });

        juce::String whyNot;
        EXPECT_EQ (CheckedWriter::replaceWithText (file, "first-", &whyNot), c.first) << whyNot;

        if (c.first)
            EXPECT_EQ (CheckedWriter::replaceWithText (file, "second", &whyNot), c.second) << whyNot;

        EXPECT_EQ (unchanged.changed(), ! (c.first && c.second));
        EXPECT_EQ (contentOf (file), c.kept);
        EXPECT_EQ (namesIn (temp.get()), juce::StringArray ({ "item.txt", "other.txt" }));
    }

    // Read twice: the same bytes are kept; bytes that changed in between leave none.
    for (const bool changed : { false, true })
    {
        SCOPED_TRACE (changed ? "changed between two reads" : "read twice");
        TempFolder temp;
        const auto file = temp / "item.txt";
        ASSERT_TRUE (file.replaceWithText ("abcdef"));
        BoundedXml::ScopedReadCopy copy (file);
        juce::MemoryBlock data;
        ASSERT_TRUE (BoundedXml::readData (file, data, 1024));

        if (changed)
            ASSERT_TRUE (testing_support::writeInPlaceKeepingTheStamp (file, "abcXef"));

        ASSERT_TRUE (BoundedXml::readData (file, data, 1024));
        EXPECT_EQ (copy.readDifferently(), changed);
        EXPECT_EQ (copy.getBytes() == nullptr, changed);
    }
}
