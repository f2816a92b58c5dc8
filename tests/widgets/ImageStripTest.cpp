#include <gtest/gtest.h>

#include "widgets/EmbeddedIcons.h"
#include "widgets/ImageStrip.h"
#include "widgets/Skin.h"
#include "widgets/WidgetIcon.h"

#include <climits>
#include <functional>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
const juce::Colour leftoverColour { 0xffff0000 };

// A strip whose frame i is filled with the colour (i, 100, 200); rows below the last whole
// frame are red.
juce::Image makeNumberedStrip (int numFrames, int frameWidth, int frameHeight, int leftoverRows = 0)
{
    juce::Image image (juce::Image::ARGB, frameWidth, numFrames * frameHeight + leftoverRows, true);
    juce::Graphics g (image);

    for (int i = 0; i < numFrames; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) 100, (juce::uint8) 200));
        g.fillRect (0, i * frameHeight, frameWidth, frameHeight);
    }

    g.setColour (leftoverColour);
    g.fillRect (0, numFrames * frameHeight, frameWidth, leftoverRows);
    return image;
}

// A skin that serves images from memory.
class MemorySkin : public Skin
{
public:
    MemorySkin() : Skin (nullptr) {}

    juce::Image getImage (const juce::String& entryName) override
    {
        ++imageRequests;
        const auto found = images.find (entryName);
        return found != images.end() ? found->second : juce::Image();
    }
    bool hasEntry (const juce::String& entryName) override { return images.count (entryName) > 0; }
    juce::String readEntryAsString (const juce::String&) override { return {}; }
    juce::ValueTree loadDescriptionTree (const juce::String&) override { return {}; }
    void readEntry (const juce::String&, juce::MemoryBlock&) override {}

    std::map<juce::String, juce::Image> images;
    int imageRequests = 0;
};

juce::ValueTree makeElement (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree element ("ImgKnob");

    for (const auto& p : properties)
        element.setProperty (p.first, p.second, nullptr);

    return element;
}

struct CountingStrip : public ImageStripComponent
{
    void stripChanged() override { ++stripChanges; }
    void frameChanged() override { ++frameChanges; }

    int stripChanges = 0;
    int frameChanges = 0;
};

juce::Image render (ImageStripComponent& c, int width, int height,
                    std::function<void (juce::Graphics&)> draw = {})
{
    juce::Image target (juce::Image::ARGB, width, height, true);
    juce::Graphics g (target);

    if (draw)
        draw (g);
    else
        c.drawFrame (g);

    return target;
}

bool anyPixel (const juce::Image& image, std::function<bool (juce::Colour)> test)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y)))
                return true;

    return false;
}
} // namespace

