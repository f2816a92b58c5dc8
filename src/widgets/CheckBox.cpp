#include "widgets/CheckBox.h"

#include "widgets/DefaultLookAndFeel.h"
#include "widgets/EditorClick.h"

namespace
{
// A tick in opaque black, so the theme can recolour it by exact-colour replacement.
const char tickSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 512 512\">"
    "<path fill=\"#000000\" d=\"M 40 276 L 112 204 L 200 292 L 400 92 L 472 164 L 200 436 Z\"/>"
    "</svg>";

} // namespace

CheckBox::CheckBox (const juce::String& name)
    : juce::TextButton (name)
{
    tick = createDrawableFromSvg (tickSvg, (int) sizeof (tickSvg) - 1);

    // A button takes its name as its text; a check box's caption is only what it is given.
    setButtonText ({});
    setWantsKeyboardFocus (false);
    setClickingTogglesState (true);

    if (tick != nullptr)
    {
        tick->setInterceptsMouseClicks (false, false);
        addChildComponent (tick.get());
    }

    sharedTheme->listeners.add (this);
    recolourTick();
    updateTick();
}

CheckBox::~CheckBox()
{
    sharedTheme->listeners.remove (this);

    if (tick != nullptr)
        removeChildComponent (tick.get());
}

bool CheckBox::isShownDisabled() const
{
    // isEnabled also looks at the parents.
    return ! isEnabled();
}

void CheckBox::updateTick()
{
    if (tick == nullptr)
        return;

    tick->setAlpha (isShownDisabled() ? 0.5f : 1.0f);
    tick->setVisible (getToggleState());
}

juce::Rectangle<int> CheckBox::getBoxArea() const
{
    const int w = getWidth();
    const int h = getHeight();
    const int m = juce::jmin (w, h);

    // With a caption the box sits at the left, so the caption that starts at 1.2 x height
    // is never drawn under it.
    if (hasCaption())
        return { 0, h / 2 - m / 2, m, m };

    return { w / 2 - m / 2, h / 2 - m / 2, m, m };
}

bool CheckBox::hasCaption() const
{
    return getButtonText().isNotEmpty() && getWidth() > getHeight();
}

juce::Rectangle<int> CheckBox::getCaptionArea() const
{
    const int left = (int) std::floor (1.2 * getHeight());
    return { left, 0, juce::jmax (0, getWidth() - left), getHeight() };
}

//==============================================================================
void CheckBox::recolourTick()
{
    const auto& theme = GlobalGuiTheme::forComponent (this, *sharedTheme);
    const auto themeColour = theme.colours[0];

    // The tick remembers its colour, so it follows every later theme change too, not only
    // the first one away from black.
    if (tick == nullptr || themeColour == tickColour)
        return;

    tick->replaceColour (tickColour, themeColour);
    tickColour = themeColour;
}

void CheckBox::globalGuiThemeChanged()
{
    recolourTick();
}

void CheckBox::lookAndFeelChanged()
{
    juce::TextButton::lookAndFeelChanged();
    recolourTick();
}

void CheckBox::parentHierarchyChanged()
{
    juce::TextButton::parentHierarchyChanged();
    // Moved under another editor: its theme may be another one.
    recolourTick();
}

void CheckBox::enablementChanged()
{
    juce::TextButton::enablementChanged();
    updateTick();
    repaint();
}

void CheckBox::resized()
{
    if (tick == nullptr)
        return;

    const float s = juce::jmax (0.0f, 0.6f * (float) juce::jmin (getWidth(), getHeight()));

    if (s <= 0.0f)
        return;

    tickLaidOutForCaption = hasCaption();
    const int centreX = tickLaidOutForCaption ? juce::jmin (getWidth(), getHeight()) / 2 : getWidth() / 2;
    const juce::Rectangle<float> square ((float) centreX - s / 2.0f, (float) (getHeight() / 2) - s / 2.0f, s, s);
    tick->setTransformToFit (square, juce::RectanglePlacement (juce::RectanglePlacement::centred));
}

//==============================================================================
void CheckBox::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftToEditor (e))
        return;

    pressTaken = true;
    juce::TextButton::mouseDown (e);
}

void CheckBox::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressTaken)
        return;

    juce::TextButton::mouseDrag (e);
}

void CheckBox::mouseUp (const juce::MouseEvent& e)
{
    // A release with Shift or another button held still finishes the press it belongs to.
    if (! std::exchange (pressTaken, false) && isLeftToEditor (e))
        return;

    juce::TextButton::mouseUp (e);
}

//==============================================================================
void CheckBox::paintButton (juce::Graphics& g, bool, bool)
{
    // An editor of its own may have changed its theme; the repaint that follows shows it.
    recolourTick();

    // A caption given or taken since the last layout moves the box, and the tick with it.
    if (tickLaidOutForCaption != hasCaption())
        resized();

    const auto box = getBoxArea();
    const bool disabled = isShownDisabled();
    const auto stateAlpha = (juce::uint8) (disabled ? 128 : 255);

    const auto fill = findColour (fillColourId);
    if (fill.getAlpha() != 0)
        fillRoundedRectangle (g, box, 4.0f, fill.withAlpha (stateAlpha));

    const auto outline = findColour (outlineColourId);
    if (outline.getAlpha() != 0)
    {
        g.setColour (outline.withAlpha (stateAlpha));
        strokeRoundedRectangle (g, box, 4.0f, 1.0f);
    }

    const auto text = getButtonText();
    if (text.isNotEmpty())
    {
        auto textColour = findColour (juce::Label::textColourId);
        if (disabled)
            textColour = textColour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (textColour.getAlpha() * 0.5)));

        // The font is asked for at the box's height: at height 0 the look-and-feel's font
        // has no size and the caption would never show.
        g.setFont (getLookAndFeel().getTextButtonFont (*this, getHeight()));
        g.setColour (textColour);
        g.drawText (text, getCaptionArea(), juce::Justification::centredLeft, false);
    }
}

void CheckBox::buttonStateChanged()
{
    juce::TextButton::buttonStateChanged();

    // A state shown because the parameter changed is never written back.
    if (! isUpdatingFromParameter())
        writeState();

    updateTick();
}

void CheckBox::writeState()
{
    auto* p = getParameter (0);

    // The button reports hover and press changes too; only a new state is written.
    if (p == nullptr || p->getBoolValue() == getToggleState())
        return;

    p->beginChangeGesture();
    p->setBoolValue (getToggleState(), true);
    p->endChangeGesture();
    notifyListeners();
}

//==============================================================================
bool CheckBox::acceptsParameter (Parameter*)
{
    return true;
}

void CheckBox::updateFromParameter (Parameter* parameter)
{
    // Only the first bound parameter drives the box.
    if (parameter == nullptr || parameter != getParameter (0))
        return;

    setToggleState (parameter->getBoolValue(), juce::dontSendNotification);
    updateTick();
}
