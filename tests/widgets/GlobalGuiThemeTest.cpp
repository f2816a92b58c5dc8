/*
 * Checks a theme's two colour tables, its icons, its listener list, its choice of table by name,
 * its lifetime as a shared object and its lookup from a component, then the function that turns
 * SVG text into drawables. The helpers at the top reduce an icon to the colours it carries or
 * paints, so that tests compare plain ARGB numbers. The table and the icons are separate state
 * that has to change together, so tests that switch a theme's colours check both. Most tests build
 * their own theme; those on shared lifetime and component lookup also hold the one behind
 * juce::SharedResourcePointer.
 */
#include <gtest/gtest.h>

#include "widgets/GlobalGuiTheme.h"
#include "widgets/ThemeIcons.h"

#include <cstring>
#include <functional>
#include <iterator>

namespace
{
// Every fill and stroke colour that a drawable (and its nested drawables) paints with.
void collectColours (const juce::Component& c, juce::Array<juce::uint32>& out)
{
    // A group drawable is not a shape and fails this cast; its colours come from the recursion
    // into its children.
    if (auto* shape = dynamic_cast<const juce::DrawableShape*> (&c))
    {
        // An invisible fill or stroke is left out, since it would add an extra entry to lists that
        // the tests compare with a single colour.
        if (shape->getFill().isColour() && ! shape->getFill().colour.isTransparent())
            out.addIfNotAlreadyThere (shape->getFill().colour.getARGB());
        if (shape->getStrokeFill().isColour() && ! shape->getStrokeFill().colour.isTransparent())
            out.addIfNotAlreadyThere (shape->getStrokeFill().colour.getARGB());
    }

    for (auto* child : c.getChildren())
        collectColours (*child, out);
}

// A missing icon gives an empty list, so the comparison fails with a message instead of
// dereferencing null.
juce::Array<juce::uint32> coloursOf (const std::unique_ptr<juce::Drawable>& d)
{
    juce::Array<juce::uint32> out;
    if (d != nullptr)
        collectColours (*d, out);
    return out;
}

// The colour in the middle of the icon drawn into a small image.
juce::uint32 paintedCentre (const juce::Drawable& d)
{
    // The image starts cleared, so a centre that the icon does not cover reads as 0 and matches
    // none of the expected opaque colours.
    juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
    {
        // The inner block destroys the Graphics object before the pixel is read, so drawing is
        // finished by then.
        juce::Graphics g (image);
        d.drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    return image.getPixelAt (32, 32).getARGB();
}

struct IconColours
{
    juce::uint32 pinOn, pinOff, favouriteOn, favouriteOff;
};

void expectIcons (const GlobalGuiTheme& theme, const IconColours& want)
{
    using A = juce::Array<juce::uint32>;
    // Comparing with a one-element list also fails when some nested shape kept an old colour,
    // because that colour would be a second entry.
    EXPECT_EQ (coloursOf (theme.pinOnIcon), A ({ want.pinOn }));
    EXPECT_EQ (coloursOf (theme.pinOffIcon), A ({ want.pinOff }));
    EXPECT_EQ (coloursOf (theme.favouriteOnIcon), A ({ want.favouriteOn }));
    EXPECT_EQ (coloursOf (theme.favouriteOffIcon), A ({ want.favouriteOff }));
    // The theme's own icon colour has to agree with the icons in the off state, in both modes.
    EXPECT_EQ (theme.iconColour.getARGB(), want.pinOff);
}

// Taking the table as a reference to an array keeps its length in the type, so a table of another
// size does not compile.
void expectTable (const GlobalGuiTheme& theme, const juce::Colour (&table)[GlobalGuiTheme::numColours])
{
    for (int i = 0; i < GlobalGuiTheme::numColours; ++i)
        EXPECT_EQ (theme.colours[i], table[i]) << "entry " << i;
}

constexpr juce::uint32 black = 0xFF000000, red = 0xFFFF0000, lightIcon = 0xFF7D7D7D, darkIcon = 0xFF878787,
                       darkPin = 0xFFBBBBBB;
const IconColours lightIcons { black, lightIcon, red, lightIcon };
// The favourite icon that is on stays 0xFFFF0000 in dark mode, although entry 2 of the dark table
// is 0xFFFF4444, so its colour cannot be taken from that entry.
const IconColours darkIcons { darkPin, darkIcon, red, darkIcon };

// Several recorders write their tags into one log, which makes the order of calls visible. The log
// is held by reference and must outlive them.
struct Recorder : GlobalGuiTheme::Listener
{
    Recorder (const char* tagIn, juce::StringArray& logIn) : tag (tagIn), log (logIn) {}
    void globalGuiThemeChanged() override
    {
        log.add (tag);
        // The tag is logged before the callback runs, so a callback that edits the listener list
        // cannot hide this call.
        if (onCall)
            onCall();
    }
    juce::String tag;
    juce::StringArray& log;
    std::function<void()> onCall;
};

// Being both a component and a theme owner lets a lookup that starts at a child find this editor's
// theme through its parent.
struct FakeEditor : juce::Component, GlobalGuiTheme::Owner
{
    GlobalGuiTheme& getInstanceTheme() override { return theme; }
    GlobalGuiTheme theme;
};
} // namespace

TEST (GlobalGuiTheme, BothTablesHoldTheirColours)
{
    struct Row
    {
        int index;
        juce::uint32 light, dark;
    };
    // The values are spelled out rather than read from the theme's tables, so a change to a table
    // entry fails here until the row is changed too.
    const Row rows[] = {
        { 0, 0xFF000000, 0xFFBBBBBB },  { 1, 0xFF7D7D7D, 0xFF878787 },  { 2, 0xFFFF0000, 0xFFFF4444 },
        { 3, 0xFF838383, 0xFFB7B7B7 },  { 4, 0xFFF25E0D, 0xFFF25E0D },  { 5, 0xFF871D1D, 0xFFF06464 },
        { 6, 0xFF72833F, 0xFFA7B96E },  { 7, 0xFFE5E5E5, 0xFF484848 },  { 8, 0xFF514747, 0xFF998C8C },
        { 9, 0xFFC9C9C9, 0xFF5E5E5E },  { 10, 0xFF000000, 0xFF000000 }, { 11, 0xFFFFFFFF, 0xFFFFFFFF },
        { 12, 0xFFFFFFFF, 0xFF494949 }, { 13, 0xFF747474, 0xFF8A8A8A }, { 14, 0xFFA4A4A4, 0xFF777777 },
        { 15, 0xFF6E6E6E, 0xFF979797 }, { 16, 0xFF838383, 0xFFB7B7B7 }, { 17, 0xFF727272, 0xFF4D4D4D },
        { 18, 0xFFF25E0D, 0xFFF25E0D }, { 19, 0xFFFFFFFF, 0xFFDEDEDE }, { 20, 0xFFB4B4B4, 0xFF6F6F6F },
        { 21, 0xFFE2E2E2, 0xFF838383 }, { 22, 0xFF252525, 0xFFE9E9E9 }, { 23, 0xFFE5E5E5, 0xFF4C4C4C },
        { 24, 0xFF000000, 0xFFBBBBBB }, { 25, 0xFFFFFFFF, 0xFFFFFFFF }, { 26, 0xFFFFFFFF, 0xFF6D6D6D },
        { 27, 0xFFF2AF0D, 0xFFB6730A }, { 28, 0xFFD3D3D3, 0xFF5E5E5E }, { 29, 0xFF7D7D7D, 0xFF878787 },
    };
    // A colour added to the theme needs a row here; the test stops at this point if the counts
    // differ.
    ASSERT_EQ ((int) std::size (rows), GlobalGuiTheme::numColours);

    GlobalGuiTheme theme;
    for (const auto& r : rows)
        EXPECT_EQ (theme.colours[r.index].getARGB(), r.light) << "Light entry " << r.index;

    // The same object is switched, so this also shows that every entry is overwritten.
    theme.setDarkColours();
    for (const auto& r : rows)
        EXPECT_EQ (theme.colours[r.index].getARGB(), r.dark) << "Dark entry " << r.index;
}

TEST (GlobalGuiTheme, NewThemeIsLightWithItsIcons)
{
    GlobalGuiTheme theme;
    expectTable (theme, GlobalGuiTheme::lightColours);
    EXPECT_TRUE (theme.name.isEmpty());
    EXPECT_EQ (theme.masterIconColour.getARGB(), black);
    expectIcons (theme, lightIcons);

    // The icons paint in those colours, not only carry them.
    EXPECT_EQ (paintedCentre (*theme.pinOnIcon), black);
    EXPECT_EQ (paintedCentre (*theme.favouriteOnIcon), red);
    EXPECT_EQ (paintedCentre (*theme.favouriteOffIcon), lightIcon);
}

TEST (GlobalGuiTheme, SwitchingBackAndForthRestoresTablesAndIcons)
{
    enum Step { light, dark };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        bool endsDark;
    };
    // Repeated switches must change nothing, and round trips must not drift: after Dark, Light,
    // Dark the pin that is on goes from black to 0xFFBBBBBB, back to black and to 0xFFBBBBBB
    // again.
    const Case cases[] = {
        { "Light twice", { light, light }, false },
        { "Dark", { dark }, true },
        { "Dark twice", { dark, dark }, true },
        { "Dark then Light", { dark, light }, false },
        { "Light, Dark, Light", { light, dark, light }, false },
        { "Dark, Light, Dark", { dark, light, dark }, true },
        { "three round trips", { dark, light, dark, light, dark, light }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GlobalGuiTheme theme;
        for (auto step : c.steps)
            step == dark ? theme.setDarkColours() : theme.setLightColours();

        expectTable (theme, c.endsDark ? GlobalGuiTheme::darkColours : GlobalGuiTheme::lightColours);
        expectIcons (theme, c.endsDark ? darkIcons : lightIcons);
        EXPECT_EQ (paintedCentre (*theme.pinOnIcon), c.endsDark ? darkPin : black);
    }
}

TEST (GlobalGuiTheme, CopiesTakenBeforeASwitchKeepTheirColour)
{
    GlobalGuiTheme theme;
    std::unique_ptr<juce::Drawable> copy (theme.pinOffIcon->createCopy());
    // The switch does not reach drawables copied earlier: the copy stays 0xFF7D7D7D while the
    // theme's own icon becomes 0xFF878787. Code that holds copies has to take new ones after a
    // change.
    theme.setDarkColours();
    EXPECT_EQ (coloursOf (copy), juce::Array<juce::uint32> ({ lightIcon }));
}

TEST (GlobalGuiTheme, ListenersAreCalledLastAddedFirst)
{
    juce::StringArray log;
    GlobalGuiTheme theme;
    // Notifying with no listeners is allowed and does nothing.
    theme.sendThemeChanged();
    EXPECT_TRUE (log.isEmpty());

    Recorder a ("A", log), b ("B", log), c ("C", log), late ("late", log);
    theme.listeners.add (&a);
    theme.listeners.add (&b);
    theme.sendThemeChanged();
    EXPECT_EQ (log, juce::StringArray ({ "B", "A" }));

    // During a walk: a listener removed is not called afterwards, one added waits for the next walk.
    theme.listeners.add (&c);
    // C was added last and is called first, so both edits happen while B and A are still to come.
    // B is then skipped, A is called, and late is left out of this walk.
    c.onCall = [&] {
        theme.listeners.remove (&b);
        theme.listeners.add (&late);
    };
    log.clear();
    theme.sendThemeChanged();
    EXPECT_EQ (log, juce::StringArray ({ "C", "A" }));

    // Without this the next walk would edit the list again. The walk now shows the lasting result:
    // B is gone and late, the newest, comes first.
    c.onCall = nullptr;
    log.clear();
    theme.sendThemeChanged();
    EXPECT_EQ (log, juce::StringArray ({ "late", "C", "A" }));
}

TEST (GlobalGuiTheme, ThemeNamesChooseTheColours)
{
    struct Case
    {
        const char* before;
        const char* chosen;
        bool darkAfter;
        bool notified;
    };
    // Names match without regard to case, so "DARK" after "Dark" is no change: nobody is notified
    // and the old spelling stays. An empty name or "." chooses Light. An unknown name such as
    // "Sepia" keeps the present colours but is stored and announced.
    const Case cases[] = {
        { "", "Dark", true, true },      { "", "dark", true, true },   { "Dark", "DARK", true, false },
        { "Dark", "Light", false, true }, { "Dark", ".", false, true }, { "Dark", "", false, true },
        { "Dark", "Sepia", true, true },  { "", "Sepia", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before) + " -> " + c.chosen);
        GlobalGuiTheme theme;
        theme.applyThemeName (c.before);

        juce::StringArray log;
        Recorder r ("r", log);
        // The recorder joins after the first name is applied, so the log counts only the second
        // call.
        theme.listeners.add (&r);
        theme.applyThemeName (c.chosen);
        theme.listeners.remove (&r);

        // Entry 0 is enough to tell the tables apart: 0xFF000000 in Light, 0xFFBBBBBB in Dark.
        EXPECT_EQ (theme.colours[0], c.darkAfter ? GlobalGuiTheme::darkColours[0] : GlobalGuiTheme::lightColours[0]);
        EXPECT_EQ (log.size(), c.notified ? 1 : 0);
        EXPECT_EQ (theme.name, c.notified ? juce::String (c.chosen) : juce::String (c.before));
    }
}