//==============================================================================
TEST (ImageStrip, FrameCountFromEntryName)
{
    struct Case { const char* name; int frames; };
    const Case cases[] = {
        { "knob_64.png", 64 },
        { "knob.png", 1 },
        { "knob_0.png", 1 },
        { "knob_-3.png", 1 },
        { "knob_64x.png", 1 },            // the base name does not end in a digit
        { "knob_12.5.png", 12 },          // base "knob_12.5": read up to the first non-digit
        { "led_on_3", 3 },                // no full stop
        { "skin.dir\\knob_5.png", 5 },    // a full stop before the backslash is not the extension
        { "skin.dir\\knob_5", 5 },
        { "knob5.png", 1 },               // no underscore
        { "folder_8\\knob.png", 1 },      // a number in the folder is not the count
        { "img/strip_8.png", 8 },         // a forward slash is an ordinary character
        { "dial_4/knob.png", 1 },
        { "knob_+7.png", 7 },
        { "knob_ 9.png", 9 },
        { "knob__3.png", 3 },
        { "knob_7.", 7 },
        { "x\\_5", 5 },
        { ".png", 1 },
        { "", 1 },
        { "_", 1 },
        { "knob_99999999999.png", INT_MAX },   // saturates, never wraps to a negative count
        { "knob_-99999999999.png", 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ImageStrip::parseFrameCount (c.name), c.frames) << c.name;
}

TEST (ImageStrip, FrameSizeFromTheCount)
{
    struct Case { int width, height, count, frameWidth, frameHeight; };
    const Case cases[] = {
        { 60, 3000, 50, 60, 60 },
        { 60, 3000, 7, 60, 428 },   // 4 rows left over at the bottom
        { 60, 3000, 1, 60, 3000 },
        { 60, 3000, 3000, 60, 1 },
        { 1, 1, 1, 1, 1 },
    };

    for (const auto& c : cases)
    {
        ImageStrip strip;
        EXPECT_TRUE (strip.setImage (juce::Image (juce::Image::ARGB, c.width, c.height, true), c.count));
        EXPECT_EQ (strip.numFrames, c.count);
        EXPECT_EQ (strip.frameWidth, c.frameWidth);
        EXPECT_EQ (strip.frameHeight, c.frameHeight);
        EXPECT_FALSE (strip.isEmpty());
    }
}

TEST (ImageStrip, LeftoverRowsAreNeverDrawn)
{
    CountingStrip c;
    ASSERT_TRUE (c.strip.setImage (makeNumberedStrip (7, 60, 428, 4), 7));
    ASSERT_EQ (c.strip.frameHeight, 428);

    c.setFrame (99);
    ASSERT_EQ (c.getFrame(), 6);
    EXPECT_EQ (c.strip.getFrameBounds (6), juce::Rectangle<int> (0, 2568, 60, 428));

    // One frame at the origin, and a larger area, both stop at the frame's last row.
    const auto atOrigin = render (c, 60, 440);
    const auto stretched = render (c, 60, 900, [&] (juce::Graphics& g) { c.drawFrame (g, { 0.0f, 0.0f, 60.0f, 856.0f }); });

    for (const auto* image : { &atOrigin, &stretched })
    {
        EXPECT_FALSE (anyPixel (*image, [] (juce::Colour p) { return p.getRed() > 100; }));
        EXPECT_EQ (image->getPixelAt (30, 427).getRed(), 6);
    }

    EXPECT_EQ (atOrigin.getPixelAt (30, 428).getAlpha(), 0);   // nothing below the frame
}

TEST (ImageStrip, SetImageReportsOnlyRealChanges)
{
    const juce::Image a (juce::Image::ARGB, 10, 50, true);
    const juce::Image b (juce::Image::ARGB, 10, 50, true);
    const juce::Image shortImage (juce::Image::ARGB, 10, 3, true);

    struct Step { const juce::Image* image; int count; bool changed; int numFrames; int frameHeight; };
    const juce::Image none;
    const Step steps[] = {
        { &none, 5, true, 0, 0 },         // emptying an empty strip still says true...
        { &none, 5, true, 0, 0 },         // ...again, because the stored count is 0, not 5
        { &a, 5, true, 5, 10 },
        { &a, 5, false, 5, 10 },          // same pixels, same count
        { &a, 10, true, 10, 5 },
        { &b, 10, true, 10, 5 },          // other pixels of the same size
        { &b, 0, true, 0, 0 },            // no frames: empty
        { &a, -2, true, 0, 0 },
        { &a, 1, true, 1, 50 },
        { &shortImage, 5, true, 0, 0 },   // frames would have no height: empty
        { &shortImage, 5, true, 0, 0 },
        { &shortImage, 3, true, 3, 1 },
        { &none, 0, true, 0, 0 },
        { &none, 0, false, 0, 0 },
    };

    ImageStrip strip;
    int index = 0;

    for (const auto& s : steps)
    {
        EXPECT_EQ (strip.setImage (*s.image, s.count), s.changed) << "step " << index;
        EXPECT_EQ (strip.numFrames, s.numFrames) << "step " << index;
        EXPECT_EQ (strip.frameHeight, s.frameHeight) << "step " << index;
        EXPECT_EQ (strip.frameWidth, s.numFrames > 0 ? 10 : 0) << "step " << index;
        EXPECT_EQ (strip.image.isValid(), s.numFrames > 0) << "step " << index;
        ++index;
    }

    // Copies share the pixels: the copy's image is the same image.
    strip.setImage (a, 5);
    const ImageStrip copy (strip);
    ImageStrip other;
    other.setImage (copy.image, 5);
    EXPECT_FALSE (other.setImage (a, 5));
}

//==============================================================================
TEST (ImageStripComponent, SetFrameClampsAndReportsChanges)
{
    struct Case { int frames; int asked; int shown; };
    const Case cases[] = {
        { 10, -3, 0 }, { 10, 25, 9 }, { 10, 4, 4 }, { 10, 9, 9 },
        { 1, 5, 0 }, { 1, -1, 0 },
        { 0, 5, 0 }, { 0, INT_MAX, 0 }, { 0, INT_MIN, 0 },
    };

    for (const auto& c : cases)
    {
        CountingStrip s;

        if (c.frames > 0)
            s.strip.setImage (makeNumberedStrip (c.frames, 4, 3), c.frames);

        const bool changed = s.setFrame (c.asked);
        EXPECT_EQ (s.getFrame(), c.shown) << c.frames << " frames, asked " << c.asked;
        EXPECT_EQ (changed, c.shown != 0);
        EXPECT_EQ (s.frameChanges, c.shown != 0 ? 1 : 0);

        // The frame already shown: no change, no call.
        EXPECT_FALSE (s.setFrame (c.asked));
        EXPECT_EQ (s.frameChanges, c.shown != 0 ? 1 : 0);
    }
}

TEST (ImageStripComponent, FrameFromProportion)
{
    struct Case { int frames; float x; int frame; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 64, 0.0f, 0 }, { 64, 1.0f, 63 }, { 64, 0.5f, 32 },   // 31.5 rounds up
        { 64, 1.7f, 63 }, { 64, -0.2f, 0 },
        { 64, nan, 0 }, { 64, inf, 63 }, { 64, -inf, 0 },
        { 101, 0.5f, 50 }, { 101, 0.004f, 0 }, { 101, 0.006f, 1 },
        { 2, 0.49f, 0 }, { 2, 0.5f, 1 },
        { 1, 0.0f, 0 }, { 1, 1.0f, 0 }, { 1, 0.75f, 0 },   // one frame: always frame 0
        { 0, 0.75f, 0 }, { 0, 1.0f, 0 },                   // empty strip: frame 0
    };

    for (const auto& c : cases)
    {
        CountingStrip s;

        if (c.frames > 0)
            s.strip.setImage (makeNumberedStrip (c.frames, 2, 1), c.frames);

        const bool changed = s.setFrameFromProportion (c.x);
        EXPECT_EQ (s.getFrame(), c.frame) << c.frames << " frames, x " << c.x;
        EXPECT_EQ (changed, c.frame != 0);
        EXPECT_EQ (s.frameChanges, c.frame != 0 ? 1 : 0);

        // Through the base's entry point the strip maps by proportion too.
        CountingStrip t;
        t.strip = s.strip;
        t.setFrameFromValue (c.x);
        EXPECT_EQ (t.getFrame(), c.frame) << c.frames << " frames, x " << c.x;
    }
}

