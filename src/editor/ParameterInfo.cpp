/*
 * Shows one parameter's name, value, MIDI controller and host slot in a pop-up, and its value in a
 * tooltip beside a control. Clicks in the pop-up change the engine's maps at once; OK then keeps
 * the change, while Cancel puts a cleared controller back. MidiLearnSession copies the controller
 * slots before a learn so that a cancelled session can restore them, and the pop-up may share a
 * session with its opener. Each change that adds or removes a row ends in refreshContent, which
 * lays out the content and derives the height. Listeners place and close the pop-up, and may
 * delete it while being called.
 */
#include "editor/ParameterInfo.h"

#include "widgets/FrontWindow.h"
#include "widgets/GuiUtilities.h"
#include "widgets/ScaledGUI.h"

#include <cstring>

namespace
{
// Three slider tracks with their handles (view box 576 x 512).
const char* const parameterIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 576 512\">"
    "<rect x=\"32\" y=\"88\" width=\"512\" height=\"40\" rx=\"20\"/>"
    "<rect x=\"32\" y=\"236\" width=\"512\" height=\"40\" rx=\"20\"/>"
    "<rect x=\"32\" y=\"384\" width=\"512\" height=\"40\" rx=\"20\"/>"
    "<circle cx=\"176\" cy=\"108\" r=\"64\"/>"
    "<circle cx=\"400\" cy=\"256\" r=\"64\"/>"
    "<circle cx=\"240\" cy=\"404\" r=\"64\"/>"
    "</svg>";

// A five-pin round connector (view box 512 x 512).
const char* const midiIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 512 512\">"
    "<path fill-rule=\"evenodd\" d=\"M256 16A240 240 0 1 1 255.9 16ZM256 64A192 192 0 1 0 256.1 64Z\"/>"
    "<rect x=\"226\" y=\"80\" width=\"60\" height=\"36\" rx=\"8\"/>"
    "<circle cx=\"136\" cy=\"256\" r=\"30\"/>"
    "<circle cx=\"376\" cy=\"256\" r=\"30\"/>"
    "<circle cx=\"171\" cy=\"341\" r=\"30\"/>"
    "<circle cx=\"341\" cy=\"341\" r=\"30\"/>"
    "<circle cx=\"256\" cy=\"376\" r=\"30\"/>"
    "</svg>";

const char* const caretDownSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 320 512\">"
    "<path d=\"M24 184H296L160 336Z\"/></svg>";

const char* const caretUpSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 320 512\">"
    "<path d=\"M24 328H296L160 176Z\"/></svg>";

// The icons name no fill, so SVG paints them black, and that black is what gets replaced by the
// wanted colour. Gives null when the text yields no drawable.
std::unique_ptr<juce::Drawable> svg (const char* text, juce::Colour colour)
{
    auto d = createDrawableFromSvg (text, (int) std::strlen (text));
    if (d != nullptr)
        d->replaceColour (juce::Colour (0xFF000000), colour);
    return d;
}

// Pixel sizes that the constructor and refreshContent share; the button row's height and the
// right-hand button position are worked out from them.
constexpr int buttonWidth = 95;
constexpr int buttonHeight = 25;
constexpr int margin = 8;
} // namespace

//==============================================================================
MidiLearnSession::MidiLearnSession (MidiControlMap& m) : map (m) {}

void MidiLearnSession::start (Parameter* p)
{
    // The copy is taken only when no learn is pending. Starting again, perhaps for another
    // parameter, thus keeps the slots as they were before the first start, and a cancel goes back
    // to that point.
    if (map.getLearnTarget() == nullptr)
        for (int cc = 0; cc < MidiControlMap::numControllers; ++cc)
            backup[(size_t) cc] = map.getParameterFor (cc);

    map.beginLearn (p);
}

// Leaves the slots alone, so a controller learnt by now stays assigned.
void MidiLearnSession::stop()
{
    map.endLearn();
}

