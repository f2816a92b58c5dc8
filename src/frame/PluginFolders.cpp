/*
 * Resolves the root folders, derives the instance's folders from them and keeps a table of named
 * paths for later lookups. The constructor works in a fixed order: common and user paths, the
 * private temporary folder, narrowing to a build's subfolder, then the table, which therefore
 * holds the narrowed paths. Settings, dump and developer marker are found below the narrowed user
 * folder, while the developer log stays in the folder above it. The destructor removes the
 * temporary folder again.
 */
#include "frame/PluginFolders.h"
#include "parameters/SafeFiles.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace
{
juce::File rootFromEnvironment (const char* variable, const juce::File& fallback)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    // A relative value such as "data" counts as unset, because juce::File needs an absolute path.
    return value.isNotEmpty() && juce::File::isAbsolutePath (value) ? juce::File (value) : fallback;
}

// A folder we may use as a parent of private folders: a real directory (not a link) owned by us.
bool isOwnedDirectory (const juce::File& folder)
{
    struct stat info {};
    // lstat describes a link itself rather than its target, so a link to a directory fails the
    // S_ISDIR test below.
    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();
}

bool makeOwnedDirectory (const juce::File& folder)
{
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
        return true;

    // Creating first and looking afterwards leaves no gap between a check and the mkdir. errno is
    // read before the lstat in isOwnedDirectory can overwrite it.
    return errno == EEXIST && isOwnedDirectory (folder);
}
} // namespace

PluginFolders::Roots PluginFolders::Roots::fromEnvironment()
{
    Roots r;
    r.commonApplicationData = rootFromEnvironment ("BRUMVELT_COMMON_DATA_ROOT",
                                                   juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory));
    r.userApplicationData = rootFromEnvironment ("BRUMVELT_USER_DATA_ROOT",
                                                 juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));

    // The session's runtime folder is preferred to the general temporary one when it exists;
    // BRUMVELT_TEMP_ROOT overrides both.
    auto runtimeDir = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    auto defaultTemp = runtimeDir.isNotEmpty() && juce::File (runtimeDir).isDirectory()
                           ? juce::File (runtimeDir)
                           : juce::File::getSpecialLocation (juce::File::tempDirectory);
    r.temporary = rootFromEnvironment ("BRUMVELT_TEMP_ROOT", defaultTemp);
    return r;
}

bool PluginFolders::createPrivateFolder (const juce::File& trustedRoot, const juce::File& folder)
{
    // The root itself is refused too. The walk up from folder further down relies on this: it ends
    // only on reaching trustedRoot.
    if (! folder.isAChildOf (trustedRoot))
        return false;

    if (! trustedRoot.isDirectory() && ! trustedRoot.createDirectory())
        return false;

    // Every folder between the root and the new one must be a real directory of ours:
    // in a shared temporary folder another user could otherwise plant a link there first.
    juce::Array<juce::File> parents;
    // Inserting at the front puts the outermost folder first, as mkdir makes one level at a time.
    // For root /tmp and folder /tmp/a/b/c the list is /tmp/a, /tmp/a/b.
    for (auto f = folder.getParentDirectory(); f != trustedRoot; f = f.getParentDirectory())
        parents.insert (0, f);

    for (auto& parent : parents)
        if (! makeOwnedDirectory (parent))
            return false;

    // The instance folder itself must be new.
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0;
}

PluginFolders::PluginFolders (const juce::String& name, const juce::String& buildId, Roots r)
    : roots (std::move (r)), pluginName (name)
{
    commonDataFolder = getMakerDataFolder (pluginName);
    userDataFolder = roots.userApplicationData.getChildFile (makerFolderName).getChildFile (pluginName);

    auto tempParent = roots.temporary.getChildFile (makerFolderName).getChildFile (pluginName);
    // Each attempt uses a fresh UUID, since an existing folder is never reused. If all four fail,
    // instanceTempFolder stays an empty File.
    for (int attempt = 0; attempt < 4 && instanceTempFolder == juce::File(); ++attempt)
    {
        auto candidate = tempParent.getChildFile (juce::Uuid().toDashedString());
        if (createPrivateFolder (roots.temporary, candidate))
            instanceTempFolder = candidate;
    }

    // Each folder is narrowed on its own, and only if its build subfolder already exists, so one
    // may be narrowed while the other is not.
    if (buildId.isNotEmpty())
    {
        if (userDataFolder.getChildFile (buildId).isDirectory())
            userDataFolder = userDataFolder.getChildFile (buildId);

        if (commonDataFolder.getChildFile (buildId).isDirectory())
            commonDataFolder = commonDataFolder.getChildFile (buildId);
    }

    addUserDataFolder ("AppData", commonDataFolder.getFullPathName(), false);
    addUserDataFolder ("UserData", userDataFolder.getFullPathName(), true);
    // Reads "UserData" back from the table, so it must be registered after that key.
    addUserDataFolder ("UserStore", juce::File (getUserDataFolder ("UserData")).getChildFile ("UserStore").getFullPathName(), true);
}

