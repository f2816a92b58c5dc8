#include "editor/BasePluginEditor.h"
#include "editor/SkinLoader.h"

#include "editor/AboutWindow.h"
#include "editor/ControlInteraction.h"
#include "editor/HostAutomationWindow.h"

#include "frame/BasePlugin.h"
#include "frame/MomentaryCommands.h"
#include "parameters/ParameterManager.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/Skin.h"
#include "widgets/WindowFrame.h"

namespace
{
constexpr int settingsParameter = 100001;

float clampScale (double value)
{
    if (! (value >= 1.0)) // also a value that is no number
        return 1.0f;

    return (float) juce::jmin (4.0, value);
}

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

std::atomic<juce::WaitableEvent*> BasePluginEditor::loaderThreadGate { nullptr };

namespace
{
std::atomic<BasePluginEditor::ContentBrowserMaker>& contentBrowserMaker()
{
    static std::atomic<BasePluginEditor::ContentBrowserMaker> maker { nullptr };
    return maker;
}
} // namespace

void BasePluginEditor::setContentBrowserMaker (ContentBrowserMaker maker) noexcept
{
    contentBrowserMaker().store (maker);
}

void BasePluginEditor::createContentBrowser()
{
    auto* maker = contentBrowserMaker().load();

    if (maker == nullptr)
        return;

    interaction->setPresetBrowser (nullptr);
    contentBrowser = nullptr;

    if (ownContentBrowser != nullptr)
    {
        hideWindow (ownContentBrowser.get());
        removeChildComponent (ownContentBrowser.get());
    }

    ownContentBrowser = maker (*this);

    if (ownContentBrowser == nullptr)
        return;

    addChildComponent (*ownContentBrowser);
    ownContentBrowser->setSize ((int) (getWidth() * 0.9), (int) (getHeight() * 0.9));
    setContentBrowser (dynamic_cast<EditorContentBrowser*> (ownContentBrowser.get()));
    interaction->setPresetBrowser (dynamic_cast<PresetBarBrowser*> (ownContentBrowser.get()));
}

BasePluginEditor::BasePluginEditor (BasePlugin& e)
    : FrontWindow (static_cast<juce::Component&> (*this)),
      engine (&e),
      parameterManager (&e.getParameterManager()),
      hostType ((int) juce::PluginHostType().type),
      hostIsLive (juce::PluginHostType().isAbletonLive())
{
    skinLoader = std::make_unique<SkinLoader> (*this);

    setLookAndFeel (&lookAndFeel);
    addMouseListener (&tooltipHover, true);

    interaction = std::make_unique<ControlInteraction> (*this);
    interaction->setHostType (hostType);

    // Parameters made after the editor are not followed.
    for (auto* p : parameterManager->getParameterList())
        p->addAsyncListener (this);

    setSize (800, 600);
}

BasePluginEditor::~BasePluginEditor()
{
    // Nothing may call in while the rest goes.
    stopTimers();
    cancelPendingUpdate();
    skinSizeAlertTrigger.cancelPendingUpdate();

    // Its windows and a pending MIDI learn go while the editor is whole.
    removeMouseListener (&tooltipHover);
    tooltipWindow.reset();
    removeGuiRoot();
    interaction->setPresetBrowser (nullptr);
    contentBrowser = nullptr;
    interaction.reset();
    hideAll();
    removeAllChildren();
    ownContentBrowser.reset();

    for (auto* p : parameterManager->getParameterList())
        p->removeAsyncListener (this);

    setLookAndFeel (nullptr);
    fileChooser.reset();
    summaryWindow.reset();
    skinErrorAlert.reset();
    skinLoader.reset();
    skinSizeAlert.reset();
    systemScaleAlert.reset();
    restoreFactoryAlert.reset();
    saveDefaultAlert.reset();
    menuTarget.reset();
}

void BasePluginEditor::setHostNotification (std::function<void (const juce::AudioProcessorListener::ChangeDetails&)> notify)
{
    notifyHostStateChanged = std::move (notify);
}

void BasePluginEditor::startTimers()
{
    engineTick.start (enginePollMs);
    windowEvents.start();
}

void BasePluginEditor::stopTimers()
{
    engineTick.stop();
    windowEvents.stop();
    steadyWindow.follow (nullptr);
    frameTick.reset();
    applierStopped.store (true);
    stateApplier.stop();
    nextApply.stop();

    if (skinLoader != nullptr)
        skinLoader->stop();
}

void BasePluginEditor::timerTick()
{
    // Made here, on the message thread, once the timers run; it follows the editor from
    // window to window.
    if (frameTick == nullptr)
        frameTick = std::make_unique<juce::VBlankAttachment> (this, [this]
        {
            GuardedTimer::runDueTimers (frameInterval.frame (juce::Time::getMillisecondCounterHiRes()));
        });

    // Reading the engine costs more than it looks: on an idle thread every reading misses the cache.
    if (isEngineDisplayQuiet() && ++quietTicksSkipped < 4)
        return;

    quietTicksSkipped = 0;

    if (! isLoadingSkin())
        updateFromEngine (isVisible());
}

void BasePluginEditor::TooltipHover::mouseEnter (const juce::MouseEvent&)
{
    if (editor.tooltipWindow == nullptr)
    {
        editor.tooltipWindow = std::make_unique<juce::TooltipWindow> (&editor, 1000);
        editor.tooltipWindow->setOpaque (false);
    }
}

void BasePluginEditor::TooltipHover::mouseExit (const juce::MouseEvent& e)
{
    // The component the mouse moves to is already the one under it here.
    auto* under = e.source.getComponentUnderMouse();

    if (under == nullptr || ! (under == &editor || editor.isParentOf (under)))
        editor.tooltipWindow.reset();
}

bool BasePluginEditor::isAax() const
{
    return engine->getWrapperType() == (int) juce::AudioProcessor::wrapperType_AAX;
}

bool BasePluginEditor::commandPressed (int parameterIndex)
{
    return interaction->commandPressed (parameterIndex);
}

void BasePluginEditor::notifyHost()
{
    // The interaction applies the host-type rule.
    interaction->notifyHost();
}

void BasePluginEditor::visibilityChanged()
{
    if (! isVisible())
        juce::PopupMenu::dismissAllActiveMenus();

    updateFromEngine (isVisible());
}

void BasePluginEditor::resized()
{
    repaint();

    if (windowSizeChanged)
        windowSizeChanged();

    keepWindowOnScreenSoon();
}

void BasePluginEditor::windowSizeWillChange()
{
    steadyWindow.holdFrame();
}

void BasePluginEditor::keepWindowOnScreenSoon()
{
    // The application's own window grows where it stands (holdFrame); once it has taken the new
    // size it is moved back onto the screen where it would reach past it (a plug-in's window is
    // its host's to place).
    if (engine->getWrapperType() == (int) juce::AudioProcessor::wrapperType_Standalone)
    {
        juce::Component::SafePointer<BasePluginEditor> safe (this);
        juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->keepWindowOnScreen(); });
    }
}

