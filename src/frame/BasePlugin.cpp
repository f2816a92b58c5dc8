/*
 * Brings a plug-in instance up in three stages and takes it down again. The constructor fills the
 * parameter manager and adds the quality copies; setUpFoldersAndContent then makes the folders,
 * listens to the parameters, creates the preset sources and fills the host slots;
 * finishInitialisation sends the values to the core and loads the stored states. The folders must
 * exist before the last stage, or the settings file and the state dump are passed over. The folder
 * getters share one folder object and return an empty or fallback result while it is missing.
 */
#include "frame/BasePlugin.h"
#include "frame/SentParameter.h"

#include "parameters/ParameterKinds.h"
#include "parameters/SafeFiles.h"
#include "parameters/DrumMachineParameterManager.h"
#include "content/ContentFiles.h"
#include "content/PresetsDirectoryContent.h"
#include "content/PresetsPackageContent.h"

// Construction, folders and start-up. The instance's other concerns live beside this file:
// BasePluginState.cpp (the state document), BasePluginHost.cpp (the host's calls and
// automation slots), BasePluginNotices.cpp (what is delivered later: notices, latency, content
// changes), BasePluginCoreRequests.cpp (the requests to the sound core and their hand-off to the
// audio thread), BasePluginPresets.cpp (preset loads, captures and marks) and
// BasePluginCommands.cpp (the momentary commands).

BasePlugin::BasePlugin (ParameterManager* manager)
    : parameterManager (manager != nullptr ? manager : new ParameterManager()),
      sentParameter (std::make_unique<SentParameter>())
{
    for (auto& v : hostValues) v = 0.0f;
    for (auto& w : hostWriting) w = 0;

    // The manager's own type decides how the table is built. The query captures this object and
    // reads the restoring counter at each call, so it must not be called once the instance is
    // gone.
    if (auto* drumMachineManager = dynamic_cast<DrumMachineParameterManager*> (parameterManager.get()))
    {
        // Table, default snapshot, then the drum machine's derived parameters.
        drumMachineManager->setStateRestoreQuery ([this] { return restoring.load() != 0; });
        drumMachineManager->buildParameters();
    }
    else
    {
        parameterManager->loadParameterTable (parameterManager->getParameterTableText(),
                                              parameterManager->getParameterTableLength());
        parameterManager->captureDefaultValues();
    }

    presetNames = std::make_unique<ManagerPresetNames> (*parameterManager, false);
    midiControlMap.setParameterManager (parameterManager.get());

    // The real-time and offline settings are clones of the table's quality parameter under their
    // own indices, so they take over its choices. They join the manager after the default values
    // were captured above.
    if (auto* quality = dynamic_cast<EnumParameter*> (parameterManager->getParameterByName ("Processing Quality")))
    {
        processingQuality = quality;
        auto* realtime = quality->clone (realtimeQualityIndex, "Real-time Processing Quality");
        auto* offlineCopy = quality->clone (offlineQualityIndex, "Offline Processing Quality");

        if (parameterManager->addParameter (realtime))
            realtimeQuality = dynamic_cast<EnumParameter*> (realtime);

        if (parameterManager->addParameter (offlineCopy))
            offlineQuality = dynamic_cast<EnumParameter*> (offlineCopy);

        // All or nothing: if either copy could not be added, the three pointers are cleared
        // together, so a set processingQuality from this block means both copies exist.
        if (realtimeQuality == nullptr || offlineQuality == nullptr)
            processingQuality = realtimeQuality = offlineQuality = nullptr;
    }

    emptyHostSlots();

    // Both ends are included, so each index from presetPreviousIndex to presetSaveIndex becomes a
    // command; the constants must stay consecutive.
    for (int index = ParameterManager::presetPreviousIndex; index <= ParameterManager::presetSaveIndex; ++index)
        commands.add (index);
}

BasePlugin::~BasePlugin()
{
    // Deferred delivery and the editor end first, while the sources, folders and parameters
    // released below still exist.
    stopDeferredDelivery();
    releaseEditor();

    // Both refreshes are stopped before either source is destroyed. The pointers are null when the
    // plug-in has no default preset type or no factory package was found.
    for (auto* source : { defaultFactorySource.get(), defaultUserSource.get() })
        if (source != nullptr)
            source->stopScheduledRefresh();

    // The instance's temporary folder goes first, then the developer log.
    folders.reset();
    logger.reset();
    defaultFactorySource.reset();
    defaultUserSource.reset();

    // The parameters hold this object as a listener since listenToAllParameters, so it is taken
    // off each one before it disappears.
    if (parameterManager != nullptr)
        for (auto* p : parameterManager->getParameterList())
            p->removeListener (this);
}

