// The widget gallery: every skinned control and decoration of the toolkit in each of its
// modes, bound to parameters of the product's table, with film strips whose frames can be
// told apart at a glance (numbers, moving pointers, filling bars).
#include "SkinArt.h"
#include "BrumveltBinaryData.h"

namespace SkinBuilder
{
namespace
{
constexpr const char* guiVersion = "10101";
// The font data is packed under this name and the font elements refer to it by the same name, so
// both sides have to use this constant.
constexpr const char* fontEntry = "FontRegular.ttf";
// The section table has to stay inside this area. Its rightmost edge is 690 + 280 = 970 and its
// lowest 426 + 204 = 630, which leaves a margin of 10 units on both sides.
constexpr int galleryWidth = 980;
constexpr int galleryHeight = 640;
constexpr float pi = juce::MathConstants<float>::pi;

//==============================================================================
// Drawing

juce::Image blank (int w, int h)
{
    // Sizes below one pixel are raised to one, so a very small scale still yields a valid image.
    // The pixels start out transparent, and the software type keeps them in ordinary memory
    // instead of a platform's native image.
    return juce::Image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true, juce::SoftwareImageType());
}

// Frames stacked top to bottom, each drawn clipped to its own cell (skin pixels).
juce::Image strip (const Scale& s, int w, int h, int frames, const std::function<void (juce::Graphics&, juce::Rectangle<float>, int)>& draw)
{
    // The cell is turned into whole pixels before it is multiplied by the frame count, so the
    // image height always divides evenly by the frames. With a cell of 45 pixels and 6 frames the
    // image is 270 high and frame 2 starts at row 90.
    const int pw = juce::jmax (1, s (w)), ph = juce::jmax (1, s (h));
    auto image = blank (pw, ph * frames);
    juce::Graphics g (image);

    for (int i = 0; i < frames; ++i)
    {
        // Clip regions only ever shrink within a state. Without restoring it after each frame, the
        // second cell would be intersected with the first and nothing more would be drawn.
        juce::Graphics::ScopedSaveState state (g);
        const auto cell = juce::Rectangle<float> (0.0f, (float) (i * ph), (float) pw, (float) ph);
        g.reduceClipRegion (cell.toNearestInt());
        draw (g, cell, i);
    }

    return image;
}

// One hue per frame, so neighbouring frames differ in colour as well as in drawing.
juce::Colour frameHue (int frame, int frames)
{
    // The division is by the frame count and not by the last index, because hue 1 is the same red
    // as hue 0. Four frames get 0, 0.25, 0.5 and 0.75, so the last one does not repeat the first.
    return juce::Colour::fromHSV ((float) frame / (float) juce::jmax (1, frames), 0.65f, 0.9f, 1.0f);
}

// The height arrives already scaled, so callers pass s.f() of a design height. Text that does not
// fit gets no ellipsis.
void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, juce::Colour colour,
            bool bold = true, juce::Justification j = juce::Justification::centred)
{
    g.setColour (colour);
    g.setFont (Art::font (bold, height));
    g.drawText (text, area, j, false);
}

// Frames in their own colour, each with its own text.
juce::Image captionStrip (const Scale& s, int w, int h, const juce::StringArray& texts, float textHeight)
{
    // The number of texts is the number of frames, so adding a text to a caller's list lengthens
    // the strip. The file name and the widget that uses it have to follow.
    return strip (s, w, h, texts.size(), [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        // The inset keeps the outline, which is stroked half outside its rectangle, within the
        // cell's clip region.
        const auto box = cell.reduced (s.f (1.0f));
        g.setColour (frameHue (i, texts.size()));
        g.fillRoundedRectangle (box, s.f (4.0f));
        g.setColour (juce::Colour (0xff2b2925));
        g.drawRoundedRectangle (box, s.f (4.0f), s.f (1.0f));
        label (g, texts[i], box, s.f (textHeight), juce::Colour (0xff1f2125));
    });
}

// Counting starts at 0, so the text equals the frame index: 11 with the prefix "#" gives "#0" to
// "#10".
juce::StringArray numbers (int count, const juce::String& prefix = {})
{
    juce::StringArray texts;

    for (int i = 0; i < count; ++i)
        texts.add (prefix + juce::String (i));

    return texts;
}