TEST (GlobalGuiTheme, LastHolderGoneMeansAFreshLightTheme)
{
    {
        juce::SharedResourcePointer<GlobalGuiTheme> holder;
        // The count includes this holder, so 1 means it is the only one. With another holder the
        // theme would outlive the block and the check for a fresh one would mean nothing.
        if (holder.getReferenceCount() != 1)
            GTEST_SKIP() << "another holder keeps the shared theme alive";
        holder->setDarkColours();
        holder->name = "Dark";
        juce::SharedResourcePointer<GlobalGuiTheme> second;
        EXPECT_EQ (&*second, &*holder);
        EXPECT_EQ (second->colours[0], GlobalGuiTheme::darkColours[0]);
    }

    // Both holders ended with the block and took the dark theme with them, so this pointer creates
    // a new one.
    juce::SharedResourcePointer<GlobalGuiTheme> later;
    expectTable (*later, GlobalGuiTheme::lightColours);
    EXPECT_TRUE (later->name.isEmpty());
    expectIcons (*later, lightIcons);
}

TEST (GlobalGuiTheme, EachEditorColoursItsOwnSubtree)
{
    juce::SharedResourcePointer<GlobalGuiTheme> processWide;
    FakeEditor lightEditor, darkEditor;
    darkEditor.theme.applyThemeName ("Dark");
    // Adding a child does not hand over ownership. The children are declared after the editors, so
    // they are destroyed first and detach themselves from living parents.
    juce::Component lightChild, darkChild, loose;
    lightEditor.addAndMakeVisible (lightChild);
    darkEditor.addAndMakeVisible (darkChild);

    EXPECT_EQ (&GlobalGuiTheme::forComponent (&lightChild, *processWide), &lightEditor.theme);
    EXPECT_EQ (&GlobalGuiTheme::forComponent (&darkChild, *processWide), &darkEditor.theme);
    // A component with no owner above it, and a null component, both get the fallback theme passed
    // in.
    EXPECT_EQ (&GlobalGuiTheme::forComponent (&loose, *processWide), &*processWide);
    EXPECT_EQ (&GlobalGuiTheme::forComponent (nullptr, *processWide), &*processWide);

    EXPECT_EQ (lightEditor.theme.colours[0], GlobalGuiTheme::lightColours[0]);
    EXPECT_EQ (darkEditor.theme.colours[0], GlobalGuiTheme::darkColours[0]);
}

