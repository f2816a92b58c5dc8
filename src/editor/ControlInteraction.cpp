/*
 * Turns mouse gestures on the editor's controls and preset-bar commands into tooltips, parameter
 * popups, resets and preset loads. One mouse listener on the GUI root receives the events of the
 * controls nested in it, and the handlers reach a parameter through the ParameterController that
 * was hit. The popup, tooltip, about and summary windows are owned here by unique pointers, while
 * the FrontWindow stack shows them and reports their closing to frontWindowClosed, which deletes
 * them. The surrounding editor is reached through a Host, so the same logic can run against a
 * BasePluginEditor or another implementation.
 */
#include "editor/ControlInteraction.h"

#include "editor/BasePluginEditor.h"
#include "content/ContentLists.h"
#include "widgets/EnumDisplay.h"
#include "widgets/ImgAnim.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgSwitch.h"
#include "widgets/ScaledGUI.h"
#include "widgets/TextDisplay.h"

#include <cmath>

namespace
{
// The engine calls that name, init, reload, capture and load a preset all pass this one type, so
// the browser backup is loaded back as the type it was captured from.
constexpr int scenePresetType = 0;
constexpr int aboutIndex = 100002;

// The square root of the absolute determinant gives the uniform scale even if the transform also
// rotates or mirrors: with mat00 = mat11 = 2 and no shear the determinant is 4 and the result 2.
// Zero, NaN and infinity become 1, because placeWindow divides by the result.
float windowScale (const juce::Component& window)
{
    const auto t = window.getTransform();
    const float s = std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
    return (std::isfinite (s) && s > 0.0f) ? s : 1.0f;
}

// Moves the member out before the window is hidden and deleted, so a close report that comes
// while it goes finds the member already empty.
template <typename T>
void dropWindow (std::unique_ptr<T>& member, FrontWindow& stack)
{
    // The moved pointer lives until the if statement ends, so the window is deleted only after
    // hideWindow has returned. An empty member skips the call.
    if (auto old = std::move (member))
        stack.hideWindow (old.get());
}
} // namespace

namespace
{
// Adapter that lets a BasePluginEditor serve as the Host. It holds a plain reference, so the
// editor must outlive it.
class EditorHost : public ControlInteraction::Host
{
public:
    explicit EditorHost (BasePluginEditor& e) : editor (e) {}

    juce::Component& getEditorComponent() override { return editor; }
    FrontWindow& getFrontWindow() override { return editor; }
    BasePlugin& getEngine() override { return editor.getEngine(); }
    juce::Component* getGuiRoot() override { return editor.getGuiRoot(); }
    ImgAnim* getSettingsIcon() override { return editor.getSettingsIcon(); }
    void showSettingsMenu() override { editor.showSettingsMenu(); }
    // The editor hands over a raw pointer and ownership starts here; a null result is passed on,
    // and showAboutWindow accepts it.
    std::unique_ptr<juce::Component> createAboutWindow() override { return std::unique_ptr<juce::Component> (editor.createAboutWindow()); }
    juce::Rectangle<int> getAboutWindowBounds() override { return editor.getAboutWindowBounds(); }

    void sendHostNotification (const juce::AudioProcessorListener::ChangeDetails& details) override
    {
        // The callback may be unset, in which case the notice is dropped.
        if (editor.notifyHostStateChanged)
            editor.notifyHostStateChanged (details);
    }

    void presetNameDisplayAction (PresetNameDisplay* display, int action) override
    {
        editor.presetNameDisplayAction (display, action);
    }

private:
    BasePluginEditor& editor;
};
} // namespace

//==============================================================================
ControlInteraction::ControlInteraction (Host& h)
    : host (h),
      editor (h.getEditorComponent()),
      stack (h.getFrontWindow()),
      engine (h.getEngine()),
      hostType ((int) juce::PluginHostType().type),
      learnSession (h.getEngine().getMidiControlMap())
{
}

// The references are taken from the adapter that ownedHost keeps, so ownedHost has to be declared
// ahead of host in the class: members are initialised in declaration order, whatever the order
// written here.
ControlInteraction::ControlInteraction (BasePluginEditor& e)
    : ownedHost (std::make_unique<EditorHost> (e)),
      host (*ownedHost),
      editor (host.getEditorComponent()),
      stack (host.getFrontWindow()),
      engine (host.getEngine()),
      hostType ((int) juce::PluginHostType().type),
      learnSession (host.getEngine().getMidiControlMap())
{
}