// A rotary selector: a dial whose pointer turns by one notch per frame, the frame's number inside.
juce::Image selectorStrip (const Scale& s, int size, int frames)
{
    return strip (s, size, size, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        // Room is left around the dial for the dots. In a cell of 60 the body is 40.8 wide with a
        // radius of 20.4; the dots sit 26.4 from the centre and reach about 28.9, just inside the
        // 30 available.
        const auto body = cell.reduced (cell.getWidth() * 0.16f);
        const auto centre = body.getCentre();
        const float radius = body.getWidth() * 0.5f;
        // JUCE measures these angles clockwise from the top, so the travel runs from -135 to +135
        // degrees. Six frames are 54 degrees apart.
        const float start = -0.75f * pi, travel = 1.5f * pi;

        for (int n = 0; n < frames; ++n)
        {
            // The last frame has to land on the end of the travel, hence the division by frames -
            // 1. The lower limit of 1 avoids a division by zero for a strip with a single frame.
            const float a = start + travel * (float) n / (float) juce::jmax (1, frames - 1);
            const auto dot = centre.getPointOnCircumference (radius + cell.getWidth() * 0.1f, a);
            g.setColour (n == i ? frameHue (i, frames) : juce::Colour (0xff8f897c));
            g.fillEllipse (juce::Rectangle<float> (s.f (5.0f), s.f (5.0f)).withCentre (dot));
        }

        g.setColour (juce::Colour (0xff34373d));
        g.fillEllipse (body);
        g.setColour (frameHue (i, frames));
        g.drawEllipse (body, s.f (2.0f));

        // This is the same formula as for the dots, with the frame in place of the notch, so the
        // pointer always aims at the dot lit in the frame's colour. Change both together.
        const float a = start + travel * (float) i / (float) juce::jmax (1, frames - 1);
        g.drawLine ({ centre.getPointOnCircumference (radius * 0.45f, a), centre.getPointOnCircumference (radius * 0.95f, a) },
                    s.f (3.0f));
        label (g, juce::String (i), body.withSizeKeepingCentre (radius, radius), s.f (11.0f), juce::Colour (0xffe4e6ea));
    });
}

// A lever along the length: one frame per position (vertical: the first frame at the bottom),
// plus a greyed frame for the disabled switch when asked.
juce::Image leverStrip (const Scale& s, int w, int h, int positions, bool vertical, bool disabledFrame)
{
    // The disabled frame comes on top of the positions: gallery_lever_v_4.png has 3 positions plus
    // that frame, gallery_lever_h_4.png has 4 positions and none.
    const int frames = positions + (disabledFrame ? 1 : 0);

    return strip (s, w, h, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        // The extra frame is the last one, so its index equals the number of positions. Without a
        // disabled frame this condition is never met.
        const bool disabled = i >= positions;
        const auto slot = cell.reduced (s.f (2.0f));
        g.setColour (disabled ? juce::Colour (0xffb8b4ac) : juce::Colour (0xff1f2125));
        g.fillRoundedRectangle (slot, s.f (5.0f));

        const float along = vertical ? slot.getHeight() : slot.getWidth();
        // The slot and not the cell is divided, so the marks fill it exactly. At scale 1 the
        // horizontal lever of 120 has a slot of 116 and marks of 29.
        const float step = along / (float) positions;
        const int position = disabled ? 0 : i;

        for (int n = 0; n < positions; ++n)
        {
            // Position 0 is at the bottom of a vertical lever and at the left of a horizontal one.
            // The vertical case subtracts n + 1 steps because y grows downwards and a rectangle is
            // given by its top edge.
            const auto mark = vertical ? juce::Rectangle<float> (slot.getX(), slot.getBottom() - step * (float) (n + 1), slot.getWidth(), step)
                                       : juce::Rectangle<float> (slot.getX() + step * (float) n, slot.getY(), step, slot.getHeight());
            g.setColour (juce::Colour (0xff53575f));
            g.drawRect (mark.reduced (s.f (1.0f)), s.f (1.0f));

            // All positions are outlined in every frame, and the frame's own one is filled and
            // numbered. The disabled frame fills none.
            if (n == position && ! disabled)
            {
                g.setColour (frameHue (i, positions));
                g.fillRoundedRectangle (mark.reduced (s.f (2.0f)), s.f (3.0f));
                label (g, juce::String (i), mark, s.f (11.0f), juce::Colour (0xff1f2125));
            }
        }

        if (disabled)
            label (g, "off", slot, s.f (11.0f), juce::Colour (0xff6e695e));
    });
}

// A fader channel: a bar filled to the frame's share of the strip, its percentage on top.
juce::Image faderStrip (const Scale& s, int w, int h, int frames)
{
    return strip (s, w, h, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto well = cell.reduced (s.f (2.0f), s.f (1.0f));
        g.setColour (juce::Colour (0xff1f2125));
        g.fillRoundedRectangle (well, s.f (3.0f));

        // The first frame is empty and the last one full. With 21 frames each step is 5 percent,
        // so frame 5 shows a quarter.
        const float share = (float) i / (float) juce::jmax (1, frames - 1);
        // The bar keeps its bottom edge and loses height from the top: at a share of 0.25, three
        // quarters of the inner height are trimmed away.
        const auto bar = well.reduced (s.f (2.0f)).withTrimmedTop (well.reduced (s.f (2.0f)).getHeight() * (1.0f - share));
        // The gradient spans the whole well instead of the bar, so a given height has the same
        // colour in every frame and a rising bar uncovers more of it.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3fb6c8), 0.0f, well.getBottom(),
                                                 juce::Colour (0xffd9682b), 0.0f, well.getY(), false));
        g.fillRect (bar);
        g.setColour (juce::Colour (0xfff4f2ee));
        // The marker follows the bar's top edge and is as wide as the well. It is also drawn when
        // the bar has no height, so frame 0 shows a line at the bottom instead of an empty well.
        g.fillRect (juce::Rectangle<float> (well.getX(), bar.getY() - s.f (1.0f), well.getWidth(), s.f (2.0f)));
    });
}

