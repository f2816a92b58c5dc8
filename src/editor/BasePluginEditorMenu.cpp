/*
 * Builds the editor's settings menu, shows it asynchronously and carries out the choice. Each
 * opening creates the menu afresh from the skins found, the engine and the parameters, and each
 * item carries an integer id. When the menu closes, a non-zero id goes to the handler, which
 * recovers a list position or a value by subtracting the first id of its range. Building also
 * refills the lists of theme and size names, and the handler indexes those same lists, so the ids
 * are valid only against the menu built last. Scales and sizes too large for the screen are shown
 * disabled, and failed saves end in an alert.
 */
#include "editor/BasePluginEditor.h"

#include "frame/BasePlugin.h"
#include "parameters/CheckedWriter.h"
#include "parameters/ParameterKinds.h"
#include "parameters/ParameterManager.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"

namespace
{
// The handler tells choices apart by range alone: 300 to 309 are themes, 310 to 349 sizes, 350 to
// 399 scales, 400 to 449 real-time and 450 to 499 offline qualities. An id added by a menu hook
// must lie outside these ranges and differ from the single ids, or it is handled here and never
// reaches the hooks. Zero cannot be used, as JUCE reports it when a menu is dismissed.
enum MenuIds
{
    loadMidiMapId = 100,
    saveMidiMapId = 101,
    loadHostTemplateId = 201,
    saveHostTemplateId = 202,
    summaryId = 210,
    firstThemeId = 300,
    firstSizeId = 310,
    firstScaleId = 350,
    lastScaleId = 399,
    firstRealtimeQualityId = 400,
    firstOfflineQualityId = 450,
    lastOfflineQualityId = 499,
    restoreFactoryId = 500,
    saveCurrentId = 501,
    aboutId = 510,
    printScreenId = 600
};

// Boolean parameter that choosing About sets to true; the menu opens no window for it here.
constexpr int aboutParameter = 100002;
} // namespace

// The leading dot is part of the result because callers put "*" before it to form a wildcard: a
// short code of "ABC" gives ".abcccmap".
juce::String BasePluginEditor::getMidiMapExtension() const
{
    return "." + engine->getProductShortCode().toLowerCase() + "ccmap";
}

juce::String BasePluginEditor::getHostAutomationMapExtension() const
{
    return "." + engine->getProductShortCode().toLowerCase() + "automap";
}

// Advances nextId even for a disabled item, since the handler computes the scale from the id's
// distance to firstScaleId. A skipped id would shift every larger scale by a quarter.
void BasePluginEditor::addScaleMenuItem (juce::PopupMenu& menu, int& nextId, float factor)
{
    const auto label = juce::String (juce::roundToInt (factor * 100.0f)) + "%";
    // Exact comparison works for the menu's scales: multiples of 0.25 have exact float values.
    const bool current = factor == systemScale;
    const auto size = estimateEditorSizeOnScreen (juce::String (getWidth()), { getWidth(), getHeight() }, factor);
    // The scale in use stays enabled and ticked even if it no longer fits the screen.
    const bool fits = current || fitsOnScreen (size, getRoomOnScreen());
    menu.addItem (nextId++, fits ? label : describeTooLarge (label), fits, current);
}