TEST (ImageStripComponent, DrawsTheChosenFrameExactlyAtTheOrigin)
{
    CountingStrip s;
    s.strip.setImage (makeNumberedStrip (10, 4, 3), 10);

    for (int frame : { 0, 3, 9 })
    {
        s.setFrame (frame);
        const auto image = render (s, 6, 5);

        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
            {
                const auto p = image.getPixelAt (x, y);

                if (x < 4 && y < 3)
                    EXPECT_EQ (p.getARGB(), juce::Colour ((juce::uint8) frame, (juce::uint8) 100, (juce::uint8) 200).getARGB())
                        << frame << " at " << x << "," << y;
                else
                    EXPECT_EQ (p.getAlpha(), 0) << frame << " at " << x << "," << y;
            }
    }

    // A frame index beyond the strip, left by a strip that shrank, still draws the last frame.
    s.setFrame (9);
    s.strip.setImage (makeNumberedStrip (4, 4, 3), 4);
    EXPECT_EQ (render (s, 4, 3).getPixelAt (1, 1).getRed(), 3);
}

TEST (ImageStripComponent, EmptyStripDrawsNothing)
{
    CountingStrip s;
    EXPECT_FALSE (s.setFrame (4));
    EXPECT_EQ (s.getFrame(), 0);

    s.mode = AnimatedComponent::modeBlink;
    s.blinkOn = true;
    s.blinkFrame = 7;

    const auto image = render (s, 8, 8, [&] (juce::Graphics& g)
    {
        s.drawFrame (g);
        s.drawFrame (g, { 0.0f, 0.0f, 8.0f, 8.0f });
        s.drawFrame (g, {});
    });
    EXPECT_FALSE (anyPixel (image, [] (juce::Colour p) { return p.getAlpha() != 0; }));

    // Areas that cannot be drawn into are skipped, also with an image.
    s.strip.setImage (makeNumberedStrip (2, 4, 3), 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto skipped = render (s, 8, 8, [&] (juce::Graphics& g)
    {
        s.drawFrame (g, { 0.0f, 0.0f, 0.0f, 4.0f });
        s.drawFrame (g, { nan, 0.0f, 4.0f, 4.0f });
    });
    EXPECT_FALSE (anyPixel (skipped, [] (juce::Colour p) { return p.getAlpha() != 0; }));
}

// A strip made at twice the size, drawn at 1x: each pixel is the mean of its 2 x 2 source
// pixels, and no row of the neighbouring frames comes in at the edges.
TEST (ImageStripComponent, DoubleSizeStripDrawsSmoothAtHalfSize)
{
    constexpr int size = 8;
    juce::Image image (juce::Image::ARGB, size, 3 * size, true);

    for (int y = 0; y < 3 * size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const int frame = y / size;
            // Frame 1 is a black and white checkerboard of single pixels; frames 0 and 2 are red.
            const auto colour = frame == 1 ? (((x + y) % 2) == 0 ? juce::Colours::white : juce::Colours::black)
                                           : leftoverColour;
            image.setPixelAt (x, y, colour);
        }

    CountingStrip s;
    s.strip.setImage (image, 3);
    s.setFrame (1);

    const auto drawn = render (s, size / 2 + 2, size / 2 + 2, [&] (juce::Graphics& g)
    {
        s.drawFrame (g, { 0.0f, 0.0f, (float) size / 2, (float) size / 2 });
    });

    for (int y = 0; y < size / 2; ++y)
        for (int x = 0; x < size / 2; ++x)
        {
            const auto p = drawn.getPixelAt (x, y);
            EXPECT_NEAR (p.getRed(), 128, 2) << x << "," << y;
            EXPECT_NEAR (p.getGreen(), 128, 2) << x << "," << y;
            EXPECT_EQ (p.getAlpha(), 255) << x << "," << y;
        }

    EXPECT_EQ (drawn.getPixelAt (size / 2, 0).getAlpha(), 0);
    EXPECT_EQ (drawn.getPixelAt (0, size / 2).getAlpha(), 0);
}

// Under a scaled editor the frame is resampled, and still only from its own rows.
TEST (ImageStripComponent, ScaledDrawingKeepsToItsFrame)
{
    juce::Image image (juce::Image::ARGB, 10, 30, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.fillRect (0, 10, 10, 10);
    }

    for (float scale : { 0.5f, 0.75f, 1.25f, 1.5f, 2.0f, 3.0f })
    {
        CountingStrip s;
        s.strip.setImage (image, 3);
        s.setFrame (1);

        const int extent = (int) std::ceil (10.0f * scale) + 2;
        const auto drawn = render (s, extent, extent, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            s.drawFrame (g);
        });

        // Every fully covered pixel is pure white: nothing of the black frames around it.
        EXPECT_FALSE (anyPixel (drawn, [] (juce::Colour p)
        {
            return p.getAlpha() == 255 && (p.getRed() != 255 || p.getGreen() != 255 || p.getBlue() != 255);
        })) << "scale " << scale;
        EXPECT_EQ (drawn.getPixelAt (0, 0).getARGB(), 0xffffffffu) << "scale " << scale;
        EXPECT_EQ (drawn.getPixelAt ((int) (10.0f * scale) - 1, (int) (10.0f * scale) - 1).getARGB(), 0xffffffffu)
            << "scale " << scale;
    }
}