juce::Image keyStrip (const Scale& s, int w, int h, bool sharp)
{
    // Frame 0 is the released key and frame 1 the pressed one, for white and black keys alike.
    return strip (s, w, h, 2, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        const auto key = cell.reduced (s.f (0.5f));
        const bool down = i == 1;
        g.setColour (sharp ? (down ? juce::Colour (0xffd9682b) : juce::Colour (0xff1f2125))
                           : (down ? juce::Colour (0xfff2b48f) : juce::Colour (0xfffbfaf7)));
        g.fillRoundedRectangle (key, s.f (2.0f));
        g.setColour (juce::Colour (0xff53575f));
        g.drawRoundedRectangle (key, s.f (2.0f), s.f (1.0f));

        if (down)
        {
            // The dot sits near the lower end because the black keys cover the upper 60 of the
            // white keys' 100 units. Higher up it could be hidden on a pressed white key.
            g.setColour (juce::Colour (0xffd9682b));
            g.fillEllipse (juce::Rectangle<float> (s.f (8.0f), s.f (8.0f)).withCentre ({ key.getCentreX(), key.getBottom() - s.f (10.0f) }));
        }
    });
}

// The waveforms of the filter's modulator, one picture per item.
juce::Path waveform (int index, juce::Rectangle<float> r)
{
    juce::Path p;
    // Two periods share 48 segments, so each has 24. The middle of a period falls exactly on a
    // point, and the triangle's peak is therefore not cut off.
    const int points = 48;

    // The end is included, which makes 49 points and takes the line to the right edge of the
    // rectangle.
    for (int n = 0; n <= points; ++n)
    {
        const float t = (float) n / (float) points;
        const float phase = t * 2.0f;
        // f is the position within the current period, from 0 up to but not including 1. At t =
        // 0.75 the phase is 1.5 and f is 0.5, the middle of the second period.
        const float f = phase - std::floor (phase);
        float y = 0.0f;

        switch (index)
        {
            case 0:  y = std::sin (phase * 2.0f * pi); break;
            // The triangle starts at -1, crosses 0 at a quarter, reaches 1 at the middle and falls
            // back again.
            case 1:  y = 1.0f - 4.0f * std::abs (f - 0.5f); break;
            // The square root swells the triangle towards its peaks while copysign keeps the half
            // it belongs to: 0.25 becomes 0.5 and -0.25 becomes -0.5. Taking the root of the
            // signed value would give NaN for the lower half.
            case 2:  { const float tri = 1.0f - 4.0f * std::abs (f - 0.5f); y = std::copysign (std::sqrt (std::abs (tri)), tri); break; }
            // This one falls from 1 towards -1 and jumps back at the start of each period. The
            // jump is drawn as a steep slope between two neighbouring points.
            case 3:  y = 1.0f - 2.0f * f; break;
            case 4:  y = f < 0.5f ? 1.0f : -1.0f; break;
            // The fixed levels stand in for random ones, so the picture is the same in every
            // build. They divide the whole width into six steps and ignore the period. At t = 1
            // the index would be 6, one past the table, hence the limit.
            default: { static const float held[] = { 0.6f, -0.3f, 0.9f, -0.8f, 0.1f, -0.5f }; y = held[juce::jlimit (0, 5, (int) (t * 6.0f))]; break; }
        }

        // y is subtracted because screen coordinates grow downwards. Values of 1 and -1 touch the
        // top and bottom edges of the rectangle.
        const juce::Point<float> at (r.getX() + r.getWidth() * t, r.getCentreY() - y * r.getHeight() * 0.5f);

        if (n == 0)
            p.startNewSubPath (at);
        else
            p.lineTo (at);
    }

    return p;
}

juce::Image waveformStrip (const Scale& s, int w, int h, int frames)
{
    return strip (s, w, h, frames, [&] (juce::Graphics& g, juce::Rectangle<float> cell, int i)
    {
        g.setColour (juce::Colour (0xff1f2125));
        g.fillRect (cell);
        g.setColour (frameHue (i, frames));
        // The margins are wider than half the stroke, so peaks that reach the edge of the
        // rectangle are not clipped by the cell.
        g.strokePath (waveform (i, cell.reduced (s.f (6.0f), s.f (7.0f))), juce::PathStrokeType (s.f (2.0f)));
    });
}

juce::Image picture (const Scale& s, int w, int h, const juce::String& text, juce::Colour colour)
{
    // The size comes from the image afterwards and not from w and h, so the gradient and the text
    // also fit when blank() had to raise a side to one pixel.
    auto image = blank (s (w), s (h));
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.4f), 0.0f, 0.0f, colour.darker (0.4f), area.getWidth(), area.getHeight(), false));
    g.fillRect (area);
    label (g, text, area, s.f (14.0f), juce::Colour (0xff1f2125));
    return image;
}