PluginFolders::~PluginFolders()
{
    // The path is empty when the constructor could not create a folder, and then there is nothing
    // to delete.
    if (instanceTempFolder != juce::File() && instanceTempFolder.isDirectory())
        instanceTempFolder.deleteRecursively (false);
}

juce::File PluginFolders::getMakerDataFolder (const juce::String& subPath) const
{
    return roots.commonApplicationData.getChildFile (makerFolderName).getChildFile (subPath);
}

juce::String PluginFolders::getMakerSubfolder (const juce::String& suffix)
{
    return juce::String (makerFolderName) + suffix;
}

bool PluginFolders::addUserDataFolder (const juce::String& key, const juce::String& path, bool create)
{
    // The key is checked before operator[] below, which would otherwise replace the path
    // registered first.
    if (key.isEmpty() || path.isEmpty() || namedFolders.count (key) != 0)
        return false;

    namedFolders[key] = path;

    // The result reports the registration alone: a folder that cannot be created still leaves its
    // key in the table.
    if (create && ! juce::File (path).isDirectory())
        juce::File (path).createDirectory();

    return true;
}

juce::String PluginFolders::getUserDataFolder (const juce::String& key) const
{
    auto it = namedFolders.find (key);
    return it != namedFolders.end() ? it->second : juce::String();
}

juce::File PluginFolders::getSettingsFile() const
{
    return userDataFolder.getChildFile (pluginName + ".ini");
}

juce::File PluginFolders::getDumpFile() const
{
    return userDataFolder.getChildFile (pluginName + ".dump");
}

bool PluginFolders::isDeveloperModeEnabled (const juce::String& branch) const
{
    if (branch.equalsIgnoreCase ("master"))
        return false;

    // Any other value, such as "0", does not switch the mode off; the marker file then decides.
    auto setting = juce::SystemStats::getEnvironmentVariable ("BRUMVELT_DEVELOPER_MODE", {});
    if (setting == "1" || setting.equalsIgnoreCase ("true") || setting.equalsIgnoreCase ("on"))
        return true;

    auto userData = getUserDataFolder ("UserData");
    if (userData.isEmpty())
        return false;

    auto marker = juce::File (userData).getChildFile ("superpowers");
    juce::MemoryBlock data;
    return SafeFiles::readRegular (marker, data, 64) && data.toString().equalsIgnoreCase ("enabled");
}

std::unique_ptr<juce::FileLogger> PluginFolders::createDeveloperLog (const juce::String& branch, const juce::String& version,
                                                                      const juce::String& buildId, const juce::String& buildDate) const
{
    auto suffix = branch + (version.isNotEmpty() ? "." + version : juce::String()) + ".txt";
    // A slash would be taken as a folder separator: branch "feature/x" with version "1.2" gives
    // "feature-x.1.2.txt".
    suffix = suffix.replaceCharacter ('/', '-');

    // JUCE puts logs under the user's application data; keep ours in the maker's folder there,
    // honouring the redirected root.
    auto folder = roots.userApplicationData.getChildFile (makerFolderName).getChildFile (pluginName);
    folder.createDirectory();

    // Two logs started within the same second would share a name; JUCE then puts a number before
    // the suffix.
    auto file = folder.getNonexistentChildFile (pluginName + "Log_" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S"),
                                                "-" + suffix, false);

    return std::make_unique<juce::FileLogger> (file, pluginName + " (" + buildId + " | " + buildDate + " | " + branch + ")\n");
}

bool PluginFolders::isHostExeName (const juce::String& executableFileName)
{
    // Compares the whole name, so "Host.EXE" matches but a name with its path does not.
    return executableFileName.equalsIgnoreCase ("host.exe");
}

bool PluginFolders::isHostExeProcess()
{
    return isHostExeName (juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName());
}