//==============================================================================
TEST (ImageStripComponent, LoadsTheImgStripFromTheSkin)
{
    MemorySkin skin;
    const auto knob = makeNumberedStrip (5, 12, 10);
    skin.images["knob_5.png"] = knob;

    struct Step { juce::ValueTree element; bool loaded; int stripChanges; int numFrames; };
    const Step steps[] = {
        { makeElement ({}), false, 0, 0 },                                   // no "img"
        { makeElement ({ { "img", "missing_5.png" } }), false, 1, 0 },      // no such entry
        { makeElement ({ { "img", "missing_5.png" } }), false, 2, 0 },      // count stays 0: changed again
        { makeElement ({ { "img", "knob_5.png" } }), true, 3, 5 },
        { makeElement ({ { "img", "knob_5.png" } }), false, 3, 5 },         // same image, same count
        { makeElement ({ { "x", 4 } }), false, 3, 5 },                      // no "img": the strip stays
        { makeElement ({ { "img", "" } }), false, 4, 0 },
    };

    CountingStrip s;
    int index = 0;

    for (const auto& step : steps)
    {
        EXPECT_EQ (s.loadStripFromSkin (step.element, skin), step.loaded) << "step " << index;
        EXPECT_EQ (s.stripChanges, step.stripChanges) << "step " << index;
        EXPECT_EQ (s.getNumFrames(), step.numFrames) << "step " << index;
        ++index;
    }

    // The count in the name decides the frames, whatever the image's own proportions.
    skin.images["knob_2.png"] = knob;
    EXPECT_TRUE (s.loadStripFromSkin (makeElement ({ { "img", "knob_2.png" } }), skin));
    EXPECT_EQ (s.strip.frameHeight, 25);
    EXPECT_EQ (s.strip.image, knob);

    // A hostile count (more frames than rows) leaves the strip empty: the widget shows its icon.
    skin.images["knob_500.png"] = knob;
    EXPECT_FALSE (s.loadStripFromSkin (makeElement ({ { "img", "knob_500.png" } }), skin));
    EXPECT_TRUE (s.strip.isEmpty());
}

