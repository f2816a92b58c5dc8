// GCC 12 takes juce::ListenerList's self-unlinking walk iterator for a dangling pointer.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpragmas"
    #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include "widgets/GlobalGuiTheme.h"

#include "widgets/ThemeIcons.h"

// Copied whole into colours by setLightColours, so an entry's place is its colour index and must
// agree with darkColours. The last entry, index 29 (0xFF7D7D7D), also tints the pin-off and
// favourite-off icons.
const juce::Colour GlobalGuiTheme::lightColours[numColours] = {
    juce::Colour (0xFF000000), juce::Colour (0xFF7D7D7D), juce::Colour (0xFFFF0000), juce::Colour (0xFF838383),
    juce::Colour (0xFFF25E0D), juce::Colour (0xFF871D1D), juce::Colour (0xFF72833F), juce::Colour (0xFFE5E5E5),
    juce::Colour (0xFF514747), juce::Colour (0xFFC9C9C9), juce::Colour (0xFF000000), juce::Colour (0xFFFFFFFF),
    juce::Colour (0xFFFFFFFF), juce::Colour (0xFF747474), juce::Colour (0xFFA4A4A4), juce::Colour (0xFF6E6E6E),
    juce::Colour (0xFF838383), juce::Colour (0xFF727272), juce::Colour (0xFFF25E0D), juce::Colour (0xFFFFFFFF),
    juce::Colour (0xFFB4B4B4), juce::Colour (0xFFE2E2E2), juce::Colour (0xFF252525), juce::Colour (0xFFE5E5E5),
    juce::Colour (0xFF000000), juce::Colour (0xFFFFFFFF), juce::Colour (0xFFFFFFFF), juce::Colour (0xFFF2AF0D),
    juce::Colour (0xFFD3D3D3), juce::Colour (0xFF7D7D7D),
};

const juce::Colour GlobalGuiTheme::darkColours[numColours] = {
    juce::Colour (0xFFBBBBBB), juce::Colour (0xFF878787), juce::Colour (0xFFFF4444), juce::Colour (0xFFB7B7B7),
    juce::Colour (0xFFF25E0D), juce::Colour (0xFFF06464), juce::Colour (0xFFA7B96E), juce::Colour (0xFF484848),
    juce::Colour (0xFF998C8C), juce::Colour (0xFF5E5E5E), juce::Colour (0xFF000000), juce::Colour (0xFFFFFFFF),
    juce::Colour (0xFF494949), juce::Colour (0xFF8A8A8A), juce::Colour (0xFF777777), juce::Colour (0xFF979797),
    juce::Colour (0xFFB7B7B7), juce::Colour (0xFF4D4D4D), juce::Colour (0xFFF25E0D), juce::Colour (0xFFDEDEDE),
    juce::Colour (0xFF6F6F6F), juce::Colour (0xFF838383), juce::Colour (0xFFE9E9E9), juce::Colour (0xFF4C4C4C),
    juce::Colour (0xFFBBBBBB), juce::Colour (0xFFFFFFFF), juce::Colour (0xFF6D6D6D), juce::Colour (0xFFB6730A),
    juce::Colour (0xFF5E5E5E), juce::Colour (0xFF878787),
};

namespace
{
// Applied once in the constructor; no theme change touches the favourite-on icon afterwards.
const juce::Colour favouriteColour (0xFFFF0000);
const juce::Colour darkPinColour (0xFFBBBBBB);

// replaceColour swaps only exact matches of from, so the caller has to pass the colour the icon
// has now. That is why pinOnColour and iconColour are updated after each recolouring: with a stale
// value nothing would match and the icon would keep its old colour.
void recolour (juce::Drawable* icon, juce::Colour from, juce::Colour to)
{
    if (icon != nullptr && from != to)
        icon->replaceColour (from, to);
}
} // namespace