// Returns the display's user area less the frames around the editor. With a user area of 1920 x
// 1040 and a window 20 wider and 40 higher than the editor, 1900 x 1000 remain, before the window
// manager's own frame is taken off. Without a usable display the result is {0, 0}.
juce::Point<int> BasePluginEditor::getRoomOnScreen()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto bounds = getScreenBounds();
    // Before the editor is on screen its bounds do not tell which display it will open on, so the
    // primary one is assumed.
    const auto* display = juce::Component::isShowing() ? displays.getDisplayForRect (bounds) : displays.getPrimaryDisplay();

    if (display == nullptr || display->userArea.isEmpty())
        return {};

    int frameWidth = 0, frameHeight = 0;

    if (juce::Component::isShowing())
    {
        // The application's window around the editor: its title bar and border.
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
        {
            const auto outer = top->getScreenBounds();
            // Clamped at zero so that a top-level window measured smaller than the editor cannot
            // add room.
            frameWidth += juce::jmax (0, outer.getWidth() - bounds.getWidth());
            frameHeight += juce::jmax (0, outer.getHeight() - bounds.getHeight());
        }

        // The window manager's decoration of that window.
        if (auto* peer = getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
            {
                frameWidth += frame->getLeftAndRight();
                frameHeight += frame->getTopAndBottom();
            }
    }

    const int wrapper = engine->getWrapperType();
    // Standalone and undefined wrappers count as the application's own window, whose frame is
    // measured above once it is showing.
    const bool hosted = wrapper != (int) juce::AudioProcessor::wrapperType_Standalone
                        && wrapper != (int) juce::AudioProcessor::wrapperType_Undefined;

    // A host's parts are never seen; the application's own window, before it is on screen,
    // has a frame that cannot be measured yet.
    if (hosted || ! juce::Component::isShowing())
    {
        frameWidth += hostFrameWidth;
        frameHeight += hostFrameHeight;
    }

    // At least 1 each way, so a frame larger than the display stays distinct from the {0, 0}
    // returned when there is no display.
    return { juce::jmax (1, display->userArea.getWidth() - frameWidth), juce::jmax (1, display->userArea.getHeight() - frameHeight) };
}

// An item's position doubles as the enum value: the handler subtracts firstId and stores the rest,
// so id 452 sets offline choice 2. A null parameter adds nothing.
void BasePluginEditor::addQualityMenuItems (juce::PopupMenu& qualityMenu, EnumParameter* parameter, const juce::String& title,
                                            int firstId)
{
    if (parameter == nullptr)
        return;

    juce::PopupMenu choices;
    const auto& items = parameter->getItems();

    // Fifty is the width of each quality range; a 51st real-time choice would get id 450 and be
    // taken for the first offline one.
    for (int i = 0; i < items.size() && i < 50; ++i)
        choices.addItem (firstId + i, items[i], true, parameter->getIntValue() == i);

    qualityMenu.addSubMenu (title, choices);
}