TEST (ThemeIcons, OnlySvgDocumentsBecomeDrawables)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool drawable;
    };
    // The root element decides: its name may be in capitals, but well-formed XML with another root
    // gives no drawable.
    const Case cases[] = {
        { "pin", ThemeIcons::pinSvg, true },
        { "heart", ThemeIcons::heartSvg, true },
        { "capital root", "<SVG viewBox=\"0 0 1 1\"><path d=\"M0 0L1 0L1 1Z\"/></SVG>", true },
        { "other root", "<html><path d=\"M0 0L1 0L1 1Z\"/></html>", false },
        { "not XML", "M0 0L1 0L1 1Z", false },
        { "empty", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto d = ThemeIcons::createFromSvgText (c.text, (int) std::strlen (c.text));
        EXPECT_EQ (d != nullptr, c.drawable);
    }

    // A null text is refused even when the stated length is not zero.
    EXPECT_EQ (ThemeIcons::createFromSvgText (nullptr, 10), nullptr);

    // Both icons fill their view boxes' shapes in opaque black.
    for (auto& icon : { ThemeIcons::createPinIcon(), ThemeIcons::createHeartIcon() })
    {
        ASSERT_NE (icon, nullptr);
        EXPECT_EQ (coloursOf (icon), juce::Array<juce::uint32> ({ black }));
    }
}