// With nothing pending it returns false and touches no slot. The learn ends before the slots are
// restored, so that a controller moved meanwhile is not learnt over them.
bool MidiLearnSession::cancel()
{
    if (map.getLearnTarget() == nullptr)
        return false;

    map.endLearn();
    restoreBackup();
    return true;
}

// Say A was on controller 7 and B on 10, and A was then learnt on 10. The first loop finds A on 10
// where the backup has B and frees it; the second puts A back on 7 and B on 10.
void MidiLearnSession::restoreBackup()
{
    // A parameter holds at most one slot. First free every slot that differs from the backup,
    // then put the backed-up parameters back; each write is one atomic exchange of the map.
    for (int cc = 0; cc < MidiControlMap::numControllers; ++cc)
    {
        auto* now = map.getParameterFor (cc);
        if (now != nullptr && now != backup[(size_t) cc])
            map.assign (now, -1);
    }

    // Slots that already hold the right parameter are skipped in both loops, so assignments the
    // learn did not touch are not rewritten.
    for (int cc = 0; cc < MidiControlMap::numControllers; ++cc)
        if (auto* p = backup[(size_t) cc]; p != nullptr && map.getParameterFor (cc) != p)
            map.assign (p, cc);
}

//==============================================================================
ParameterInfo::ParameterInfo (BasePlugin& e, Parameter* p, bool sectionExpanded, MidiLearnSession* sharedSession)
    : engine (e),
      parameter (p),
      title (p != nullptr ? p->getName() : juce::String()),
      parameterIcon (svg (parameterIconSvg, juce::Colour (0xFF000000)), juce::Colour (0xFF000000)),
      midiIcon (svg (midiIconSvg, juce::Colour (0xFF000000)), juce::Colour (0xFF000000)),
      ownSession (sharedSession == nullptr ? std::make_unique<MidiLearnSession> (e.getMidiControlMap()) : nullptr),
      session (sharedSession != nullptr ? *sharedSession : *ownSession)
{
    // Takes the keys when shown: Escape closes it.
    setWantsKeyboardFocus (true);
    title.setFont (SharedFonts::regular (16.0f));
    title.setJustificationType (juce::Justification::topLeft);
    title.setBorderSize (juce::BorderSize<int> (0));

    auto& manager = engine.getParameterManager();
    // Both are read-outs: neither takes typing, so neither is drawn as a field one could type in.
    for (auto* label : { &valueLabel, &ccLabel })
    {
        label->setLookAndFeel (&labelLookAndFeel);
        label->setJustificationType (juce::Justification::left);
        label->setEditable (false, false, false);
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    }

    // A height of 11 less insets of 5 above and below leaves one pixel for the line itself;
    // refreshContent gives these lines rows of the same 11.
    for (auto* line : { &line1, &line2, &line3 })
    {
        line->insets = juce::BorderSize<int> (5, 0, 5, 0);
        line->setSize (line->getWidth(), 11);
    }

    for (auto* label : { &ccCaption, &hostCaption, &hostSlotLabel })
    {
        label->setJustificationType (juce::Justification::centredLeft);
        label->setBorderSize (juce::BorderSize<int> (0));
    }
    hostSlotLabel.setFont (SharedFonts::withStyle (14.0f, juce::Font::italic));

    // The four buttons start hidden inside buttonRow, and Learn and Clear are shown below;
    // setLearning swaps them for OK and Cancel. They refuse the keyboard focus so that a click
    // does not take the keys from the pop-up, which needs Escape.
    for (auto* b : { &learnButton, &clearButton, &okButton, &cancelButton })
    {
        b->setSize (buttonWidth, buttonHeight);
        b->setLookAndFeel (&buttonLookAndFeel);
        b->setTooltip ({});
        b->setWantsKeyboardFocus (false);
        b->addListener (this);
        buttonRow.addChildComponent (b);
    }
    learnButton.setVisible (true);
    clearButton.setVisible (true);

    // The button flips its own state on a click, so buttonClicked already finds the new state and
    // only has to lay out again.
    sectionToggle.setClickingTogglesState (true);
    sectionToggle.setWantsKeyboardFocus (false);
    sectionToggle.addListener (this);
    // Transparent in both states, so that nothing but the caret shows.
    for (int id : { (int) juce::DrawableButton::backgroundColourId, (int) juce::DrawableButton::backgroundOnColourId,
                    (int) DefaultLookAndFeel::buttonOutlineColourId, (int) DefaultLookAndFeel::buttonOutlineOnColourId })
        sectionToggle.setColour (id, juce::Colour (0x00000000));

    applyThemeColours();
    hostToggle.setWantsKeyboardFocus (false);

    // Worked out once for the life of the pop-up. True also means that parameter is not null,
    // which the code further down relies on when it asks for the index.
    hostAutomationAvailable = parameter != nullptr && engine.hasHostAutomationMap() && parameter->isAutomatable();

    addAndMakeVisible (parameterIcon);
    addAndMakeVisible (title);
    // addChildComponent leaves the visibility as set here, where addAndMakeVisible would force it
    // on. refreshContent reads this visibility to decide whether the value gets a row.
    valueLabel.setVisible (parameter != nullptr && manager.showsValueInPopup (parameter));
    addChildComponent (valueLabel);
    addAndMakeVisible (line1);
    addAndMakeVisible (midiIcon);
    addChildComponent (ccCaption);
    addAndMakeVisible (ccLabel);
    addAndMakeVisible (buttonRow);
    addAndMakeVisible (sectionToggle);
    addAndMakeVisible (line3);
    addChildComponent (line2);
    addChildComponent (hostToggle);
    addChildComponent (hostCaption);
    addChildComponent (hostSlotLabel);
    if (hostAutomationAvailable)
        for (juce::Component* c : { (juce::Component*) &line2, (juce::Component*) &hostToggle,
                                    (juce::Component*) &hostCaption, (juce::Component*) &hostSlotLabel })
            c->setVisible (true);

    addParameter (parameter);
    updateCcDisplay();
    // The pop-up already listens to this button, so a notification would run buttonClicked in the
    // middle of construction.
    sectionToggle.setToggleState (sectionExpanded, juce::dontSendNotification);

    if (hostAutomationAvailable)
        hostToggle.setToggleState (engine.getHostSlotOfParameter (parameter->getIndex()) >= 0, juce::dontSendNotification);
    // Attached after the switch shows the present state, so setting up the pop-up neither assigns
    // nor releases a slot.
    hostToggle.onClick = [this] { hostAutomationClicked(); };

    // Comes last, since the layout depends on the visibilities and toggle states set above; it
    // gives the pop-up its first size.
    refreshContent();
}