juce::String BasePlugin::getParameterName (int index) const
{
    return parameterManager->getName (index);
}

void BasePlugin::listenToAllParameters()
{
    for (auto* p : parameterManager->getParameterList())
        p->addListener (this);
}

void BasePlugin::setUpFoldersAndContent (const PluginFolders::Roots& roots)
{
    // The folder object makes the common, user and temporary folders (the latter private to
    // this instance) and registers "AppData", "UserData" and "UserStore".
    folders = std::make_unique<PluginFolders> (getPluginName(), getBuildId(), roots);

    if (isDeveloperModeEnabled())
    {
        // The old log is destroyed before the new one is created; assigning alone would create the
        // new log while the old one still existed.
        logger.reset();
        logger = folders->createDeveloperLog (getBranch(), getVersion(), getBuildId(), getBuildDate());
    }

    listenToAllParameters();

    if (usesDefaultPresetType())
    {
        // The model and its detector are made once and kept if this runs again. The detector is
        // built on the model, so the model comes first.
        if (defaultTypeModel == nullptr)
        {
            defaultTypeModel = std::make_unique<TypeChangeModel> (*this, 0);
            defaultTypeDetector = std::make_unique<PresetChangeDetector> (*defaultTypeModel);
        }

        updateCurrentPreset (0);
        parameterManager->captureInitialValues();
        // "UserPresets" is derived from "UserStore", which the folder object registered above, and
        // must be registered before createDefaultTypeSources, which looks it up through
        // getUserPresetsFolder.
        addUserDataFolder ("UserPresets", juce::File (getUserDataFolder ("UserStore")).getChildFile (getPresetsFolderName()).getFullPathName(), true);
        createDefaultTypeSources();
    }

    if (hasHostAutomationMap())
    {
        // With an automation map all slots are opened here and none is assigned; without one, the
        // branch below assigns them from the main preset's parameters.
        setNumHostSlots (maxHostSlots);
    }
    else
    {
        int used = 0;
        const auto ids = getMainPresetParameterIds();

        // Slots are handed out in ID order without gaps. With the ID ranges 0 to 2 and 10 to 11,
        // and ID 1 not automatable, slots 0 to 3 take the IDs 0, 2, 10 and 11. Both loops stop
        // once maxHostSlots are used, and later parameters get no slot.
        for (int r = 0; r < ids.getNumRanges() && used < maxHostSlots; ++r)
            for (int id = ids.getRange (r).getStart(); id < ids.getRange (r).getEnd() && used < maxHostSlots; ++id)
                if (auto* p = parameterManager->getParameter (id); p != nullptr && p->isAutomatable())
                {
                    // The count grows first, so slot used - 1 already lies within it when the
                    // parameter is assigned.
                    setNumHostSlots (++used);
                    assignHostAutomationSlot (used - 1, p, false);
                }
    }

    midiControlMap.setName (getPluginName());
}

void BasePlugin::createDefaultTypeSources()
{
    const auto userFolder = getUserPresetsFolder (0);
    defaultUserSource = std::make_unique<PresetsDirectoryContent<Preset>> (&contentHost, "User", 0, userFolder, getPresetFileExtension (0));

    const auto factoryFolder = getFactoryPresetsFolder();
    auto package = factoryFolder.getChildFile (getPresetsFolderName() + ".k48pkg");

    // The package named after the presets folder wins. Otherwise the first name matching the
    // pattern is taken, after sorting, so the choice does not depend on the order in which the
    // file system lists the folder.
    if (! package.existsAsFile())
    {
        auto found = SafeFiles::listFolder (factoryFolder, SafeFiles::Entries::files, "*Factory*.k48pkg");
        found.sort();
        package = found.isEmpty() ? juce::File() : found.getFirst();
    }

    if (package.existsAsFile())
    {
        // Without a package no factory source is made here, so users of defaultFactorySource must
        // allow for null.
        defaultFactorySource = std::make_unique<PresetsPackageContent<Preset>> (&contentHost, "Factory", 0, package, getPresetFileExtension (0));
        defaultFactorySource->scan (false);
    }
}