TEST (ImageStrippable, HandsEachPresentKeyItsStrip)
{
    struct TwoStrips : public ImageStrippable
    {
        void setImageStrip (const juce::Identifier& key, const ImageStrip& strip) override
        {
            keys.add (key.toString());
            (key == juce::Identifier ("slider") ? slider : display).setImage (strip.image, strip.numFrames);
        }

        juce::StringArray keys;
        ImageStrip slider, display;
    };

    MemorySkin skin;
    skin.images["fader_8.png"] = makeNumberedStrip (8, 5, 4);

    const auto element = makeElement ({ { "slider", "fader_8.png" }, { "display", "absent_3.png" } });
    TwoStrips widget;
    widget.loadImageStrip (skin, element, "slider");
    widget.loadImageStrip (skin, element, "display");
    widget.loadImageStrip (skin, element, "knob");   // not on the element: nothing

    EXPECT_EQ (widget.keys, juce::StringArray ({ "slider", "display" }));
    EXPECT_EQ (widget.slider.numFrames, 8);
    EXPECT_EQ (widget.slider.frameHeight, 4);
    EXPECT_TRUE (widget.display.isEmpty());
    EXPECT_EQ (skin.imageRequests, 2);

    // Built directly from an element: a missing key reads as an empty name.
    const ImageStrip direct (skin, element, "slider");
    EXPECT_EQ (direct.numFrames, 8);
    const ImageStrip missing (skin, element, "nothing");
    EXPECT_TRUE (missing.isEmpty());
}

