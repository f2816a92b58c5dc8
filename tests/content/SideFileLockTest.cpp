#include "content/SideFileLock.h"
#include "content/PackageWriter.h"
#include "content/PresetsDirectoryContent.h"
#include "content/PresetsPackageContent.h"
#include "parameters/CheckedWriter.h"
#include "ContentTestSupport.h"
#include "PackageTestKeys.h"
#include <gtest/gtest.h>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using content_test::FakeHost;
using content_test::pumpMessages;
using content_test::testKeys;
using testing_support::TempFolder;

namespace
{
// A child process of the test below finds its work here: "<kind>|<role>|<folder>".
constexpr const char* childWorkVariable = "BRUMVELT_SIDE_FILE_CHILD";

constexpr int starsPerProcess = 40;
const juce::StringArray roles { "A", "B" };
const juce::StringArray factoryKits { "Kit 1", "Kit 2", "Kit 3", "Kit 4", "Kit 5", "Kit 6", "Kit 7", "Kit 8", "Kit 9" };

juce::File packageIn (const juce::File& folder) { return folder / "Drum Kit Presets.k48pkg"; }

juce::String userKitName (const juce::String& role, int i) { return role + " " + juce::String (i); }

// Starts this test program again with only the child's case and its work in the environment.
// Its output goes to a file beside the work, shown when the child fails.
pid_t startChild (const juce::String& work, const juce::File& log)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const std::string filter ("--gtest_filter=SideFileLockChild.DoesItsWork");
    char* argv[] = { const_cast<char*> (exe.c_str()), const_cast<char*> (filter.c_str()), nullptr };

    // The parent's sharding must not leave the child's one case out.
    std::vector<std::string> variables;

    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string v (*e);

        if (v.rfind ("GTEST_", 0) != 0 && v.rfind (childWorkVariable, 0) != 0)
            variables.push_back (v);
    }

    variables.push_back (std::string (childWorkVariable) + "=" + work.toStdString());
    std::vector<char*> envp;

    for (auto& v : variables)
        envp.push_back (v.data());

    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    pid_t pid = -1;
    const int result = ::posix_spawn (&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy (&actions);
    return result == 0 ? pid : -1;
}

// The child's exit status, or -1 when it did not end within the limit (it is then killed).
int waitForChild (pid_t pid, double limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;

    for (;;)
    {
        int status = 0;
        const auto done = ::waitpid (pid, &status, WNOHANG);

        if (done == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

        if (done < 0 && errno != EINTR)
            return -1;

        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return -1;
        }

        juce::Thread::sleep (5);
    }
}

bool waitForFile (const juce::File& file, double limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limitMs;

    while (! file.existsAsFile())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::yield();
    }

    return true;
}

// name -> the "tags" attribute of each "item" of a side file.
std::map<juce::String, juce::StringArray> sideFileEntries (const juce::File& file)
{
    std::map<juce::String, juce::StringArray> entries;

    if (auto xml = juce::parseXML (file))
        for (auto* item : xml->getChildWithTagNameIterator ("item"))
            entries[item->getStringAttribute ("name")] = juce::StringArray::fromTokens (item->getStringAttribute ("tags"), "|", "");

    return entries;
}

struct ProcessCase
{
    const char* kind;
    const char* sideFileName;
    std::function<void (const juce::File&)> prepare;
    std::function<void (const std::map<juce::String, juce::StringArray>&)> check;
};

const ProcessCase processCases[] = {
    { "stars", "User.favorites",
      [] (const juce::File& folder)
      {
          const auto kits = folder / "Kits";
          kits.createDirectory();

          for (const auto& role : roles)
              for (int i = 1; i <= starsPerProcess; ++i)
                  ASSERT_TRUE (kits.getChildFile (userKitName (role, i) + ".bv2dmk").replaceWithText ("<Preset/>"));
      },
      [] (const std::map<juce::String, juce::StringArray>& entries)
      {
          juce::StringArray missing;

          for (const auto& role : roles)
              for (int i = 1; i <= starsPerProcess; ++i)
                  if (entries.count (userKitName (role, i)) == 0)
                      missing.add (userKitName (role, i));

          EXPECT_TRUE (missing.isEmpty()) << "stars lost: " << missing.joinIntoString (", ");
          EXPECT_EQ (entries.size(), (size_t) (roles.size() * starsPerProcess));
      } },

    { "tags", "Factory.tagging",
      [] (const juce::File& folder)
      {
          std::vector<PackageWriter::Entry> entries;

          for (const auto& kit : factoryKits)
          {
              const juce::String text ("<Preset tags=\"Factory\"/>");
              entries.push_back ({ kit + ".bv2dmk", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) });
          }

          ASSERT_TRUE (PackageWriter::writeSignedPackage (packageIn (folder), entries, testKeys().privateKey));
          // The children verify it with this key: the test programs' shared key file may be made
          // anew by another program on a fresh build while they start.
          ASSERT_TRUE ((folder / "package-key.txt").replaceWithText (testKeys().publicKey));
      },
      [] (const std::map<juce::String, juce::StringArray>& entries)
      {
          juce::StringArray lost;

          for (const auto& kit : factoryKits)
          {
              const auto it = entries.find (kit);

              for (const auto& role : roles)
                  if (it == entries.end() || ! it->second.contains ("By " + role))
                      lost.add (kit + ": By " + role);
          }

          EXPECT_TRUE (lost.isEmpty()) << "tags lost: " << lost.joinIntoString (", ");
      } },
};