// Has a side effect the handler relies on: themeNames and sizeNames are rebuilt in the order in
// which their ids are given out. Changing either list between opening the menu and its answer
// would make an id select another skin.
juce::PopupMenu BasePluginEditor::createSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    const bool hostMap = engine->hasHostAutomationMap();

    juce::PopupMenu midi;
    midi.addItem (loadMidiMapId, "Load Map");
    midi.addItem (saveMidiMapId, "Save Map");

    if (addMidiMenuItems)
        addMidiMenuItems (midi);

    // The summary has one id but two places: here without a host automation map, otherwise at the
    // top level beside the host's own submenu.
    if (! hostMap)
    {
        midi.addSeparator();
        midi.addItem (summaryId, "Show Map");
    }

    menu.addSubMenu ("MIDI", midi);

    if (hostMap)
    {
        juce::PopupMenu host;
        host.addItem (loadHostTemplateId, "Load Template");
        host.addItem (saveHostTemplateId, "Save Template");
        menu.addSubMenu ("Host Automation", host);
        menu.addItem (summaryId, "MIDI / Automation Summary");
        menu.addSeparator();
    }

    if (showsSkinMenus())
    {
        juce::PopupMenu gui;
        const auto current = getCurrentSkin();

        themeNames.clear();

        for (const auto& key : skins)
            themeNames.addIfNotAlreadyThere (key.theme);

        // Sorted before it is cut and before ids are assigned, so that which themes remain and
        // their ids do not depend on the order of the scan.
        themeNames.sort (false);
        // The id ranges hold ten themes and forty sizes.
        themeNames.removeRange (maxThemes, themeNames.size());

        // With a single theme there is nothing to choose, so the submenu is left out.
        if (themeNames.size() > 1)
        {
            juce::PopupMenu themes;

            for (int i = 0; i < themeNames.size(); ++i)
                themes.addItem (firstThemeId + i, themeNames[i], true, themeNames[i].equalsIgnoreCase (current.theme));

            gui.addSubMenu ("Theme", themes);
        }

        sizeNames.clear();

        for (const auto& key : skins)
            if (key.theme == current.theme)
                sizeNames.add (key.name);

        sortSizeNames (sizeNames);
        // JUCE clamps the range, so a list shorter than maxSizes loses nothing.
        sizeNames.removeRange (maxSizes, sizeNames.size());

        juce::PopupMenu sizes;
        const auto room = getRoomOnScreen();

        for (int i = 0; i < sizeNames.size(); ++i)
        {
            // A size whose window would not fit the screen is not offered; the item says why.
            // The size in use stays as it is.
            const auto label = getSizeLabel (sizeNames[i], getDesignWidth());
            const bool isCurrent = sizeNames[i] == current.name;
            const auto size = estimateEditorSizeOnScreen (sizeNames[i], { getWidth(), getHeight() }, systemScale);
            const bool fits = isCurrent || fitsOnScreen (size, room);
            sizes.addItem (firstSizeId + i, fits ? label : describeTooLarge (label), fits, isCurrent);
        }

        gui.addSubMenu ("Size", sizes);

        // applyScaleTransform does nothing under AAX, so a scale chosen there would not change the
        // window.
        if (! isAax())
        {
            juce::PopupMenu scales;
            int next = firstScaleId;

            // Gives 13 scales in quarter steps, 100% to 400%, with a separator between whole
            // hundreds; they use ids 350 to 362.
            for (int group = 0; group < 4; ++group)
            {
                if (group > 0)
                    scales.addSeparator();

                for (int step = 0; step < 4; ++step)
                {
                    // Group 1, step 2 gives 2.0 + 0.5 = 2.5 under id 356, and the handler turns
                    // 356 back into 1 + 6 * 0.25 = 2.5.
                    addScaleMenuItem (scales, next, (float) (group + 1) + 0.25f * (float) step);

                    // The last group holds 400% alone, the upper limit setSystemScale enforces.
                    if (group == 3)
                        break;
                }
            }

            gui.addSubMenu ("System Scale", scales);
        }

        if (addGuiMenuItems)
            addGuiMenuItems (gui);

        menu.addSubMenu ("GUI", gui);
    }

    auto* realtime = dynamic_cast<EnumParameter*> (parameterManager->getParameter (BasePlugin::realtimeQualityIndex));
    auto* offline = dynamic_cast<EnumParameter*> (parameterManager->getParameter (BasePlugin::offlineQualityIndex));

    // A parameter that is absent or not an enum casts to null; the submenu appears only when both
    // are usable.
    if (realtime != nullptr && offline != nullptr)
    {
        juce::PopupMenu quality;
        addQualityMenuItems (quality, realtime, "Real-time", firstRealtimeQualityId);
        addQualityMenuItems (quality, offline, "Offline", firstOfflineQualityId);
        menu.addSubMenu ("Quality", quality);
    }

    if (addSettingsMenuItems)
        addSettingsMenuItems (menu);

    juce::PopupMenu defaults;
    defaults.addItem (restoreFactoryId, "Restore factory");
    defaults.addItem (saveCurrentId, "Save current");
    menu.addSubMenu ("Default State", defaults);

    menu.addSeparator();
    menu.addItem (aboutId, "About");

    if (engine->isDeveloperModeEnabled())
    {
        menu.addSeparator();
        juce::PopupMenu developer;
        developer.addItem (printScreenId, "Print Screen");

        if (addDeveloperMenuItems)
            addDeveloperMenuItems (developer);

        menu.addSubMenu ("Super Powers", developer);
    }

    return menu;
}