//==============================================================================
namespace
{
// A strip-drawn widget built the way the toolkit's widgets build themselves.
struct StripWidget : public juce::Component, public ImageStripComponent, public WidgetIcon
{
    StripWidget (const juce::ValueTree& element, Skin& skin, int width = 0, int height = 0)
    {
        setBounds ((int) element.getProperty ("x"), (int) element.getProperty ("y"), width, height);

        if (! loadStripFromSkin (element, skin))
            setIcon (*this, EmbeddedIcons::create (EmbeddedIcons::Id::imgKnobPlaceholder), 60, 60);
    }

    ~StripWidget() override { stopTimer(); }

    void stripChanged() override
    {
        if (! strip.isEmpty())
            setSize (strip.frameWidth, strip.frameHeight);
    }

    void paint (juce::Graphics& g) override { drawFrame (g); }
};
} // namespace

TEST (ImageStripComponent, PlaceholderIconWhenTheImageIsMissing)
{
    MemorySkin skin;
    skin.images["knob_4.png"] = makeNumberedStrip (4, 32, 30);
    skin.images["broken_4.png"] = juce::Image();   // an entry that did not decode

    struct Case { const char* img; int width, height; bool icon; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { "knob_4.png", 0, 0, false, { 7, 9, 32, 30 } },
        { "absent_4.png", 0, 0, true, { 7, 9, 60, 60 } },
        { "broken_4.png", 0, 0, true, { 7, 9, 60, 60 } },
        { nullptr, 0, 0, true, { 7, 9, 60, 60 } },          // no "img" at all
        { "absent_4.png", 30, 0, true, { 7, 9, 30, 60 } },  // a width of its own stays
        { "absent_4.png", 0, 45, true, { 7, 9, 60, 45 } },
    };

    for (const auto& c : cases)
    {
        auto element = makeElement ({ { "x", 7 }, { "y", 9 } });

        if (c.img != nullptr)
            element.setProperty ("img", c.img, nullptr);

        StripWidget widget (element, skin, c.width, c.height);
        const juce::String label = c.img != nullptr ? c.img : "(none)";

        EXPECT_EQ (widget.getBounds(), c.bounds) << label;
        EXPECT_EQ (widget.getIcon() != nullptr, c.icon) << label;

        if (c.icon)
        {
            auto* icon = widget.getIcon();
            EXPECT_EQ (icon->getParentComponent(), &widget);
            EXPECT_TRUE (icon->isVisible());
            EXPECT_EQ (widget.getChildComponent (widget.getNumChildComponents() - 1), icon);

            // Fitted to the top left, keeping its proportions.
            const auto fitted = icon->getDrawableBounds().transformedBy (icon->getTransform());
            EXPECT_NEAR (fitted.getX(), 0.0f, 0.01f) << label;
            EXPECT_NEAR (fitted.getY(), 0.0f, 0.01f) << label;
            EXPECT_LE (fitted.getRight(), (float) c.bounds.getWidth() + 0.01f) << label;
            EXPECT_LE (fitted.getBottom(), (float) c.bounds.getHeight() + 0.01f) << label;
            EXPECT_TRUE (std::abs (fitted.getRight() - (float) c.bounds.getWidth()) < 0.01f
                         || std::abs (fitted.getBottom() - (float) c.bounds.getHeight()) < 0.01f) << label;
        }
    }
}

TEST (ImageStripComponent, SecondIconReplacesTheFirst)
{
    MemorySkin skin;
    juce::Component extra;
    StripWidget widget (makeElement ({}), skin);
    ASSERT_NE (widget.getIcon(), nullptr);
    widget.addAndMakeVisible (extra);

    widget.setIcon (widget, EmbeddedIcons::create (EmbeddedIcons::Id::imgButtonPlaceholder), 60, 60);
    EXPECT_EQ (widget.getNumChildComponents(), 2);   // the old icon left with its deletion
    EXPECT_EQ (widget.getChildComponent (0), &extra);
    EXPECT_EQ (widget.getChildComponent (1), widget.getIcon());
}
