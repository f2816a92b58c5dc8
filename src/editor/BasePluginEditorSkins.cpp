#include "editor/BasePluginEditor.h"
#include "editor/SkinLoader.h"

#include "editor/ControlInteraction.h"

#include "content/ContentSourceFactory.h"
#include "frame/BasePlugin.h"
#include "parameters/ParameterManager.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/Panel.h"

#include <atomic>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
bool namesImage (const juce::String& value)
{
    for (auto* extension : { ".png", ".jpg", ".jpeg", ".gif" })
        if (value.endsWithIgnoreCase (extension))
            return true;

    return false;
}

// Skins built by the editors of this module (a host holding the plug-in sees one per window
// only when the window rebuilds its GUI).
std::atomic<int> skinBuilds { 0 };
std::atomic<int> skinFramesPainted { 0 };
std::atomic<int> prefetchesTaken { 0 };
} // namespace

// Exported so that a program hosting the built plug-in can tell a reopened window from a rebuilt GUI.
extern "C" __attribute__ ((visibility ("default"))) int brumveltSkinBuildCount() noexcept
{
    return skinBuilds.load();
}

// Frames painted by the editors of this module with a skin shown; exported so that a program
// hosting the built plug-in can time a window's first frame.
extern "C" __attribute__ ((visibility ("default"))) int brumveltSkinFramesPainted() noexcept
{
    return skinFramesPainted.load();
}

void BasePluginEditor::paintOverChildren (juce::Graphics&)
{
    if (guiRoot != nullptr && guiRoot->isVisible())
        ++skinFramesPainted;
}

//==============================================================================
// Where skins lie

juce::File BasePluginEditor::getFactorySkinsFolder (BasePlugin& engine)
{
    const auto common = engine.getUserDataFolder ("AppData");
    const auto installed = common.isNotEmpty() ? juce::File (common).getChildFile ("Skins") : juce::File();

    // A build run from its build tree uses the skins it made when none are installed, or when
    // the installed ones were signed by another build (an earlier installation) and so cannot
    // be read.
    if (installed == juce::File() || ! installed.isDirectory() || ContentSourceFactory::isInstalledByAnotherBuild (installed))
    {
        const auto built = ContentSourceFactory::getBuildFactoryFolder();

        if (built != juce::File())
        {
            const auto builtSkins = built.getSiblingFile ("Skins");

            if (builtSkins.isDirectory())
                return builtSkins;
        }
    }

    return installed;
}

juce::File BasePluginEditor::getUserSkinsFolder (BasePlugin& engine)
{
    if (auto* folders = engine.getFolders())
        return folders->getUserDataFolder().getChildFile ("Skins");

    return {};
}

juce::Array<juce::File> BasePluginEditor::getSkinsFolders (BasePlugin& engine)
{
    juce::Array<juce::File> folders;

    for (const auto& f : { getFactorySkinsFolder (engine), getUserSkinsFolder (engine) })
        if (f != juce::File() && ! folders.contains (f))
            folders.add (f);

    return folders;
}

//==============================================================================
// Keys

void BasePluginEditor::setSkinKey (SkinKey& target, const SkinKey& value)
{
    const juce::ScopedLock sl (skinKeyLock);
    target = value;
}

SkinKey BasePluginEditor::getDefaultSkin() const   { const juce::ScopedLock sl (skinKeyLock); return defaultSkin; }
SkinKey BasePluginEditor::getCurrentSkin() const   { const juce::ScopedLock sl (skinKeyLock); return currentSkin; }
SkinKey BasePluginEditor::getRequestedSkin() const { const juce::ScopedLock sl (skinKeyLock); return requestedSkin; }
SkinKey BasePluginEditor::getPreviousSkin() const  { const juce::ScopedLock sl (skinKeyLock); return previousSkin; }

int BasePluginEditor::findSkin (const SkinKey& key) const
{
    for (int i = 0; i < skins.size(); ++i)
        if (skins.getReference (i) == key)
            return i;

    return -1;
}