// Areas are in design units and are scaled when the background is drawn.
struct Section
{
    const char* title;
    juce::Rectangle<int> area;
};

// Every section of the gallery, so that the background and the layout agree.
const Section sections[] = {
    { "Knobs", { 10, 36, 200, 200 } },
    { "Sliders", { 220, 36, 250, 200 } },
    { "Buttons", { 480, 36, 220, 200 } },
    { "Switches", { 710, 36, 260, 200 } },
    { "Displays", { 10, 246, 470, 170 } },
    { "Enums", { 490, 246, 480, 170 } },
    { "Keyboard", { 10, 426, 200, 204 } },
    { "Mixer", { 220, 426, 200, 204 } },
    { "Check box, colour", { 430, 426, 250, 204 } },
    { "Room", { 690, 426, 280, 204 } },
};

juce::Image galleryBackground (const Scale& s)
{
    auto image = Art::background (s, galleryWidth, galleryHeight, Art::lightPalette(), 10, "Widget gallery");
    juce::Graphics g (image);

    // The table moves the frames and titles only. The widgets' coordinates are plain numbers in
    // knobs() to room(), so shifting a section means changing the matching function too.
    for (const auto& section : sections)
    {
        const auto r = juce::Rectangle<float> (s.f ((float) section.area.getX()), s.f ((float) section.area.getY()),
                                               s.f ((float) section.area.getWidth()), s.f ((float) section.area.getHeight()));
        g.setColour (juce::Colour (0xfff4f2ee).withAlpha (0.85f));
        g.fillRoundedRectangle (r, s.f (6.0f));
        g.setColour (juce::Colour (0xff8f897c));
        g.drawRoundedRectangle (r, s.f (6.0f), s.f (1.0f));
        label (g, section.title, r.reduced (s.f (8.0f), s.f (4.0f)).removeFromTop (s.f (16.0f)), s.f (13.0f),
               juce::Colour (0xff6e695e), true, juce::Justification::centredLeft);
    }

    // The sliders' tracks belong to the background.
    g.setColour (juce::Colour (0xff53575f));
    // This is the path of the vertical slider's thumb centre. The slider starts at 256, 63 and is
    // 154 high; with a thumb of 24 by 14 the centre stays at x = 268 and travels from y = 70 to
    // 210, which is the track exactly. Move the slider and these numbers have to follow.
    g.fillRoundedRectangle (juce::Rectangle<float> (s.f (266.0f), s.f (70.0f), s.f (4.0f), s.f (140.0f)), s.f (2.0f));
    // The same for the horizontal slider at 293, 118 with a width of 150 and a thumb of 28 by 24.
    // The centre runs from x = 307 to 429 at y = 130, and the track extends 2 units past both
    // ends.
    g.fillRoundedRectangle (juce::Rectangle<float> (s.f (305.0f), s.f (128.0f), s.f (126.0f), s.f (4.0f)), s.f (2.0f));
    return image;
}

//==============================================================================
// Description

Element widget (const Scale& s, const juce::String& type, const juce::String& name, int x, int y)
{
    // The Scale is applied to the position here. Widths, heights and thumb sizes that callers add
    // with set() have to be passed through s() by them, or they would stay in design units.
    Element e (type);
    e.set ("name", name).at (s, x, y);
    return e;
}

// The height is written as an unrounded number, so text grows smoothly with the scale while boxes
// snap to whole pixels.
Element font (const Scale& s, float height)
{
    Element f ("font");
    f.set ("name", fontEntry).set ("height", juce::String (s.f (height)));
    return f;
}

// A container has neither name nor position of its own. It is added to the widget it decorates and
// not to the panel.
Element container (const juce::String& type)
{
    Element c ("Container");
    c.set ("type", type);
    return c;
}

Element caption (const juce::String& text, const juce::String& justification)
{
    auto c = container ("Label");
    c.set ("label", text).set ("justification", justification).colour ("txtCol", 0xff2b2925);
    return c;
}

void knobs (const Scale& s, Element& panel)
{
    auto tune = widget (s, "ImgKnob", "galleryKnob", 40, 84);
    tune.set ("img", "gallery_knob_64.png").set ("param", "BD Tune");
    auto scale = container ("CircularScale");
    // The three labelled values match the three dashes, at the start, the middle and the end of
    // the eleven marks.
    scale.set ("min", "0").set ("mid", "50").set ("max", "100").set ("scale", "-....-....-").set ("angle", "-135")
         .set ("label", "Tune").colour ("txtCol", 0xff2b2925);
    tune.add (scale);
    panel.control (tune);

    auto decay = widget (s, "ImgKnob", "galleryKnobLabelled", 132, 84);
    // Both knobs use one strip but different parameters, so they can show different frames of the
    // same image at the same time.
    decay.set ("img", "gallery_knob_64.png").set ("param", "BD Decay");
    decay.add (caption ("Decay", "centredTop"));
    panel.control (decay);
}

