#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "HostLoading.h"
#include "support/PictureComparison.h"
#include "support/TestHelpers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>
#include <dlfcn.h>

// The hosted editor shows the four views and the internal sequencer shown and hidden as the
// drum-machine editor's own pictures do, at the same heights, when the host changes the view
// and "Int Seq".
//
// Neither "View Mode" nor "Int Seq" can sit in a host automation slot, so a host changes them
// as it recalls a session: it hands back the instance's state with the two values changed.
// The hosted editor paints into its own embedded X window, which a snapshot of the host's
// components does not contain: the picture is read back from the X server.
namespace
{
juce::File referenceFile (const juce::String& name)
{
    return juce::File (BRUMVELT_TEST_DATA_DIR).getChildFile ("drum_editor").getChildFile (name + ".png");
}

// What the X server shows of an area of a window, with everything embedded in it. libX11 is
// the library JUCE itself loads.
class ScreenReader
{
public:
    ScreenReader()
    {
        if ((x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL)) == nullptr)
            return;

        openDisplay = (OpenDisplay) ::dlsym (x11, "XOpenDisplay");
        closeDisplay = (CloseDisplay) ::dlsym (x11, "XCloseDisplay");
        getImage = (GetImage) ::dlsym (x11, "XGetImage");
        sync = (Sync) ::dlsym (x11, "XSync");

        if (openDisplay != nullptr && closeDisplay != nullptr && getImage != nullptr && sync != nullptr)
            display = openDisplay (nullptr);
    }

    ~ScreenReader()
    {
        if (display != nullptr)
            closeDisplay (display);

        if (x11 != nullptr)
            ::dlclose (x11);
    }

    juce::Image read (::Window window, juce::Rectangle<int> area) const
    {
        if (display == nullptr)
            return {};

        sync (display, False);
        auto* xi = getImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                             (unsigned) area.getHeight(), AllPlanes, ZPixmap);

        if (xi == nullptr)
            return {};

        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
        const auto channel = [] (unsigned long pixel, unsigned long mask) -> juce::uint8
        {
            if (mask == 0)
                return 0;

            while ((mask & 1) == 0)
            {
                mask >>= 1;
                pixel >>= 1;
            }

            return (juce::uint8) ((pixel & mask) * 255 / mask);
        };

        {
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto p = xi->f.get_pixel (xi, x, y);
                    data.setPixelColour (x, y, juce::Colour (channel (p, xi->red_mask), channel (p, xi->green_mask),
                                                             channel (p, xi->blue_mask), (juce::uint8) 255));
                }
        }

        xi->f.destroy_image (xi);
        return image;
    }

    bool isOpen() const noexcept { return display != nullptr; }

private:
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    using Sync = int (*) (Display*, Bool);

    void* x11 = nullptr;
    Display* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    GetImage getImage = nullptr;
    Sync sync = nullptr;
};


// Sets the named parameter as a host does: through its automation slot when it has one,
// otherwise by handing back the instance's saved state with the value changed.
bool setAsHost (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
        {
            p->setValueNotifyingHost (normalised);
            return true;
        }

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    bool changed = false;

    const auto edited = host_test::editInstanceState (state, [&] (juce::XmlElement& root)
    {
        std::function<void (juce::XmlElement&)> visit = [&] (juce::XmlElement& e)
        {
            if (e.hasTagName ("param") && e.getStringAttribute ("name") == name)
            {
                e.setAttribute ("value", text);
                changed = true;
            }

            for (auto* child : e.getChildIterator())
                visit (*child);
        };
        visit (root);
    });

    if (! edited || ! changed)
        return false;

    plugin.setStateInformation (state.getData(), (int) state.getSize());
    return true;
}

struct Shot
{
    const char* name;
    const char* view; // the text of "View Mode"
    int viewIndex;
    bool intSeq;
};

const Shot shots[] = {
    { "ViewSynth", "Synth", 0, true },
    { "ViewStrip", "Strip", 1, true },
    { "ViewTriggers", "MIDI/Triggers", 2, true },
    { "ViewMaster", "Master Bus", 3, true },
    { "IntSeqOff", "Synth", 0, false },
};

