// The parts the editor builds in code (browsers, effect-swap buttons, octave buttons) are laid
// out in design pixels and drawn at the GUI scale: at every size of the factory skin they
// cover the skin's pixels the design asks for, and inside they keep their design size.
//
// With BRUMVELT_DRUM_EDITOR_PREVIEW_DIR set, each size's master view and its drum-kit browser
// are also rendered there as PNG.
#include "DrumEditorTestSupport.h"

#include "content/PackageFile.h"
#include "editor/SkinKey.h"
#include "widgets/PackageSkin.h"

#include <cstdlib>

using namespace drum_editor_test;

namespace
{
struct Size
{
    const char* width;
    float scale;
};

class ScaledParts : public DrumEditorFixture,
                    public ::testing::WithParamInterface<Size>
{
protected:
    void SetUp() override
    {
        start (true);
        PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
        const auto file = factorySkin (GetParam().width);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        // Applied the way a finished skin load applies it.
        auto skin = std::make_unique<PackageSkin> (file, &parameters());
        const auto description = skin->loadGuiDescription();
        ASSERT_TRUE (description.isValid()) << skin->getErrorText();
        std::unique_ptr<juce::Component> root (skin->createComponent (Skin::getRootPanelElement (description)));
        ASSERT_NE (root, nullptr);
        editor().applyLoadedSkin (makeSkinKey ("Default", GetParam().width), file.getFullPathName(), std::move (skin), std::move (root));
        testing_support::pumpMessages (20);
        ASSERT_FLOAT_EQ (editor().getInstanceScale().getScale(), GetParam().scale);
    }

    // Where a component lies in the editor's pixels.
    juce::Rectangle<int> onScreen (juce::Component& c) { return editor().getLocalArea (&c, c.getLocalBounds()); }

    static void expectNear (juce::Rectangle<int> actual, juce::Rectangle<int> expected, const juce::String& what)
    {
        // Scaled bounds round outwards: at most a pixel more on each side.
        EXPECT_LE (std::abs (actual.getX() - expected.getX()), 1) << what << ": " << actual.toString() << " / " << expected.toString();
        EXPECT_LE (std::abs (actual.getY() - expected.getY()), 1) << what << ": " << actual.toString() << " / " << expected.toString();
        EXPECT_LE (std::abs (actual.getRight() - expected.getRight()), 2) << what << ": " << actual.toString() << " / " << expected.toString();
        EXPECT_LE (std::abs (actual.getBottom() - expected.getBottom()), 2) << what << ": " << actual.toString() << " / " << expected.toString();
    }

    void writePreview (const juce::String& name)
    {
        const char* folder = std::getenv ("BRUMVELT_DRUM_EDITOR_PREVIEW_DIR");
        if (folder == nullptr)
            return;

        auto image = editor().createComponentSnapshot (editor().getLocalBounds(), true, 1.0f);
        const auto out = juce::File (folder).getChildFile (name + "-" + GetParam().width + ".png");
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
};

TEST_P (ScaledParts, BrowsersCoverTheirPanelAndKeepTheDesignWidth)
{
    const float scale = GetParam().scale;
    auto& e = editor();
    const auto bottom = onScreen (*e.skinControls.internalBottomPanel);

    for (int type = 0; type < DrumMachineEditor::numBrowsers; ++type)
    {
        if (type == 3)
            continue;
        auto* browser = e.getBrowser (type);
        SCOPED_TRACE (type);
        expectNear (onScreen (*browser), { 0, bottom.getY(), e.getWidth(), bottom.getHeight() }, "browser");
        EXPECT_NEAR (browser->getWidth(), 1372, 1);
        EXPECT_NEAR (browser->getHeight(), (float) bottom.getHeight() / scale, 1.0f);
    }

    // The editor grows to the browser's bottom in its own pixels, not the scaled-again ones.
    e.browserAction (1, PresetNameDisplay::actionNameClick);
    testing_support::pumpMessages (20);
    ASSERT_TRUE (e.getBrowser (1)->isVisible());
    EXPECT_NEAR (e.requestedSize.y, onScreen (*e.getBrowser (1)).getBottom(), 1);
    writePreview ("kit-browser");
}

TEST_P (ScaledParts, SwapAndOctaveButtonsKeepTheirDesignSize)
{
    const float scale = GetParam().scale;
    auto& e = editor();
    set (278, 3); // "View Mode": Master Bus

    for (auto& bus : e.buses)
    {
        auto& swap = *bus.swapButton;
        ASSERT_TRUE (swap.isVisible());
        EXPECT_EQ (swap.getLocalBounds(), juce::Rectangle<int> (0, 0, 20, 20));
        const auto area = onScreen (swap);
        EXPECT_NEAR (area.getWidth(), 20.0f * scale, 1.0f);
        EXPECT_NEAR (area.getHeight(), 20.0f * scale, 1.0f);
        // It stays inside the bus panel it belongs to.
        EXPECT_TRUE (onScreen (*swap.getParentComponent()).contains (area)) << area.toString();
    }
    writePreview ("master");

    set (278, 2); // Triggers, with the drum map
    const auto notes = onScreen (*e.skinControls.notes);
    const float side = 20.0f * scale;

    for (auto* button : { &e.drumMap.octaveDown, &e.drumMap.octaveUp })
    {
        SCOPED_TRACE (button->getName());
        // Whole skin pixels at 75 % may round a design pixel outwards.
        EXPECT_NEAR (button->getWidth(), 20, 1);
        EXPECT_NEAR (button->getHeight(), 20, 1);
        const auto area = onScreen (*button);
        EXPECT_NEAR (area.getWidth(), side, 2.0f);
        EXPECT_NEAR (area.getHeight(), side, 2.0f);
        EXPECT_NEAR (area.getCentreY(), notes.getCentreY(), 1.0f);
    }

    // Beside the keyboard on either side.
    EXPECT_NEAR (onScreen (e.drumMap.octaveDown).getRight(), notes.getX(), 1.0f);
    EXPECT_NEAR (onScreen (e.drumMap.octaveUp).getX(), notes.getRight(), 1.0f);
}

// The octave labels beside the keyboard ("C2" and "C5" at first) show whole at every size:
// clear of the keys, which lie above them (at 75 % they cut the labels' last glyphs, at 100 %
// the labels touched them), inside the view that holds them, wide enough for their text.
TEST_P (ScaledParts, OctaveLabelsStayClearOfTheKeyboard)
{
    auto& e = editor();
    set (278, 2); // Triggers, with the drum map
    const auto notes = onScreen (*e.skinControls.notes);

    for (auto* label : { &e.drumMap.lowOctave, &e.drumMap.highOctave })
    {
        SCOPED_TRACE (label->getText());
        ASSERT_TRUE (label->isVisible());
        const auto area = onScreen (*label);
        EXPECT_FALSE (area.intersects (notes)) << area.toString() << " / " << notes.toString();

        // At least two screen pixels between the text's side of the label and the keys.
        if (label == &e.drumMap.lowOctave)
            EXPECT_GE (notes.getX() - area.getRight(), 2) << area.toString();
        else
            EXPECT_GE (area.getX() - notes.getRight(), 2) << area.toString();

        auto* parent = label->getParentComponent();
        ASSERT_NE (parent, nullptr);
        EXPECT_TRUE (parent->getLocalBounds().contains (label->getBounds())) << label->getBounds().toString();

        const auto border = label->getBorderSize();
        EXPECT_LE (label->getFont().getStringWidthFloat (label->getText()), (float) (label->getWidth() - border.getLeftAndRight()));
        EXPECT_LE (label->getFont().getHeight(), (float) (label->getHeight() - border.getTopAndBottom()));
    }

    writePreview ("triggers");
}

// Every bar has its number, the first page's "1" too, and the digits read at every size (at
// 75 % they were once about 6 pixels tall).
TEST_P (ScaledParts, BarNumbersReadAtEverySize)
{
    const float scale = GetParam().scale;
    auto& e = editor();
    set (273, 1); // "Int Seq": the pattern editor shows
    set (280, 0);
    auto& view = e.patternEditor;
    const auto shown = [&]
    {
        for (juce::Component* c = &view; c != &e; c = c->getParentComponent())
            if (c == nullptr || ! c->isVisible())
                return false;
        return view.getPattern() != nullptr;
    };
    ASSERT_TRUE (testing_support::waitUntil (shown));
    auto& pattern = *view.getPattern();
    pattern.setLength (32);
    pattern.rate = 2; // "1/16": bars at steps 1 and 17
    pattern.modifier = 0;
    view.updateContentSize();

    const auto mark = view.findColour (PatternEditorStyle::markColourId);
    const float step = view.tracks.stepWidth;

    for (const auto& [start, number] : { std::pair<int, int> { 0, 1 }, { 16, 2 } })
    {
        SCOPED_TRACE (number);
        view.scrollBar.setCurrentRangeStart ((double) start * step, juce::sendNotificationSync);
        ASSERT_EQ (view.getFirstShownColumn(), start);

        // The number's box at the page's left edge, in the editor's pixels.
        const auto strip = view.getBarNumberStrip();
        const auto box = juce::Rectangle<float> ((float) view.tracksViewport.getX(), strip.getY(), 0.4f * step, strip.getHeight());
        const auto area = e.getLocalArea (&view, box.getSmallestIntegerContainer());
        const auto image = e.createComponentSnapshot (area, true, 1.0f);

        int top = image.getHeight(), bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs ((int) p.getRed() - (int) mark.getRed()) < 40 && std::abs ((int) p.getGreen() - (int) mark.getGreen()) < 40
                    && std::abs ((int) p.getBlue() - (int) mark.getBlue()) < 40)
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
            }

        ASSERT_GE (bottom, top) << "bar " << number << " is numbered on its page";
        EXPECT_GE (bottom - top + 1, juce::roundToInt (11.0f * scale)) << "the digits' height in pixels, in a strip " << strip.getHeight() << " high";
    }
}

const Size sizes[] = { { "1029", 0.75f }, { "1372", 1.0f }, { "2058", 1.5f }, { "2744", 2.0f } };

INSTANTIATE_TEST_SUITE_P (Sizes, ScaledParts, ::testing::ValuesIn (sizes),
                          [] (const auto& info) { return std::string ("width") + info.param.width; });
} // namespace