void BasePluginEditor::parentHierarchyChanged()
{
    if (engine->getWrapperType() != (int) juce::AudioProcessor::wrapperType_Standalone)
        return;

    auto* top = getTopLevelComponent();
    steadyWindow.follow (top != this && top->isOnDesktop() ? top : nullptr);
}

void BasePluginEditor::keepWindowOnScreen()
{
    auto* top = getTopLevelComponent();

    if (top == nullptr || top == this || ! top->isOnDesktop())
        return;

    // By the window manager's frame where the window system shows it: the frame's top-left
    // corner goes on the screen. The frame's size is the one it has around the window's new
    // size (the manager may not have followed yet).
    const auto frame = WindowFrame::measure (*top);
    const auto size = top->getBounds().getBottomRight() - top->getPosition();
    const auto bounds = frame ? frame->aroundContentOfSize (size) : top->getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);

    if (display == nullptr)
        return;

    const auto kept = keptOnScreen (bounds, display->userArea);

    if (kept != bounds)
        top->setTopLeftPosition (frame ? frame->positionForFrameAt (kept.getPosition()) : kept.getPosition());
}

//==============================================================================
void BasePluginEditor::parameterChanged (Parameter* parameter)
{
    if (isLoadingSkin() || parameter == nullptr)
        return;

    handleParameterChange (parameter);

    if (engine->getPresetTypeInfo (BasePlugin::editorViewPresetType).parameterIds.contains (parameter->getIndex()))
        askToPublish();
}

void BasePluginEditor::askToPublish()
{
    publishWanted.store (true);
    askForPacedTurn();
}

void BasePluginEditor::handleParameterChange (Parameter* parameter)
{
    const int index = parameter->getIndex();

    // A momentary command: acts on true and is set back.
    if (index == settingsParameter && parameter->getBoolValue())
    {
        parameter->setBoolValue (false, true);
        showSettingsMenu();
        return;
    }

    interaction->handleParameterChange (parameter);
}

juce::String BasePluginEditor::getParameterValueText (Parameter* parameter)
{
    return parameter != nullptr ? parameter->getDisplayText() : juce::String();
}