void sliders (const Scale& s, Element& panel)
{
    // Vertical, float: its track is drawn in the background.
    auto vertical = widget (s, "ImgSlider", "galleryVerticalSlider", 256, 63);
    vertical.set ("thumb", "gallery_thumb_v.png").set ("h", s (154)).set ("param", "LT Decay");
    auto left = container ("LinearScale");
    // Each character of the scale is one mark, and the values are a list with one field per mark,
    // most of them empty. Eleven marks need ten semicolons: 100, 50 and 0 land in fields 0, 5 and
    // 10, where the dashes are.
    left.set ("scale", "-....-....-").set ("values", "100;;;;;50;;;;;0").set ("position", "left").set ("padding", "7;0;7;2")
        .colour ("txtCol", 0xff2b2925);
    vertical.add (left);
    panel.control (vertical);

    // Horizontal, integer: the thumb stops on whole values.
    auto horizontal = widget (s, "ImgSlider", "galleryHorizontalSlider", 293, 118);
    horizontal.set ("thumb", "gallery_thumb_h.png").set ("style", "Horizontal").set ("w", s (150)).set ("param", "Pattern Shuffle")
              .set ("dragOnly", "1");
    auto bottom = container ("LinearScale");
    // Nine marks and nine fields here. The dashes are at 0, 2, 4, 6 and 8, but only 0, 4 and 8
    // carry a value, so two of them stay without a number.
    bottom.set ("scale", "-.-.-.-.-").set ("values", "0;;;;50;;;;100").set ("position", "bottom").set ("padding", "2;14;0;14")
          .set ("bkgState", "1").set ("bkgInset", "-2").colour ("bkgCol", 0x30d9682b).set ("label", "Shuffle")
          .colour ("txtCol", 0xff2b2925);
    horizontal.add (bottom);
    panel.control (horizontal);

    // Ticks only, no values, over a boolean.
    auto gate = widget (s, "ImgSlider", "galleryBoolSlider", 300, 205);
    // A slider of 70 with a thumb 28 wide leaves 42 units of travel between the two states.
    gate.set ("thumb", "gallery_thumb_h.png").set ("style", "Horizontal").set ("w", s (70)).set ("param", "Hi Hats Choke");
    auto ticks = container ("LinearScale");
    // Two dashes, one for each state of the boolean, and no values field.
    ticks.set ("scale", "--").set ("position", "top").set ("padding", "0;14;2;14").colour ("txtCol", 0xff2b2925);
    gate.add (ticks);
    panel.control (gate);
}

void buttons (const Scale& s, Element& panel)
{
    auto toggle = widget (s, "ImgButton", "galleryToggle", 500, 80);
    toggle.set ("img", "gallery_toggle_2.png").set ("toggle", "1").set ("param", "BD Mute");
    toggle.add (caption ("Toggle", "centredRight"));
    panel.control (toggle);

    auto momentary = widget (s, "ImgButton", "galleryMomentary", 500, 130);
    // Unlike its neighbours this button sets no toggle attribute; that is the whole difference in
    // the description, apart from image and parameter.
    momentary.set ("img", "gallery_momentary_2.png").set ("param", "Copy Track");
    momentary.add (caption ("Momentary", "centredRight"));
    panel.control (momentary);

    // The editor switches this one to its hover, disabled and pressed frames.
    auto states = widget (s, "ImgButton", "galleryStateButton", 500, 180);
    states.set ("img", "gallery_states_4.png").set ("toggle", "1").set ("param", "SD Mute");
    states.add (caption ("State frames", "centredRight"));
    panel.control (states);
}

void switches (const Scale& s, Element& panel)
{
    // Rotary over the second to fifth frame of six.
    auto rotary = widget (s, "ImgSwitch", "galleryRotarySwitch", 730, 70);
    // The range counts frames from 1, while selectorStrip() numbers them from 0. The dial
    // therefore shows the numbers 1 to 4, and seeing 0 or 5 means that the range was not applied.
    rotary.set ("img", "gallery_selector_6.png").set ("imgFrames", "2;5").set ("param", "Filter Type");
    rotary.add (caption ("Rotary", "centredBottom"));
    panel.control (rotary);

    // Vertical, set by a click only, with a frame for the disabled state.
    auto vertical = widget (s, "ImgSwitch", "galleryVerticalSwitch", 822, 62);
    // The strip's four frames are three positions and the greyed one. The extra-frame flag has to
    // agree with the last argument of leverStrip() in buildGallery(), otherwise the greyed frame
    // would count as a position.
    vertical.set ("img", "gallery_lever_v_4.png").set ("style", "Vertical").set ("noDrag", "1").set ("imgHasExtraFrame", "1")
            .set ("param", "Compressor Look Ahead");
    vertical.add (caption ("No drag", "centredBottom"));
    panel.control (vertical);

    // Horizontal, with a handle and margins.
    auto horizontal = widget (s, "ImgSwitch", "galleryHorizontalSwitch", 730, 190);
    // The border of 2 matches the margin that leverStrip() leaves around the slot.
    horizontal.set ("img", "gallery_lever_h_4.png").set ("style", "Horizontal").set ("thumb", s (24)).set ("border", "2;2")
              .set ("param", "Processing Quality");
    horizontal.add (caption ("Horizontal", "centredRight"));
    panel.control (horizontal);
}