juce::File BasePluginEditor::getSkinFile (const SkinKey& key) const
{
    const int index = findSkin (key);
    return index >= 0 ? skinFiles[index] : juce::File();
}

void BasePluginEditor::scanSkins()
{
    skins.clearQuick();
    skinFiles.clearQuick();

    for (const auto& entry : scanSkinFolders (getSkinsFolders()))
    {
        skins.add (entry.key);
        skinFiles.add (entry.file);
    }

    const SkinKey candidates[] = { makeSkinKey (getDefaultSkinTheme(), juce::String (getDesignWidth())),
                                   makeSkinKey ("_prototype_", "_prototype_"),
                                   makeSkinKey (".", "_base_") };

    for (const auto& key : candidates)
    {
        if (findSkin (key) >= 0)
        {
            setSkinKey (defaultSkin, skins.getReference (findSkin (key)));
            break;
        }
    }
}

void BasePluginEditor::initialiseSkins()
{
    scanSkins();

    if (engine->usesDefaultPresetType())
        createContentBrowser();

    const auto fallback = getDefaultSkin();

    if (findSkin (fallback) < 0)
    {
        skinErrorAlert.reset();
        skinErrorAlert.reset (K48::AlertWindow::showMessageBox (this, "Skin error",
                                                                "Plugin skins not found in directory:\n"
                                                                    + getFactorySkinsFolder().getFullPathName()
                                                                    + "\nPlease reinstall to repair."));
    }
    else
    {
        selectSkin (fallback, false, false);
    }

    skinsInitialised();
    stateInitialised = true;
    publishState();
}

//==============================================================================
// Selection and loading

void BasePluginEditor::selectSkin (const SkinKey& key, bool keep, bool restoring)
{
    if (key == getCurrentSkin())
        return;

    setSkinKey (requestedSkin, key);
    askToKeep = keep;
    restoringSkin = restoring;

    if (shownOnce)
        triggerAsyncUpdate();

    // The first choice is published once the skins are initialised, just after.
    if (stateInitialised)
        publishState();
}

void BasePluginEditor::handleAsyncUpdate()
{
    // One load at a time: a request made meanwhile starts when the running one is applied.
    if (skinLoader->isBusy())
    {
        loadWaiting = true;
        return;
    }

    startSkinLoad (true);
}

void BasePluginEditor::finishSkinLoad()
{
    if (loadWaiting)
    {
        loadWaiting = false;

        if (getRequestedSkin() != getCurrentSkin())
            triggerAsyncUpdate();
    }
}

void BasePluginEditor::windowOpening()
{
    if (shownOnce)
        return;

    shownOnce = true;

    SkinKey current;
    {
        const juce::ScopedLock sl (skinKeyLock);
        current = currentSkin;
    }

    const auto requested = getRequestedSkin();

    if (! requested.isEmpty() && requested != current)
    {
        cancelPendingUpdate();
        startSkinLoad (false);
        openAtASizeThatFits();
    }
}

void BasePluginEditor::openAtASizeThatFits()
{
    const auto shown = getCurrentSkin();

    if (shown.isEmpty() || guiRoot == nullptr)
        return;

    // The sizes the menu offers with this skin's theme.
    juce::StringArray names;

    for (const auto& key : skins)
        if (key.theme == shown.theme)
            names.add (key.name);

    const float scale = ignoresSystemScaleForWindow() ? 1.0f : systemScale;
    const auto name = chooseSizeThatFits (names, shown.name, { getWidth(), getHeight() }, scale, getRoomOnScreen());
    const auto key = makeSkinKey (shown.theme, name);

    if (name == shown.name || findSkin (key) < 0)
        return;

    setSkinKey (requestedSkin, key);
    askToKeep = false;
    restoringSkin = false;
    startSkinLoad (false);
}

bool BasePluginEditor::isLoadingSkin() const noexcept
{
    return skinLoader != nullptr && skinLoader->loading.load() != 0;
}

juce::String BasePluginEditor::getLoaderText() const
{
    return skinLoader != nullptr ? skinLoader->getText() : juce::String();
}