void BasePluginEditor::refreshParameter (int index)
{
    if (auto* p = parameterManager->getParameter (index))
        handleParameterChange (p);
}

juce::Component* BasePluginEditor::createAboutWindow()
{
    AboutWindow::Options options;
    options.showCredits = engine->showsCredits();
    options.creditsText = engine->getCreditsText();
    options.aboutLogo = getAboutLogo();
    return new AboutWindow (*engine, options);
}

juce::Component* BasePluginEditor::createSummaryWindow (const juce::String& title)
{
    auto* window = new HostAutomationWindow (*engine);
    window->titleLabel.setText (title, juce::dontSendNotification);
    return window;
}

bool BasePluginEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    for (int i = getNumEntries(); --i >= 0;)
        if (auto* window = getEntry (i).window.getComponent())
            if (window->isVisible())
                return window->keyPressed (key) || escapePressed();

    return escapePressed();
}

void BasePluginEditor::presetNameDisplayAction (PresetNameDisplay* display, int action)
{
    interaction->presetNameDisplayAction (display, action);
}

void BasePluginEditor::showAboutWindow()
{
    std::unique_ptr<juce::Component> window (createAboutWindow());

    if (window != nullptr)
        interaction->showAboutWindow (std::move (window), getAboutWindowBounds());
}

void BasePluginEditor::showSummaryWindow()
{
    const auto title = engine->hasHostAutomationMap() ? "MIDI / Automation Summary" : "MIDI Summary";
    std::unique_ptr<juce::Component> window (createSummaryWindow (title));

    if (window == nullptr)
        return;

    if (summaryWindow != nullptr)
        hideWindow (summaryWindow.get());

    summaryWindow = std::move (window);
    summaryWindow->sendLookAndFeelChange();
    addChildComponent (*summaryWindow);
    auto area = getLocalBounds().reduced (50);
    scaledGui.setScaledBounds (*summaryWindow, area.withSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight())));
    showWindow (this, summaryWindow.get(), nullptr, juce::Justification::centred, juce::Justification::centred, {},
                FrontWindow::popup);
}

//==============================================================================
// State

bool BasePluginEditor::isStateXml (const juce::XmlElement& element) const
{
    return element.getTagName().equalsIgnoreCase (getStateTagName());
}

std::unique_ptr<juce::XmlElement> BasePluginEditor::buildStateXml()
{
    auto xml = std::make_unique<juce::XmlElement> (getStateTagName());
    xml->setAttribute ("systemScale", (double) systemScale);

    // Until a skin is built the requested one is the choice: a project saved before the
    // editor was first shown must not lose it.
    auto skin = getCurrentSkin();

    if (skin.isEmpty())
        skin = getRequestedSkin();

    auto* skinElement = xml->createNewChildElement ("Skin");
    skinElement->setAttribute ("theme", skin.theme);
    skinElement->setAttribute ("name", skin.name);

    if (auto preset = engine->createPresetXml (BasePlugin::editorViewPresetType))
        xml->addChildElement (preset.release());

    const auto browsers = createBrowsersState();

    if (browsers.isValid())
        if (auto browsersXml = browsers.createXml())
            xml->addChildElement (browsersXml.release());

    return xml;
}

void BasePluginEditor::publishState()
{
    publishWanted.store (false);
    auto xml = buildStateXml();
    const juce::ScopedLock sl (stateLock);
    publishedState = std::move (xml);
}

std::unique_ptr<juce::XmlElement> BasePluginEditor::createStateXml (int)
{
    if (isMessageThread())
    {
        // A state brought in on another thread and not yet applied comes first.
        applyPendingState();
        publishState();
    }

    const juce::ScopedLock sl (stateLock);
    return publishedState != nullptr ? std::make_unique<juce::XmlElement> (*publishedState) : nullptr;
}

void BasePluginEditor::setStateFromXml (const juce::XmlElement& element)
{
    if (! isStateXml (element))
        return;

    if (isMessageThread())
    {
        {
            const juce::ScopedLock sl (stateLock);
            pendingState.reset();
        }

        applyStateNow (element);
        return;
    }

    // The host's thread: the element is kept (and is what the host gets back until the message
    // thread has applied it).
    {
        const juce::ScopedLock sl (stateLock);
        pendingState = std::make_unique<juce::XmlElement> (element);
        publishedState = std::make_unique<juce::XmlElement> (element);
    }

    askForPacedTurn();
}

void BasePluginEditor::askForPacedTurn()
{
    if (! applyAsked.exchange (true))
        stateApplier.trigger();
}

