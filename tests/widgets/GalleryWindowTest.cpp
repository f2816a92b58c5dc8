// The widget gallery skin in a real desktop window: mouse events go in through the window's
// peer as the windowing system delivers them, the bound parameters of the product's table
// follow, each touch opens one change gesture, and the window's picture is compared with a
// committed reference.
//
// To accept a changed picture, run with BRUMVELT_WRITE_WIDGET_REFERENCES=1: the reference in
// the source tree is rewritten from this build and the comparison passes.
#include "ControlTestSupport.h"

#include "content/PackageFile.h"
#include "parameters/DrumMachineParameterManager.h"
#include "support/TestHelpers.h"
#include "widgets/DefaultLookAndFeel.h"
#include "widgets/EnumDisplay.h"
#include "widgets/FrontWindow.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/ImgButton.h"
#include "widgets/ImgKeyboard.h"
#include "widgets/ImgMixer.h"
#include "widgets/PackageSkin.h"

#include <gtest/gtest.h>
#include "support/PictureComparison.h"
#include "EmbeddedFontsOnly.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
using controls_test::ParameterRecorder;
using controls_test::PeerWindow;

juce::File gallerySkin()
{
    return juce::File (BRUMVELT_TEST_SKIN_DIR).getChildFile ("widgets-gallery.k48skin");
}

juce::File referenceFile (const juce::String& name)
{
    return juce::File (BRUMVELT_TEST_DATA_DIR).getChildFile ("widgets").getChildFile (name);
}

bool rewritingReferences()
{
    return std::getenv ("BRUMVELT_WRITE_WIDGET_REFERENCES") != nullptr;
}



// What the editor is to its widgets here: the window stack the enum picker opens in.
class Stage : public juce::Component,
              public FrontWindow
{
public:
    Stage() : FrontWindow (static_cast<juce::Component&> (*this)) {}
};

// Notes as the keyboard sends them to its keyboard state.
class NoteLog : public juce::MidiKeyboardState::Listener
{
public:
    void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override { events.add ("on " + juce::String (note)); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { events.add ("off " + juce::String (note)); }

    juce::StringArray events;
};

class GalleryWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! controls_test::hasDisplay())
            GTEST_SKIP() << "needs a display";

        // The build signs its skins with its own key.
        PackageFile::setPackageKey (PackageFile::getDefaultPackageKey());
        ASSERT_TRUE (gallerySkin().existsAsFile()) << "the build makes the gallery skin first";

        manager.buildParameters();

        // A room wider than long (a hundred units fill the view), the microphones above the speakers.
        const std::pair<const char*, float> roomValues[] = {
            { "Reverb Early Diffusion", 90.0f }, { "Reverb Early Modulation", 60.0f },
            { "Delay Feedback", 38.0f },         { "Delay FB Filter Reso", 45.0f },     { "Trigger 1 Panning", 100.0f },
            { "Dist. Knee", 60.0f },             { "Dist. Dynamics Amount", 45.0f },    { "Trigger 2 Panning", -100.0f },
            { "Dist. Preamp", 40.0f },           { "Reverb Pre Delay", 28.0f },         { "Trigger 3 Panning", 20.0f },
            { "Delay Stereo Spread", 62.0f },    { "Reverb Late Size", 28.0f },         { "Master MB Comp B2 MakeUp", -20.0f },
        };

        for (const auto& [name, value] : roomValues)
        {
            auto* p = manager.getParameterByName (name);
            ASSERT_NE (p, nullptr) << name;
            p->setValue (value, false);
        }

        skin = std::make_unique<PackageSkin> (gallerySkin(), &manager);
        const auto description = skin->loadGuiDescription();
        root.reset (skin->createComponent (Skin::getRootPanelElement (description)));
        ASSERT_NE (root, nullptr) << skin->getErrorText();

        // The editor gives its own buttons their hover, disabled and pressed frames.
        auto* states = dynamic_cast<ImgButton*> (skin->findComponent ("galleryStateButton"));
        ASSERT_NE (states, nullptr);
        states->useStateFrames();

        root->setVisible (true);
        root->setLookAndFeel (&fonts.lookAndFeel);
        stage.setSize (root->getWidth(), root->getHeight());
        stage.addAndMakeVisible (*root);
        window = std::make_unique<PeerWindow> (stage, PeerWindow::Pointer::leave, juce::Rectangle<int> (40, 40, stage.getWidth(), stage.getHeight()));
        ASSERT_TRUE (window->isReady());
    }

    void TearDown() override
    {
        window.reset();

        if (root != nullptr)
        {
            root->setLookAndFeel (nullptr);
            stage.removeChildComponent (root.get());
        }

        stage.hideAll();
        root.reset();
        skin.reset();
    }

    juce::Component& find (const char* name)
    {
        auto* c = skin->findComponent (name);
        EXPECT_NE (c, nullptr) << name;
        return c != nullptr ? *c : stage;
    }

    Parameter& parameter (const char* name)
    {
        auto* p = manager.getParameterByName (name);
        EXPECT_NE (p, nullptr) << name;
        return p != nullptr ? *p : *manager.getParameterByName ("BD Tune");
    }

    // A point of a component (its own coordinates) in the stage's.
    juce::Point<float> on (juce::Component& c, juce::Point<float> local) { return stage.getLocalPoint (&c, local); }
    juce::Point<float> centreOf (juce::Component& c) { return on (c, c.getLocalBounds().toFloat().getCentre()); }

    juce::Image picture()
    {
        juce::Image image (juce::Image::ARGB, stage.getWidth(), stage.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            stage.paintEntireComponent (g, true);
        }
        return image;
    }

    EmbeddedFontsOnly fonts;
    BrumveltParameterManager manager { nullptr };
    Stage stage;
    std::unique_ptr<PackageSkin> skin;
    std::unique_ptr<juce::Component> root;
    std::unique_ptr<PeerWindow> window;
};

