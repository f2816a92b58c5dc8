#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The GUI's colour theme: a table of 30 colours, the pin and heart icons in the theme's
// icon colour, the theme's name and the listeners told when the theme changed.
//
// One process-wide theme is reached through juce::SharedResourcePointer<GlobalGuiTheme>
// (whose spin lock guards only the holder count; the theme itself is message-thread only).
// An editor that must not share its colours with other editor instances owns a theme of its
// own and implements GlobalGuiTheme::Owner; GlobalGuiTheme::forComponent finds it.
class GlobalGuiTheme
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void globalGuiThemeChanged() = 0;
    };

    // Implemented by a component (the editor) that owns a theme for its own subtree.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual GlobalGuiTheme& getInstanceTheme() = 0;
    };

    enum { numColours = 30 };
    using ColourTable = juce::uint32[numColours];

    // Builds the theme in the Light colours.
    GlobalGuiTheme();
    ~GlobalGuiTheme();

    // Fill the table and recolour the icons; they do not notify.
    void setLightColours();
    void setDarkColours();
    // Another dark table (a product's own); the pinned icon takes pinColour.
    void setColours (const ColourTable& table, juce::Colour pinColour);
    // Calls globalGuiThemeChanged on every listener, last added first.
    void sendThemeChanged();

    // Light or Dark by name ("", "." and "Light" mean Light; ignoring case); stores the name and
    // notifies when it differs from the current name. Other names change nothing else.
    void applyThemeName (const juce::String& themeName);

    static const juce::Colour lightColours[numColours];
    static const juce::Colour darkColours[numColours];

    // The theme of the nearest owner at or above the component; processWide (the caller's
    // juce::SharedResourcePointer<GlobalGuiTheme>) when there is none or the component is null.
    static GlobalGuiTheme& forComponent (const juce::Component* component, GlobalGuiTheme& processWide);
    static Owner* findOwner (const juce::Component* component);

    juce::Colour colours[numColours];
    std::unique_ptr<juce::Drawable> pinOnIcon;
    std::unique_ptr<juce::Drawable> pinOffIcon;
    std::unique_ptr<juce::Drawable> favouriteOnIcon;
    std::unique_ptr<juce::Drawable> favouriteOffIcon;
    const juce::Colour masterIconColour { 0xFF000000 };
    // The colour the two off icons have now.
    juce::Colour iconColour { 0xFF000000 };
    // The colour the pinned icon has now (black in Light, light grey in Dark).
    juce::Colour pinOnColour { 0xFF000000 };
    juce::String name;
    juce::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalGuiTheme)
    JUCE_DECLARE_NON_COPYABLE (GlobalGuiTheme)
};
