// The toolkit's test skin: every kind of element the toolkit builds today, panels inside
// panels, includes two levels deep, decorations, and the faults a real skin may carry
// (a name used twice, a tag nobody knows, images the package lacks).
#include "SkinArt.h"
#include "BrumveltBinaryData.h"

namespace SkinBuilder
{
namespace
{
constexpr const char* guiVersion = "10101";

Element named (const juce::String& type, const juce::String& name)
{
    Element e (type);
    e.set ("name", name);
    return e;
}

Element frame (Element e, const juce::String& header, const juce::String& position, const juce::String& border,
               juce::uint32 back, juce::uint32 line, juce::uint32 text)
{
    if (header.isNotEmpty())
        e.set ("header", header);

    if (position.isNotEmpty())
        e.set ("hdrPos", position);

    e.set ("border", border);
    e.colour ("bkgCol", back).colour ("borderCol", line).colour ("textCol", text);
    return e;
}

Element label (const Scale& s, const juce::String& name, int x, int y, int w, int h, const juce::String& text)
{
    Element e ("Label");
    e.set ("name", name).box (s, x, y, w, h).set ("text", text);
    return e;
}

Element frameContainer (const Scale& s, const juce::String& header, int border)
{
    Element c ("Container");
    c.set ("type", "Frame").set ("header", header).set ("hdrPos", "top").set ("border", s (border));
    c.colour ("bkgCol", 0xffd0ccc2).colour ("borderCol", 0xff6e695e).colour ("textCol", 0xfff4f2ee);
    return c;
}

Element plainWidgets (const Scale& s)
{
    auto panel = frame (named ("Panel", "plain"), "Plain widgets", "top", juce::String (s (2)), 0xffe0ddd4, 0xff8f897c, 0xfff4f2ee);
    panel.box (s, 10, 40, 300, 270);

    auto& caption = panel.control (label (s, "caption", 8, 26, 140, 20, "Plain label"));
    caption.set ("justification", "centredLeft").colour ("txtCol", 0xff2b2925).set ("bold", "1");

    // The same name again: built and shown, but the name stays with the first.
    auto& second = panel.control (label (s, "caption", 156, 26, 136, 20, "Same name"));
    second.set ("justification", "centredRight").colour ("txtCol", 0xff7a3b12).colour ("bkgCol", 0x40d9682b)
          .set ("italic", "1");

    Element push ("TextButton");
    push.set ("name", "push").box (s, 8, 52, 90, 24).set ("text", "Push").set ("toggleState", "1");
    panel.control (push);

    Element check ("CheckBox");
    check.set ("name", "check").box (s, 106, 52, 90, 24).set ("text", "Check");
    panel.control (check);

    Element combo ("ComboBox");
    combo.set ("name", "combo").box (s, 200, 52, 92, 24);
    panel.control (combo);

    Element editor ("TextEditor");
    editor.set ("name", "editor").box (s, 8, 84, 140, 24).set ("text", "Editable").set ("placeholder", "Type here");
    panel.control (editor);

    Element notes ("TextEditor");
    notes.set ("name", "notes").box (s, 156, 84, 136, 50).set ("text", "Read only\nsecond line")
         .set ("multiline", "1").set ("readOnly", "1");
    panel.control (notes);

    // Not a tag of the toolkit: builds nothing.
    Element unknown ("Slider");
    unknown.set ("name", "unknownTag").box (s, 8, 116, 140, 20);
    panel.control (unknown);

    auto nested = frame (named ("Panel", "nested"), "Nested", "left", juce::String (s (1)), 0xffd0ccc2, 0xff6e695e, 0xfff4f2ee);
    nested.box (s, 8, 142, 284, 120);
    nested.control (label (s, "deepLabel", 26, 6, 150, 20, "Two panels deep"));

    Element colours ("ColourEditor");
    colours.set ("name", "colours").at (s, 26, 30);
    nested.control (colours);

    auto innermost = frame (named ("Panel", "innermost"), {}, {}, juce::String (s (1)), 0xff3fb6c8, 0xff1f2125, 0xff1f2125);
    innermost.box (s, 186, 6, 90, 60);
    innermost.control (label (s, "innermostLabel", 4, 4, 80, 20, "Third"));
    nested.control (innermost);

    panel.control (nested);
    return panel;
}

Element lists (const Scale& s)
{
    auto panel = frame (named ("Panel", "lists"), "Lists", "bottom", juce::String (s (3)), 0xffe0ddd4, 0xff8f897c, 0xfff4f2ee);
    panel.box (s, 320, 40, 310, 270).set ("hdrJust", "centred");

    Element list ("ListBox");
    list.set ("name", "list").box (s, 6, 6, 146, 110);
    panel.control (list);

    Element table ("Table");
    table.set ("name", "table").box (s, 158, 6, 146, 110);
    panel.control (table);

    Element tree ("TreeView");
    tree.set ("name", "tree").box (s, 6, 122, 298, 118);
    panel.control (tree);
    return panel;
}

Element strips (const Scale& s)
{
    auto panel = frame (named ("Panel", "strips"), "Strips", "top", juce::String (s (2)), 0xffe0ddd4, 0xff8f897c, 0xfff4f2ee);
    panel.box (s, 410, 320, 220, 110);

    Element knob ("ImgKnob");
    knob.set ("name", "knob").at (s, 14, 44).set ("img", "knob_32.png").set ("param", "BD Tune");
    knob.add (frameContainer (s, "Tune", 3));
    panel.control (knob);

    Element button ("ImgButton");
    button.set ("name", "button").at (s, 80, 50).set ("img", "button_2.png").set ("param", "BD Mute");
    panel.control (button);

    Element toggle ("ImgSwitch");
    toggle.set ("name", "switch").at (s, 170, 34).set ("img", "switch_3.png");
    panel.control (toggle);
    return panel;
}

Element missingImages (const Scale& s)
{
    // The background image is not in the package: the panel takes "w" and "h".
    auto panel = frame (named ("Panel", "noImage"), "No image", "right", juce::String (s (2)), 0xffc9c4b8, 0xff8f897c, 0xff2b2925);
    panel.set ("background", "absent_background.png").box (s, 10, 320, 150, 110);

    Element knob ("ImgKnob");
    knob.set ("name", "lostKnob").at (s, 12, 30).set ("img", "absent_knob_32.png");
    knob.add (frameContainer (s, "Lost", 2));
    panel.control (knob);
    return panel;
}

Element mainDescription (const Scale& s)
{
    auto root = makeDescriptionRoot ("7d3e0a52-4c1b-4f8e-9a61-2b5c0d9e7f14", guiVersion, "Brumvelt 2 widget test");

    Element panel ("Panel");
    // With a background image the panel takes the image's size; "w", "h" and "bkgCol" are ignored.
    panel.set ("name", "root").set ("background", "main_background.png").set ("w", 10).set ("h", 10)
         .colour ("bkgCol", 0xffff00ff);
    panel.control (plainWidgets (s));
    panel.control (lists (s));
    panel.control (missingImages (s));

    Element include ("Include");
    include.set ("name", "include").at (s, 170, 320).set ("source", "IncludeOne");
    panel.control (include);

    panel.control (strips (s));

    Element broken ("Include");
    broken.set ("name", "brokenInclude").at (s, 646, 40).set ("source", "NoSuchDescription");
    panel.control (broken);

    Element stranger ("Frobnicator");
    stranger.set ("name", "stranger").box (s, 646, 160, 100, 100);
    panel.control (stranger);

    root.add (panel);
    return root;
}

Element includeOne (const Scale& s)
{
    // An included description's header is not checked; this one has none.
    auto root = makeDescriptionRoot ({}, {}, {});
    auto panel = frame (named ("Panel", "includeOne"), "Include, level one", "top", juce::String (s (2)),
                        0xffc9c4b8, 0xff6e695e, 0xfff4f2ee);
    panel.box (s, 0, 0, 230, 110);
    panel.control (label (s, "levelOneLabel", 6, 26, 110, 20, "Level one"));

    Element inner ("Include");
    inner.set ("name", "nestedInclude").at (s, 120, 24).set ("source", "IncludeTwo");
    panel.control (inner);

    root.add (panel);
    return root;
}

Element includeTwo (const Scale& s)
{
    auto root = makeDescriptionRoot ({}, guiVersion, {});
    Element panel ("Panel");
    panel.set ("name", "includeTwo").set ("background", "include_background.png").set ("border", s (1))
         .colour ("borderCol", 0xff1f2125);
    panel.control (label (s, "levelTwoLabel", 6, 6, 88, 20, "Level two")).colour ("txtCol", 0xffe4e6ea);

    // "push" is taken by the main description, which is built first.
    Element push ("TextButton");
    push.set ("name", "push").box (s, 10, 40, 80, 24).set ("text", "Inner");
    panel.control (push);

    root.add (panel);
    return root;
}

bool buildWidgetsTest (SkinPackage& package, const Scale& s, juce::String&)
{
    const auto light = Art::lightPalette();
    const auto dark = Art::darkPalette();

    // Archive order: the main description first, so an empty description name finds it.
    package.addDescription ("WidgetsTest", mainDescription (s));
    package.addDescription ("IncludeOne", includeOne (s));
    package.addDescription ("IncludeTwo", includeTwo (s));

    package.addImage ("main_background.png", Art::background (s, 760, 440, light, 20, "Widget test skin"));
    package.addImage ("include_background.png", Art::background (s, 100, 80, dark, 10));
    package.addImage ("knob_32.png", Art::knobStrip (s, 48, 32, dark));
    package.addImage ("button_2.png", Art::buttonStrip (s, 70, 26, 2, light, "Mute"));
    package.addImage ("switch_3.png", Art::switchStrip (s, 24, 60, 3, dark));
    package.addData ("FontRegular.ttf", BrumveltData::FontRegular_ttf, (size_t) BrumveltData::FontRegular_ttfSize);
    return true;
}
} // namespace

std::vector<Layout> testLayouts()
{
    return {
        { "widgets-test", "the toolkit's test skin", buildWidgetsTest },
    };
}
} // namespace SkinBuilder