void BasePluginEditor::startSkinLoad (bool threaded)
{
    if (contentBrowser != nullptr)
        contentBrowser->closeKeepingPreset();

    hideAll();
    skinLoadStarting();

    const auto key = getRequestedSkin();
    const auto file = getSkinFile (key);
    skinLoader->begin (key, file, restoringSkin ? "RESTORING SKIN" : "LOADING SKIN", threaded, takeSkinPrefetch (file));
    skinLoader->setBounds (getLocalBounds());
    showCentred (this, skinLoader.get(), FrontWindow::modalAlert);

    if (! threaded)
    {
        skinLoader->loadSkin();
        skinLoader->finishLoading();
        skinLoader->trimHeapLater();
    }
}

void BasePluginEditor::removeGuiRoot()
{
    if (guiRoot == nullptr)
        return;

    if (interaction != nullptr)
    {
        interaction->attachTo (nullptr);

        if (auto* display = interaction->getPresetNameDisplay())
            display->removeListener (static_cast<PresetNameDisplay::Listener*> (this));

        interaction->setPresetNameDisplay (nullptr);
    }

    removeChildComponent (guiRoot.get());

    settingsIcon = nullptr;
    settingsButton = nullptr;
    presetPreviousButton = presetNextButton = presetSaveButton = nullptr;
    guiRoot.reset();
}

void BasePluginEditor::applyLoadedSkin (const SkinKey& key, const juce::String& file, std::unique_ptr<Skin> skin,
                                        std::unique_ptr<juce::Component> root)
{
    if (skin == nullptr || root == nullptr)
    {
        juce::String error = skin == nullptr ? juce::String ("Internal error.") : skin->getErrorText();

        if (error.isEmpty())
            error = "The skin package could not be read.";

        skinErrorAlert.reset();
        skinErrorAlert.reset (K48::AlertWindow::showMessageBox (this, "Skin loading error", error + "\n" + file));
        return;
    }

    setSkinKey (previousSkin, getCurrentSkin());
    setSkinKey (currentSkin, key);

    // The colour theme the skin's theme maps to (the last matching entry wins).
    const auto map = getGuiThemeMap();
    juce::String guiThemeName;

    for (const auto& child : map)
        if (juce::StringArray::fromTokens (child.getProperty ("pluginThemes").toString(), "|", {}).contains (key.theme))
            guiThemeName = child.getType().toString();

    if (! guiThemeName.equalsIgnoreCase (guiTheme.name))
    {
        if (const auto* own = getGuiThemeColours (guiThemeName))
        {
            guiTheme.name = guiThemeName;
            guiTheme.setColours (*own, juce::Colour ((*own)[0]));
            guiTheme.sendThemeChanged();
        }
        else
        {
            guiTheme.applyThemeName (guiThemeName);
        }
    }

    removeGuiRoot();
    guiRoot = std::move (root);
    addChildComponent (*guiRoot, 1);
    ++skinBuilds;

    const float scale = (float) guiRoot->getWidth() / (float) juce::jmax (1, getDesignWidth());
    scaledGui.setScale (scale);
    aboutBounds = juce::Rectangle<float> (0.0f, 0.0f, 950.0f * scale, 320.0f * scale).getSmallestIntegerContainer();

    if (auto* panel = dynamic_cast<Panel*> (guiRoot.get()))
        panel->addParameterControllerListener (this);

    interaction->attachTo (guiRoot.get());

    if (guiRoot->getWidth() >= 1 && guiRoot->getHeight() >= 1)
    {
        if (getWidth() != guiRoot->getWidth() || getHeight() != guiRoot->getHeight())
        {
            windowSizeWillChange();
            setSize (guiRoot->getWidth(), guiRoot->getHeight());
        }
    }
    else if (getWidth() != 800 || getHeight() != 600)
    {
        windowSizeWillChange();
        setSize (800, 600);
    }

    auto* settings = skin->findComponent ("Settings");
    settingsIcon = dynamic_cast<ImgAnim*> (settings);
    settingsButton = dynamic_cast<ImgButton*> (settings);
    presetPreviousButton = dynamic_cast<ImgButton*> (skin->findComponent ("PresetPrevious"));
    presetNextButton = dynamic_cast<ImgButton*> (skin->findComponent ("PresetNext"));
    presetSaveButton = dynamic_cast<ImgButton*> (skin->findComponent ("PresetSave"));

    if (settingsButton != nullptr)
        settingsButton->onClick = [this] { showSettingsMenu(); };

    // The editor is the display's one listener: each action reaches one reaction.
    auto* presetName = dynamic_cast<PresetNameDisplay*> (skin->findComponent ("PresetName"));
    interaction->setPresetNameDisplay (presetName);

    if (presetName != nullptr)
        presetName->addListener (static_cast<PresetNameDisplay::Listener*> (this));

    skinLoaded (*skin, key.name, key.theme);
    guiRoot->setVisible (true);
    skinShown();
    sendLookAndFeelChange();

    if (askToKeep)
    {
        askToKeep = false;
        skinSizeAlertTrigger.triggerAsyncUpdate();
    }

    // The published state named the skin when it was asked for; its next build (a turn of the
    // preset work) comes with the editor's paced turn, not inside an opening.
    askToPublish();
}

