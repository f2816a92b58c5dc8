/*
 * Couples a strip-drawn button with a boolean parameter in both directions. Accepted mouse input
 * goes to juce::Button, whose callbacks write the parameter: clicked for a toggle,
 * buttonStateChanged for a momentary button. Changes of the parameter arrive through
 * updateFromParameter, and isUpdatingFromParameter keeps them from being written back. Both
 * directions end in updateFrameFromState, which chooses the frame to show.
 */
#include "widgets/ImgButton.h"

#include "parameters/ParameterKinds.h"
#include "widgets/AttributeReaders.h"
#include "widgets/EditorClick.h"
#include "widgets/EmbeddedIcons.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"

namespace
{
const juce::Identifier toggleAttribute ("toggle");
const juce::Identifier clickOnPressAttribute ("clickOnPress");

constexpr int buttonPlaceholderSize = 60;
} // namespace

ImgButton::ImgButton (const juce::ValueTree& element, Skin& skin)
    : juce::Button (readText (element, SkinAttributes::name))
{
    setWantsKeyboardFocus (false);

    setClickingTogglesState (readBool (element, toggleAttribute));
    setTriggeredOnMouseDown (readBool (element, clickOnPressAttribute));

    const auto position = readPosition (element);
    // Sets only the position; the size comes from stripChanged or from the placeholder icon.
    setBounds (position.x, position.y, getWidth(), getHeight());

    if (! loadStripFromSkin (element, skin))
        setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::imgButtonPlaceholder), buttonPlaceholderSize, buttonPlaceholderSize);

    bindFromSkin (element, skin.getParameterManager());
    createContainer (element, *this);
}

ImgButton::~ImgButton()
{
    stopTimer();
    // Closes a gesture still open when the button is destroyed in the middle of a press.
    gesture.end();
}

void ImgButton::useStateFrames()
{
    stateFrames = true;
    setTriggeredOnMouseDown (false);
}

bool ImgButton::isPointerOver() const
{
    return isMouseOver (false);
}

bool ImgButton::isPointerButtonDown() const
{
    return isMouseButtonDown (false);
}

void ImgButton::updateFrameFromState()
{
    const bool disabled = ! isEnabled();
    const bool pressed = getState() == juce::Button::buttonDown;
    const bool on = getToggleState();
    int frame = 0;

    if (stateFrames)
    {
        const bool over = isPointerOver();

        // The order is the priority: disabled wins over pressed, and pressed over hover. A button
        // that is on shows 1, and 3 while the pointer is over it.
        if (disabled)
            frame = 2;
        else if (pressed)
            frame = 3;
        else if (on && over)
            frame = 3;
        else if (on || over)
            frame = 1;
    }
    else if (isToggle())
    {
        // With four frames, off is 0, off and held 1, on 2, on and held 3. With three, on and held
        // is cut back to 2 by the limit below.
        if (disabled)
            frame = 0;
        else if (strip.numFrames <= 2)
            frame = on ? 1 : 0;
        else
            frame = (on ? 2 : 0) + (isPointerOver() && isPointerButtonDown() ? 1 : 0);
    }
    else
    {
        // With baseFrame 4 the released button shows 4 and the pressed one 5, provided the strip
        // has that many frames.
        frame = disabled ? 0 : baseFrame + (pressed ? 1 : 0);
    }

    setFrame (juce::jlimit (0, juce::jmax (strip.numFrames - 1, 0), frame));
}

//==============================================================================
void ImgButton::mouseEnter (const juce::MouseEvent&)
{
    updateFrameFromState();
}

void ImgButton::mouseExit (const juce::MouseEvent&)
{
    updateFrameFromState();
}

void ImgButton::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    pressTaken = true;

    // Opened before the base class sees the press, since that call can change the state and write
    // the parameter, which has to happen inside the gesture.
    gesture.beginIfIdle (getParameter (0));

    juce::Button::mouseDown (e);
}

void ImgButton::mouseDrag (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    juce::Button::mouseDrag (e);
}

void ImgButton::mouseUp (const juce::MouseEvent& e)
{
    // Read and cleared in one step, so each accepted press covers a single release.
    const bool taken = std::exchange (pressTaken, false);

    // A release with Shift or another button held still releases what the press pressed
    // and ends its gesture; a momentary parameter is never left stuck on.
    if (! taken && isLeftToEditor (e))
        return;

    {
        // juce::Button flashes the pressed state of a click too quick to have been painted;
        // that flash is only a picture, never a second press of the parameter.
        const juce::ScopedValueSetter<bool> inRelease (releasing, true);
        juce::Button::mouseUp (e);
    }

    // Closed after the base class has handled the release, because a toggle's click or a momentary
    // button's false is written during that call.
    gesture.end();
}

void ImgButton::enablementChanged()
{
    updateFrameFromState();
}

//==============================================================================
void ImgButton::clicked (const juce::ModifierKeys&)
{
    if (isToggle() && ! isUpdatingFromParameter())
    {
        // juce::Button has already flipped the toggle state by now, so this is the new value.
        if (auto* p = getParameter (0))
            p->setBoolValue (getToggleState(), true);

        notifyListeners();
    }

    updateFrameFromState();
}

// Does nothing because the overload with modifier keys does the work and does not forward here.
void ImgButton::clicked()
{
}

void ImgButton::paintButton (juce::Graphics& g, bool, bool)
{
    drawFrame (g);
}

void ImgButton::buttonStateChanged()
{
    if (! isToggle())
    {
        const bool down = getState() == juce::Button::buttonDown && ! releasing;

        // Only a change of the pressed state is sent; moving between normal and hover leaves it
        // false and writes nothing.
        if (down != lastDownSent)
        {
            // Recorded even when the parameter caused the change. If the parameter pressed the
            // button, a user's press sends no second true, but the release still sends false.
            // Storing it before the write also keeps a nested call from sending the same state
            // again.
            lastDownSent = down;

            // A state shown because the parameter changed is not written back to it.
            if (! isUpdatingFromParameter())
            {
                if (auto* p = getParameter (0))
                    p->setBoolValue (down, true);

                notifyListeners();
            }
        }
    }

    updateFrameFromState();
}

//==============================================================================
void ImgButton::blinkToggled()
{
    repaint();
}

void ImgButton::stripChanged()
{
    if (! strip.isEmpty())
        setBounds (getX(), getY(), clampComponentSize (strip.frameWidth), clampComponentSize (strip.frameHeight));

    repaint();
}

void ImgButton::frameChanged()
{
    repaint();
}

//==============================================================================
bool ImgButton::acceptsParameter (Parameter* parameter)
{
    // A null pointer fails the cast too and is refused.
    return dynamic_cast<BoolParameter*> (parameter) != nullptr;
}

void ImgButton::updateFromParameter (Parameter* parameter)
{
    if (parameter == nullptr)
        return;

    // A toggle is set without notification, so clicked does not run. setState does reach
    // buttonStateChanged, which is why that method checks for an update in progress.
    if (isToggle())
        setToggleState (parameter->getBoolValue(), juce::dontSendNotification);
    else
        setState (parameter->getBoolValue() ? juce::Button::buttonDown : juce::Button::buttonNormal);

    // JUCE skips its state callback when the state already matches, so the frame is refreshed here
    // in either case.
    updateFrameFromState();
}