// The timer and the parameter callbacks stop first, so neither reaches a half-destroyed pop-up.
// The look-and-feel objects are members, and JUCE wants no component to be using one when it is
// destroyed, so the buttons and labels let go of them here.
ParameterInfo::~ParameterInfo()
{
    stopTimer();
    removeAllParameters();

    hostToggle.onClick = nullptr;
    sectionToggle.removeListener (this);
    for (auto* b : { &learnButton, &clearButton, &okButton, &cancelButton })
    {
        b->removeListener (this);
        b->setLookAndFeel (nullptr);
    }
    valueLabel.setLookAndFeel (nullptr);
    ccLabel.setLookAndFeel (nullptr);
}

const char* ParameterInfo::getParameterIconSvg() noexcept { return parameterIconSvg; }
const char* ParameterInfo::getMidiIconSvg() noexcept { return midiIconSvg; }

// The theme is looked up through the component's place in the hierarchy, which the constructor
// does not have yet, so the colours are fetched again on each change of parent.
void ParameterInfo::parentHierarchyChanged()
{
    applyThemeColours();
}

// The colours of the theme of the editor it is shown in (the process-wide one until then).
void ParameterInfo::applyThemeColours()
{
    auto& t = GlobalGuiTheme::forComponent (this, *theme);
    const auto& colours = t.colours;
    buttonLookAndFeel.setTheme (&t);
    labelLookAndFeel.setTheme (&t);

    parameterIcon.setIconColour (colours[0]);
    // Keeps the highlight if the theme changes during a learn. The session may be shared, so a
    // pending learn counts only when its target is this pop-up's parameter.
    midiIcon.setIconColour (session.isPending() && session.getMap().getLearnTarget() == parameter ? colours[4] : colours[0]);
    title.setColour (juce::Label::textColourId, colours[0]);
    for (auto* label : { &valueLabel, &ccLabel, &ccCaption, &hostCaption, &hostSlotLabel })
        label->setColour (juce::Label::textColourId, colours[0]);
    setAccentButtonColours (okButton, t);

    const auto caret = colours[5];
    const auto contrast = caret.contrasting (0.95f);
    auto down = svg (caretDownSvg, caret), downOver = svg (caretDownSvg, contrast);
    auto up = svg (caretUpSvg, caret), upOver = svg (caretUpSvg, contrast);
    // JUCE copies these drawables, so the local ones may go at the end of the method. The first
    // four are for the collapsed state (normal, over, down, disabled), the rest for the expanded
    // one, which shows the upward caret.
    sectionToggle.setImages (down.get(), downOver.get(), downOver.get(), nullptr, up.get(), upOver.get(), upOver.get());

    hostToggle.setColour (juce::ToggleButton::textColourId, colours[0]);
    hostToggle.setColour (juce::ToggleButton::tickColourId, colours[0]);
    repaint();
}