void BasePluginEditor::showSettingsMenu()
{
    auto menu = createSettingsMenu();

    // The skin's "Settings" component is either of two unrelated widget types, so both branches
    // are cast to a common base for the conditional to compile.
    juce::Component* anchor = settingsIcon != nullptr ? static_cast<juce::Component*> (settingsIcon)
                                                      : static_cast<juce::Component*> (settingsButton);
    // Destroys the old target before the new one is constructed; assignment alone would let both
    // exist for a moment. It is a member because the menu still needs it after this method
    // returns.
    menuTarget.reset();
    menuTarget = std::make_unique<ScaledGUI::PopupMenuTargetComponent> (anchor);

    auto options = juce::PopupMenu::Options().withTargetComponent (menuTarget->getParentComponent() != nullptr
                                                                       ? static_cast<juce::Component*> (menuTarget.get())
                                                                       : static_cast<juce::Component*> (this));
    // The menu answers later, and the editor may be gone by then; the safe pointer turns null in
    // that case.
    juce::Component::SafePointer<BasePluginEditor> safe (this);

    menu.showMenuAsync (options, [safe] (int id)
    {
        if (safe == nullptr)
            return;

        // What the menu's windows covered, the window's frame included, is painted again
        // as they go (UncoveredAreaRepaint).
        if (id != 0)
            safe->handleSettingsMenuResult (id);
    });
}

// Opens the dialog without blocking and calls onChosen only if the editor still exists and a file
// was picked. The callbacks passed in capture a plain this and depend on that check.
void BasePluginEditor::showFileChooser (const juce::String& title, const juce::String& wildcard, bool save,
                                        std::function<void (const juce::File&)> onChosen)
{
    // Kept until its answer (or the next chooser, or the editor) replaces it.
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), wildcard);

    const int flags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<BasePluginEditor> safe (this);

    fileChooser->launchAsync (flags, [safe, onChosen] (const juce::FileChooser& chooser)
    {
        if (safe == nullptr)
            return;

        const auto file = chooser.getResult();

        // A cancelled dialog yields an empty File, which ends here without a message.
        if (file != juce::File() && onChosen)
            onChosen (file);
    });
}