void displays (const Scale& s, Element& panel)
{
    auto text = widget (s, "TextDisplay", "galleryText", 70, 272);
    // The first knob and the animation are bound to the same parameter, so one change can be seen
    // in three widgets at once.
    text.set ("w", s (130)).set ("h", s (24)).set ("placeholder", "no value").set ("param", "BD Tune")
        .set ("justification", "centred").colour ("txtCol", 0xff1f2125).colour ("bkgCol", 0xffd0ccc2);
    text.add (font (s, 14.0f));
    text.add (caption ("Text", "centredLeft"));
    panel.control (text);

    auto preset = widget (s, "PresetNameDisplay", "galleryPresetName", 24, 312);
    preset.set ("w", s (200)).set ("h", s (26)).set ("showPrevNext", "1").set ("placeholder", "Preset").set ("param", "Drum Kit Preset")
          .colour ("txtCol", 0xfff4f2ee).colour ("bkgCol", 0xff34373d);
    preset.add (font (s, 15.0f));
    panel.control (preset);

    // Read-outs over unlit eights: an integer and a signed one with a decimal.
    auto integer = widget (s, "NumericDisplay", "galleryNumber", 24, 354);
    // The shadow colour is the text colour with an alpha of 0x30, about 19 percent, so the unlit
    // digits look like a dim version of the lit ones. Change the two colours as a pair.
    integer.set ("param", "Delay Time").colour ("txtCol", 0xffd9682b).colour ("shdCol", 0x30d9682b);
    integer.add (font (s, 22.0f));
    integer.add (caption ("Time", "centredRight"));
    panel.control (integer);

    auto signedDecimal = widget (s, "NumericDisplay", "galleryDecimal", 150, 354);
    signedDecimal.set ("param", "Master MB Comp B1 MakeUp").colour ("txtCol", 0xff3fb6c8).colour ("shdCol", 0x303fb6c8);
    signedDecimal.add (font (s, 22.0f));
    signedDecimal.add (caption ("dB", "centredRight"));
    panel.control (signedDecimal);

    // A free range without a parameter, dragged continuously on its units.
    auto free = widget (s, "NumericDisplay", "galleryFreeNumber", 24, 388);
    // The limits come from the description, as there is no parameter to supply them. They are
    // given as text, which keeps the trailing zero of the upper one.
    free.set ("min", "0").set ("max", "2.50").set ("continous", "1").colour ("txtCol", 0xff2b2925).colour ("shdCol", 0x202b2925);
    free.add (font (s, 16.0f));
    panel.control (free);

    auto anim = widget (s, "ImgAnim", "galleryAnim", 300, 272);
    // The strip has 11 frames captioned "#0" to "#10", so the caption tells which frame is shown.
    anim.set ("img", "gallery_anim_11.png").set ("param", "BD Tune");
    anim.add (caption ("Anim", "centredBottom"));
    panel.control (anim);

    auto pictures = widget (s, "ImgPictureDisplay", "galleryPictures", 380, 272);
    pictures.set ("w", s (80)).set ("h", s (50));
    Element list ("pictures");
    Element first ("picture");
    first.set ("file", "gallery_picture_a.png");
    Element missing ("picture");
    // buildGallery() packs no image of this name. The gap is placed between two present pictures,
    // so that the one after it shows whether the list carries on past the missing file.
    missing.set ("file", "gallery_picture_missing.png");
    Element second ("picture");
    second.set ("file", "gallery_picture_b.png");
    list.add (first);
    list.add (missing);
    list.add (second);
    pictures.add (list);
    panel.control (pictures);
}

void enums (const Scale& s, Element& panel)
{
    // A pop-up picker of picture tiles, three to a row.
    auto combo = widget (s, "EnumDisplay", "galleryEnumPicker", 510, 290);
    // The six waveform frames make two rows of three tiles.
    combo.set ("img", "gallery_waves_6.png").set ("mode", "ComboBox").set ("tilesInRow", 3).set ("param", "Filter LFO Waveform");
    combo.add (caption ("Picker", "centredBottom"));
    panel.control (combo);

    // Text that steps to the next item on each click.
    auto cyclic = widget (s, "EnumDisplay", "galleryEnumCyclic", 600, 300);
    // No image is set, so this display depends on the font added below; the two displays with
    // strips have none.
    cyclic.set ("mode", "CyclicButton").set ("param", "Pattern Edit Mode").set ("shadow", "WWWWWWWWW").set ("justification", "centred")
          .colour ("txtCol", 0xfff4f2ee).colour ("bkgCol", 0xff34373d).colour ("shdCol", 0x20f4f2ee);
    cyclic.add (font (s, 16.0f));
    cyclic.add (caption ("Click", "centredBottom"));
    panel.control (cyclic);

    // Frames dragged vertically.
    auto drag = widget (s, "EnumDisplay", "galleryEnumDrag", 720, 290);
    drag.set ("img", "gallery_rates_4.png").set ("mode", "VerticalSlider").set ("param", "Delay Rate Duration");
    drag.add (caption ("Drag", "centredBottom"));
    panel.control (drag);

    // A text picker whose tiles the display draws itself.
    auto textPicker = widget (s, "EnumDisplay", "galleryEnumTextPicker", 820, 300);
    textPicker.set ("param", "Pattern Scale Rate").set ("hideValues", "1").colour ("txtCol", 0xff1f2125).colour ("bkgCol", 0xffd0ccc2);
    textPicker.add (font (s, 16.0f));
    textPicker.add (caption ("Text tiles", "centredBottom"));
    panel.control (textPicker);
}

