// Folders the browsers list and files dropped on them, made hostile: names that are not
// UTF-8, named pipes, and a legacy bank of thousands of same-named patterns. Each is skipped
// or refused with the rest listed and nothing on disk changed. This program runs in the
// sanitizer run, where a bad name reaching a String would show as a write past its block.
#include <gtest/gtest.h>

#include "browser/ContentBrowser.h"
#include "browser/SceneBrowser.h"
#include "content/PatternSources.h"
#include "frame/PluginAudioProcessor.h"
#include "parameters/SafeFiles.h"
#include "support/HostileNames.h"
#include "support/TestHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <string>

namespace
{
bool waitUntil (const std::function<bool()>& condition, int guardMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) guardMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        testing_support::pumpMessages (1);
    }

    return true;
}

// Every name in a folder with its size, read without JUCE's listing.
std::map<std::string, long long> rawListing (const juce::File& folder)
{
    std::map<std::string, long long> found;

    if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        while (auto* e = ::readdir (dir))
        {
            struct stat info {};
            if (::fstatat (::dirfd (dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                found[e->d_name] = S_ISREG (info.st_mode) ? (long long) info.st_size : -1;
        }

        ::closedir (dir);
    }

    return found;
}

std::string presetText (const char* name)
{
    return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset name=\"") + name + "\" author=\"me\"/>\r\n";
}

std::string bankOf (int count, const char* name)
{
    std::string text = "<Bank>";

    for (int i = 0; i < count; ++i)
        text += std::string ("<Pattern name=\"") + name + "\" length=\"16\"/>";

    return text + "</Bank>";
}

// Built by adding: StringArray's brace constructor copies through StringRef, which itself
// writes past its block for the bytes of a name that was not UTF-8.
juce::StringArray listOf (std::initializer_list<juce::String> paths)
{
    juce::StringArray list;
    for (const auto& p : paths)
        list.add (p);
    return list;
}

juce::StringArray sortedNames (juce::StringArray names)
{
    names.sort (false);
    return names;
}

// An instance whose user folders already hold the hostile files when it is made, so that
// its first listing meets them.
struct HostileFolders : ::testing::Test
{
    testing_support::TempFolder tmp;
    PluginFolders::Roots roots { tmp / "common", tmp / "user", tmp / "temp" };
    juce::File kitFolder, legacyFolder;
    juce::String kitExtension;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<BasePluginEditor> editor;

    void SetUp() override
    {
        {
            // A first instance tells where the folders are.
            PluginAudioProcessor first (juce::AudioProcessor::wrapperType_Undefined, false, roots);
            auto& e = first.getEngine();
            kitFolder = e.getUserPresetsFolder (1);
            kitExtension = e.getPresetFileExtension (1);
            legacyFolder = juce::File (e.getUserDataFolder (e.getPresetTypeName (PatternContent::patternType))).getChildFile ("Legacy");
        }

        testing_support::pumpMessages (5);
        ASSERT_TRUE (kitFolder.isAbsolutePath (kitFolder.getFullPathName()));
        ASSERT_TRUE (kitExtension.isNotEmpty());
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        testing_support::pumpMessages (10);
    }

    void start()
    {
        processor = std::make_unique<PluginAudioProcessor> (juce::AudioProcessor::wrapperType_Undefined, false, roots);
        editor = std::make_unique<BasePluginEditor> (processor->getEngine());
        editor->setSize (1200, 720);
    }

    void place (ContentBrowser& browser)
    {
        editor->addChildComponent (browser);
        browser.setBounds (0, 0, 1100, 680);
    }

    void writeKit (const std::string& stem) { ASSERT_TRUE (hostile_names::writeRaw (kitFolder, stem + kitExtension.toStdString(), presetText ("Kit"))); }
};
} // namespace