GlobalGuiTheme::GlobalGuiTheme()
{
    for (auto& c : colours)
        c = juce::Colour();

    pinOnIcon = ThemeIcons::createPinIcon();
    // Copied before any recolouring, so both icons of a pair start out in masterIconColour.
    pinOffIcon = pinOnIcon != nullptr ? pinOnIcon->createCopy() : nullptr;
    favouriteOnIcon = ThemeIcons::createHeartIcon();
    favouriteOffIcon = favouriteOnIcon != nullptr ? favouriteOnIcon->createCopy() : nullptr;

    // These records must be set before setLightColours runs, since it uses them as the colours to
    // replace. One iconColour serves both off icons, which are always recoloured together.
    iconColour = masterIconColour;
    pinOnColour = masterIconColour;
    recolour (favouriteOnIcon.get(), masterIconColour, favouriteColour);

    setLightColours();
}

GlobalGuiTheme::~GlobalGuiTheme() = default;

void GlobalGuiTheme::setLightColours()
{
    std::copy (std::begin (lightColours), std::end (lightColours), std::begin (colours));

    // The pinned icon goes back to its own black after a Dark theme lightened it.
    recolour (pinOnIcon.get(), pinOnColour, masterIconColour);
    pinOnColour = masterIconColour;

    // Reads the new palette, so the copy into colours has to come first. Going from Dark to Light,
    // this replaces 0xFF878787 with 0xFF7D7D7D.
    recolour (pinOffIcon.get(), iconColour, colours[29]);
    recolour (favouriteOffIcon.get(), iconColour, colours[29]);
    iconColour = colours[29];
}

void GlobalGuiTheme::setDarkColours()
{
    std::copy (std::begin (darkColours), std::end (darkColours), std::begin (colours));

    // Light grey, so the pinned icon shows on the dark background.
    recolour (pinOnIcon.get(), pinOnColour, darkPinColour);
    pinOnColour = darkPinColour;

    recolour (pinOffIcon.get(), iconColour, colours[29]);
    recolour (favouriteOffIcon.get(), iconColour, colours[29]);
    iconColour = colours[29];
}

// Unlike applyThemeName, this neither changes name nor tells the listeners; a caller that wants
// them told follows it with sendThemeChanged.
void GlobalGuiTheme::setColours (const ColourTable& table, juce::Colour pinColour)
{
    for (int i = 0; i < numColours; ++i)
        colours[i] = juce::Colour (table[i]);

    recolour (pinOnIcon.get(), pinOnColour, pinColour);
    pinOnColour = pinColour;

    recolour (pinOffIcon.get(), iconColour, colours[29]);
    recolour (favouriteOffIcon.get(), iconColour, colours[29]);
    iconColour = colours[29];
}

void GlobalGuiTheme::sendThemeChanged()
{
    listeners.call ([] (Listener& l) { l.globalGuiThemeChanged(); });
}

// The comparison ignores case, so "dark" after "Dark" returns without a broadcast. An empty name
// or "." selects Light. Any other unknown name keeps the current colours, yet is still stored and
// broadcast.
void GlobalGuiTheme::applyThemeName (const juce::String& themeName)
{
    if (themeName.equalsIgnoreCase (name))
        return;

    name = themeName;

    if (themeName.isEmpty() || themeName == "." || themeName.equalsIgnoreCase ("Light"))
        setLightColours();
    else if (themeName.equalsIgnoreCase ("Dark"))
        setDarkColours();

    // Sent last, so that listeners find the new name, colours and icons already in place.
    sendThemeChanged();
}

// The search starts at the component itself and goes up through its parents, so the nearest owner
// wins. A null component gives null.
GlobalGuiTheme::Owner* GlobalGuiTheme::findOwner (const juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* owner = dynamic_cast<Owner*> (const_cast<juce::Component*> (c)))
            return owner;

    return nullptr;
}

// The answer depends on the parent chain at the time of the call: a component not yet added under
// an owner gets processWide, and may get another theme once it is added.
GlobalGuiTheme& GlobalGuiTheme::forComponent (const juce::Component* component, GlobalGuiTheme& processWide)
{
    if (auto* owner = findOwner (component))
        return owner->getInstanceTheme();

    return processWide;
}