void BasePluginEditor::SkinSizeChangedAlertAsync::handleAsyncUpdate()
{
    editor.skinSizeAlert.reset();
    editor.skinSizeAlert = std::make_unique<K48::TimeLimitedAlert> (&editor, "GUI was changed",
                                                                    "Do you want to keep this settings?\n\nPrevious ones will be restored in");
}

//==============================================================================
// System scale

void BasePluginEditor::applyScaleTransform()
{
    if (isAax())
        return;

    const auto transform = juce::AffineTransform::scale (1.0f / systemScale);
    const bool changes = transform != getTransform();

    if (changes)
        windowSizeWillChange();

    setTransform (transform);

    if (windowSizeChanged)
        windowSizeChanged();

    if (changes)
        keepWindowOnScreenSoon();
}

void BasePluginEditor::setSystemScale (float scale)
{
    const float s = ! (scale >= 1.0f) ? 1.0f : juce::jmin (4.0f, scale);

    if (s == systemScale)
        return;

    previousSystemScale = systemScale;
    systemScale = s;
    publishState();

    if (isAax())
        return;

    applyScaleTransform();
    systemScaleAlert.reset();
    systemScaleAlert = std::make_unique<K48::TimeLimitedAlert> (this, "System scale was changed",
                                                                "Do you want to keep this settings?\n\nPrevious scale will be restored in");
}

//==============================================================================
// The loader

BasePluginEditor::SkinLoader::SkinLoader (BasePluginEditor& e)
    : juce::Thread ("SkinLoader"), editor (e)
{
    setInterceptsMouseClicks (true, true);
}

BasePluginEditor::SkinLoader::~SkinLoader()
{
    stop();
}

void BasePluginEditor::SkinLoader::stop()
{
    tick.stop();
    finisher.cancel();
    endThread();
    finisher.cancel();
}

void BasePluginEditor::SkinLoader::begin (const SkinKey& newKey, const juce::File& newFile, const juce::String& newText,
                                          bool threaded, std::unique_ptr<SkinPrefetch> prefetched)
{
    // A previous thread has finished its work (or waits to trim the heap); let it end before
    // this one starts.
    endThread();

    key = newKey;
    file = newFile;
    text = newText;
    skin.reset();
    rootElement = {};
    prefetch = std::move (prefetched);
    loading = 0;
    done = 0;
    finisher.cancel();

    if (threaded)
    {
        loading = 1;
        startThread();
        tick.start (50);
    }
}

bool BasePluginEditor::SkinLoader::shouldGiveUp() const
{
    return juce::Thread::getCurrentThread() == this && threadShouldExit();
}

void BasePluginEditor::SkinLoader::finishIfDone()
{
    if (done.exchange (0) == 1)
    {
        tick.stop();
        finisher.cancel();
        finishLoading();
    }
}

void BasePluginEditor::SkinLoader::endThread()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    trimOnly = false;
}

void BasePluginEditor::SkinLoader::trimHeapLater()
{
    endThread();
    trimOnly = true;
    startThread();
}