void ParameterInfo::paint (juce::Graphics& g)
{
    g.fillAll (GlobalGuiTheme::forComponent (this, *theme).colours[9]);
    g.setColour (SharedIdentifiers::parameterPopupColour());
    g.drawRect (getLocalBounds(), 1);
}

void ParameterInfo::updateFromParameter (Parameter* p)
{
    // A display text of several lines is joined to fit the single row: "Saw" and "Sync" on two
    // lines become "Saw, Sync". A null parameter leaves the old text.
    if (p != nullptr)
        valueLabel.setText (p->getDisplayText().replace ("\n", ", "), juce::dontSendNotification);
}

void ParameterInfo::updateCcDisplay()
{
    const int cc = engine.getMidiControlMap().getControllerFor (parameter);
    // Controller 0 is a valid number, so only a negative one counts as unassigned and shows as
    // dashes.
    ccLabel.setText (cc >= 0 ? "# " + juce::String (cc) : juce::String ("# ---"), juce::dontSendNotification);
}

// Means "waiting for OK or Cancel" rather than a running MIDI learn: Clear uses it too, with no
// learn pending. The section toggle is disabled meanwhile, so that the section cannot be folded
// away with its OK and Cancel buttons.
void ParameterInfo::setLearning (bool shouldLearn)
{
    learning = shouldLearn;
    learnButton.setVisible (! learning);
    clearButton.setVisible (! learning);
    okButton.setVisible (learning);
    cancelButton.setVisible (learning);
    sectionToggle.setEnabled (! learning);
}

// Ends the learn but keeps its result. The controller read-out is not refreshed here, and with the
// timer stopped nothing else does it, so a caller that stays open has to call updateCcDisplay.
void ParameterInfo::stopLearning()
{
    session.stop();

    if (midiIcon.getIconColour() != juce::Colour (0xFF000000))
    {
        midiIcon.setIconColour (juce::Colour (0xFF000000));
        midiIcon.repaint();
    }
    stopTimer();
}

// Runs every 50 ms from a click on Learn until stopLearning. The read-out is polled from the map,
// so a controller assigned during the learn shows up with the next tick.
void ParameterInfo::timerCallback()
{
    updateCcDisplay();
}

// Walks from the last listener to the first, so one that removes itself does not make the walk
// skip another. The pop-up may no longer exist when this returns, so callers must not touch a
// member afterwards.
template <typename Fn>
void ParameterInfo::callListeners (Fn&& fn)
{
    // A listener may delete the pop-up: the walk ends as soon as it is gone.
    juce::Component::SafePointer<ParameterInfo> self (this);
    for (int i = infoListeners.size(); --i >= 0 && self != nullptr;)
        if (auto* l = infoListeners[i])
            fn (*l);
}