void keyboard (const Scale& s, Element& panel)
{
    auto keys = widget (s, "ImgKeyboard", "galleryKeyboard", 26, 470);
    // The range holds 12 notes, 7 of them white. Seven keys of 24 fill the width of 168, and the
    // height is that of a white key.
    keys.set ("w", s (168)).set ("h", s (100)).set ("firstKey", 60).set ("lastKey", 71);

    // White keys 24 wide side by side; black keys 14 wide between them.
    int white = 0;

    // The key elements carry no note number, so their order is what ties them to the notes. There
    // has to be exactly one per note, from firstKey to lastKey.
    for (int note = 60; note <= 71; ++note)
    {
        const int inOctave = note % 12;
        const bool sharp = inOctave == 1 || inOctave == 3 || inOctave == 6 || inOctave == 8 || inOctave == 10;
        Element key ("key");

        if (sharp)
        {
            // white is already the number of white keys to the left, so white * 24 is the border
            // between two of them, and half the black key's width is taken off to centre it. Note
            // 61 has one white key before it and spans 17 to 31 around the border at 24.
            key.at (s, white * 24 - 7, 0).set ("img", "gallery_black_2.png");
        }
        else
        {
            key.at (s, white * 24, 0).set ("img", "gallery_white_2.png");
            // Black keys take no place in the row, so only white ones advance it.
            ++white;
        }

        keys.add (key);
    }

    panel.control (keys);
}

void mixer (const Scale& s, Element& panel)
{
    auto mix = widget (s, "ImgMixer", "galleryMixer", 250, 460);
    // The fader strip has 21 frames and the level strip 11, so the channel moves in steps of 5
    // percent and its read-out in steps of 10.
    mix.set ("w", s (140)).set ("h", s (120)).set ("slider", "gallery_fader_21.png").set ("display", "gallery_level_11.png")
       .set ("thumb", s (10));
    Element list ("parameters");

    for (auto* name : { "BD Random Amount", "SD Random Amount", "LT Random Amount", "HT Random Amount" })
    {
        // The four channels follow the order of this list, each named by its parameter.
        Element p ("param");
        p.set ("name", name);
        list.add (p);
    }

    mix.add (list);
    mix.add (caption ("Random amounts", "centredBottom"));
    panel.control (mix);
}

void plainControls (const Scale& s, Element& panel)
{
    // A check box draws its box centred in its bounds; its caption is a label beside it.
    const char* const boxes[][2] = { { "galleryCheck", "Check box" }, { "galleryCheckOther", "Another one" } };

    // The rows are 32 units apart, at y = 462 and 494. The captions start at 480, 6 units after
    // the box's right edge.
    for (int i = 0; i < 2; ++i)
    {
        Element check ("CheckBox");
        check.set ("name", boxes[i][0]).box (s, 450, 462 + 32 * i, 24, 24);
        panel.control (check);

        Element text ("Label");
        // The suffix keeps the label's name distinct from that of its check box while still
        // showing which one it belongs to.
        text.set ("name", juce::String (boxes[i][0]) + "Caption").box (s, 480, 462 + 32 * i, 150, 24).set ("text", boxes[i][1])
            .set ("justification", "centredLeft").colour ("txtCol", 0xff2b2925);
        panel.control (text);
    }

    Element colours ("ColourEditor");
    // Only a position is given, no size, unlike the boxes above.
    colours.set ("name", "galleryColour").at (s, 450, 540);
    panel.control (colours);
}

