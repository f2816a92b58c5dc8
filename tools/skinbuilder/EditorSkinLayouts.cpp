// Skins for the editor frame's tests: one GUI drawn at any size, in two colour themes, a
// fallback skin, and a skin whose description claims a format this code does not read.
#include "SkinArt.h"

namespace SkinBuilder
{
namespace
{
constexpr const char* guiVersion = "10101";
constexpr const char* futureGuiVersion = "90101";
// The background is drawn at this size in design units, and every position below goes through the
// Scale, so one layout serves any skin size.
constexpr int designWidth = 1200;
constexpr int designHeight = 300;

// The image names written here have to match those that buildEditorSkin() packs, because the
// description refers to its pictures by name alone.
Element editorDescription (const Scale& s, const char* version, const juce::String& title)
{
    auto root = makeDescriptionRoot ("4f2c9d1e-7a35-4b60-8e2f-5d1a3c7b9e08", version, "Brumvelt 2 editor test");

    Element panel ("Panel");
    panel.set ("name", "root").set ("background", "editor_background.png");

    Element settings ("ImgButton");
    // The strip is drawn 70 units wide, so the button runs from 1110 to 1180 and leaves 20 units
    // free at the right edge.
    settings.set ("name", "Settings").at (s, designWidth - 90, 12).set ("img", "settings_2.png");
    panel.control (settings);

    Element knob ("ImgKnob");
    knob.set ("name", "tune").at (s, 40, 80).set ("img", "knob_32.png").set ("param", "BD Tune");
    panel.control (knob);

    Element label ("Label");
    label.set ("name", "caption").box (s, 40, 20, 400, 24).set ("text", title);
    panel.control (label);

    root.add (panel);
    return root;
}

// The four layouts share this one builder and differ in palette, version and title. The title goes
// into both the caption label and the background drawing, which lets a test tell the skins apart
// by text as well as by pixels.
bool buildEditorSkin (SkinPackage& package, const Scale& s, const Art::Palette& palette, const char* version,
                      const juce::String& title)
{
    package.addDescription ("EditorTest", editorDescription (s, version, title));
    package.addImage ("editor_background.png", Art::background (s, designWidth, designHeight, palette, 20, title));
    package.addImage ("settings_2.png", Art::buttonStrip (s, 70, 26, 2, palette, "Setup"));
    package.addImage ("knob_32.png", Art::knobStrip (s, 48, 32, palette));
    return true;
}
} // namespace

std::vector<Layout> editorLayouts()
{
    // The lambdas capture nothing; theme, version and title are fixed inside each one. The last
    // entry keeps the light palette, so apart from its title only the version sets it apart.
    return {
        { "editor-default", "the editor tests' skin, light",
          [] (SkinPackage& p, const Scale& s, juce::String&) { return buildEditorSkin (p, s, Art::lightPalette(), guiVersion, "Default theme"); } },
        { "editor-night", "the editor tests' skin, dark",
          [] (SkinPackage& p, const Scale& s, juce::String&) { return buildEditorSkin (p, s, Art::darkPalette(), guiVersion, "Night theme"); } },
        { "editor-base", "the editor tests' fallback skin",
          [] (SkinPackage& p, const Scale& s, juce::String&) { return buildEditorSkin (p, s, Art::lightPalette(), guiVersion, "Base skin"); } },
        { "editor-future-version", "the editor tests' skin in a format newer than the code",
          [] (SkinPackage& p, const Scale& s, juce::String&) { return buildEditorSkin (p, s, Art::lightPalette(), futureGuiVersion, "Future"); } },
    };
}
} // namespace SkinBuilder