void ParameterInfo::buttonClicked (juce::Button* button)
{
    auto& map = engine.getMidiControlMap();

    if (button == &learnButton)
    {
        session.start (parameter);
        midiIcon.setIconColour (GlobalGuiTheme::forComponent (this, *theme).colours[4]);
        setLearning (true);
        startTimer (50);
    }
    else if (button == &clearButton)
    {
        // The map changes at once and the old controller is kept for Cancel. For a parameter on
        // 74, clearedCc becomes 74 and the read-out shows dashes; Cancel assigns 74 again, while
        // OK has nothing left to write.
        clearedCc = map.getControllerFor (parameter);
        if (clearedCc >= 0)
            map.assign (parameter, -1);
        updateCcDisplay();
        setLearning (true);
    }
    else if (button == &okButton)
    {
        // After a Clear there is usually no learn to end, so the session is asked first. The close
        // request stays the last statement because a listener may delete the pop-up.
        if (session.isPending())
            stopLearning();
        setLearning (false);
        callListeners ([this] (Listener& l) { l.parameterInfoCloseRequested (this); });
    }
    else if (button == &cancelButton)
    {
        // A learn ends here keeping the controller learnt so far (closing the pop-up takes a
        // pending learn back); a clear is taken back.
        if (session.isPending())
        {
            stopLearning();
        }
        else if (clearedCc >= 0)
        {
            map.assign (parameter, clearedCc);
        }
        // Forgotten once used, so that a Cancel after a later learn does not bring back an old
        // controller.
        clearedCc = -1;
        updateCcDisplay();
        setLearning (false);
    }
    else if (button == &sectionToggle)
    {
        // Laid out before the listeners are called, so they place the pop-up with its new height.
        refreshContent();
        callListeners ([this] (Listener& l) { l.parameterInfoShowRequested (this); });
    }
}

// Other keys return false and travel on to the parent. Unlike OK, Escape does not end a pending
// learn before asking to be closed, so the listener still finds it pending and can take it back.
bool ParameterInfo::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    callListeners ([this] (Listener& l) { l.parameterInfoCloseRequested (this); });
    return true;
}

void ParameterInfo::hostAutomationClicked()
{
    if (parameter == nullptr)
        return;

    if (hostToggle.getToggleState())
    {
        // Takes the lowest free slot: with slots 0 and 1 in use, the parameter goes to 2, which
        // the pop-up shows as 3.
        for (int slot = 0; slot < engine.getNumHostSlots(); ++slot)
        {
            if (engine.getHostSlotParameter (slot) == nullptr)
            {
                engine.assignHostAutomationSlot (slot, parameter, true);
                break;
            }
        }

        // With no free slot nothing is assigned; the switch stays on and no slot row shows.
    }
    else
    {
        engine.releaseHostAutomationSlot (parameter);
    }

    // Assigning or releasing a slot adds or removes the slot row, and with it changes the height.
    refreshContent();
}