void BasePluginEditor::applyPacedState()
{
    if (DeliveryPacing::postpone (nextApply, applierStopped))
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    applyPendingState();

    if (publishWanted.load())
        publishState();

    DeliveryPacing::ended (started);

    // A state that came while this applied comes from the timer, not as a message posted at
    // once. One that comes after the flag is down asks itself.
    applyAsked.store (false);
    bool waiting = false;

    {
        const juce::ScopedLock sl (stateLock);
        waiting = pendingState != nullptr;
    }

    waiting = waiting || publishWanted.load();

    if (waiting && ! applyAsked.exchange (true) && ! applierStopped.load())
        nextApply.start (nextApplyMs);
}

void BasePluginEditor::applyPendingState()
{
    std::unique_ptr<juce::XmlElement> state;

    {
        const juce::ScopedLock sl (stateLock);
        state = std::move (pendingState);
    }

    if (state != nullptr)
        applyStateNow (*state);
}

void BasePluginEditor::applyStateNow (const juce::XmlElement& element)
{
    const float s = clampScale (element.getDoubleAttribute ("systemScale", 1.0));

    if (s != systemScale)
    {
        previousSystemScale = systemScale;
        systemScale = s;
        applyScaleTransform();
    }

    // Child tags are compared ignoring case; the first of each kind counts.
    auto firstChild = [&element] (const char* tag) -> const juce::XmlElement*
    {
        for (auto* child : element.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;

        return nullptr;
    };

    if (auto* skinElement = firstChild ("Skin"))
    {
        const auto name = skinElement->getStringAttribute ("name");
        const auto theme = skinElement->hasAttribute ("theme") ? skinElement->getStringAttribute ("theme") : getDefaultSkinTheme();
        auto key = makeSkinKey (theme, name);

        if (findSkin (key) < 0)
            key = makeSkinKey (getDefaultSkinTheme(), name);

        if (findSkin (key) >= 0)
            selectSkin (key, false, false);
    }

    // The view values ("Preset") are the engine's: it applied them to the parameters when it
    // handed this element over, on the restoring thread, so that they act with no window too.

    if (auto* browsers = firstChild ("Browsers"))
        setBrowsersState (juce::ValueTree::fromXml (*browsers));

    stateRestored();
    publishState();
}

juce::ValueTree BasePluginEditor::createBrowsersState()
{
    juce::ValueTree tree ("Browsers");

    for (int type = 0; type < engine->getNumPresetTypes(); ++type)
        if (auto* browser = getContentBrowser (type))
        {
            auto state = browser->saveState();

            if (state.isValid())
                tree.appendChild (state, nullptr);
        }

    return tree;
}

void BasePluginEditor::setBrowsersState (const juce::ValueTree& tree)
{
    if (! tree.hasType ("Browsers"))
        return;

    for (const auto& child : tree)
    {
        const int type = engine->getPresetTypeIndex (child.getProperty ("name").toString());

        if (type < 0)
            continue;

        if (auto* browser = getContentBrowser (type))
            browser->restoreState (child);
    }
}

//==============================================================================
void BasePluginEditor::alertWindowResult (K48::AlertWindow* alert, int resultId)
{
    if (alert == nullptr)
        return;

    // Each alert is deleted after its answer; the member is cleared first.
    auto take = [alert] (auto& member)
    {
        if (member.get() != alert)
            return false;

        // The alert touches nothing after telling its caller, so it can go here.
        member.reset();
        return true;
    };

    if (take (skinSizeAlert))
    {
        if (resultId == K48::AlertWindow::cancelId)
            selectSkin (getPreviousSkin(), false, true);
        else if (resultId == K48::AlertWindow::okId)
            notifyHost();
    }
    else if (take (systemScaleAlert))
    {
        if (resultId == K48::AlertWindow::cancelId)
        {
            const float s = clampScale (previousSystemScale);

            if (s != systemScale)
            {
                previousSystemScale = systemScale;
                systemScale = s;

                if (! isAax())
                    applyScaleTransform();

                publishState();
            }
        }
        else if (resultId == K48::AlertWindow::okId)
        {
            notifyHost();
        }
    }
    else if (take (restoreFactoryAlert))
    {
        if (resultId == K48::AlertWindow::okId)
            engine->restoreDefaultState();
    }
    else if (take (saveDefaultAlert))
    {
        if (resultId == K48::AlertWindow::okId && ! engine->saveDefaultState())
            showSaveFailure ("Save default state", "The default state could not be saved.");
    }
    else if (! take (skinErrorAlert))
    {
        take (saveErrorAlert);
    }
}