// What one child process does, as a person marking item after item in one instance: each mark is
// saved and followed by the source's refresh, which reads the file back.
void doChildWork (const juce::String& kind, const juce::String& role, const juce::File& folder)
{
    FakeHost host (folder / "user");
    std::unique_ptr<ContentSource> source;

    if (kind == "stars")
        source = std::make_unique<PresetsDirectoryContent<Preset>> (&host, "User", 1, folder / "Kits", ".bv2dmk");
    else
        source = std::make_unique<PresetsPackageContent<Preset>> (&host, "Factory", 1, packageIn (folder), ".bv2dmk",
                                                                 (folder / "package-key.txt").loadFileAsString());

    juce::StringArray failures;
    source->onSaveFailed = [&] (const juce::String& m) { failures.add (m); };
    source->refresh (true);

    // Both processes start marking at the same moment.
    ASSERT_TRUE ((folder.getChildFile (role + ".ready")).create().wasOk());
    ASSERT_TRUE (waitForFile (folder / "go", 60000));

    if (kind == "stars")
    {
        for (int i = 1; i <= starsPerProcess; ++i)
        {
            source->favourites.set (userKitName (role, i), true);
            source->scheduleRefresh();
            pumpMessages();
        }
    }
    else
    {
        for (const auto& kit : factoryKits)
        {
            auto item = source->findItem (kit);
            ASSERT_NE (item, nullptr) << kit;
            auto tags = item->metadata.tags;
            tags.add ("By " + role);
            ASSERT_TRUE (source->setItemTags (kit, tags));
            pumpMessages();
        }
    }

    source.reset();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    EXPECT_TRUE ((folder.getChildFile (role + ".done")).create().wasOk());
}
} // namespace

namespace
{
// The child's one case exists only in a child started by TwoProcessesKeepEachOthersMarks, which
// gives it its work.
struct ChildWork : ::testing::Test
{
    void TestBody() override
    {
        const auto parts = juce::StringArray::fromTokens (std::getenv (childWorkVariable), "|", "");
        ASSERT_EQ (parts.size(), 3) << std::getenv (childWorkVariable);
        doChildWork (parts[0], parts[1], juce::File (parts[2]));
    }
};

const bool childWorkRegistered = std::getenv (childWorkVariable) != nullptr
    && ::testing::RegisterTest ("SideFileLockChild", "DoesItsWork", nullptr, nullptr, __FILE__, __LINE__,
                                []() -> ::testing::Test* { return new ChildWork(); }) != nullptr;
} // namespace

// Two processes (two hosts, or a host that runs each plug-in in a process of its own) mark items
// of the same source as fast as they can, both starting at once: every star and every user tag of
// both is in the side file afterwards. Their read, merge and write of the file never interleave.
TEST (SideFileLock, TwoProcessesKeepEachOthersMarks)
{
    for (const auto& pc : processCases)
    {
        SCOPED_TRACE (pc.kind);
        TempFolder temp;
        const auto folder = temp.get();
        pc.prepare (folder);

        std::vector<pid_t> children;
        juce::StringArray logs;

        for (const auto& role : roles)
        {
            const auto log = folder.getChildFile (role + ".log");
            logs.add (log.getFullPathName());
            const auto pid = startChild (juce::String (pc.kind) + "|" + role + "|" + folder.getFullPathName(), log);
            ASSERT_GT (pid, 0) << "could not start the child process";
            children.push_back (pid);
        }

        bool ready = true;

        for (const auto& role : roles)
            ready = waitForFile (folder.getChildFile (role + ".ready"), 120000) && ready;

        if (ready)
            ASSERT_TRUE ((folder / "go").create().wasOk());

        for (size_t i = 0; i < children.size(); ++i)
        {
            const auto status = waitForChild (children[i], 300000);
            EXPECT_EQ (status, 0) << juce::File (logs[(int) i]).loadFileAsString();
            EXPECT_TRUE ((folder.getChildFile (roles[(int) i] + ".done")).existsAsFile()) << "the child did not do its work";
        }

        ASSERT_TRUE (ready);
        pc.check (sideFileEntries (FakeHost (folder / "user").getPresetSettingsFolder (1).getChildFile (pc.sideFileName)));
    }
}