TEST_F (GalleryWindow, TouchesThroughThePeerReachTheirParametersAndThePictureFollows)
{
    auto& knob = find ("galleryKnob");
    auto& lever = find ("galleryVerticalSwitch");
    auto* picker = dynamic_cast<EnumDisplay*> (&find ("galleryEnumPicker"));
    auto* mixer = dynamic_cast<ImgMixer*> (&find ("galleryMixer"));
    ASSERT_NE (picker, nullptr);
    ASSERT_NE (mixer, nullptr);

    // A point in a mixer channel at the height that the pen turns into the written value.
    auto channel = [&] (int index) { return on (*mixer, { 10.0f + 40.0f * (float) index, 30.0f }); };

    struct Touch
    {
        const char* what;
        std::vector<const char*> parameters;
        std::function<void()> act;
        // Each parameter's value after the touch, in its own units.
        std::vector<float> expected;
        float tolerance;
    };

    const Touch touches[] = {
        // 50 pixels of a 250-pixel sweep: from the default 50 to 70.
        { "knob dragged 50 px up", { "BD Tune" }, [&]
          {
              const auto c = centreOf (knob);
              window->touch (c, { c.translated (0, -10), c.translated (0, -30), c.translated (0, -50) });
          },
          { 70.0f }, 0.5f },
        // Three positions from the bottom: the middle one, from "Off" to "1ms".
        { "switch clicked at its middle", { "Compressor Look Ahead" }, [&] { window->click (centreOf (lever)); }, { 1.0f }, 0.0f },
        // The picker opens over the display; its second tile is the triangle.
        { "enum picker, second tile", { "Filter LFO Waveform" }, [&]
          {
              window->click (centreOf (*picker));
              ASSERT_TRUE (testing_support::waitUntil ([&] { return picker->getPicker() != nullptr; })) << "no picker opened";
              auto* open = picker->getPicker();
              ASSERT_TRUE (stage.FrontWindow::isShowing (open));
              ASSERT_GE (open->getNumTiles(), 2);
              auto* tile = open->getTile (1);
              window->click (centreOf (*tile));
          },
          { 1.0f }, 0.0f },
        // The pen stands at 30 of 100 pixels, inside a thumb of 10: (1 - 25 / 90) of the range.
        { "mixer painted across four channels", { "BD Random Amount", "SD Random Amount", "LT Random Amount", "HT Random Amount" }, [&]
          {
              window->touch (channel (0), { channel (1), channel (2), channel (3) });
          },
          { 72.2f, 72.2f, 72.2f, 72.2f }, 1.0f },
    };

    for (const auto& t : touches)
    {
        SCOPED_TRACE (t.what);
        std::vector<std::unique_ptr<ParameterRecorder>> recorders;

        for (auto* name : t.parameters)
            recorders.push_back (std::make_unique<ParameterRecorder> (parameter (name)));

        t.act();
        PeerWindow::settle();

        for (size_t i = 0; i < recorders.size(); ++i)
        {
            SCOPED_TRACE (t.parameters[i]);
            const auto& r = *recorders[i];
            EXPECT_NEAR (r.parameter.getValue(), t.expected[i], t.tolerance);
            EXPECT_TRUE (r.isOneGestureAroundWrites()) << r.events.joinIntoString (", ");
            EXPECT_GE (r.writes, 1);
        }
    }

    // The picker closed with its choice, and the pen stayed where the mouse left it.
    EXPECT_EQ (picker->getPicker(), nullptr);
    EXPECT_EQ (stage.getNumEntries(), 0);
    EXPECT_NEAR (mixer->getMasterSlider().getValue(), 1.0 - 25.0 / 90.0, 0.01);

    // Across three white keys: each note starts as the mouse reaches it and stops as it leaves.
    {
        SCOPED_TRACE ("keyboard dragged across three keys");
        auto* keyboard = dynamic_cast<ImgKeyboard*> (&find ("galleryKeyboard"));
        ASSERT_NE (keyboard, nullptr);
        NoteLog notes;
        keyboard->getKeyboardState().addListener (&notes);
        auto key = [&] (int white) { return on (*keyboard, { 12.0f + 24.0f * (float) white, 85.0f }); };
        window->touch (key (0), { key (1), key (2) });
        PeerWindow::settle();
        keyboard->getKeyboardState().removeListener (&notes);

        EXPECT_EQ (notes.events.joinIntoString (", "), "on 60, off 60, on 62, off 62, on 64, off 64");
        EXPECT_EQ (keyboard->getHeldNote(), -1);

        for (int note = 60; note <= 71; ++note)
            EXPECT_FALSE (keyboard->getKey (note).down) << note;
    }

    // A click ticks a check box.
    {
        SCOPED_TRACE ("check box clicked");
        auto* check = dynamic_cast<juce::Button*> (&find ("galleryCheck"));
        ASSERT_NE (check, nullptr);
        window->click (centreOf (*check));
        PeerWindow::settle();
        EXPECT_TRUE (check->getToggleState());
    }

    // Changes from elsewhere (host, another control) show the buttons' other frames and a held key.
    parameter ("BD Mute").setValue (1.0f, true);
    parameter ("SD Mute").setValue (1.0f, true);
    auto& keyboard = dynamic_cast<ImgKeyboard&> (find ("galleryKeyboard"));
    auto& keyboardState = keyboard.getKeyboardState();
    keyboardState.noteOn (1, 67, 1.0f);

    // The mouse leaves every control before the picture is taken, so no hover state shows. The
    // keyboard shows the held key on its own timer's next turn.
    window->move (on (*root, { 4.0f, 4.0f }));
    ASSERT_TRUE (testing_support::waitUntil ([&] { return keyboard.isKeyDown (67); })) << "the held key never showed";
    PeerWindow::settle();
    testing_support::pumpMessages (100);

    const auto image = picture();
    keyboardState.noteOff (1, 67, 0.0f);
    testing_support::expectLikeReference (image, referenceFile ("GalleryWindowPicture.png"), rewritingReferences(),
                                          "GalleryWindowPicture.actual.png");
}
} // namespace