// The order decides which values win: the default state is loaded first and the user's settings
// are applied over it. The initial values are captured after both, so they include the settings,
// while a restored state dump comes last and is not part of them.
void BasePlugin::finishInitialisation()
{
    pushAllParametersToCore();

    // No editor is part of this build, so nothing is made between the core and the states.
    loadDefaultState();

    const auto settings = getSettingsFile();

    if (settings != juce::File() && settings.existsAsFile())
    {
        juce::String text;

        // settingsStateLoaded runs only if the file could be read and its text was applied;
        // otherwise start-up carries on without it.
        if (ContentFiles::readText (settings, text) && applyStateText (text))
            settingsStateLoaded();
    }

    parameterManager->captureInitialValues();

    for (int type = 0; type < getNumPresetTypes(); ++type)
        updateCurrentPreset (type);

    if (folders != nullptr && usesStateDump())
        restoreStateDump();
}

juce::File BasePlugin::getMakerDataFolder (const juce::String& subPath) const
{
    // Before the folder object exists the path is worked out from the environment's common data
    // folder, so this getter gives a usable path at any time.
    return folders != nullptr ? folders->getMakerDataFolder (subPath)
                              : PluginFolders::Roots::fromEnvironment().commonApplicationData
                                    .getChildFile (PluginFolders::makerFolderName).getChildFile (subPath);
}

bool BasePlugin::addUserDataFolder (const juce::String& key, const juce::String& path, bool create)
{
    return folders != nullptr && folders->addUserDataFolder (key, path, create);
}

juce::String BasePlugin::getUserDataFolder (const juce::String& key) const
{
    return folders != nullptr ? folders->getUserDataFolder (key) : juce::String();
}

juce::File BasePlugin::getInstanceTempFolder() const
{
    return folders != nullptr ? folders->getInstanceTempFolder() : juce::File();
}

bool BasePlugin::isDeveloperModeEnabled() const
{
    return folders != nullptr && folders->isDeveloperModeEnabled (getBranch());
}

juce::File BasePlugin::getSettingsFile() const
{
    return folders != nullptr ? folders->getSettingsFile() : juce::File();
}

// The root tag and the application name must both match, ignoring case, so settings written for
// another plug-in are turned down. A null element counts as invalid.
bool BasePlugin::isValidSettingsXml (const juce::XmlElement* element) const
{
    return element != nullptr
        && element->getTagName().equalsIgnoreCase ("UserSettings")
        && element->getStringAttribute ("application").equalsIgnoreCase (getPluginName());
}

juce::File BasePlugin::getUserPresetsFolder (int type) const
{
    // Only type 0 of a plug-in with the default preset type has a folder here; anything else gets
    // an empty File, which callers must check for.
    if (type == 0 && usesDefaultPresetType())
    {
        const auto path = getUserDataFolder ("UserPresets");
        return path.isNotEmpty() ? juce::File (path) : juce::File();
    }

    return {};
}

juce::File BasePlugin::getPresetSettingsFolder (int type) const
{
    const auto folder = getUserPresetsFolder (type);
    // The check keeps an empty folder empty instead of appending "settings" to it.
    return folder != juce::File() ? folder.getChildFile ("settings") : juce::File();
}

juce::File BasePlugin::getFactoryPresetsFolder() const
{
    const auto appData = getUserDataFolder ("AppData");

    // Without "AppData" the folder is the bare relative name, where no package is found.
    if (appData.isEmpty())
        return {};

    return juce::File (appData).getChildFile ("Presets");
}

juce::String BasePlugin::wrapperTypeName (int type)
{
    // The position in the table is JUCE's wrapper type number, so the order must follow that enum:
    // 5 gives "AAX", while -1 or 9 gives an empty string.
    static const char* const names[] = { "Undefined", "VST", "VST3", "AU", "AUv3",
                                         "AAX", "Standalone", "Unity", "LV2" };

    if (type < 0 || type >= (int) std::size (names))
        return {};

    return names[type];
}

juce::String BasePlugin::getWrapperTypeName() const
{
    return wrapperTypeName (wrapperType);
}

juce::String BasePlugin::getVersionInfoText() const
{
    auto version = getBranch();

    // A branch whose name contains "release" (case matters) shows the display version if there is
    // one; otherwise the branch name itself stands in the text.
    if (getBranch().contains ("release") && getDisplayVersion().isNotEmpty())
        version = getDisplayVersion();

    return getWrapperTypeName() + " | " + getArchitecture() + " | " + version
         + " | " + getBuildDate() + " | " + getBuildId();
}