void BasePluginEditor::handleSettingsMenuResult (int id)
{
    if (id == loadMidiMapId || id == saveMidiMapId)
    {
        const auto extension = getMidiMapExtension();
        const bool save = id == saveMidiMapId;

        showFileChooser (juce::String (save ? "Save" : "Load") + " MIDI CC Map", "*" + extension, save,
                         [this, save, extension] (const juce::File& file)
        {
            auto& map = engine->getMidiControlMap();

            if (! save)
            {
                map.loadFromFile (file);
                return;
            }

            // Whatever extension was typed is replaced: "live.txt" becomes "live.abcccmap" for the
            // short code "ABC".
            const auto target = file.withFileExtension (extension);
            const auto xml = map.createXml();
            juce::String whyNot;

            // A map that yields no XML is reported like a failed write, with whyNot left empty.
            if (xml == nullptr || ! CheckedWriter::replaceWithText (target, xml->toString(), &whyNot))
                showSaveFailure ("Save MIDI CC Map", CheckedWriter::describeFailure (target, whyNot));
        });
    }
    else if (id == loadHostTemplateId || id == saveHostTemplateId)
    {
        const auto extension = getHostAutomationMapExtension();
        const bool save = id == saveHostTemplateId;

        showFileChooser (juce::String (save ? "Save" : "Load") + " Host Automation Map", "*" + extension, save,
                         [this, save, extension] (const juce::File& file)
        {
            if (save)
            {
                if (! engine->saveHostAutomationTemplate (file.withFileExtension (extension)))
                    showSaveFailure ("Save Host Automation Map", "The host automation map could not be saved:\n"
                                                                      + file.withFileExtension (extension).getFullPathName());
            }
            else
                engine->loadHostAutomationTemplate (file);
        });
    }
    else if (id == summaryId)
    {
        showSummaryWindow();
    }
    else if (id >= firstThemeId && id < firstSizeId)
    {
        const int index = id - firstThemeId;

        if (index < themeNames.size())
        {
            // Changing the theme keeps the size name, and that pair may not exist as a skin; the
            // choice is then ignored. Otherwise selectSkin records the request, and the user is
            // asked whether to keep the skin once it has loaded.
            const auto key = makeSkinKey (themeNames[index], getCurrentSkin().name);

            if (findSkin (key) >= 0)
                selectSkin (key, true, false);
        }
    }
    else if (id >= firstSizeId && id < firstScaleId)
    {
        const int index = id - firstSizeId;

        if (index < sizeNames.size())
        {
            const auto key = makeSkinKey (getCurrentSkin().theme, sizeNames[index]);

            if (findSkin (key) >= 0)
                selectSkin (key, true, false);
        }
    }
    else if (id >= firstScaleId && id <= lastScaleId)
    {
        setSystemScale (1.0f + (float) (id - firstScaleId) * 0.25f);
    }
    else if (id >= firstRealtimeQualityId && id < firstOfflineQualityId)
    {
        parameterManager->setIntValue (BasePlugin::realtimeQualityIndex, id - firstRealtimeQualityId);
    }
    else if (id >= firstOfflineQualityId && id <= lastOfflineQualityId)
    {
        parameterManager->setIntValue (BasePlugin::offlineQualityIndex, id - firstOfflineQualityId);
    }
    else if (id == restoreFactoryId)
    {
        // Only the question is opened here; nothing is restored at this point. The earlier alert
        // is destroyed before the new one is created.
        restoreFactoryAlert.reset();
        restoreFactoryAlert.reset (K48::AlertWindow::showOkCancelBox (this, "Restore default state ",
                                                                      "Do you want to restore factory default state?\n\n"
                                                                      "It'll be loaded now and used each time plugin is inserted."));
    }
    else if (id == saveCurrentId)
    {
        saveDefaultAlert.reset();
        saveDefaultAlert.reset (K48::AlertWindow::showOkCancelBox (this, "Save default state",
                                                                   "Do you want to save current plugin's state as default?\n\n"
                                                                   "It'll be used each time plugin is inserted."));
    }
    else if (id == aboutId)
    {
        parameterManager->setBoolValue (aboutParameter, true);
    }
    else if (id == printScreenId)
    {
        saveSnapshot();
    }
    else
    {
        // Every hook that is set receives the id, whichever submenu it came from, so each must
        // ignore ids it does not know. The list holds pointers, so the hooks are not copied.
        for (auto* hook : { &handleSettingsMenuItem, &handleGuiMenuItem, &handleMidiMenuItem, &handleDeveloperMenuItem })
            if (*hook)
                (*hook) (id);
    }
}

void BasePluginEditor::saveSnapshot()
{
    // Taken before the dialog opens, then held by the callback until a file is chosen.
    const auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);

    if (! image.isValid())
        return;

    showFileChooser ("Save snapshot as", "*.png", true, [this, image] (const juce::File& file)
    {
        juce::MemoryOutputStream out;
        juce::String whyNot;

        // The PNG is encoded in memory first, so a failed encoding leaves an existing file
        // untouched.
        if (! juce::PNGImageFormat().writeImageToStream (image, out)
            || ! CheckedWriter::replaceWithData (file, out.getData(), out.getDataSize(), &whyNot))
            showSaveFailure ("Save snapshot", CheckedWriter::describeFailure (file, whyNot));
    });
}

void BasePluginEditor::showSaveFailure (const juce::String& title, const juce::String& message)
{
    // The member owns the alert; a later failure replaces the one before it.
    saveErrorAlert.reset (K48::AlertWindow::showMessageBox (this, title, message));
}