// Rebuilds the grid from the present toggle states, visibilities and host slot, then takes the
// pop-up's height from the last row. It has to run after any change to one of these.
void ParameterInfo::refreshContent()
{
    const bool expanded = sectionToggle.getToggleState();
    ccCaption.setVisible (expanded);
    buttonRow.setVisible (expanded);

    const int W = popupWidth;
    // Measured first, because the title's height becomes the first grid row. Its column is W - 41
    // wide (two margins of 8, the icon column of 20 and a gap of 5), so wrapping at W - 42 keeps
    // the text inside.
    getLabelTextHeight (title, W - margin - 34);

    int slot = -1;
    if (parameter != nullptr && engine.hasHostAutomationMap())
        slot = engine.getHostSlotOfParameter (parameter->getIndex());
    hostSlotLabel.setText (slot >= 0 ? "Host Parameter Slot: " + juce::String (slot + 1) : juce::String(),
                           juce::dontSendNotification);

    using Track = juce::Grid::TrackInfo;
    using Px = juce::Grid::Px;
    using Fr = juce::Grid::Fr;
    // Makes an item span both columns; other items take one cell each.
    const auto both = [] (juce::Component& c) { return juce::GridItem (c).withColumn ({ juce::GridItem::Span (2), {} }); };

    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.autoRows = Track (Fr (1));
    grid.autoColumns = Track (Fr (1));
    grid.columnGap = Px (5);
    grid.rowGap = Px (6);
    grid.templateColumns = { Track (Px (20)), Track (Fr (1)) };

    // Items flow into the cells in the order they are added, so each row's track and its items
    // must be added in step, here and in the branches below. One item too few would shift the rest
    // into the wrong cells.
    grid.templateRows.add (Track (Px (title.getHeight())));
    grid.items.add (juce::GridItem (parameterIcon), juce::GridItem (title));

    if (valueLabel.isVisible())
    {
        grid.templateRows.add (Track (Px (25)));
        grid.items.add (both (valueLabel));
    }

    grid.templateRows.add (Track (Px (11)));
    grid.items.add (both (line1));

    if (expanded)
    {
        grid.templateRows.add (Track (Px (20)));
        grid.templateRows.add (Track (Px (25)));
        // A row of 30 less the top margin of 5 leaves the 25 that the buttons are high.
        grid.templateRows.add (Track (Px (30)));
        grid.items.add (juce::GridItem (midiIcon), juce::GridItem (ccCaption), both (ccLabel),
                        both (buttonRow).withMargin ({ 5, 0, 0, 0 }));
    }
    else
    {
        grid.templateRows.add (Track (Px (25)));
        grid.items.add (juce::GridItem (midiIcon), juce::GridItem (ccLabel));
    }

    if (hostAutomationAvailable)
    {
        grid.templateRows.add (Track (Px (11)));
        grid.templateRows.add (Track (Px (18)));
        grid.items.add (both (line2), juce::GridItem (hostToggle).withMargin ({ 0, 0, 0, -6 }), juce::GridItem (hostCaption));
        if (slot >= 0)
        {
            grid.templateRows.add (Track (Px (18)));
            // The empty item fills the icon column, so that the slot text lines up under the
            // caption.
            grid.items.add (juce::GridItem(), juce::GridItem (hostSlotLabel));
        }
    }
    hostSlotLabel.setVisible (hostAutomationAvailable && slot >= 0);

    grid.templateRows.add (Track (Px (11)));
    grid.templateRows.add (Track (Px (5)));
    // The margin of -5 lets the toggle reach up into the gap of 6 above, so it is 10 high although
    // its row has 5.
    grid.items.add (both (line3), both (sectionToggle).withMargin ({ -5, 0, 0, 0 }));

    // The rows have fixed heights, so the 300 is just room to lay out in and does not stretch
    // them.
    grid.performLayout ({ margin, margin, W - 2 * margin, 300 - 2 * margin });

    // Counted inside buttonRow, which is W - 16 wide, so this puts a button of 95 flush with its
    // right edge. Clear and OK share that place, Learn and Cancel the left one, as setLearning
    // shows one pair at a time.
    const int rightX = W - (buttonWidth + margin + margin);
    clearButton.setTopLeftPosition (rightX, 0);
    okButton.setTopLeftPosition (rightX, 0);
    learnButton.setTopLeftPosition (0, 0);
    cancelButton.setTopLeftPosition (0, 0);

    // Collapsed, without value or host rows and with a title 20 high, the rows make 72 and the
    // four gaps 24. From a top margin of 8 the toggle ends at 104, so the pop-up is 112 high;
    // expanding it adds 62.
    setSize (W, sectionToggle.getBottom() + margin);
}