// The scene preset's name in the top bar, at the design width.
const juce::Rectangle<int> sceneNameBox (232, 22, 214, 24);

class HostEditorViews : public ::testing::TestWithParam<const char*> {};

TEST_P (HostEditorViews, FollowTheHostAndPaintLikeTheEditorsOwnPictures)
{
    const juce::String formatName (GetParam());
    ScreenReader screen;
    ASSERT_TRUE (screen.isOpen()) << "no X display";

    juce::PluginDescription desc;
    juce::String error;
    auto plugin = host_test::loadBuiltPlugin (formatName, desc, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    {
        host_test::HostWindow window (*editor, { 0, 0 });
        testing_support::pumpMessages (300);
        ASSERT_EQ (editor->getWidth(), 1372) << "the factory skin at its design width";

        int intSeqOffHeight = 0, intSeqOnHeight = 0;

        for (const auto& shot : shots)
        {
            SCOPED_TRACE (shot.name);

            // Away and back, so the editor follows whatever the values were.
            const auto otherView = shots[(shot.viewIndex + 1) % 4].view;
            ASSERT_TRUE (setAsHost (*plugin, "Int Seq", shot.intSeq ? "off" : "on", shot.intSeq ? 0.0f : 1.0f));
            ASSERT_TRUE (setAsHost (*plugin, "View Mode", otherView, (float) ((shot.viewIndex + 1) % 4) / 3.0f));
            testing_support::pumpMessages (150);
            ASSERT_TRUE (setAsHost (*plugin, "Int Seq", shot.intSeq ? "on" : "off", shot.intSeq ? 1.0f : 0.0f));
            ASSERT_TRUE (setAsHost (*plugin, "View Mode", shot.view, (float) shot.viewIndex / 3.0f));
            const auto expected = juce::ImageFileFormat::loadFrom (referenceFile (shot.name));
            ASSERT_TRUE (expected.isValid()) << referenceFile (shot.name).getFullPathName();
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);

            // The size request, the host's resize and the embedded window's own resize and repaint
            // come in turn: messages are pumped until the screen shows the reference, for a few
            // seconds at most.
            juce::Image picture;
            testing_support::PixelComparison comparison;

            for (int wait = 0; wait < 50; ++wait)
            {
                testing_support::pumpMessages (100);
                const auto area = window.getLocalArea (editor.get(), editor->getLocalBounds());
                picture = screen.read ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), area);

                // The same tolerance as the editor's own pictures. Their scene name reads "*- Init -":
                // they change "Int Seq" as a user does, which marks the scene changed; a recalled
                // session does not. The scene name's box is left out.
                if (picture.getBounds() == expected.getBounds())
                    if ((comparison = testing_support::comparePixels (picture, expected, 8, sceneNameBox)).differingPixels == 0)
                        break;
            }

            // The height rule: the host window takes the height the editor asks for.
            EXPECT_EQ (editor->getWidth(), expected.getWidth());
            EXPECT_EQ (editor->getHeight(), expected.getHeight());
            (shot.intSeq ? intSeqOnHeight : intSeqOffHeight) = editor->getHeight();
            ASSERT_TRUE (picture.isValid());
            ASSERT_EQ (picture.getBounds(), expected.getBounds());

            if (comparison.differingPixels > 0)
            {
                const auto actual = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile ("Host" + formatName + shot.name + ".actual.png");
                testing_support::writePng (picture, actual);
                ADD_FAILURE() << comparison.differingPixels << " pixels in " << comparison.area.toString()
                              << " differ by more than the tolerance (at most " << comparison.largestDifference
                              << "); the hosted editor's picture: " << actual.getFullPathName();
            }
        }

        EXPECT_GT (intSeqOnHeight, intSeqOffHeight);
    }

    editor.reset();
    testing_support::pumpMessages (30);
    plugin->releaseResources();
    plugin.reset();
    testing_support::pumpMessages (30);
}

// The LV2 window is left out: JUCE's LV2 hosting now and then leaves the embedded window at its
// old height when the editor grows (the lower part stays black however long messages run).
INSTANTIATE_TEST_SUITE_P (Formats, HostEditorViews, ::testing::Values ("VST3"),
                          [] (const auto& info) { return std::string (info.param); });
} // namespace