void room (const Scale& s, Element& panel)
{
    auto view = widget (s, "RoomVisualizer", "galleryRoom", 710, 454);
    // All fourteen inputs need a parameter: two for the room and three for each of two microphones
    // and two speakers. They are borrowed from effects and the mixer and are all different, so
    // each input can be moved on its own.
    view.set ("w", s (240)).set ("h", s (164))
        .set ("roomWidthParam", "Reverb Early Diffusion").set ("roomLengthParam", "Reverb Early Modulation")
        .set ("mic1XParam", "Delay Feedback").set ("mic1YParam", "Delay FB Filter Reso").set ("mic1AngleParam", "Trigger 1 Panning")
        .set ("mic2XParam", "Dist. Knee").set ("mic2YParam", "Dist. Dynamics Amount").set ("mic2AngleParam", "Trigger 2 Panning")
        .set ("spk1XParam", "Dist. Preamp").set ("spk1YParam", "Reverb Pre Delay").set ("spk1AngleParam", "Trigger 3 Panning")
        .set ("spk2XParam", "Delay Stereo Spread").set ("spk2YParam", "Reverb Late Size").set ("spk2AngleParam", "Master MB Comp B2 MakeUp")
        .colour ("mic1Col", 0xff2e7d32).colour ("mic2Col", 0xff1565c0).colour ("spk1Col", 0xffc62828).colour ("spk2Col", 0xff6a1b9a);
    panel.control (view);
}

Element galleryDescription (const Scale& s)
{
    auto root = makeDescriptionRoot ("b5e1c0a4-2f6d-4a83-9c17-6e4d2b8f0a39", guiVersion, "Brumvelt 2 widget gallery");

    Element panel ("Panel");
    panel.set ("name", "gallery").set ("background", "gallery_background.png");
    // The calls append to the same panel, so their order is the order of the elements in the
    // description. The sections do not overlap.
    knobs (s, panel);
    sliders (s, panel);
    buttons (s, panel);
    switches (s, panel);
    displays (s, panel);
    enums (s, panel);
    keyboard (s, panel);
    mixer (s, panel);
    plainControls (s, panel);
    room (s, panel);

    root.add (panel);
    return root;
}

bool buildGallery (SkinPackage& package, const Scale& s, juce::String&)
{
    // Every image name used in the description has to be packed here, except
    // gallery_picture_missing.png, which is left out on purpose. The number at the end of a
    // strip's name equals its frame count and has to be kept in step with it.
    const auto dark = Art::darkPalette();

    package.addDescription ("WidgetGallery", galleryDescription (s));
    package.addImage ("gallery_background.png", galleryBackground (s));
    package.addImage ("gallery_knob_64.png", Art::knobStrip (s, 56, 64, dark));
    package.addImage ("gallery_thumb_v.png", Art::sliderThumb (s, 24, 14, dark));
    package.addImage ("gallery_thumb_h.png", [&]
    {
        // The image is drawn in a lambda called on the spot, as nothing else uses it. Its size of
        // 28 by 24 is what the horizontal track in galleryBackground() is aligned to.
        auto image = blank (s (28), s (24));
        juce::Graphics g (image);
        const auto area = image.getBounds().toFloat().reduced (s.f (1.0f));
        g.setColour (dark.back.brighter (0.2f));
        g.fillRoundedRectangle (area, s.f (3.0f));
        g.setColour (dark.accent);
        // The line runs the full height at the exact centre, so the position on the track can be
        // read from it.
        g.fillRect (area.withSizeKeepingCentre (s.f (2.0f), area.getHeight()));
        return image;
    }());
    package.addImage ("gallery_toggle_2.png", captionStrip (s, 64, 26, { "Off", "On" }, 12.0f));
    package.addImage ("gallery_momentary_2.png", captionStrip (s, 64, 26, { "Up", "Down" }, 12.0f));
    package.addImage ("gallery_states_4.png", captionStrip (s, 64, 26, { "Normal", "On", "Disabled", "Pressed" }, 10.0f));
    package.addImage ("gallery_selector_6.png", selectorStrip (s, 60, 6));
    package.addImage ("gallery_lever_v_4.png", leverStrip (s, 30, 90, 3, true, true));
    package.addImage ("gallery_lever_h_4.png", leverStrip (s, 120, 26, 4, false, false));
    package.addImage ("gallery_anim_11.png", captionStrip (s, 56, 30, numbers (11, "#"), 13.0f));
    package.addImage ("gallery_picture_a.png", picture (s, 100, 60, "Picture 0", juce::Colour (0xff7ed957)));
    package.addImage ("gallery_picture_b.png", picture (s, 80, 50, "Picture 1", juce::Colour (0xff3fa7ff)));
    package.addImage ("gallery_waves_6.png", waveformStrip (s, 60, 36, 6));
    package.addImage ("gallery_rates_4.png", captionStrip (s, 60, 36, { "1/4", "1/8", "1/16", "1/32" }, 14.0f));
    package.addImage ("gallery_white_2.png", keyStrip (s, 24, 100, false));
    package.addImage ("gallery_black_2.png", keyStrip (s, 14, 60, true));
    package.addImage ("gallery_fader_21.png", faderStrip (s, 20, 100, 21));
    package.addImage ("gallery_level_11.png", captionStrip (s, 20, 16, numbers (11), 8.0f));
    package.addData (fontEntry, BrumveltData::FontRegular_ttf, (size_t) BrumveltData::FontRegular_ttfSize);
    return true;
}
} // namespace

std::vector<Layout> galleryLayouts()
{
    return {
        { "widgets-gallery", "every skinned control of the toolkit in each of its modes", buildGallery },
    };
}
} // namespace SkinBuilder