void BasePluginEditor::SkinLoader::trimHeapAfterPause()
{
#if defined(__GLIBC__)
    // The decoders' scratch (compressed entries, inflated image data) was freed in the helper
    // threads' own arenas, which glibc keeps; it goes back to the system once the editor is
    // built and painted (trimming holds the arenas' locks, which the message thread needs
    // meanwhile). A new load or the editor closing ends the wait.
    if (! wait (trimPauseMs) && ! threadShouldExit())
        malloc_trim (0);
#endif
}

void BasePluginEditor::SkinLoader::run()
{
    if (trimOnly)
    {
        trimHeapAfterPause();
        return;
    }

    if (auto* gate = loaderThreadGate.load())
        while (! threadShouldExit() && ! gate->wait (5))
        {
        }

    if (threadShouldExit())
        return;

    loadSkin();
    const bool trim = rootElement.isValid();
    done = 1;
    finisher.trigger();

    if (trim)
        trimHeapAfterPause();
}

void BasePluginEditor::SkinLoader::loadSkin()
{
    rootElement = {};
    skin.reset();

    if (auto prefetched = std::move (prefetch))
    {
        if (prefetched->take (skin, rootElement))
        {
            ++prefetchesTaken;
            return;
        }
    }

    readSkin (file, &editor.getEngine().getParameterManager(), [this] { return shouldGiveUp(); }, skin, rootElement);
}

void BasePluginEditor::SkinLoader::readSkin (const juce::File& file, ParameterManager* parameters,
                                             const std::function<bool()>& shouldGiveUp,
                                             std::unique_ptr<PackageSkin>& skin, juce::ValueTree& rootElement)
{
    rootElement = {};
    skin.reset();

    if (! file.existsAsFile())
        return;

    skin = std::make_unique<PackageSkin> (file, parameters);
    const auto description = skin->loadGuiDescription();

    if (shouldGiveUp())
        return;

    rootElement = Skin::getRootPanelElement (description);

    // Decoding here leaves only the building of components to the message thread; the
    // images are decoded side by side, and getImage finds them cached.
    if (rootElement.isValid())
    {
        juce::StringArray names;
        readImagesOf (rootElement, names, 0, shouldGiveUp);

        if (! shouldGiveUp())
            skin->preloadImages (names, shouldGiveUp);
    }
}

// Collects the image names of the tree in the order getImage would meet them.
void BasePluginEditor::SkinLoader::readImagesOf (const juce::ValueTree& element, juce::StringArray& seen, int depth,
                                                 const std::function<bool()>& shouldGiveUp)
{
    if (depth > 64 || shouldGiveUp())
        return;

    for (int i = 0; i < element.getNumProperties(); ++i)
    {
        const auto value = element.getProperty (element.getPropertyName (i)).toString();

        if (namesImage (value))
            seen.addIfNotAlreadyThere (value);
    }

    for (const auto& child : element)
        readImagesOf (child, seen, depth + 1, shouldGiveUp);
}

namespace
{
// Decodes an image's pixels on a thread of its own (a deferred image decodes under its own
// lock, so whichever thread comes first does it); the destructor waits for it.
class BackgroundDecode
{
public:
    explicit BackgroundDecode (const juce::Image& i) : image (i)
    {
        if (! image.isValid())
            return;

        try
        {
            thread = std::thread ([this] { const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly); });
        }
        catch (...)
        {
            // No thread: the first frame decodes it.
        }
    }

    ~BackgroundDecode()
    {
        if (thread.joinable())
            thread.join();
    }

private:
    juce::Image image;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (BackgroundDecode)
};
} // namespace

