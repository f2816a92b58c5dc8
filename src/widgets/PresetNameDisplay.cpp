/*
 * Turns mouse gestures on a preset's name into action numbers and passes them to registered
 * listeners. The bit mask in actions decides what is offered: the constructor may add the arrow
 * bits from the skin element, and enableActions adds more later. Entering the display shows the
 * arrows, which also narrows the text area, and leaving hides them again. Presses on the name,
 * arrow clicks and menu choices end in notify, the menu by way of an asynchronous callback that
 * can run long after showMenu has returned.
 */
#include "widgets/PresetNameDisplay.h"

#include "parameters/ParameterKinds.h"
#include "widgets/AttributeReaders.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/ScaledGUI.h"

namespace
{
const juce::Identifier showPrevNextId { "showPrevNext" };
} // namespace

//==============================================================================
PresetNameDisplay::ArrowButton::ArrowButton (juce::Drawable& icon, juce::Colour textColour, juce::Colour backgroundColour)
    : juce::DrawableButton ({}, juce::DrawableButton::ImageFitted)
{
    setWantsKeyboardFocus (false);
    // Recoloured before setImages, because DrawableButton keeps its own copies of the drawables it
    // is given. The caller's icon can be destroyed once this constructor ends.
    icon.replaceColour (juce::Colours::black, textColour);
    // Stored on the button itself under the text display's colour ids, where getFillColour looks
    // them up again.
    setColour (TextDisplay::textColourId, textColour);
    setColour (TextDisplay::backgroundColourId, backgroundColour);
    setImages (&icon, &icon, &icon);
}

// A press counts only while the mouse is still over the arrow: dragged off, a held arrow goes back
// to the plain background. On black with white text the fill is about 30% grey under the mouse and
// 50% when pressed.
juce::Colour PresetNameDisplay::ArrowButton::getFillColour (bool mouseOver, bool buttonDown) const
{
    const auto b = findColour (TextDisplay::backgroundColourId);
    const auto t = findColour (TextDisplay::textColourId);

    if (buttonDown && mouseOver)
        return b.interpolatedWith (t, 0.5f);
    if (mouseOver)
        return b.interpolatedWith (t, 0.3f);
    return b;
}

// Only the background is painted here; the icon is a child component of DrawableButton and draws
// itself on top. The mouse state is read from the button, not from the arguments.
void PresetNameDisplay::ArrowButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.fillAll (getFillColour (isMouseOver(), isMouseButtonDown()));
}

juce::Rectangle<float> PresetNameDisplay::ArrowButton::getImageBounds() const
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The margin comes from the width on both axes: an arrow 20 pixels square has margins of 2 and
    // a 16 pixel icon. The jmax calls below keep a very flat button from getting a negative
    // height.
    const float margin = 0.1f * w;
    return { margin, margin, juce::jmax (0.0f, w - 2.0f * margin), juce::jmax (0.0f, h - 2.0f * margin) };
}

//==============================================================================
PresetNameDisplay::PresetNameDisplay (const juce::ValueTree& element, Skin& skin)
    : TextDisplay (element, skin)
{
    // The base constructor ran before this flag was set, so the tooltip is worked out again.
    tooltipWhenTruncated = true;
    updateTooltip();

    if (readBool (element, showPrevNextId))
        actions |= actionPrevious | actionNext;

    if ((actions & (actionPrevious | actionNext)) == (actionPrevious | actionNext))
    {
        buildArrows();
        // A size set during the base constructor could not reach this class's resized, and the
        // arrows did not exist then, so they are placed now.
        resized();
    }
}

// The arrows go first, while the display they are children of, and report to, is still whole.
PresetNameDisplay::~PresetNameDisplay()
{
    nextButton.reset();
    previousButton.reset();
    listeners.clear();
}

juce::Colour PresetNameDisplay::arrowBackground (juce::Colour b, juce::Colour s)
{
    if (b.getARGB() == 0x00000000u)
    {
        // The shadow over opaque black.
        const int alpha = s.getAlpha();
        auto channel = [alpha] (juce::uint8 c) -> juce::uint8
        {
            // Full alpha must return the channel unchanged, since the division by 256 below would
            // lower it: 200 would become 199. At alpha 128, 200 gives (25600 + 127) / 256 = 100.
            if (alpha == 255)
                return c;
            return (juce::uint8) (((int) c * alpha + 127) / 256);
        };
        return juce::Colour (channel (s.getRed()), channel (s.getGreen()), channel (s.getBlue()), (juce::uint8) 255);
    }

    // Only the exact value 0x00000000 counts as no background. Any other colour is made opaque
    // first, so a fully transparent white acts as solid white under the shadow.
    return b.withAlpha ((juce::uint8) 255).overlaidWith (s);
}

void PresetNameDisplay::buildArrows()
{
    auto left = EmbeddedIcons::create (EmbeddedIcons::Id::triangleLeft);
    auto right = EmbeddedIcons::create (EmbeddedIcons::Id::triangleRight);

    // The colours are read once and stored in the arrows; a later change to the display's colours
    // does not reach them.
    const auto a = arrowBackground (findColour (backgroundColourId), findColour (shadowColourId));
    const auto t = findColour (textColourId);

    previousButton = std::make_unique<ArrowButton> (*left, t, a);
    nextButton = std::make_unique<ArrowButton> (*right, t, a);

    for (auto* arrow : { previousButton.get(), nextButton.get() })
    {
        // Added without being made visible: the arrows stay hidden until the mouse enters.
        addChildComponent (arrow);
        arrow->addListener (this);
        // The display also hears the mouse over its arrows (hover).
        arrow->addMouseListener (this, true);
    }
}