//==============================================================================
juce::String ParameterTooltipHost::getParameterTooltipText (Parameter* p)
{
    // Null gives an empty text, which ParameterTooltip turns into a size of zero.
    return p != nullptr ? p->getDisplayText() : juce::String();
}

// Turns the anchor point on the control into the one on the tooltip: centredTop becomes
// centredBottom, so the tooltip's bottom edge meets the control's top edge. Centring flags are
// kept, and flags other than these six are dropped.
int ParameterTooltip::mirrorJustification (int flags) noexcept
{
    int mirrored = flags & (juce::Justification::horizontallyCentred | juce::Justification::verticallyCentred);
    if (flags & juce::Justification::left)   mirrored |= juce::Justification::right;
    if (flags & juce::Justification::right)  mirrored |= juce::Justification::left;
    if (flags & juce::Justification::top)    mirrored |= juce::Justification::bottom;
    if (flags & juce::Justification::bottom) mirrored |= juce::Justification::top;
    return mirrored;
}

ParameterTooltip::ParameterTooltip (ParameterTooltipHost& h, Parameter* p, juce::Component* c)
    : host (h), control (c)
{
    text.setJustificationType (juce::Justification::centred);
    text.setBorderSize (juce::BorderSize<int> (4, 8, 3, 8));
    text.setColour (juce::Label::backgroundColourId, host.getTooltipBackgroundColour());
    text.setColour (juce::Label::textColourId, host.getTooltipTextColour());
    text.setColour (juce::Label::outlineColourId, host.getTooltipOutlineColour());
    text.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (text);

    // Without a parameter there is no index to ask the host about, so the tooltip goes above the
    // control.
    const int reference = p != nullptr ? host.getParameterTooltipJustification (p->getIndex())
                                       : (int) juce::Justification::centredTop;
    referenceJustification = juce::Justification (reference);
    windowJustification = juce::Justification (mirrorJustification (reference));

    ScaledGUI::forComponent (&host.getTooltipOwner()).applyScale (*this);
    addParameter (p);
}

ParameterTooltip::~ParameterTooltip()
{
    removeAllParameters();
}

void ParameterTooltip::updateFromParameter (Parameter* p)
{
    const auto content = host.getParameterTooltipText (p);
    text.setText (content, juce::dontSendNotification);

    if (content.isEmpty())
    {
        setSize (0, 0);
    }
    else
    {
        // Measures with the font the look-and-feel gives for the label, at the label's own height,
        // so the width fits what is drawn.
        const auto font = getLookAndFeel().getLabelFont (text).withHeight (text.getFont().getHeight());
        float widest = 0.0f;
        for (const auto& line : juce::StringArray::fromLines (content))
            widest = juce::jmax (widest, font.getStringWidthFloat (line));

        const auto border = text.getBorderSize();
        // The widest line decides: 61.3 rounds up to 62, and with borders of 8 on each side and 15
        // spare the label is 93 wide. The tooltip then takes over the label's size.
        const int width = (int) std::ceil (widest) + border.getLeft() + border.getRight() + 15;
        text.setTopLeftPosition (0, 0);
        getLabelTextHeight (text, width);
        setSize (text.getWidth(), text.getHeight());
    }

    // While waiting is set, an update fills and sizes the tooltip without showing it, then clears
    // the flag, so the next one places it. Later updates place it again, because its size may have
    // changed with the text.
    if (! waiting && control != nullptr && p != nullptr)
        FrontWindow::showNextTo (&host.getTooltipOwner(), this, control.getComponent(), windowJustification,
                                 referenceJustification, host.getParameterTooltipOffset (p->getIndex()));

    waiting = false;
}

// Takes the tooltip off the window stack while it still exists, since the callback below destroys
// it; without a stack there is nothing to hide.
void ParameterTooltip::gestureEnded (Parameter*)
{
    if (auto* stack = FrontWindow::findFor (this))
        stack->hideWindow (this);

    // The editor's callback deletes the tooltip (and this member with it): it runs from a copy,
    // and nothing may follow.
    if (auto callback = onClose)
        callback();
}