// The lock file beside a side file is opened only as a regular file of its own. Whatever else is
// found in its place is left as it is and the save goes on without the lock; another holder makes
// the lock busy for as long as it holds it.
TEST (SideFileLock, TakesOnlyARegularLockFileOfItsOwn)
{
    TempFolder temp;
    const auto sideFile = temp / "User.favorites";
    const auto lockFile = SideFileLock::lockFileOf (sideFile);
    EXPECT_EQ (lockFile.getFileName(), "User.favorites.lock");

    {
        const SideFileLock lock (sideFile, 0);
        EXPECT_EQ (lock.getState(), SideFileLock::State::locked);
        EXPECT_TRUE (lockFile.existsAsFile());

        // Another open of the lock file, as another process has it, waits in vain.
        const SideFileLock other (sideFile, 30);
        EXPECT_EQ (other.getState(), SideFileLock::State::busy);
    }

    {
        const SideFileLock again (sideFile, 0);
        EXPECT_EQ (again.getState(), SideFileLock::State::locked);
    }

    struct Odd
    {
        const char* what;
        std::function<void (const juce::File& lockFile, const juce::File& elsewhere)> place;
    };

    const Odd odds[] = {
        { "a link to another file", [] (const juce::File& l, const juce::File& e)
          {
              ASSERT_TRUE (e.replaceWithText ("someone's notes"));
              ASSERT_EQ (::symlink (e.getFullPathName().toRawUTF8(), l.getFullPathName().toRawUTF8()), 0);
          } },
        { "a link to a missing file", [] (const juce::File& l, const juce::File& e)
          { ASSERT_EQ (::symlink (e.getFullPathName().toRawUTF8(), l.getFullPathName().toRawUTF8()), 0); } },
        { "a pipe", [] (const juce::File& l, const juce::File&) { ASSERT_EQ (::mkfifo (l.getFullPathName().toRawUTF8(), 0644), 0); } },
        { "a folder", [] (const juce::File& l, const juce::File&) { ASSERT_TRUE (l.createDirectory()); } },
    };

    for (const auto& odd : odds)
    {
        SCOPED_TRACE (odd.what);
        TempFolder place;
        const auto settings = place / "settings";
        settings.createDirectory();
        const auto elsewhere = place / "elsewhere.txt";
        FakeHost host (place / "user");
        const auto kits = place / "Kits";
        kits.createDirectory();
        ASSERT_TRUE ((kits / "Kick.bv2dmk").replaceWithText ("<Preset/>"));

        PresetsDirectoryContent<Preset> source (&host, "User", 1, kits, ".bv2dmk");
        const auto favourites = source.favourites.getFile();
        favourites.getParentDirectory().createDirectory();
        const auto lock = SideFileLock::lockFileOf (favourites);
        odd.place (lock, elsewhere);
        const bool elsewhereExisted = elsewhere.existsAsFile();

        {
            const SideFileLock l (favourites, 0);
            EXPECT_EQ (l.getState(), SideFileLock::State::unavailable);
        }

        source.refresh (true);
        juce::StringArray failures;
        source.onSaveFailed = [&] (const juce::String& m) { failures.add (m); };
        source.favourites.set ("Kick", true);
        pumpMessages();
        EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
        EXPECT_TRUE (favourites.loadFileAsString().contains ("Kick"));

        // What stood there stays as it was; a link's target is neither made nor written.
        EXPECT_EQ (elsewhere.existsAsFile(), elsewhereExisted);

        if (elsewhereExisted)
            EXPECT_EQ (elsewhere.loadFileAsString(), "someone's notes");

        struct stat info {};
        ASSERT_EQ (::lstat (lock.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_FALSE (S_ISREG (info.st_mode));
    }
}

// The lock file is ours for good: saves in its folder, and their cleanup of what killed saves
// left there, never remove it, however old it is.
TEST (SideFileLock, TheLockFileOutlivesSavesAndCleanups)
{
    TempFolder temp;
    FakeHost host (temp / "user");
    const auto kits = temp / "Kits";
    kits.createDirectory();
    PresetsDirectoryContent<Preset> source (&host, "User", 1, kits, ".bv2dmk");
    source.refresh (true);
    source.favourites.set ("Kick", true);
    pumpMessages();

    const auto lock = SideFileLock::lockFileOf (source.favourites.getFile());
    ASSERT_TRUE (lock.existsAsFile());
    ASSERT_TRUE (lock.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (2)));

    CheckedWriter::removeStaleTempFiles (lock.getParentDirectory());
    source.favourites.set ("Snare", true);
    pumpMessages();
    source.refresh (true);
    EXPECT_TRUE (lock.existsAsFile());
    EXPECT_TRUE (source.favourites.getFile().loadFileAsString().contains ("Snare"));
}