void PresetNameDisplay::resized()
{
    if ((actions & (actionPrevious | actionNext)) != (actionPrevious | actionNext) || previousButton == nullptr
        || nextButton == nullptr)
        return;

    // For a display of 100 by 20, s is 17 and m is 1: the next arrow starts at x 83 and the
    // previous one at 65.
    const int s = (int) ((float) getHeight() * 0.85f);
    const int m = (int) ((float) (getHeight() - s) * 0.5f);
    nextButton->setBounds (getWidth() - s, m, s, s);
    previousButton->setBounds (nextButton->getX() - s - m, m, s, s);
}

juce::Rectangle<float> PresetNameDisplay::getTextArea() const
{
    const juce::Rectangle<float> all (0.0f, 0.0f, (float) getWidth(), (float) getHeight());

    // The text stops a quarter of an arrow's width before the previous arrow: at 60.75 when that
    // arrow is 17 wide at x 65. Hidden arrows take no room.
    if (previousButton != nullptr && previousButton->isVisible())
        return all.withRight ((float) previousButton->getX() - 0.25f * (float) previousButton->getWidth());

    return all;
}

bool PresetNameDisplay::acceptsParameter (Parameter* parameter)
{
    // A null parameter is refused too, as the cast of null gives null.
    return dynamic_cast<StringParameter*> (parameter) != nullptr;
}

//==============================================================================
void PresetNameDisplay::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void PresetNameDisplay::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void PresetNameDisplay::enableActions (int mask)
{
    // Bits outside allActions are dropped: a mask of 0x88 adds only actionSave.
    actions |= mask & allActions;
}

void PresetNameDisplay::notify (int action)
{
    // Counting down lets a listener remove itself during its call without another being skipped.
    // If several go at once, an index past the end reads as null, which the check below catches.
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->presetNameDisplayAction (this, action);
}

void PresetNameDisplay::setArrowsVisible (bool shouldBeVisible)
{
    if (previousButton == nullptr || nextButton == nullptr)
        return;

    previousButton->setVisible (shouldBeVisible);
    nextButton->setVisible (shouldBeVisible);
    // The text area depends on whether the arrows are visible, so the name has to be drawn again
    // as well.
    repaint();
}

void PresetNameDisplay::mouseEnter (const juce::MouseEvent&)
{
    // Moving from the name onto an arrow sends an exit and then the arrow's own enter, which
    // brings the arrows back.
    setArrowsVisible (true);
}

void PresetNameDisplay::mouseExit (const juce::MouseEvent&)
{
    setArrowsVisible (false);
}

void PresetNameDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Presses on the arrows reach here too (as their mouse listener); the arrows' own clicks
    // handle those.
    if (e.eventComponent != this)
        return;

    // Tested before the name click, so a menu press never also sends actionNameClick, even when no
    // menu action is enabled and nothing opens.
    if (e.mods.isPopupMenu() || e.mods.isShiftDown())
    {
        showMenu();
        return;
    }

    if ((actions & actionNameClick) != 0)
        notify (actionNameClick);
}

void PresetNameDisplay::buttonClicked (juce::Button* button)
{
    if (button == previousButton.get())
        notify (actionPrevious);
    else if (button == nextButton.get())
        notify (actionNext);
}

//==============================================================================
juce::PopupMenu PresetNameDisplay::createMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    // Each item's id is its action bit, so the menu's result can go to notify as it is. No bit is
    // 0, which JUCE returns for a dismissed menu.
    const std::pair<int, const char*> items[] = { { actionSave, "Save" }, { actionInit, "Init" }, { actionReload, "Reload" } };
    for (const auto& [action, text] : items)
        if ((actions & action) != 0)
            menu.addItem (action, text, true, false);

    if ((actions & actionSetName) != 0)
    {
        menu.addSeparator();
        menu.addItem (actionSetName, "Set Name", true, false);
    }

    return menu;
}

bool PresetNameDisplay::showMenu()
{
    if ((actions & menuActions) == 0)
        return false;

    // Placed over the display inside its editor, so the menu opens there at any GUI scale;
    // the menu keeps the screen area, so the target need not outlive this press. Outside an
    // editor the display itself is the target.
    ScaledGUI::PopupMenuTargetComponent target (this);
    juce::Component* targetComponent = target.getParentComponent() != nullptr ? static_cast<juce::Component*> (&target) : this;

    // The menu outlives this call and the display may be deleted while it is open; the safe
    // pointer then reads null and the choice is dropped.
    juce::Component::SafePointer<PresetNameDisplay> safeThis (this);
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (targetComponent),
                                [safeThis] (int result)
                                {
                                    if (auto* display = safeThis.getComponent())
                                        display->menuItemChosen (result);
                                });
    return true;
}

void PresetNameDisplay::menuItemChosen (int result)
{
    if (result != 0)
        notify (result);
}
