#pragma once

#include <juce_core/juce_core.h>
#include <map>

// One instance's place on disk: the machine-wide factory folder, the user's data folder,
// a private per-instance temporary folder and the table of named user-data folders.
//
// Roots come from JUCE's folders for this platform and can each be redirected by an
// environment variable (BRUMVELT_COMMON_DATA_ROOT, BRUMVELT_USER_DATA_ROOT, BRUMVELT_TEMP_ROOT),
// so tests never touch the real home.
class PluginFolders
{
public:
    struct Roots
    {
        juce::File commonApplicationData; // machine-wide, read-only for users
        juce::File userApplicationData;
        juce::File temporary;

        static Roots fromEnvironment();
    };

    static constexpr const char* makerFolderName = "K48 Group";

    PluginFolders (const juce::String& pluginName, const juce::String& buildId, Roots roots = Roots::fromEnvironment());
    ~PluginFolders(); // removes the instance's temporary folder without following links

    const juce::File& getCommonDataFolder() const noexcept { return commonDataFolder; }
    const juce::File& getUserDataFolder() const noexcept { return userDataFolder; }
    const juce::File& getInstanceTempFolder() const noexcept { return instanceTempFolder; }
    const Roots& getRoots() const noexcept { return roots; }

    juce::File getMakerDataFolder (const juce::String& subPath) const;
    static juce::String getMakerSubfolder (const juce::String& suffix);

    // The first registration of a key wins; empty keys and paths are refused.
    bool addUserDataFolder (const juce::String& key, const juce::String& path, bool create);
    juce::String getUserDataFolder (const juce::String& key) const;

    juce::File getSettingsFile() const; // {plug-in name}.ini
    juce::File getDumpFile() const;     // {plug-in name}.dump

    // Developer mode is a setting, never a secret: off on the master branch; otherwise on when
    // BRUMVELT_DEVELOPER_MODE is "1", "true" or "on", or the "superpowers" file in the
    // "UserData" folder holds exactly "enabled" (any case).
    bool isDeveloperModeEnabled (const juce::String& branch) const;

    // Date-stamped log in the maker's folder under the user's application data.
    std::unique_ptr<juce::FileLogger> createDeveloperLog (const juce::String& branch, const juce::String& version,
                                                          const juce::String& buildId, const juce::String& buildDate) const;

    static bool isHostExeProcess();
    static bool isHostExeName (const juce::String& executableFileName);

    // Creates a folder below trustedRoot that only we can enter; fails rather than reuse a
    // folder or follow a link that someone else made.
    static bool createPrivateFolder (const juce::File& trustedRoot, const juce::File& folder);

private:
    Roots roots;
    juce::String pluginName;
    juce::File commonDataFolder, userDataFolder, instanceTempFolder;
    std::map<juce::String, juce::String> namedFolders;

    JUCE_DECLARE_NON_COPYABLE (PluginFolders)
};
