/*
 * Checks the folders a PluginFolders object lays out under three roots passed in by the fixture,
 * which keeps the tests away from the real data folders of user and machine. Building the object
 * creates the user data folder and a temp folder of its own; destroying it removes that temp
 * folder. The tests therefore plant files, links or subfolders before or after construction and
 * then look at what is on disk.
 */
#include <gtest/gtest.h>
#include "frame/PluginFolders.h"
#include "support/TestHelpers.h"
#include <sys/stat.h>

namespace
{
class PluginFoldersTest : public ::testing::Test
{
protected:
    PluginFolders::Roots roots() const
    {
        return { tmp / "common", tmp / "user", tmp / "temp" };
    }

    static int modeOf (const juce::File& f)
    {
        // Zeroed first, so a failed lstat gives mode 0. lstat describes a link itself and not its
        // target, and the mask drops the file type bits.
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return (int) (info.st_mode & 0777);
    }

    testing_support::TempFolder tmp;
};

TEST_F (PluginFoldersTest, LayoutAndNamedFolders)
{
    PluginFolders folders ("Brumvelt 2", "3AAF594F", roots());

    EXPECT_EQ (folders.getUserDataFolder(), tmp / "user/K48 Group/Brumvelt 2");
    EXPECT_EQ (folders.getCommonDataFolder(), tmp / "common/K48 Group/Brumvelt 2");
    EXPECT_TRUE (folders.getUserDataFolder().isDirectory());
    EXPECT_FALSE (folders.getCommonDataFolder().exists()); // never created by an instance
    EXPECT_TRUE (juce::File (folders.getUserDataFolder ("UserStore")).isDirectory());
    // "AppData" leads to the common folder although it is asked for through the user data lookup.
    EXPECT_EQ (folders.getUserDataFolder ("AppData"), folders.getCommonDataFolder().getFullPathName());
    EXPECT_EQ (folders.getSettingsFile().getFileName(), "Brumvelt 2.ini");
    EXPECT_EQ (folders.getDumpFile().getFileName(), "Brumvelt 2.dump");

    auto temp = folders.getInstanceTempFolder();
    ASSERT_TRUE (temp.isDirectory());
    EXPECT_TRUE (temp.isAChildOf (tmp / "temp/K48 Group/Brumvelt 2"));
    EXPECT_EQ (modeOf (temp), 0700);
    // The parent is closed to other users as well, not just the instance's own folder.
    EXPECT_EQ (modeOf (temp.getParentDirectory()), 0700);
    EXPECT_EQ (temp.getFileName().length(), 36);

    EXPECT_FALSE (folders.addUserDataFolder ("UserData", "/elsewhere", false)); // first one wins
    EXPECT_FALSE (folders.addUserDataFolder ("", "/x", false));
    EXPECT_FALSE (folders.addUserDataFolder ("Key", "", false));
    EXPECT_TRUE (folders.addUserDataFolder ("Scene Presets", (tmp / "scenes").getFullPathName(), true));
    EXPECT_TRUE ((tmp / "scenes").isDirectory());
    // A key that was never added gives an empty string.
    EXPECT_EQ (folders.getUserDataFolder ("Never"), "");
}

TEST_F (PluginFoldersTest, TwoInstancesShareDataButNotTemp)
{
    // Held by pointer so that this instance can be destroyed halfway through while b lives on.
    auto a = std::make_unique<PluginFolders> ("Brumvelt 2", "3AAF594F", roots());
    PluginFolders b ("Brumvelt 2", "3AAF594F", roots());

    EXPECT_EQ (a->getUserDataFolder(), b.getUserDataFolder());
    EXPECT_NE (a->getInstanceTempFolder(), b.getInstanceTempFolder());

    auto aTemp = a->getInstanceTempFolder();
    aTemp.getChildFile ("dragged.mid").replaceWithText ("x");

    // A link to outside data inside the temp folder is removed, never followed.
    auto outside = tmp / "precious.txt";
    outside.replaceWithText ("keep");
    // The link points at the root of the whole test tree, so a clean-up that followed it would
    // delete precious.txt and b's temp folder too.
    ASSERT_EQ (::symlink ((tmp / "").getFullPathName().toRawUTF8(), aTemp.getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    a.reset();
    EXPECT_FALSE (aTemp.exists());
    EXPECT_TRUE (b.getInstanceTempFolder().isDirectory());
    EXPECT_EQ (outside.loadFileAsString(), "keep");
}

TEST_F (PluginFoldersTest, PlantedLinkInTempParentIsRefused)
{
    auto elsewhere = tmp / "attacker";
    elsewhere.createDirectory();
    (tmp / "temp").createDirectory();
    // The link sits exactly where the instance would otherwise make its group folder.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), (tmp / "temp/K48 Group").getFullPathName().toRawUTF8()), 0);

    PluginFolders folders ("Brumvelt 2", "3AAF594F", roots());
    // Refusal shows as an empty juce::File, so callers have to expect an instance without a temp
    // folder.
    EXPECT_EQ (folders.getInstanceTempFolder(), juce::File());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PluginFoldersTest, BuildIdSubfolderTakesOver)
{
    (tmp / "user/K48 Group/Brumvelt 2/3AAF594F").createDirectory();
    // The subfolder has to exist before construction; its presence alone moves the settings file
    // and the stores into it.
    PluginFolders folders ("Brumvelt 2", "3AAF594F", roots());

    EXPECT_EQ (folders.getUserDataFolder(), tmp / "user/K48 Group/Brumvelt 2/3AAF594F");
    EXPECT_EQ (folders.getSettingsFile().getParentDirectory(), folders.getUserDataFolder());
    EXPECT_TRUE (juce::File (folders.getUserDataFolder ("UserStore")).isAChildOf (folders.getUserDataFolder()));
}

TEST_F (PluginFoldersTest, DeveloperModeIsASettingNeverOnMaster)
{
    PluginFolders folders ("Brumvelt 2", "3AAF594F", roots());
    // The same object answers differently as this file changes, so the content is read at each
    // call and not remembered from construction.
    auto marker = folders.getUserDataFolder().getChildFile ("superpowers");

    EXPECT_FALSE (folders.isDeveloperModeEnabled ("feature/x"));

    marker.replaceWithText ("enabled\n");
    // The whole content has to be the word, in any letter case; one extra line break is enough to
    // refuse it.
    EXPECT_FALSE (folders.isDeveloperModeEnabled ("feature/x")); // trailing line break

    marker.replaceWithText ("Enabled");
    EXPECT_TRUE (folders.isDeveloperModeEnabled ("feature/x"));
    EXPECT_FALSE (folders.isDeveloperModeEnabled ("master"));
    EXPECT_FALSE (folders.isDeveloperModeEnabled ("MASTER"));
}

TEST_F (PluginFoldersTest, DeveloperLogAndHostExe)
{
    PluginFolders folders ("Brumvelt 2", "3AAF594F", roots());
    {
        auto log = folders.createDeveloperLog ("feature/x", "2.0.2", "3AAF594F", "2025-07-21");
        ASSERT_NE (log, nullptr);
        auto file = log->getLogFile();
        EXPECT_TRUE (file.getFileName().startsWith ("Brumvelt 2Log_"));
        // The slash in the branch name becomes a dash, as it would otherwise split the file name
        // into a folder and a file.
        EXPECT_TRUE (file.getFileName().endsWith ("feature-x.2.0.2.txt"));
        EXPECT_TRUE (file.loadFileAsString().contains ("Brumvelt 2 (3AAF594F | 2025-07-21 | feature/x)"));
    }

    for (auto name : { "host.exe", "HOST.EXE", "Host.Exe" })
        EXPECT_TRUE (PluginFolders::isHostExeName (name)) << name;
    // The whole name has to match: a missing extension, a longer prefix or a further suffix is
    // refused, and so is an empty name.
    for (auto name : { "host", "myhost.exe", "host.exe.bak", "" })
        EXPECT_FALSE (PluginFolders::isHostExeName (name)) << name;
}
} // namespace