ControlInteraction::~ControlInteraction()
{
    // Detaches first, so the root keeps no pointer to this object and no mouse event can open a
    // new window during the teardown.
    attachTo (nullptr);

    dropWindow (tooltip, stack);
    dropWindow (parameterInfo, stack);
    dropWindow (aboutWindow, stack);
    dropWindow (summaryWindow, stack);
    // Needed explicitly: dropWindow empties parameterInfo before hiding it, so the branch of
    // frontWindowClosed that cancels the learn session does not match.
    cancelPendingLearn();
}

//==============================================================================
void ControlInteraction::notifyHost()
{
    // The host type is read once in the constructor; hosts that do not take such notices are left
    // alone.
    if (! hostAcceptsStateNotices (hostType))
        return;

    host.sendHostNotification (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

// Maps a preset-bar parameter to its action. Zero means "not a preset-bar parameter", so no action
// constant may have that value.
int ControlInteraction::actionForParameter (int index) noexcept
{
    switch (index)
    {
        case ParameterManager::presetPreviousIndex: return actionPrevious;
        case ParameterManager::presetNextIndex:     return actionNext;
        case ParameterManager::presetBrowseIndex:   return actionBrowse;
        case ParameterManager::presetInitIndex:     return actionInit;
        case ParameterManager::presetReloadIndex:   return actionReload;
        case ParameterManager::presetSaveIndex:     return actionSave;
        default: return 0;
    }
}

void ControlInteraction::handleParameterChange (Parameter* parameter)
{
    // The host hears of state changes from the instance, window or not; the preset-bar
    // parameters come through commandPressed, once per rise.
    if (parameter == nullptr)
        return;

    if (parameter->getIndex() == aboutIndex && parameter->getBoolValue())
    {
        // The parameter works like a push button. It goes back to false before the window opens,
        // so the next press is a change again, and a notice about this reset fails the test above
        // instead of opening the window twice.
        parameter->setBoolValue (false, true);
        showAboutWindow (host.createAboutWindow(), host.getAboutWindowBounds());
    }
}

// The result tells whether the index belongs to the preset bar, not whether the action had an
// effect: it is true even when no browser is set.
bool ControlInteraction::commandPressed (int index)
{
    // Through the editor's own reaction, which a derived editor replaces; not reset here.
    const int action = actionForParameter (index);

    if (action == 0)
        return false;

    host.presetNameDisplayAction (presetNameDisplay.getComponent(), action);
    return true;
}

//==============================================================================
void ControlInteraction::attachTo (juce::Component* guiRoot)
{
    // The old root may have been deleted in the meantime; the stored pointer then yields null and
    // there is nothing to detach from.
    if (auto* old = attachedRoot.getComponent())
        old->removeMouseListener (this);

    attachedRoot = guiRoot;

    // The true flag also delivers events from children at any depth, which is why the handlers
    // test e.eventComponent.
    if (guiRoot != nullptr)
        guiRoot->addMouseListener (this, true);
}

// Accepts components at any depth below the root but not the root itself, so clicks on the bare
// background do nothing.
bool ControlInteraction::isInsideRoot (juce::Component* component) const
{
    auto* root = host.getGuiRoot();
    return root != nullptr && component != nullptr && component != root && root->isParentOf (component);
}

void ControlInteraction::mouseEnter (const juce::MouseEvent& e)
{
    auto* icon = host.getSettingsIcon();
    if (icon == nullptr || e.eventComponent != icon)
        return;

    // Picks frame 1 for the hover look, limited to what the image has: with two or more frames the
    // result is 1, with one frame min(1, 0) gives 0, and with none min(1, -1) is raised to 0.
    const int frame = juce::jmax (0, juce::jmin (1, icon->getNumFrames() - 1));
    if (frame != icon->getFrame())
        icon->setFrame (frame);
}

void ControlInteraction::mouseExit (const juce::MouseEvent& e)
{
    auto* icon = host.getSettingsIcon();
    if (icon != nullptr && e.eventComponent == icon && icon->getFrame() != 0)
        icon->setFrame (0);
}

void ControlInteraction::mouseDown (const juce::MouseEvent& e)
{
    // Tested ahead of isInsideRoot, so the icon responds wherever it sits, and to any mouse
    // button.
    auto* icon = host.getSettingsIcon();
    if (icon != nullptr && e.eventComponent == icon)
    {
        host.showSettingsMenu();
        return;
    }

    auto* component = e.eventComponent;
    if (! isInsideRoot (component))
        return;

    if (e.mods.isLeftButtonDown())
    {
        if (e.mods.isShiftDown())
        {
            // Passing true skips the control's resetOnDoubleClick setting; returning afterwards
            // keeps the tooltip from opening on a reset.
            resetParameterToDefault (e, true);
            return;
        }

        if (auto* controller = dynamic_cast<ParameterController*> (component))
            if (auto* p = controller->getParameter (0))
                if (engine.getParameterManager().hasValueTooltip (p))
                    showTooltipFor (p, component);
        return;
    }

    if (e.mods.isRightButtonDown())
    {
        auto* controller = dynamic_cast<ParameterController*> (component);
        auto* p = controller != nullptr ? controller->getParameter (0) : nullptr;
        if (p == nullptr)
            return;

        // Leaves a popup that is already bound to this parameter open. Going on would rebuild it
        // and cancel a learn in progress.
        if (parameterInfo != nullptr && parameterInfo->getBoundParameter() == p)
            return;
        if (dynamic_cast<StringParameter*> (p) != nullptr)
            return;

        // The popup is bound to the resolved parameter, not to the one the control holds; if
        // nothing resolves, no popup opens.
        auto& manager = engine.getParameterManager();
        if (manager.hasParameterPopup (p))
            if (auto* resolved = manager.resolveParameter (p))
                openParameterInfo (resolved, component);
    }
}

void ControlInteraction::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* component = e.eventComponent;
    if (! e.mods.isLeftButtonDown() || ! isInsideRoot (component))
        return;

    // Switches, buttons and displays use the second click themselves.
    if (dynamic_cast<ImgSwitch*> (component) != nullptr || dynamic_cast<TextDisplay*> (component) != nullptr
        || dynamic_cast<PresetNameDisplay*> (component) != nullptr || dynamic_cast<EnumDisplay*> (component) != nullptr
        || dynamic_cast<ImgButton*> (component) != nullptr)
        return;

    resetParameterToDefault (e, false);
}

// Shared end of shift-click and double-click. Only the double-click honours resetOnDoubleClick.
// Controls without a first parameter, and parameters that do not resolve, are ignored.
void ControlInteraction::resetParameterToDefault (const juce::MouseEvent& e, bool fromShiftClick)
{
    auto* controller = dynamic_cast<ParameterController*> (e.eventComponent);
    if (controller == nullptr)
        return;
    if (! fromShiftClick && ! controller->resetOnDoubleClick)
        return;

    auto* p = controller->getParameter (0);
    if (p == nullptr)
        return;

    auto* resolved = engine.getParameterManager().resolveParameter (p);
    if (resolved == nullptr)
        return;

    // Back to the value of the current preset, not the table default.
    engine.revertParameterToPreset (resolved->getIndex());

    // Called after the revert, with the resolved parameter, so a listener that reads it sees the
    // state after the reset.
    if (onParameterReverted)
        onParameterReverted (resolved);
}

void ControlInteraction::showTooltipFor (Parameter* parameter, juce::Component* control)
{
    popupControl = control;
    dropWindow (tooltip, stack);
    tooltip = std::make_unique<ParameterTooltip> (*this, parameter, control);

    auto* created = tooltip.get();
    // A newer tooltip may have replaced this one by the time it closes. Comparing against the
    // captured pointer, which is never dereferenced, keeps a late call from deleting the newer
    // one.
    tooltip->onClose = [this, created]
    {
        if (tooltip.get() == created)
            tooltip.reset();
    };
}

void ControlInteraction::cancelPendingLearn()
{
    learnSession.cancel();
}

void ControlInteraction::openParameterInfo (Parameter* parameter, juce::Component* control)
{
    if (control == nullptr || parameter == nullptr)
        return;

    popupControl = control;
    // The old and the new popup share one learn session, so a learn started for the previous
    // parameter must not carry over.
    cancelPendingLearn();

    // Has to be read before dropWindow, which empties the member first; frontWindowClosed then no
    // longer recognises the popup and would not save this state.
    if (parameterInfo != nullptr)
        popupSectionExpanded = parameterInfo->isSectionExpanded();
    dropWindow (parameterInfo, stack);

    // The popup gets a pointer to the session owned here, so it must not outlive this object.
    parameterInfo = std::make_unique<ParameterInfo> (engine, parameter, popupSectionExpanded, &learnSession);
    // Scaling comes before showing, because placeWindow reads the scale from the window's
    // transform.
    ScaledGUI::forComponent (&editor).applyScale (*parameterInfo);
    parameterInfo->addInfoListener (this);
    parameterInfoShowRequested (parameterInfo.get());
}

void ControlInteraction::placeWindow (juce::Component& window, juce::Component* reference,
                                      juce::Justification windowJustification,
                                      juce::Justification referenceJustification, juce::Point<int> offset, int mode)
{
    // A null reference means the window is placed against the whole editor.
    if (reference == nullptr)
        reference = &editor;

    const auto area = editor.getLocalArea (reference, reference->getLocalBounds());
    const auto position = FrontWindow::computePosition (area, editor.getLocalBounds(), window, windowJustification,
                                                        referenceJustification, offset);
    // Bounds are set in the window's own untransformed coordinates, while the position is in
    // editor coordinates, so it is divided by the scale: x = 300 at scale 2 is set as 150, which
    // the transform brings back to 300. Width and height are already unscaled and stay as they
    // are.
    const float inverse = 1.0f / windowScale (window);
    window.setBounds ((int) ((float) position.x * inverse), (int) ((float) position.y * inverse), window.getWidth(),
                      window.getHeight());

    // This object hears the close report, so it can delete what it owns.
    stack.addWindow (&window, mode, this);
}

void ControlInteraction::parameterInfoShowRequested (ParameterInfo* popup)
{
    if (popup == nullptr)
        return;

    auto* root = host.getGuiRoot();
    const int limit = root != nullptr ? root->getWidth() : editor.getWidth();

    // The control may be gone by now; the editor's own bounds then stand in for it.
    auto* control = popupControl.getComponent();
    const auto area = control != nullptr ? editor.getLocalArea (control, control->getLocalBounds())
                                         : editor.getLocalBounds();
    // Uses the width as seen on screen, rounded up. With a limit of 800 and a control at x = 500
    // that is 60 wide, a popup of 200 at scale 1 gives 760 and goes to the right; at scale 1.5 it
    // gives 860 and goes to the left.
    const int w = (int) std::ceil ((float) popup->getWidth() * ScaledGUI::forComponent (&editor).getScale());
    const bool fits = w + area.getX() + area.getWidth() < limit;

    if (fits)
        placeWindow (*popup, control, juce::Justification::centredLeft, juce::Justification::centredRight, { 5, 0 },
                     FrontWindow::popup);
    else
        placeWindow (*popup, control, juce::Justification::centredRight, juce::Justification::centredLeft, { -5, 0 },
                     FrontWindow::popup);
}

void ControlInteraction::parameterInfoCloseRequested (ParameterInfo* popup)
{
    // Only hides the popup; the stack's close report leads to frontWindowClosed, which deletes it.
    stack.hideWindow (popup);
}

void ControlInteraction::frontWindowClosed (juce::Component* window, juce::Component*)
{
    if (window == nullptr)
        return;

    // Windows are recognised by address. One that was taken out by dropWindow matches no member,
    // so it is not deleted a second time.
    if (window == parameterInfo.get())
    {
        // Remembered for the next popup, and read before the reset destroys the object.
        popupSectionExpanded = parameterInfo->isSectionExpanded();
        parameterInfo.reset();
        cancelPendingLearn();
    }
    else if (window == tooltip.get())
    {
        // Hidden by a click elsewhere: the gesture may never end, so it goes now.
        tooltip.reset();
    }
    else if (window == aboutWindow.get())
    {
        aboutWindow.reset();
    }
    else if (window == summaryWindow.get())
    {
        summaryWindow.reset();
    }
}

juce::Component& ControlInteraction::getTooltipOwner()
{
    return editor;
}

//==============================================================================
void ControlInteraction::showAboutWindow (std::unique_ptr<juce::Component> window, juce::Rectangle<int> bounds)
{
    // The previous window goes even if the new one is null, so passing null simply closes it.
    dropWindow (aboutWindow, stack);
    if (window == nullptr)
        return;

    aboutWindow = std::move (window);
    aboutWindow->sendLookAndFeelChange();
    // Added without being made visible, then given its size, because placeWindow centres the
    // window by the size it has at that moment.
    editor.addChildComponent (*aboutWindow);
    ScaledGUI::forComponent (&editor).setScaledBounds (*aboutWindow, bounds);
    placeWindow (*aboutWindow, nullptr, juce::Justification::centred, juce::Justification::centred, {},
                 FrontWindow::modalAlert);
}

void ControlInteraction::showSummaryWindow (std::unique_ptr<juce::Component> window)
{
    dropWindow (summaryWindow, stack);
    if (window == nullptr)
        return;

    summaryWindow = std::move (window);
    summaryWindow->sendLookAndFeelChange();
    // Unlike the about window, this one gets no bounds from the caller: it keeps its own size and
    // is only scaled.
    ScaledGUI::forComponent (&editor).applyScale (*summaryWindow);
    placeWindow (*summaryWindow, nullptr, juce::Justification::centred, juce::Justification::centred, {},
                 FrontWindow::popup);
}

//==============================================================================
void ControlInteraction::setPresetNameDisplay (PresetNameDisplay* display)
{
    presetNameDisplay = display;

    // The actions are combined as bits, so each constant needs a bit of its own.
    if (display != nullptr)
        display->enableActions (actionInit | actionReload);
}

int ControlInteraction::adjacentPosition (int n, int reference, int current, int step) noexcept
{
    return ContentLists::adjacentPosition (n, reference, current, step);
}

bool ControlInteraction::selectPreviousPreset (PresetBarBrowser& browser)
{
    return browser.stepEntry (-1);
}

bool ControlInteraction::selectNextPreset (PresetBarBrowser& browser)
{
    return browser.stepEntry (1);
}

void ControlInteraction::clearPresetSelection (PresetBarBrowser& browser)
{
    browser.clearSelection();
}

// Only the sign of the step counts: -3 moves back one entry, and zero moves forward. Without a
// browser nothing happens and the result is false.
bool ControlInteraction::selectAdjacentPreset (int step)
{
    if (presetBrowser == nullptr)
        return false;

    return step < 0 ? selectPreviousPreset (*presetBrowser) : selectNextPreset (*presetBrowser);
}

void ControlInteraction::presetNameDisplayAction (PresetNameDisplay* display, int action)
{
    // Ignores displays other than the registered one. If none is registered, a null display
    // matches, so commands from commandPressed still work.
    if (display == presetNameDisplay.getComponent())
        performPresetAction (action);
}

void ControlInteraction::performPresetAction (int action)
{
    switch (action)
    {
        case actionPrevious: selectAdjacentPreset (-1); break;
        case actionNext:     selectAdjacentPreset (1); break;

        case actionBrowse:
            if (presetBrowser == nullptr)
                break;
            // Browse acts as a toggle: a second press closes the open browser.
            if (presetBrowser->isOpen())
            {
                presetBrowser->close (true);
            }
            else
            {
                FrontWindow::showCentred (&editor, &presetBrowser->getBrowserComponent(), FrontWindow::modalAlert);
                presetBrowser->setModalKeys (true);
                presetBrowser->prepareOpened();
                // Taken on opening, before the user picks an entry, so that restoreBrowserBackup
                // can bring back what was loaded then.
                captureBrowserBackup();
            }
            break;

        case actionSave:
            // The dialog starts from the name of the current preset.
            if (presetBrowser != nullptr)
                presetBrowser->showSaveDialog (engine.getPresetName (scenePresetType));
            break;

        case actionInit:
            // The load comes first in the condition, so it runs without a browser too, and a
            // failed load leaves the selection as it was.
            if (engine.loadInitPreset (scenePresetType) && presetBrowser != nullptr)
                clearPresetSelection (*presetBrowser);
            break;

        case actionReload:
            engine.reloadCurrentPreset (scenePresetType);
            break;

        default:
            break;
    }
}

void ControlInteraction::captureBrowserBackup()
{
    // Cleared first so that no value from an earlier capture stays in the backup.
    browserBackup.clearParameterValues();
    engine.capturePreset (&browserBackup, scenePresetType);
}

// Needs a captureBrowserBackup before it: the backup is emptied after the load, so each capture
// serves for one restore.
void ControlInteraction::restoreBrowserBackup()
{
    // One whole load: a restore on the host's thread never comes in between.
    engine.loadPreset (browserBackup, scenePresetType);
    browserBackup.clearParameterValues();
}