void BasePluginEditor::SkinLoader::finishLoading()
{
    auto loaded = std::move (skin);
    const auto element = rootElement;
    rootElement = {};

    std::unique_ptr<juce::Component> root;

    if (loaded != nullptr && element.isValid())
    {
        // Every frame draws the root panel's background first: its pixels are decoded on a
        // thread of their own while the components are built.
        const auto background = element.getProperty ("background").toString();
        BackgroundDecode decode (background.isNotEmpty() ? loaded->getImage (background) : juce::Image());
        root.reset (loaded->createComponent (element));

        if (dynamic_cast<Panel*> (root.get()) == nullptr)
            root.reset();
    }

    // The overlay goes first, so a message about the load stands over the editor alone.
    editor.hideWindow (this);
    editor.applyLoadedSkin (key, file.getFullPathName(), std::move (loaded), std::move (root));
    loading = 0;
    editor.finishSkinLoad();
}

void BasePluginEditor::SkinLoader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xA6000000));
    g.setColour (juce::Colours::white);
    g.setFont (g.getCurrentFont().withHeight ((float) getWidth() * 0.05f).boldened());
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void BasePluginEditor::SkinLoader::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());

    repaint();
}

//==============================================================================
// The first skin, read while the editor is built

std::unique_ptr<BasePluginEditor::SkinPrefetch> BasePluginEditor::prefetchSkin (BasePlugin& engine, const juce::String& defaultTheme,
                                                                                 int designWidth)
{
    const auto entries = scanSkinFolders (getSkinsFolders (engine));

    auto fileOf = [&entries] (const SkinKey& key)
    {
        for (const auto& entry : entries)
            if (entry.key == key)
                return entry.file;

        return juce::File();
    };

    // The choice initialiseSkins makes, then the one a kept state makes (applyStateNow).
    juce::File file;

    for (const auto& key : { makeSkinKey (defaultTheme, juce::String (designWidth)), makeSkinKey ("_prototype_", "_prototype_"),
                             makeSkinKey (".", "_base_") })
        if ((file = fileOf (key)) != juce::File())
            break;

    if (const auto kept = engine.copyKeptEditorState())
    {
        for (auto* child : kept->getChildIterator())
        {
            if (! child->getTagName().equalsIgnoreCase ("Skin"))
                continue;

            const auto name = child->getStringAttribute ("name");
            const auto theme = child->hasAttribute ("theme") ? child->getStringAttribute ("theme") : defaultTheme;
            auto named = fileOf (makeSkinKey (theme, name));

            if (named == juce::File())
                named = fileOf (makeSkinKey (defaultTheme, name));

            if (named != juce::File())
                file = named;

            break;
        }
    }

    if (file == juce::File())
        return nullptr;

    return std::make_unique<SkinPrefetch> (file, &engine.getParameterManager());
}

void BasePluginEditor::adoptSkinPrefetch (std::unique_ptr<SkinPrefetch> prefetch)
{
    skinPrefetch = shownOnce ? nullptr : std::move (prefetch);
}

std::unique_ptr<BasePluginEditor::SkinPrefetch> BasePluginEditor::takeSkinPrefetch (const juce::File& file)
{
    // Once: a read of another file is stopped and dropped.
    auto prefetch = std::move (skinPrefetch);
    return prefetch != nullptr && prefetch->getFile() == file ? std::move (prefetch) : nullptr;
}

int BasePluginEditor::getNumPrefetchesTaken() noexcept
{
    return prefetchesTaken.load();
}

BasePluginEditor::SkinPrefetch::SkinPrefetch (const juce::File& f, ParameterManager* p)
    : file (f), parameters (p)
{
    try
    {
        thread = std::thread ([this] { run(); });
    }
    catch (...)
    {
        // No thread: nothing is taken, the load reads the package itself.
    }
}

BasePluginEditor::SkinPrefetch::~SkinPrefetch()
{
    stopping = true;

    if (thread.joinable())
        thread.join();
}

void BasePluginEditor::SkinPrefetch::run()
{
    SkinLoader::readSkin (file, parameters, [this] { return stopping.load(); }, readResult, readRoot);
    finished = ! stopping.load();
}

bool BasePluginEditor::SkinPrefetch::take (std::unique_ptr<PackageSkin>& skin, juce::ValueTree& rootElement)
{
    if (thread.joinable())
        thread.join();

    if (! finished.load())
        return false;

    skin = std::move (readResult);
    rootElement = std::exchange (readRoot, {});
    return true;
}