// The user preset folder and the Legacy folder hold, beside good files, every bad name as a
// file and a folder, and a named pipe with the right extension: building the browsers lists
// the good files (the bank of thousands of same-named patterns with unique names) and skips
// the rest; nothing on disk changes.
TEST_F (HostileFolders, BuildingTheBrowsersListsTheGoodFilesAndSkipsTheRest)
{
    writeKit ("Alpha");
    writeKit ("Beta");
    ASSERT_TRUE (hostile_names::makeFifo (kitFolder.getChildFile ("Pipe" + kitExtension)));

    constexpr int duplicates = 3000;
    ASSERT_TRUE (hostile_names::writeRaw (legacyFolder, "Old.bvptrb", bankOf (2, "Kick")));
    ASSERT_TRUE (hostile_names::writeRaw (legacyFolder, "Many.bvptrb", bankOf (duplicates, "Kick")));
    ASSERT_TRUE (hostile_names::makeFifo (legacyFolder.getChildFile ("Pipe.bvptrb")));

    for (const auto& bad : hostile_names::badNames())
    {
        writeKit (bad.bytes);
        ASSERT_TRUE (hostile_names::makeRawFolder (kitFolder, bad.bytes)) << bad.what;
        ASSERT_TRUE (hostile_names::writeRaw (legacyFolder, bad.bytes + ".bvptrb", bankOf (1, "Bad"))) << bad.what;
    }

    const auto kitsBefore = rawListing (kitFolder);
    const auto legacyBefore = rawListing (legacyFolder);

    start();
    ContentBrowser kits (*editor, 1, "drum kit", "preset", "presets");
    place (kits);
    SequencerBrowser patterns (*editor);
    place (patterns);

    auto* user = processor->getEngine().getUserContent (1);
    ASSERT_NE (user, nullptr);
    ASSERT_TRUE (waitUntil ([&] { return user->getItemNames().size() >= 2; }));
    EXPECT_EQ (sortedNames (user->getItemNames()), juce::StringArray ({ "Alpha", "Beta" }));

    juce::StringArray banks;
    LegacyPresetBankVer1_6* many = nullptr;

    for (auto* source : patterns.legacySources)
    {
        banks.add (source->getFile().getFileName());

        if (source->getFile().getFileName() == "Many.bvptrb")
            many = source;
    }

    EXPECT_EQ (sortedNames (banks), juce::StringArray ({ "Many.bvptrb", "Old.bvptrb" }));
    ASSERT_NE (many, nullptr);

    // Kick, Kick (1) ... Kick (2999), in order.
    const auto names = many->getItemNames();
    ASSERT_EQ (names.size(), duplicates);
    juce::StringArray expected { "Kick" };
    for (int n = 1; n < duplicates; ++n)
        expected.add ("Kick (" + juce::String (n) + ")");
    EXPECT_EQ (names, expected);
    EXPECT_TRUE (many->readItemText ("Kick (2999)").contains ("<Pattern"));

    // The user's tag settings may be made beside the presets; nothing else changes.
    auto kitsAfter = rawListing (kitFolder);
    kitsAfter.erase ("settings");
    EXPECT_EQ (kitsAfter, kitsBefore);
    EXPECT_EQ (rawListing (legacyFolder), legacyBefore);
}

// Files dropped on a browser: a named pipe, names as JUCE hands them over after decoding bytes
// that were not UTF-8, and a pipe with the legacy bank's extension. None is taken for import,
// and an import started with them anyway changes nothing.
TEST_F (HostileFolders, DropsOfPipesAndBadNamesAreRefused)
{
    start();
    SequencerBrowser patterns (*editor);
    place (patterns);
    ContentBrowser kits (*editor, 1, "drum kit", "preset", "presets");
    place (kits);

    const auto drops = tmp / "drops";
    ASSERT_TRUE (hostile_names::makeFifo (drops.getChildFile ("Pipe" + kitExtension)));
    ASSERT_TRUE (hostile_names::makeFifo (drops.getChildFile ("Pipe.bvptrb")));
    ASSERT_TRUE (hostile_names::makeFifo (drops.getChildFile ("Pipe.bv2seq")));

    const auto badlyDecoded = listOf ({
        // As JUCE turns escaped names of a URI list into paths: the bytes kept unchecked.
        juce::URL::removeEscapeChars (drops.getFullPathName() + "/Kick%C0%80" + juce::String::repeatedString ("x", 200) + kitExtension),
        juce::URL::removeEscapeChars (drops.getFullPathName() + "/Kick%FF" + kitExtension),
        juce::URL::removeEscapeChars (drops.getFullPathName() + "/Caf%E9.bvptrb"),
    });

    for (const auto& bad : badlyDecoded)
        ASSERT_FALSE (SafeFiles::isPlausibleDroppedPath (bad));

    struct Row
    {
        const char* what;
        ContentBrowser* browser;
        juce::StringArray paths;
    };

    const Row rows[] = {
        { "pipe on the kit browser", &kits, listOf ({ drops.getChildFile ("Pipe" + kitExtension).getFullPathName() }) },
        { "bad names on the kit browser", &kits, listOf ({ badlyDecoded[0], badlyDecoded[1] }) },
        { "bad names beside a pipe", &kits, listOf ({ badlyDecoded[1], drops.getChildFile ("Pipe" + kitExtension).getFullPathName(), badlyDecoded[0] }) },
        { "pipe bank on the pattern browser", &patterns, listOf ({ drops.getChildFile ("Pipe.bvptrb").getFullPathName() }) },
        { "pipe pattern on the pattern browser", &patterns, listOf ({ drops.getChildFile ("Pipe.bv2seq").getFullPathName() }) },
        { "bad bank name on the pattern browser", &patterns, listOf ({ badlyDecoded[2] }) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& browser = *row.browser;
        auto* target = browser.sourcesManager.target;

        if (target == nullptr || ! target->isDirectorySource())
        {
            ADD_FAILURE() << "no user folder chosen";
            continue;
        }

        const auto before = target->getItemNames();
        const auto legacyBefore = browser.sourcesManager.sources.size();

        EXPECT_FALSE (browser.isInterestedInFiles (row.paths));
        ASSERT_TRUE (browser.importFiles (row.paths));
        ASSERT_TRUE (waitUntil ([&] { return browser.progressAlert == nullptr; }));
        EXPECT_EQ (browser.importedCount.load(), 0);
        EXPECT_EQ (target->getItemNames(), before);
        EXPECT_EQ (browser.sourcesManager.sources.size(), legacyBefore);
    }

    EXPECT_TRUE (rawListing (legacyFolder).size() <= 2);   // "." and ".." at most
}
