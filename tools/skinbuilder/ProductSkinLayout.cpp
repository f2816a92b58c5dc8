// The product's factory skin: the whole drum machine on one dark panel, laid out on an
// 8-pixel grid at the design width and drawn again from the same vectors at each size.
// Every name the editor looks up comes from the contract table; the other controls bind
// the remaining parameters of the instrument by their names.
#include "ProductSkinArt.h"
#include "drum_editor/ProductSkinContract.h"
#include "parameters/BoundedXml.h"
#include "BrumveltBinaryData.h"

#include <map>
#include <set>

namespace SkinBuilder
{
namespace
{
using namespace ProductArt;
using ProductSkin::Kind;
namespace PS = ProductSkin;

// All positions and sizes below are in design units, and Scale turns them into pixels when an
// element or drawing is made. The width closes the mixer row: seven strips of 152 from x = 8 reach
// 1072, the returns section adds 292, and a margin of 8 gives 1372.
constexpr int designWidth = 1372;
constexpr int headerHeight = 64;
// The rows are stacked by hand: 64 + 328 = 392 is the mixer's top, and 392 + 96 = 488 is the
// bottom part's top. Changing one height means moving every top below it, because none of them is
// derived from the others.
constexpr int viewTop = 64, viewHeight = 328;
constexpr int mixerTop = 392, mixerHeight = 96;
constexpr int bottomTop = 488, internalHeight = 328, externalHeight = 56;
// Font elements refer to the face by this name, so it must stay the same as the entry name under
// which buildProductSkin stores the bold font in the archive.
constexpr const char* displayFont = "FontBold.ttf";

//==============================================================================
// The parameter table, read from the embedded resource, for types, ranges and item names.
struct ParamInfo
{
    // The type picks the branch in placeControl; the subtype only refines it, by replacing the
    // item list or by keeping an output volume's knob plain.
    juce::String type, subtype;
    // The order is the parameter's value order, because strips for switches get one frame per item
    // at the same index.
    juce::StringArray items;
    // These defaults also describe a name the table does not know: a range of 0 to 1, which does
    // not cross zero and so gives a plain knob.
    double min = 0, max = 1;
};

// Maps a parameter's name to its description. The table is built on the first call by a local
// static, which C++ initialises once even with several threads, and is only read after that.
const std::map<juce::String, ParamInfo>& params()
{
    static const auto table = []
    {
        std::map<juce::String, ParamInfo> t;
        // The parse is bounded by the size limit of BoundedXml. A null result is handled just
        // below and leaves the table empty.
        auto xml = BoundedXml::parse (juce::String::fromUTF8 (BrumveltData::PluginParameters_xml, BrumveltData::PluginParameters_xmlSize),
                                      BoundedXml::maxItemBytes);
        // The empty table is kept for the rest of the run, with no second attempt. param() then
        // answers each name with its default, and placeControl makes a knob of each of them.
        if (xml == nullptr)
            return t;

        // Exactly two levels are read: the root's children are groups and their children are the
        // parameters. A parameter nested deeper, or placed directly under the root, would not
        // reach the table.
        for (auto* group : xml->getChildIterator())
            for (auto* p : group->getChildIterator())
            {
                ParamInfo info;
                info.type = p->getStringAttribute ("type");
                info.subtype = p->getStringAttribute ("subtype");
                // Items are separated by semicolons, and no quote characters are recognised, so a
                // quote in an item name stays part of the name.
                info.items = juce::StringArray::fromTokens (p->getStringAttribute ("enum"), ";", {});
                // For the two instrument subtypes the list from the resource is replaced by the
                // contract's codes, so that these switches and the mixer and strip names come from
                // one list.
                if (info.subtype == "InstrTypeAbbr")
                    info.items = PS::instrumentCodes();
                else if (info.subtype == "InstrTypeAbbrWithNone")
                    info.items = juce::StringArray ("--"), info.items.addArray (PS::instrumentCodes());
                // An attribute that is absent falls back to "0" or "1" before the conversion, so
                // it does not depend on what an empty text converts to.
                info.min = p->getStringAttribute ("min", "0").getDoubleValue();
                info.max = p->getStringAttribute ("max", "1").getDoubleValue();
                // Assigning through the index means that a name found twice keeps the later
                // description.
                t[p->getStringAttribute ("name")] = info;
            }
        return t;
    }();
    return table;
}

// Returns a reference in either case: to the table's entry, or to one shared default with an empty
// type. Both are statics that are not changed afterwards, so callers may hold the reference.
const ParamInfo& param (const juce::String& name)
{
    static const ParamInfo none;
    const auto& t = params();
    const auto it = t.find (name);
    return it != t.end() ? it->second : none;
}

//==============================================================================
// Images are drawn once per entry name; the same strip serves every widget that uses it.
struct Images
{
    // Not owned. buildProductSkin sets it right after making the Context, and it has to be set
    // before the first image is asked for, because use() writes straight through it.
    SkinPackage* package = nullptr;
    // Holds the names already drawn in this build. It belongs to the Context, so building at
    // another scale starts with an empty set.
    std::set<juce::String> added;

    // Gives back the name to write into an element, after making sure that the package has an
    // image under it. The drawing runs inside this call or not at all, which is why callers can
    // pass lambdas that capture locals by reference.
    juce::String use (const juce::String& name, const std::function<juce::Image()>& draw)
    {
        // Only the first request for a name draws. A name therefore has to carry whatever varies
        // in its drawing, such as size, colour and label; two different drawings under one name
        // would both show the first. The number after the underscore is the strip's frame count.
        if (added.insert (name).second)
            package->addImage (name, draw());
        return name;
    }
};

// Turns a label into a piece of an entry name: lower-case ASCII letters and digits stay, a space
// becomes "-", and another character becomes "u" and its hex code. "Lo/Hi" gives "lou2fhi". The
// codes keep the left and right arrow labels apart ("u25c0" and "u25b6"), which would otherwise
// share one image.
juce::String slug (const juce::String& text)
{
    juce::String out;
    for (auto c : text.toLowerCase())
        out << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c)
                                                                         : (c == ' ' ? juce::String ("-") : "u" + juce::String::toHexString ((int) c)));
    return out;
}

juce::String hex (juce::Colour c)
{
    // The padding keeps eight digits even when the alpha byte is small or zero, so names with a
    // colour in them have a steady form.
    return juce::String::toHexString ((juce::int64) c.getARGB()).paddedLeft ('0', 8);
}

// A record of one drawn caption. The box is in design units and relative to its own panel, not to
// the whole skin.
struct Caption
{
    juce::String panel, text;
    juce::Rectangle<int> box;
    // The text height, not the height of the box.
    float height;
};

// The state shared by one build. All panel builders and the Widgets helper hold a reference to the
// same Context, so images, captions and errors from nested panels gather in one place.
struct Context
{
    // A reference, so the scale passed to buildProductSkin has to outlive the Context; it does, as
    // the Context is a local there.
    const Scale& s;
    Images images;
    std::vector<Caption> captions;
    // One message per line. Anything in it at the end makes the build return false.
    juce::String error;
};

//==============================================================================
// One panel under construction: its element, its size and the drawings of its background.
class PanelBuilder
{
public:
    using Decor = std::function<void (juce::Graphics&, const Scale&)>;

    // The area's position is relative to the parent panel. Only that position goes into the
    // element; the width and height set the size of the background image that finish() draws.
    PanelBuilder (Context& c, const juce::String& panelName, juce::Rectangle<int> area, bool opaque)
        : ctx (c), element ("Panel"), name (panelName), bounds (area), opaqueBackground (opaque)
    {
        element.set ("name", name).at (ctx.s, area.getX(), area.getY());
    }

    const juce::String& getName() const { return name; }
    int width() const { return bounds.getWidth(); }
    int height() const { return bounds.getHeight(); }

    // Drawings are kept and run later, in finish(), in the order they were added, so later ones
    // paint over earlier ones. By then the caller's locals are gone: a lambda passed here must
    // capture by value.
    void decor (Decor d) { decorations.push_back (std::move (d)); }

    // A caption drawn in this panel's background; it must fit its box at the design size.
    void caption (const juce::String& text, juce::Rectangle<int> box, float h = 11.0f, juce::Colour colour = Colours::textDim,
                  juce::Justification j = juce::Justification::centred, bool bold = true)
    {
        // An empty text draws nothing, records nothing and cannot fail. Callers rely on this for
        // controls whose caption stands elsewhere in the row.
        if (text.isEmpty())
            return;
        // Measured in design units, without the scale. A text exactly as wide as its box passes.
        // The failure is only noted and the caption goes on as usual, so one run can report
        // several misfits.
        if (textWidth (text, h, bold) > (float) box.getWidth())
            fail ("the caption \"" + text + "\" does not fit its box in " + name);
        ctx.captions.push_back ({ name, text, box, h });
        // The captures are copies because the drawing runs in finish(). The function is named with
        // its namespace since the string parameter called text hides it here.
        decor ([=] (juce::Graphics& g, const Scale& s) { ProductArt::text (g, s, text, box, h, bold, colour, j); });
    }

    // A caption of one line, or of two when one is too wide: split at the space nearest the middle.
    void wrappedCaption (const juce::String& text, juce::Rectangle<int> box, float h = 10.5f)
    {
        if (textWidth (text, h, true) <= (float) box.getWidth())
        {
            // One line takes a strip 14 high at the top of the box, not its middle, so that
            // captions of one and of two lines start at the same height under their controls.
            caption (text, box.withSizeKeepingCentre (box.getWidth(), 14).withY (box.getY()), h);
            return;
        }
        int best = -1;
        // Keeps the space with the smallest distance to the middle, and the first of two equal
        // ones. "LO CUT FREQ" has 11 characters, so the middle is 5; the spaces at 2 and 6 are 3
        // and 1 away, and the split gives "LO CUT" and "FREQ".
        for (int i = 0; i < text.length(); ++i)
            if (text[i] == ' ' && (best < 0 || std::abs (i - text.length() / 2) < std::abs (best - text.length() / 2)))
                best = i;
        // A single word that is too wide cannot be split, so it is reported and not drawn.
        if (best < 0)
        {
            fail ("the caption \"" + text + "\" does not fit its box in " + name);
            return;
        }
        // Two lines of 12 fill the box of 24 that placeControl provides. Each half goes through
        // caption(), which checks its width again and records it as a caption of its own.
        caption (text.substring (0, best), box.withHeight (12), h);
        caption (text.substring (best + 1), box.withHeight (12).translated (0, 12), h);
    }

    // A label drawn into a widget's own image: checked the same way.
    void label (const juce::String& text, int boxWidth, float h)
    {
        // Measured in capitals. Only the width is checked here: the widget's image carries the
        // text, so it is neither drawn in the background nor recorded among the captions.
        if (textWidth (text.toUpperCase(), h, true) > (float) boxWidth)
            fail ("the label \"" + text + "\" does not fit in " + name);
    }

    // Collects the message and returns normally. Callers must leave their own state usable after
    // it, as contract() does by returning an empty panel.
    void fail (const juce::String& message)
    {
        ctx.error << message << "\n";
    }

    // The reference lets a caller go on setting the new element, for example its box, colours or
    // font. The callers here finish with it before they add the next control.
    Element& add (Element e) { return element.control (std::move (e)); }

    // Finishes the child at this moment, which draws its background and copies its element.
    // Whatever is added to the child afterwards is lost, so a panel has to be complete, nested
    // panels included, before it goes into its parent.
    void addPanel (PanelBuilder& child) { add (child.finish()); }

    // A widget of the contract, its class, strip, parameter and press taken from the table.
    Element& contract (const juce::String& widgetName, int x, int y, const juce::String& image = {})
    {
        // The name is looked up before anything is made, so a misspelt widget name shows up as a
        // build error and not as a control that nothing binds to.
        const auto* entry = PS::findEntry (widgetName);
        if (entry == nullptr)
        {
            fail ("\"" + widgetName + "\" is not in the contract");
            // An empty panel stands in, so that callers can still chain calls on the result; the
            // error noted above makes the whole build fail in the end.
            return add (Element ("Panel"));
        }

        Element e (PS::kindTag (entry->kind));
        e.set ("name", widgetName).at (ctx.s, x, y);
        // Preset names and slot numbers come without a strip. They are drawn from a box, colours
        // and a font, which their callers add to the returned element.
        if (image.isNotEmpty())
            e.set ("img", image);
        if (entry->param.isNotEmpty())
            e.set ("param", entry->param);
        // Only entries whose press is a toggle get the attribute; for the other kinds it stays
        // absent.
        if (entry->press == PS::Press::toggle)
            e.set ("toggle", "1");
        return add (std::move (e));
    }

    // Draws the background and returns a copy of the element, with the children added up to now.
    // It is the last step for a panel.
    Element finish()
    {
        const auto& s = ctx.s;
        // The image name comes from the panel's name alone, so panel names must differ across the
        // whole skin. The " Alt" suffix does this for the twins, whose sizes and drawings are not
        // the same.
        const auto imageName = "panel-" + slug (name) + ".png";
        auto decorationsCopy = decorations;
        const bool opaque = opaqueBackground;
        const int w = bounds.getWidth(), h = bounds.getHeight();

        // Capturing the scale by reference is fine here, because use() runs the lambda before it
        // returns or drops it.
        ctx.images.use (imageName, [&s, decorationsCopy, opaque, w, h]
        {
            // The image starts out transparent and is at least one pixel in each direction, even
            // when a small scale rounds a side to zero. The software type keeps the pixels in
            // ordinary memory, apart from any native graphics surface.
            juce::Image image (juce::Image::ARGB, juce::jmax (1, s (w)), juce::jmax (1, s (h)), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            // The chassis goes down first, under the decorations. Panels that are not opaque skip
            // it and let the parent show through wherever they paint nothing.
            if (opaque)
                chassis (g, s, { 0, 0, w, h });
            for (const auto& d : decorationsCopy)
                d (g, s);
            return image;
        });

        // Set last, once the image is in the package.
        element.set ("background", imageName);
        return element;
    }

private:
    Context& ctx;
    Element element;
    juce::String name;
    juce::Rectangle<int> bounds;
    bool opaqueBackground;
    std::vector<Decor> decorations;
};

//==============================================================================
// Widgets drawn from the shared art.
struct Widgets
{
    // The same Context as the panels use, so a strip asked for in one view is found again when
    // another view needs it.
    Context& ctx;

    juce::String knobImage (int size, juce::Colour accent, bool bipolar)
    {
        // Size, accent and the bipolar mark are all that varies between knobs, and all three are
        // in the name. Knobs of different parameters with the same look share one strip.
        return ctx.images.use ("knob-" + juce::String (size) + "-" + hex (accent) + (bipolar ? "-bi" : "") + "_" + juce::String (PS::Frames::knob) + ".png",
                               [&] { return knob (ctx.s, size, PS::Frames::knob, accent, bipolar); });
    }

    juce::String buttonImage (int w, int h, ButtonKind kind, const juce::String& label, juce::Colour accent, float textHeight = 11.0f)
    {
        // The frame count follows the kind: 6 for lit, 2 for plain, 4 for the toggle and state
        // kinds. It goes into the file name, so it has to agree with the number of frames that
        // button() draws for that kind.
        const int frames = kind == ButtonKind::lit ? 6 : (kind == ButtonKind::plain ? 2 : 4);
        // The text height is not part of the name. Buttons with equal size, kind, label and accent
        // get one strip, so they must also ask for the same text height.
        return ctx.images.use ("button-" + juce::String (w) + "x" + juce::String (h) + "-" + juce::String ((int) kind) + "-" + slug (label) + "-"
                                   + hex (accent) + "_" + juce::String (frames) + ".png",
                               [&] { return button (ctx.s, w, h, kind, label, accent, textHeight); });
    }

    juce::String ledImage (int size, juce::Colour c)
    {
        return ctx.images.use ("led-" + juce::String (size) + "-" + hex (c) + "_2.png", [&] { return led (ctx.s, size, c); });
    }

    juce::String padImage (int w, int h, const juce::String& label, juce::Colour c)
    {
        return ctx.images.use ("pad-" + juce::String (w) + "x" + juce::String (h) + "-" + slug (label) + "-" + hex (c) + "_2.png",
                               [&] { return pad (ctx.s, w, h, label, c); });
    }

    juce::String meterImage (int w, int h, juce::Colour c)
    {
        return ctx.images.use ("meter-" + juce::String (w) + "x" + juce::String (h) + "-" + hex (c) + "_" + juce::String (PS::Frames::meterLight) + ".png",
                               [&] { return meterLight (ctx.s, w, h, c, PS::Frames::meterLight); });
    }

    // Meter colours from the bottom light to the top one.
    static juce::Colour meterColour (int light, int count)
    {
        // Lights count from 0 here. The top one is red, the two below it amber and the rest green:
        // with 7 lights, 0 to 3 are green, 4 and 5 amber and 6 red; with 5 lights, 0 and 1 are
        // green.
        if (light == count - 1)
            return Colours::red;
        return light >= count - 3 ? Colours::amber : Colours::green;
    }
};

// A grid of cells that hold one control each, with its caption under it.
struct Cells
{
    // Only the knob branch of placeControl reads knobSize, so cells meant for buttons, switches or
    // number displays pass 0 for it.
    int cellWidth = 60, cellHeight = 68, knobSize = 40;
};

// Makes a caption from a parameter name in three steps: cut one prefix, shorten known words, then
// trim and change to capitals.
juce::String shortCaption (juce::String name, const juce::StringArray& prefixes)
{
    // Only the first prefix that matches is cut, so longer ones must come first. For "Dyn 1 Comp
    // Ratio" the list starts with "Dyn 1 Comp ", which leaves "Ratio"; with "Dyn 1 " in front,
    // "Comp Ratio" would remain.
    for (const auto& p : prefixes)
        if (name.startsWith (p))
        {
            name = name.substring (p.length());
            break;
        }

    // The order matters, as each pair works on the result of those before it. "Frequency" is
    // already "Freq" when "Rate Freq" is looked for. " Active" with its space comes before the
    // bare "Active": "Split Active" becomes "Split", while a name that is just "Active" becomes
    // "On".
    static const std::pair<const char*, const char*> words[] = {
        { "Frequency", "Freq" }, { "Resonance", "Reso" }, { "Threshold", "Thresh" }, { "Modulation", "Mod" },
        { "Diffusion", "Diff" }, { "Stereo Spread", "Spread" }, { "Stereo Spatial", "Spatial" }, { "Duration", "Rate" },
        { "Dynamics", "Dyn" }, { "Early/Late Mix", "Mix" }, { "Width/Reso", "Width" }, { "S.Chain Act.", "SC On" },
        { "S.Chain Input", "SC In" }, { "Frequency", "Freq" }, { "Trigger ", "Trig " }, { "Env Trig", "Trig" }, { "Panning", "Pan" }, { "Pre Delay", "Predelay" },
        { "Rate Freq", "Rate" }, { "Rate Sync", "Sync" }, { "FB Filter Cutoff", "FB Cut" }, { "FB Filter Reso", "FB Reso" },
        { "FB Filter Type", "FB Filter" }, { "Deviation", "Dev" }, { "Dithering", "Dither" }, { "Waveform", "Wave" },
        { "Release", "Rel" }, { "Attack", "Att" }, { "Feedback", "FB" }, { " Active", "" }, { "Active", "On" }
    };

    // Replaces each occurrence anywhere in the name, also inside a longer phrase: "LFO Rate Sync"
    // becomes "LFO Sync".
    for (const auto& [from, to] : words)
        name = name.replace (from, to);

    return name.trim().toUpperCase();
}

// Item names as a small display shows them.
juce::StringArray shortItems (const juce::StringArray& items)
{
    // Unlike the caption words, these must match the whole item: "Hyper Triangle" becomes "Hyper"
    // and is not touched by the pair for "Triangle".
    static const std::pair<const char*, const char*> names[] = {
        { "Triangle", "Tri" }, { "Hyper Triangle", "Hyper" }, { "Ramp Down", "Ramp" }, { "Square", "Sqr" }, { "Sample/Hold", "S/H" },
        { "Dotted", "Dot" }, { "Triplet", "Trip" }, { "Compressor", "Comp" }, { "Shelf", "Shelf" }
    };
    juce::StringArray out;
    // The items are taken by value, so the list in the parameter table stays as it was. The result
    // has the same length and order, which keeps frame numbers equal to item numbers.
    for (auto item : items)
    {
        for (const auto& [from, to] : names)
            if (item == from)
                item = to;
        out.add (item);
    }
    return out;
}

// Places a parameter's control in a cell; the kind follows the parameter's type.
void placeControl (PanelBuilder& p, Widgets& w, const juce::String& paramName, const juce::String& captionText, int x, int y,
                   const Cells& cells, juce::Colour accent, const juce::String& widgetName = {})
{
    // An unknown parameter gives an empty type here and falls into the knob branch below, without
    // an error.
    const auto& info = param (paramName);
    // The element's name and its parameter can differ. The Alt panels use this: their widgets
    // carry " Alt" in the name but bind the same parameter as the normal ones.
    const auto name = widgetName.isNotEmpty() ? widgetName : paramName;
    const int cx = x + cells.cellWidth / 2;
    // The caption box is 24 high and ends 2 above the cell's bottom. With a cell height of 74 it
    // starts at y + 48; with 40 it would start at y + 14, on top of the control, so a caption
    // underneath needs a taller cell.
    const int captionY = y + cells.cellHeight - 26;
    const auto captionBox = juce::Rectangle<int> (x + 1, captionY, cells.cellWidth - 2, 24);
    auto& s = w.ctx.s;

    if (info.type == "float" || info.type.isEmpty())
    {
        // A range that crosses zero, say -12 to 12, gets the bipolar knob, while 0 to 1 gets the
        // plain one. An output volume is drawn plain even when its range crosses zero.
        const bool bipolar = info.min < 0 && info.max > 0 && info.subtype != "OutputVolume";
        Element e ("ImgKnob");
        const int k = cells.knobSize;
        // The knob is centred in the cell by its own size, 4 below the top. A 40 knob in a cell of
        // 60 starts at x + 10.
        e.set ("name", name).at (s, cx - k / 2, y + 4).set ("img", w.knobImage (k, accent, bipolar)).set ("param", paramName);
        p.add (e);
        p.wrappedCaption (captionText, captionBox);
    }
    else if (info.type == "state" || info.type == "bool")
    {
        const int bw = cells.cellWidth - 8, bh = 24;
        // The caption is drawn on the button itself, so nothing goes under it. It has to fit with
        // 3 to spare on each side: a cell of 60 gives a button of 52 and 46 for the text.
        p.label (captionText, bw - 6, 10.5f);
        Element e ("ImgButton");
        // The button starts 12 below the cell's top whatever the cell's height, which is what
        // callers allow for when they place one in a title row.
        e.set ("name", name).set ("toggle", "1").at (s, x + 4, y + 12)
         .set ("img", w.buttonImage (bw, bh, ButtonKind::toggle, captionText, accent, 10.5f)).set ("param", paramName);
        p.add (e);
    }
    else if (info.type == "enum")
    {
        const int bw = cells.cellWidth - 8, bh = 22;
        Element e ("ImgSwitch");
        e.set ("name", name).at (s, x + 4, y + 14).set ("param", paramName);
        const auto items = shortItems (info.items);
        // Up to three items may stand side by side as segments; one item that is too wide is
        // enough to switch to a display that shows a single item.
        bool segments = items.size() <= 3;
        // Each segment gets an equal share less 4. In a cell of 60 the switch is 52 wide, so two
        // items have 52 / 2 - 4 = 22 each.
        for (const auto& item : items)
            if (textWidth (item.toUpperCase(), 10.5f, true) > (float) bw / (float) items.size() - 4.0f)
                segments = false;
        if (segments)
        {
            // The name holds the width, the items and the accent, so different parameters with the
            // same items share the strip. The strip has one frame per item.
            e.set ("img", w.ctx.images.use ("switch-" + juce::String (bw) + "-" + slug (items.joinIntoString ("-")) + "-" + hex (accent) + "_" + juce::String (items.size()) + ".png",
                                            [&] { return segmentSwitch (s, bw, bh, items, accent); }))
             .set ("style", "Horizontal").set ("noDrag", "1");
        }
        else
        {
            // On the display one item has the full width less 16, which is 36 in a cell of 60. An
            // item that still does not fit is reported, not cut off.
            for (const auto& item : items)
                if (textWidth (item, 11.0f, true) > (float) bw - 16.0f)
                    p.fail ("the item \"" + item + "\" does not fit its display in " + p.getName());
            // Named after the parameter and the width, not the items. An Alt panel with cells of
            // the same width as the normal one therefore reuses the strip.
            e.set ("img", w.ctx.images.use ("lcd-" + juce::String (bw) + "-" + slug (paramName) + "_" + juce::String (items.size()) + ".png",
                                            [&] { return lcdSwitch (s, bw, bh, items, Colours::lcdText); }));
        }
        p.add (e);
        p.wrappedCaption (captionText, captionBox);
    }
    else if (info.type == "int")
    {
        // Digits of an LCD, unlit segments behind the lit ones.
        const int digits = juce::jmax (1, juce::String ((int) std::abs (info.max)).length());
        const auto wellBox = juce::Rectangle<int> (x + 6, y + 10, cells.cellWidth - 12, 28);
        float fontHeight = 18.0f;
        // Shrinks the digits one unit at a time from 18 down to 12, until a row of nines plus a
        // margin of 8 fits the well. A cell of 44 has a well of 32, which leaves 24 for the
        // digits.
        while (fontHeight > 12.0f && textWidth (juce::String::repeatedString ("9", digits), fontHeight, true) + 8.0f > (float) wellBox.getWidth())
            fontHeight -= 1.0f;
        // Rounded up, so that the box centred below is never narrower than the digits.
        const int textW = (int) std::ceil (textWidth (juce::String::repeatedString ("9", digits), fontHeight, true));
        // Reached when even the smallest height is too wide, or when rounding up takes the last
        // bit of room.
        if (textW + 8 > wellBox.getWidth())
            p.fail ("the number of " + paramName + " does not fit its display");
        // The well belongs to the panel's background, and only the digits are an element, placed
        // over it. The parameter is called sc so that it does not hide the outer scale.
        p.decor ([wellBox] (juce::Graphics& g, const Scale& sc) { well (g, sc, wellBox, 3.0f); });
        Element e ("NumericDisplay");
        // Centred on the well by the measured size of the digits, not by a box, so a different
        // digit count or font height moves the top left corner.
        e.set ("name", name).at (s, wellBox.getCentreX() - textW / 2, wellBox.getCentreY() - (int) std::ceil (fontHeight) / 2)
         .set ("param", paramName).colour ("txtCol", Colours::lcdText.getARGB()).colour ("shdCol", Colours::lcdText.withAlpha (0.12f).getARGB());
        Element font ("font");
        // The height is scaled here and written with two decimals, because the font element takes
        // it as text and does not pass through the Scale again.
        font.set ("name", displayFont).set ("height", juce::String (s.f (fontHeight), 2));
        e.add (font);
        p.add (e);
        p.wrappedCaption (captionText, captionBox);
    }
}

// Lays parameters out row by row in cells of one size. The accent and the cell are the same for
// the whole run; the caption may be given or derived.
void grid (PanelBuilder& p, Widgets& w, const juce::StringArray& names, const juce::StringArray& prefixes, int x, int y, int columns,
           const Cells& cells, juce::Colour accent, int firstCell = 0, const juce::StringArray& captions = {})
{
    for (int i = 0; i < names.size(); ++i)
    {
        // Starting at a later cell leaves room for controls placed by hand. With firstCell 2 and 4
        // columns, the first name goes to the third cell of the first row.
        const int cell = firstCell + i;
        // A caption given at the same index wins over the shortened name. The list may be shorter
        // than the names; the rest are then derived.
        placeControl (p, w, names[i], i < captions.size() ? captions[i] : shortCaption (names[i], prefixes), x + (cell % columns) * cells.cellWidth,
                      y + (cell / columns) * cells.cellHeight, cells, accent);
    }
}

// Text settings shared by the preset name displays.
void styleNameDisplay (Element& e, const Scale& s, bool arrows)
{
    // Sets only the look. Position and size come from the box that the caller sets on the same
    // element.
    e.set ("justification", "centredLeft").colour ("txtCol", Colours::lcdText.getARGB()).colour ("bkgCol", Colours::lcd.getARGB())
     .set ("placeholder", "---");
    // Asks the display for arrows of its own; the header's scene name goes without them, as it has
    // separate buttons on both sides.
    if (arrows)
        e.set ("showPrevNext", "1");
    Element font ("font");
    font.set ("name", displayFont).set ("height", juce::String (s.f (13.0f), 2));
    e.add (font);
}

//==============================================================================
// Header: logo, scene preset bar, view buttons, kit preset, sequencer switch and settings.
void header (PanelBuilder& root, Widgets& w)
{
    auto& s = w.ctx.s;
    // The header is no panel of its own: it draws into the root's background and adds its controls
    // to the root, so its coordinates are those of the whole skin.
    root.decor ([] (juce::Graphics& g, const Scale& sc)
    {
        juce::ColourGradient band (juce::Colour (0xff26292e), 0.0f, 0.0f, juce::Colour (0xff1b1d21), 0.0f, sc.f (64.0f), false);
        g.setGradientFill (band);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, sc.f ((float) designWidth), sc.f (64.0f)));
        g.setColour (juce::Colours::black);
        // A black line on the last unit of the header, 63 to 64, just above the views.
        g.fillRect (juce::Rectangle<float> (0.0f, sc.f (63.0f), sc.f ((float) designWidth), sc.f (1.0f)));
        text (g, sc, "BRUMVELT", { 24, 12, 140, 28 }, 24.0f, true, Colours::text, juce::Justification::centredLeft);
        text (g, sc, "2", { 150, 12, 30, 28 }, 24.0f, true, Colours::sequencer, juce::Justification::centredLeft);
        text (g, sc, "DRUM SYNTHESIZER", { 24, 38, 170, 14 }, 10.0f, true, Colours::textDim, juce::Justification::centredLeft);
        // This well lies behind the scene preset bar and has to span it: the controls run from the
        // left arrow at 212 to the end of SAVE at 526, inside 208 to 532. The next well does the
        // same for the kit, from 960 to 1206.
        well (g, sc, { 208, 16, 324, 36 }, 5.0f);
        well (g, sc, { 960, 16, 246, 36 }, 5.0f);
    });

    const auto plainArrow = [&] (const juce::String& label) { return w.buttonImage (24, 24, ButtonKind::plain, label, Colours::sequencer, 11.0f); };
    root.contract ("PresetPrevious", 212, 22, plainArrow (juce::String::charToString (0x25c0)));
    auto& scene = root.contract ("PresetName", 240, 20);
    // contract() has set a position only. A display has no strip to take a size from, so box()
    // gives the position again together with the width and height.
    scene.box (s, 240, 20, 204, 28);
    styleNameDisplay (scene, s, false);
    root.contract ("PresetNext", 448, 22, plainArrow (juce::String::charToString (0x25b6)));
    root.contract ("PresetSave", 478, 22, w.buttonImage (48, 24, ButtonKind::plain, "SAVE", Colours::sequencer, 10.5f));

    // The names are contract names and the labels are matched to them by index, so both lists must
    // keep the same order. Four buttons at steps of 100 end at 940, which leaves 20 before the
    // kit's well.
    const char* views[] = { "Select Synth View", "Select Strip View", "Select Triggers View", "Select Master Bus View" };
    const char* labels[] = { "SYNTH", "STRIP", "TRIGGERS", "MASTER" };
    for (int i = 0; i < 4; ++i)
        root.contract (views[i], 548 + i * 100, 18, w.buttonImage (92, 32, ButtonKind::lit, labels[i], Colours::sequencer, 12.0f));

    root.caption ("KIT", { 964, 22, 28, 24 }, 10.5f);
    auto& kit = root.contract ("Drum Kit Preset", 994, 20);
    kit.box (s, 994, 20, 152, 28);
    styleNameDisplay (kit, s, false);
    root.contract ("Drum Kit Save", 1150, 22, w.buttonImage (48, 24, ButtonKind::plain, "SAVE", Colours::sequencer, 10.5f));

    // Built by hand and not through contract(): its name is also the parameter it binds, as with
    // the other controls that are tied only to a parameter.
    Element seq ("ImgButton");
    seq.set ("name", "Int Seq").set ("toggle", "1").at (s, 1220, 18).set ("param", "Int Seq")
       .set ("img", w.buttonImage (88, 32, ButtonKind::toggle, "SEQUENCER", Colours::sequencer, 11.0f));
    root.add (seq);

    // Drawn under a fixed name and not through buttonImage(), so the 2 in the name has to be kept
    // equal to the frame count of a plain button.
    root.contract ("Settings", 1320, 18, w.ctx.images.use ("settings_2.png", [&]
    {
        return button (s, 32, 32, ButtonKind::plain, juce::String::charToString (0x2699), Colours::sequencer, 16.0f);
    }));
}

//==============================================================================
// Mixer row: level, solo, mute and activity for each instrument, bus returns and master.
void mixer (PanelBuilder& root, Widgets& w)
{
    // Like the header, this row goes straight into the root, which is why mixerTop is added to
    // each y.
    auto& s = w.ctx.s;
    for (int i = 0; i < 7; ++i)
    {
        // A strip is 144 wide with a gap of 8. The seventh starts at 920 and ends at 1064, so the
        // returns section can begin at 1072.
        const int x0 = 8 + i * 152;
        const auto accent = instrumentAccent (i);
        // The code both looks up the instrument and forms the widget names, for instance "BD
        // Level", so the contract has to list its entries with the same codes.
        const auto code = PS::instrumentCodes()[i];
        const auto area = juce::Rectangle<int> (x0, mixerTop + 6, 144, mixerHeight - 12);
        root.decor ([area, accent] (juce::Graphics& g, const Scale& sc)
        {
            section (g, sc, area, {}, accent);
            g.setColour (accent);
            g.fillRect (juce::Rectangle<float> (sc.f ((float) area.getX() + 8.0f), sc.f ((float) area.getY() + 6.0f), sc.f ((float) area.getWidth() - 16.0f), sc.f (2.0f)));
        });
        root.caption (PS::instrumentNames()[i].toUpperCase(), { x0 + 8, mixerTop + 16, 108, 16 }, 11.0f, Colours::text, juce::Justification::centredLeft);
        root.contract (code + " Activity", x0 + 120, mixerTop + 18, w.ledImage (12, accent));
        root.contract (code + " Level", x0 + 8, mixerTop + 36, w.knobImage (44, accent, false));
        root.caption ("LEVEL", { x0 + 56, mixerTop + 66, 40, 12 }, 10.0f);
        root.contract (code + " Solo", x0 + 60, mixerTop + 40, w.padImage (36, 22, "S", Colours::amber));
        root.contract (code + " Mute", x0 + 100, mixerTop + 40, w.padImage (36, 22, "M", Colours::red));
    }

    // Returns, master output and its meter.
    const auto area = juce::Rectangle<int> (1072, mixerTop + 6, 292, mixerHeight - 12);
    root.decor ([area] (juce::Graphics& g, const Scale& sc) { section (g, sc, area, {}, Colours::master); });
    // Three lists matched by index. The knob names serve as parameter names too.
    const char* knobs[] = { "Bus 1 Level", "Bus 2 Level", "Master Output Volume" };
    const char* captions[] = { "BUS 1", "BUS 2", "MASTER" };
    const juce::Colour accents[] = { Colours::bus1, Colours::bus2, Colours::master };
    for (int k = 0; k < 3; ++k)
    {
        Element e ("ImgKnob");
        e.set ("name", knobs[k]).at (s, 1084 + k * 64, mixerTop + 14).set ("img", w.knobImage (48, accents[k], false)).set ("param", knobs[k]);
        root.add (e);
        // The caption box has the same centre as its knob: 1080 + 28 and 1084 + 24 are both 1108.
        root.caption (captions[k], { 1080 + k * 64, mixerTop + 66, 56, 14 });
    }
    root.decor ([] (juce::Graphics& g, const Scale& sc) { well (g, sc, { 1284, mixerTop + 12, 68, 72 }, 3.0f); });
    // Light 1 is the lowest, at mixerTop + 67, and light 7 the highest, at mixerTop + 13, all
    // inside the well that runs from 12 to 84. Widget names count from 1 and meterColour() from 0,
    // hence the l - 1.
    for (int l = 1; l <= 7; ++l)
    {
        const auto img = w.meterImage (24, 6, Widgets::meterColour (l - 1, 7));
        root.contract ("Master VU Led " + juce::String (l) + "L", 1290, mixerTop + 76 - l * 9, img);
        root.contract ("Master VU Led " + juce::String (l) + "R", 1322, mixerTop + 76 - l * 9, img);
    }
}

//==============================================================================
void synthesisView (Context& ctx, PanelBuilder& view, Widgets& w)
{
    // One row of names per instrument, in the order of the instrument codes. The number of names
    // also sets the number of columns.
    const juce::StringArray knobs[] = {
        { "BD Tune", "BD Attack", "BD Decay" }, { "SD Tune", "SD Tone", "SD Snappy" }, { "LT Tune", "LT Decay", "LT Snappy" },
        { "HT Tune", "HT Decay", "HT Snappy" }, { "CH Decay" }, { "OH Decay" }, { "CY Tone", "CY Decay" }
    };
    // The widths and the gaps must fill the view: 4 * 232 + 2 * 110 + 160 = 1308, plus six gaps of
    // 8 and a start at 8, ends at 1364, which leaves the right margin of 8.
    const int widths[] = { 232, 232, 232, 232, 110, 110, 160 };
    int x = 8;
    for (int i = 0; i < 7; ++i)
    {
        const auto accent = instrumentAccent (i);
        const auto area = juce::Rectangle<int> (x, 8, widths[i], viewHeight - 16);
        const auto code = PS::instrumentCodes()[i];
        // The index and code are captured by value along with the area, as the drawing runs after
        // the loop has moved on.
        view.decor ([area, accent, i, code] (juce::Graphics& g, const Scale& sc)
        {
            section (g, sc, area, {}, accent);
            // Instrument number and code, large and faint, as on a front plate.
            text (g, sc, juce::String (i + 1).paddedLeft ('0', 2), { area.getX() + 12, area.getBottom() - 92, 80, 48 }, 40.0f, true,
                  accent.withAlpha (0.18f), juce::Justification::centredLeft);
            text (g, sc, code, { area.getX() + 12, area.getBottom() - 44, 80, 28 }, 22.0f, true, accent.withAlpha (0.85f),
                  juce::Justification::centredLeft);
            g.setColour (accent);
            g.fillRoundedRectangle (sc.f ((float) area.getX() + 10.0f), sc.f ((float) area.getY() + 10.0f), sc.f (4.0f), sc.f (14.0f), sc.f (1.5f));
        });
        const juce::String shortNames[] = { "BASS DRUM", "SNARE DRUM", "LOW TOM", "HI TOM", "CLOSED HH", "OPEN HH", "CYMBAL" };
        view.caption (shortNames[i], { x + 20, 12, widths[i] - 28, 20 }, 12.0f, Colours::text, juce::Justification::centredLeft);

        // The cell width is tied to the section width: 72 where two or three knobs stand side by
        // side, 94 where there is one.
        const Cells cells { widths[i] == 232 ? 72 : (widths[i] == 160 ? 72 : 94), 96, 60 };
        const int columns = knobs[i].size();
        // Centres the row. For all three widths it comes to 8 on each side: 232 - 3 * 72 = 16, 160
        // - 2 * 72 = 16 and 110 - 94 = 16, each halved.
        const int startX = x + (widths[i] - columns * cells.cellWidth) / 2;
        grid (view, w, knobs[i], { code + " " }, startX, 56, columns, cells, accent);
        // The running x carries the different widths; a fixed step would not do here.
        x += widths[i] + 8;
    }

    // Chokes between the pairs they join.
    const Cells toggleCells { 104, 40, 0 };
    // The first four sections step by 240. The button is 4 inside its cell and 96 wide, so it runs
    // from 672 to 768 and spans the gap from 720 to 728 between the two toms.
    placeControl (view, w, "Toms Choke", "TOMS CHOKE", 8 + 2 * 240 + 180, 200, toggleCells, instrumentAccent (2));
    // This button runs from 1034 to 1130. Its centre, 1082, is the middle of the gap between the
    // two hi-hat sections, which end at 1078 and start at 1086.
    placeControl (view, w, "Hi Hats Choke", "HATS CHOKE", 8 + 4 * 240 + 62, 200, toggleCells, instrumentAccent (4));
    // The Context is reached through w here; the parameter stays so that the four views are called
    // alike.
    juce::ignoreUnused (ctx);
}

//==============================================================================
void stripView (Context& ctx, PanelBuilder& view, Widgets& w)
{
    auto& s = ctx.s;
    view.decor ([] (juce::Graphics& g, const Scale& sc)
    {
        section (g, sc, { 8, 8, 232, viewHeight - 16 }, "Strips", Colours::sequencer);
        section (g, sc, { 248, 8, 1116, 48 }, {}, Colours::sequencer);
    });

    for (int i = 0; i < 7; ++i)
    {
        const auto code = PS::instrumentCodes()[i];
        const auto accent = instrumentAccent (i);
        // Rows of 38 from y = 38: the last starts at 266 and its button of 30 ends at 296, inside
        // the section that ends at 320.
        const int y = 38 + i * 38;
        view.contract (code + " Strip Select", 16, y, w.buttonImage (120, 30, ButtonKind::lit, PS::instrumentNames()[i].toUpperCase(), accent, 10.5f));
        // The list's pads and lights carry "Alt" in their names, because the strip's own panel on
        // the right has pads named without it for the same instrument, and names have to stay
        // distinct.
        view.contract ("Strip " + code + " Solo Alt", 142, y + 5, w.padImage (28, 20, "S", Colours::amber));
        view.contract ("Strip " + code + " Mute Alt", 174, y + 5, w.padImage (28, 20, "M", Colours::red));
        view.contract ("Strip " + code + " Activity Alt", 210, y + 9, w.ledImage (12, accent));
    }

    // The selected strip's name, light and preset.
    view.contract ("Strip Instrument Name", 256, 16, w.ctx.images.use ("instrument-names_7.png", [&]
    {
        juce::StringArray names;
        // The strip gets one frame per instrument in the order of the codes. The 7 in the image
        // name must match that count.
        for (auto n : PS::instrumentNames())
            names.add (n);
        return labelStrip (s, 176, 32, names, Colours::text, true, 13.0f);
    }));
    view.contract ("Strip Instrument Activity", 440, 26, w.ledImage (12, Colours::green));
    // This display draws its own arrows, so there are no separate buttons. It ends at 736, before
    // the strip panels that start at 752.
    auto& preset = view.contract ("Instrument Preset Name", 464, 18);
    preset.box (s, 464, 18, 272, 28);
    styleNameDisplay (preset, s, true);

    for (int i = 0; i < 7; ++i)
    {
        const auto code = PS::instrumentCodes()[i];
        const auto accent = instrumentAccent (i);
        // All seven panels cover the same rectangle, one per instrument. They are not opaque, so
        // the section behind shows at the rounded corners.
        PanelBuilder strip (ctx, code + " Strip Panel", { 752, 14, 120, 36 }, false);
        strip.decor ([accent] (juce::Graphics& g, const Scale& sc)
        {
            // Coordinates start at 0 here, since the drawing goes into the strip panel's own
            // image.
            g.setColour (accent.withAlpha (0.16f));
            g.fillRoundedRectangle (0.0f, 0.0f, sc.f (120.0f), sc.f (36.0f), sc.f (4.0f));
            g.setColour (accent);
            // The inset of half a unit keeps the line, one unit wide, inside the image; centred on
            // the edge, its outer half would be cut off.
            g.drawRoundedRectangle (sc.f (0.5f), sc.f (0.5f), sc.f (119.0f), sc.f (35.0f), sc.f (4.0f), sc.f (1.0f));
        });
        strip.contract ("Strip " + code + " Solo", 8, 7, w.padImage (48, 22, "SOLO", Colours::amber));
        strip.contract ("Strip " + code + " Mute", 64, 7, w.padImage (48, 22, "MUTE", Colours::red));
        view.addPanel (strip);
    }

    // Strip meters: output and bus send.
    view.caption ("OUT", { 880, 16, 36, 14 }, 10.0f);
    view.caption ("SEND", { 880, 32, 36, 14 }, 10.0f);
    // These meters run from left to right, light 1 at x = 946 and light 6 at 1076, one row for the
    // output and one for the send below it.
    for (int l = 1; l <= 6; ++l)
    {
        const auto img = w.meterImage (22, 8, Widgets::meterColour (l - 1, 6));
        view.contract ("Strip VU Led " + juce::String (l), 892 + 28 + l * 26, 19, img);
        view.contract ("Strip Bus VU Led " + juce::String (l), 892 + 28 + l * 26, 35, img);
    }

    // Filter and EQ.
    const Cells cells { 66, 84, 44 };
    view.decor ([] (juce::Graphics& g, const Scale& sc) { section (g, sc, { 248, 64, 552, 256 }, "Filter / EQ", Colours::bus1); });
    // Stands in the title row: the button starts 12 below the given y, so it covers 78 to 102 and
    // clears the first row of cells at 104. The cell height plays no part for a button.
    placeControl (view, w, "Filter/EQ Active", "ON", 390, 66, { 56, 28, 0 }, Colours::bus1);
    view.contract ("Strip FilterEQ Copy", 640, 70, w.buttonImage (72, 22, ButtonKind::state, "COPY", Colours::bus1, 10.5f));
    view.contract ("Strip FilterEQ Paste", 720, 70, w.buttonImage (72, 22, ButtonKind::state, "PASTE", Colours::bus1, 10.5f));
    // Eight columns of 66 run from 260 to 788 inside the section's 248 to 800. The thirteen
    // controls fill one row and five cells of the next. The prefixes turn "Peak EQ 1 Freq" into
    // "EQ 1 FREQ" and "Lo/Hi Cut Resonance" into "RESO".
    grid (view, w, { "Lo Cut Active", "Lo Cut Freq", "Lo/Hi Cut Resonance", "Hi Cut Active", "Hi Cut Freq", "Peak EQ 1 Active",
                     "Peak EQ 1 Freq", "Peak EQ 1 Width", "Peak EQ 1 Gain", "Peak EQ 2 Active", "Peak EQ 2 Freq", "Peak EQ 2 Width",
                     "Peak EQ 2 Gain" },
          { "Peak ", "Lo/Hi Cut " }, 260, 104, 8, cells, Colours::bus1);

    // Compressor.
    view.decor ([] (juce::Graphics& g, const Scale& sc) { section (g, sc, { 808, 64, 280, 256 }, "Compressor", Colours::master); });
    placeControl (view, w, "Compressor Active", "ON", 936, 66, { 56, 28, 0 }, Colours::master);
    // Below the controls and not in the title row as for the filter: the two rows of cells end at
    // 104 + 2 * 84 = 272, which leaves room at 290.
    view.contract ("Strip Compressor Copy", 816, 290, w.buttonImage (64, 22, ButtonKind::state, "COPY", Colours::master, 10.5f));
    view.contract ("Strip Compressor Paste", 888, 290, w.buttonImage (64, 22, ButtonKind::state, "PASTE", Colours::master, 10.5f));
    grid (view, w, { "Compressor Look Ahead", "Compressor Pre EQ", "Compressor Attack", "Compressor Release", "Compressor Threshold",
                     "Compressor Ratio" },
          { "Compressor " }, 816, 104, 4, cells, Colours::master);

    // Output and send.
    view.decor ([] (juce::Graphics& g, const Scale& sc) { section (g, sc, { 1096, 64, 268, 256 }, "Output / Send", Colours::sequencer); });
    // Four columns of 64 from x = 1104 end at 1360. The three rows start at 92, 168 and 244, one
    // cell height of 76 apart, so a new cell height means new y values below.
    const Cells out { 64, 76, 36 };
    // The first row is made in three parts: the route in cell 0, the slot number placed by hand in
    // cell 1, and a grid that starts at cell 2.
    placeControl (view, w, "Route", "ROUTE", 1104, 92, out, Colours::sequencer);
    {
        // The same geometry that placeControl makes for a number in a cell at 1168, 92: 6 in from
        // the left, 10 down, 64 - 12 = 52 wide. Keep the two in step so that the slot lines up
        // with its neighbours.
        const auto wellBox = juce::Rectangle<int> (1174, 102, 52, 28);
        view.decor ([wellBox] (juce::Graphics& g, const Scale& sc) { well (g, sc, wellBox, 3.0f); });
        // The slot goes through contract(), which places it but gives no font or colours, so these
        // are added to the returned element.
        auto& slot = view.contract ("Strip Bus Slot", 1194, 105);
        slot.colour ("txtCol", Colours::lcdText.getARGB()).colour ("shdCol", Colours::lcdText.withAlpha (0.12f).getARGB());
        Element font ("font");
        font.set ("name", displayFont).set ("height", juce::String (s.f (18.0f), 2));
        slot.add (font);
        view.caption ("SLOT", { 1169, 92 + 76 - 26, 62, 14 });
    }
    // Starts at cell 2, so the two knobs land at x = 1232 and 1296, beside the route and the slot.
    grid (view, w, { "Panning", "Stereo Spread" }, {}, 1104, 92, 4, out, Colours::sequencer, 2);
    grid (view, w, { "Send Route", "Send Slot", "Send Panning", "Send Stereo Spread" }, { "Send " }, 1104, 168, 4, out, Colours::sequencer);
    // The captions are given because the full names would be too close to each other: two of the
    // three contain "Send", and no prefix is cut here.
    grid (view, w, { "Level", "Send Pre Level", "Send Amount" }, {}, 1104, 244, 4, out, Colours::sequencer, 0, { "LEVEL", "PRE", "SEND" });
    juce::ignoreUnused (ctx);
}

//==============================================================================
void triggersView (Context& ctx, PanelBuilder& view, Widgets& w)
{
    auto& s = ctx.s;
    view.decor ([] (juce::Graphics& g, const Scale& sc)
    {
        section (g, sc, { 8, 8, 456, viewHeight - 16 }, "Triggers", Colours::sequencer);
        section (g, sc, { 472, 8, 892, viewHeight - 16 }, "Drum Map", Colours::sequencer);
    });

    const Cells cells { 72, 92, 44 };
    // Triggers count from 1 in the parameter names. The rows start at 36, 128 and 220, and the
    // last ends at 312, inside the section.
    for (int t = 1; t <= 3; ++t)
    {
        const auto prefix = "Trigger " + juce::String (t) + " ";
        const int y = 36 + (t - 1) * 92;
        view.caption (juce::String (t), { 14, y + 30, 10, 16 }, 12.0f, Colours::sequencer);
        placeControl (view, w, prefix + "Active", "ACTIVE", 20, y, cells, Colours::sequencer);
        placeControl (view, w, prefix + "Route", "ROUTE", 92, y, cells, Colours::sequencer);
        // The slot takes the third column by hand, at 92 + 72 = 164: the well starts 6 further in
        // and is 72 - 12 = 60 wide, as placeControl would make it. The remaining controls go on at
        // 236.
        const auto wellBox = juce::Rectangle<int> (170, y + 10, 60, 28);
        view.decor ([wellBox] (juce::Graphics& g, const Scale& sc) { well (g, sc, wellBox, 3.0f); });
        auto& slot = view.contract ("Trigger " + juce::String (t) + " Bus Slot", 194, y + 13);
        slot.colour ("txtCol", Colours::lcdText.getARGB()).colour ("shdCol", Colours::lcdText.withAlpha (0.12f).getARGB());
        Element font ("font");
        font.set ("name", displayFont).set ("height", juce::String (s.f (18.0f), 2));
        slot.add (font);
        // The height is derived from the cell as in placeControl, so SLOT stands level with the
        // captions beside it.
        view.caption ("SLOT", { 166, y + cells.cellHeight - 26, 68, 14 });
        placeControl (view, w, prefix + "Source", "SOURCE", 236, y, cells, Colours::sequencer);
        placeControl (view, w, prefix + "Panning", "PAN", 308, y, cells, Colours::sequencer);
        placeControl (view, w, prefix + "Level", "LEVEL", 380, y, cells, Colours::sequencer);
    }

    // Drum map: instrument choice, keys and file buttons.
    for (int i = 0; i < 7; ++i)
        view.contract ("Drum Map " + PS::instrumentCodes()[i] + " Select", 488 + i * 104, 40,
                       w.buttonImage (96, 28, ButtonKind::lit, PS::instrumentNames()[i].toUpperCase(), instrumentAccent (i), 10.0f));
    view.contract ("Drum Map Learn", 1064, 12, w.buttonImage (72, 22, ButtonKind::toggle, "LEARN", Colours::red, 10.5f));
    view.contract ("Drum Map Restore", 1144, 12, w.buttonImage (72, 22, ButtonKind::state, "RESTORE", Colours::sequencer, 10.0f));
    view.contract ("Drum Map Load", 1224, 12, w.buttonImage (64, 22, ButtonKind::state, "LOAD", Colours::sequencer, 10.5f));
    view.contract ("Drum Map Save", 1296, 12, w.buttonImage (60, 22, ButtonKind::state, "SAVE", Colours::sequencer, 10.5f));

    // 37 keys, 22 naturals of 32 pixels; sharps sit between them.
    constexpr int keyW = 32, keyH = 136, sharpW = 20, sharpH = 84;
    // The panel is exactly as wide as its 22 natural keys, 704, and not opaque. Key positions
    // below are relative to it.
    PanelBuilder notes (ctx, "Notes", { 560, 96, 22 * keyW, keyH }, false);
    // Counts the natural keys placed so far. It gives the x of the next natural, and for a sharp
    // the edge between two naturals.
    int natural = 0;
    // Sharps are set aside and added after the naturals they overlap, so that they lie on top of
    // them.
    std::vector<std::pair<int, int>> sharps;
    for (int k = 0; k < PS::numDrumMapKeys; ++k)
    {
        if (PS::isSharpKey (k))
        {
            // Centres the sharp on the edge it belongs to. With one natural placed, the edge is at
            // 32 and a sharp 20 wide goes from 22 to 42. The counter does not move for a sharp.
            sharps.push_back ({ k, natural * keyW - sharpW / 2 });
            continue;
        }
        // All natural keys share one strip of 3 frames; only the position and the name from the
        // contract differ.
        notes.contract (PS::drumMapKeyName (k), natural * keyW, 0, w.ctx.images.use ("key-natural_3.png", [&] { return drumKey (s, keyW, keyH, false, Colours::sequencer); }));
        ++natural;
    }
    for (auto [k, x] : sharps)
        notes.contract (PS::drumMapKeyName (k), x, 0, w.ctx.images.use ("key-sharp_3.png", [&] { return drumKey (s, sharpW, sharpH, true, Colours::sequencer); }));
    // Only now, after both kinds of key are in, because addPanel() copies the panel as it stands.
    view.addPanel (notes);
    // Not bold, and the width check in caption() measures it that way too.
    view.caption ("Choose an instrument, then click the keys it plays. LEARN takes the next MIDI notes.", { 560, 248, 704, 16 }, 11.0f,
                  Colours::textDim, juce::Justification::centredLeft, false);
}

//==============================================================================
// An effect's controls for one size of its panel; the sub-views are panels of their own.
struct EffectLayout
{
    // The main names fill the cells from 0 in this order, seven to a row. The prefixes are tried
    // in order by shortCaption(), so longer ones stand first.
    juce::StringArray main, prefixes;
    // Empty for an effect without sub-views, which is how buildEffectPanel() knows to stop after
    // the main controls.
    juce::String subA, subB;           // sub-view names ("Delay Free Panel" ...)
    // Both lists fill the same cells, one in each sub-view. An empty name marks a cell that holds
    // two small panels of its own and no single control.
    juce::StringArray subParamsA, subParamsB;
    // The run of cells the sub-views cover, counted like the main ones. The main names have to end
    // before it.
    int subFirstCell = 0, subCells = 0;
};

// Describes one effect by its number. The number is the same index that is used with
// PS::effectNames() and PS::homeBusOfEffect(), so the cases must follow the order of those lists.
EffectLayout effectLayout (int effect)
{
    switch (effect)
    {
        case 0: return { { "Dist. Dynamics Order", "Dist. Dynamics Amount", "Dist. Split Active", "Dist. Split Frequency", "Dist. Split Gap",
                           "Dist. Preamp", "Dist. Threshold", "Dist. Knee", "Dist. Low Out", "Dist. Clip Out", "Dist. FX" }, { "Dist. " } };
        case 1:
        case 2:
        {
            // Effects 1 and 2 differ only in the number in their parameter names, so the effect
            // number can be used directly.
            const auto p = "EQ " + juce::String (effect) + " ";
            juce::StringArray names;
            for (auto n : { "Low Mode", "Low Gain", "Low Freq", "Low Width/Reso", "Bell 1 Gain", "Bell 1 Freq", "Bell 1 Width",
                            "High Mode", "High Gain", "High Freq", "High Width/Reso", "Bell 2 Gain", "Bell 2 Freq", "Bell 2 Width" })
                names.add (p + n);
            return { names, { p } };
        }
        // Seven main controls fill the first row, 0 to 6. The time or the synced rate takes cell
        // 7, the first of the second row.
        case 3: return { { "Delay Feedback", "Delay FB Filter Cutoff", "Delay FB Filter Reso", "Delay FB Filter Type", "Delay Stereo Spread",
                           "Delay FX", "Delay Rate Sync" }, { "Delay " }, "Delay Free Panel", "Delay Sync Panel",
                         { "Delay Time" }, { "Delay Rate Duration" }, 7, 1 };
        case 4: return { { "Reverb Pre Delay", "Reverb Early Size", "Reverb Early Diffusion", "Reverb Early Color", "Reverb Early Modulation",
                           "Reverb Early/Late Mix", "Reverb FX", "Reverb Late Size", "Reverb Late Diffusion", "Reverb Late Feedback",
                           "Reverb Late Color", "Reverb Late Modulation" }, { "Reverb " } };
        case 5: return { { "Chorus Offset", "Chorus Depth", "Chorus Rate", "Chorus Fatness", "Chorus Feedback", "Chorus Stereo Spatial",
                           "Chorus Gain", "Chorus Lo Cut Freq", "Chorus Hi Cut Freq", "Chorus FX" }, { "Chorus " } };
        case 6: return { { "B.Crusher Bits", "B.Crusher Dithering", "B.Crusher Frequency", "B.Crusher Jitter", "B.Crusher AF Active",
                           "B.Crusher AF Deviation", "B.Crusher IF Active", "B.Crusher IF Shift", "B.Crusher FX" }, { "B.Crusher " } };
        case 7:
        case 8:
        {
            // Effects 7 and 8 are numbered 1 and 2 in the parameter names, hence the subtraction
            // of 6.
            const auto d = "Dyn " + juce::String (effect - 6) + " ";
            juce::StringArray comp, vca;
            for (auto n : { "Comp Look Ahead", "Comp Threshold", "Comp Ratio", "Comp S.Chain Act.", "Comp S.Chain Input", "Comp Attack",
                            "Comp Hold", "Comp Release", "Comp Make Up", "Comp FX" })
                comp.add (d + n);
            for (auto n : { "VCA Trigger 1", "VCA Trigger 2", "VCA Trigger 3", "VCA Attack", "VCA Hold", "VCA Release", "VCA Modulation", "VCA Gain" })
                vca.add (d + n);
            const auto n = juce::String (effect - 6);
            // The mode switch has cell 0 to itself and the sub-views start at cell 1. The prefixes
            // go from the longest to the shortest, as only the first match is cut.
            return { { d + "Mode" }, { d + "Comp ", d + "VCA ", d }, "Compressor " + n + " Panel", "VCA " + n + " Panel", comp, vca, 1, 13 };
        }
        // Five main controls in the first row and sub-views over the whole second row, from cell
        // 7. The empty second name in the LFO list reserves the cell for its rate.
        case 9: return { { "Filter Type", "Filter Cutoff", "Filter Resonance", "Filter Mod Type", "Filter Mod Amount" }, { "Filter " },
                         "Filter LFO Panel", "Filter ENV Panel",
                         { "Filter LFO Rate Sync", "", "Filter LFO Waveform", "Filter LFO Stereo Spread" },
                         { "Filter Env Trigger 1", "Filter Env Trigger 2", "Filter Env Trigger 3", "Filter Env Attack", "Filter Env Hold",
                           "Filter Env Release" }, 7, 7 };
        // An unknown number gives an empty layout: a titled section with no controls.
        default: return {};
    }
}

juce::Colour busAccent (int bus) { return bus == 1 ? Colours::bus1 : Colours::bus2; }

// One effect panel (normal or Alt) at the given size, cells laid 7 wide.
void buildEffectPanel (Context& ctx, Widgets& w, PanelBuilder& effectPanel, int effect, const Cells& cells, bool alt)
{
    // Main controls first, then the two sub-views over a shared run of cells. The same layout
    // serves both sizes; only the cell size and the suffix of the names change.
    const auto layout = effectLayout (effect);
    const auto accent = busAccent (PS::homeBusOfEffect (effect));
    const auto suffix = alt ? juce::String (" Alt") : juce::String();
    const int w0 = effectPanel.width(), h0 = effectPanel.height();
    const auto title = PS::effectNames()[effect];
    effectPanel.decor ([w0, h0, title, accent] (juce::Graphics& g, const Scale& sc) { section (g, sc, { 0, 0, w0, h0 }, title, accent); });
    // The title takes the top 28. The seven columns are centred in what is left over: 424 - 7 * 60
    // = 4, so they start at 2.
    const int top = 28, left = (w0 - 7 * cells.cellWidth) / 2;
    auto names = layout.main;
    // Gives a cell's top left corner, relative to the effect panel. Cell 8 with cells of 60 by 74
    // is the second column of the second row: 62, 102.
    const auto cellRect = [&] (int cell) { return juce::Point<int> (left + (cell % 7) * cells.cellWidth, top + (cell / 7) * cells.cellHeight); };

    for (int i = 0; i < names.size(); ++i)
    {
        // The caption comes from the plain name, and " Alt" is added only to the widget's name, so
        // both sizes read the same and bind the same parameter.
        const auto at = cellRect (i);
        placeControl (effectPanel, w, names[i], shortCaption (names[i], layout.prefixes), at.x, at.y, cells, accent,
                      alt ? names[i] + " Alt" : juce::String());
    }

    if (layout.subA.isEmpty())
        return;

    // The sub-views cover a run of cells of one or two rows.
    const auto first = cellRect (layout.subFirstCell);
    // Rounds up to whole rows, counted from the start of the row in which the run begins: (0 + 1 +
    // 6) / 7 = 1 for the delay, (1 + 13 + 6) / 7 = 2 for the dynamics and (0 + 7 + 6) / 7 = 1 for
    // the filter.
    const int rows = (layout.subFirstCell % 7 + layout.subCells + 6) / 7;
    // A run over two rows keeps its starting column in both: for the dynamics that is (7 - 1) * 60
    // = 360, six columns by two rows. This holds its ten compressor or eight VCA controls, and the
    // cell under the mode switch stays free.
    const int subW = rows > 1 ? (7 - layout.subFirstCell % 7) * cells.cellWidth : layout.subCells * cells.cellWidth;
    const auto subArea = juce::Rectangle<int> (first.x, first.y, subW, rows * cells.cellHeight);
    // The controls inside wrap at the sub-view's own width, which may be less than the seven
    // columns of the effect.
    const int subColumns = subW / cells.cellWidth;

    // Both sub-views are made over the same area and neither is hidden here.
    for (int k = 0; k < 2; ++k)
    {
        const auto subName = (k == 0 ? layout.subA : layout.subB) + suffix;
        const auto& subParams = k == 0 ? layout.subParamsA : layout.subParamsB;
        // Not opaque, so the effect's section shows through. Positions inside start again from 0.
        PanelBuilder sub (ctx, subName, subArea, false);

        for (int i = 0; i < subParams.size(); ++i)
        {
            if (subParams[i].isEmpty())
            {
                // The LFO's rate: its time and sync views take this cell.
                const auto at = juce::Point<int> ((i % subColumns) * cells.cellWidth, (i / subColumns) * cells.cellHeight);
                const juce::String rates[] = { "Filter LFO Time Panel", "Filter LFO Sync Panel" };
                const juce::String rateParams[] = { "Filter LFO Rate Freq", "Filter LFO Rate Duration" };
                // Both rate panels fill the same cell, one with the free rate and one with the
                // synced duration. Each holds a single control at 0, 0 and shows the same caption.
                for (int r = 0; r < 2; ++r)
                {
                    PanelBuilder rate (ctx, rates[r] + suffix, { at.x, at.y, cells.cellWidth, cells.cellHeight }, false);
                    placeControl (rate, w, rateParams[r], "RATE", 0, 0, cells, accent, alt ? rateParams[r] + " Alt" : juce::String());
                    sub.addPanel (rate);
                }
                continue;
            }
            placeControl (sub, w, subParams[i], shortCaption (subParams[i], layout.prefixes), (i % subColumns) * cells.cellWidth,
                          (i / subColumns) * cells.cellHeight, cells, accent, alt ? subParams[i] + " Alt" : juce::String());
        }
        // After the loop, so that the controls and any rate panels are part of the copy that
        // addPanel() takes.
        effectPanel.addPanel (sub);
    }
}

// A bus: the lane of its effect-swap button, its slot chain (type, active, levels), the
// selector under it and its output meter. The editor puts the swap button at a fixed offset
// from the panel's top left (Alt: a larger one) and moves it along by one fifth of the
// selector's width per slot, so each layout starts its panel where that button lands in the
// lane: below the bus's title row, above the slot names.
constexpr int busTitleHeight = 26;   // the title row the view draws over both layouts
// Comes to 35: the section's top at 8, the title row of 26 and one unit of space.
constexpr int swapLaneTop = 8 + busTitleHeight + 1;
constexpr int busPanelInset = 6;     // the normal panel starts this far right of the bus section

// The panel's rectangle within the view. The normal one starts at y = 35 - 4 = 31 and the Alt one
// at 35 - 22 = 13, so that the swap button lands on the lane in both. Both end at 320, the bottom
// of the section.
juce::Rectangle<int> busPanelArea (int b, bool alt)
{
    const int x = 8 + (b - 1) * 448;
    const int top = swapLaneTop - (alt ? 22 : 4);   // the swap button's offsets: (22, 22) and (2, 4)
    return alt ? juce::Rectangle<int> (x, top, 440, 320 - top) : juce::Rectangle<int> (x + busPanelInset, top, 440 - busPanelInset, 320 - top);
}

void buildBusPanel (Context& ctx, Widgets& w, PanelBuilder& bus, int b, bool alt)
{
    auto& s = ctx.s;
    const auto accent = busAccent (b);
    const auto suffix = alt ? juce::String (" Alt") : juce::String();
    const auto prefix = "Bus " + juce::String (b);
    // Positions below are written relative to the section's frame and corrected by this. The slot
    // well is at 8 - 6 = 2 in the normal panel, which starts at 14 for bus 1, and at 8 in the Alt
    // panel, which starts at 8: both give 16 in the view.
    const int ox = alt ? 0 : busPanelInset;                 // shifts x from the section's frame into this panel
    const int lane = alt ? 22 : 4;                          // the swap button's top in this panel
    // The well starts at 27 in the normal panel and at 45 in the Alt one. With their tops of 31
    // and 13 this is 58 in the view either way, so the slots do not jump between the layouts,
    // though the Alt ones are less tall.
    const int wellTop = lane + 23, slotH = alt ? 44 : 56;
    const int meterY = wellTop + (alt ? 24 : 26);
    bus.decor ([=] (juce::Graphics& g, const Scale& sc)
    {
        // The lane: a lighter rail as wide as the slots under it, so the dark swap arrows show
        // wherever they stop.
        const auto rail = juce::Rectangle<float> (sc.f ((float) (8 - ox)), sc.f ((float) (lane - 1)), sc.f (404.0f), sc.f (22.0f));
        g.setColour (Colours::textDim.withAlpha (0.5f));
        g.fillRoundedRectangle (rail, sc.f (4.0f));
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRoundedRectangle (rail.reduced (sc.f (0.5f)), sc.f (4.0f), sc.f (1.0f));
        // The wide well holds the five slots, and the narrow one beside it the bus's output meter.
        well (g, sc, { 8 - ox, wellTop, 404, slotH }, 4.0f);
        well (g, sc, { 416 - ox, wellTop, 20, slotH }, 3.0f);
    });

    for (int p = 1; p <= 5; ++p)
    {
        const auto slot = prefix + " Slot " + juce::String (p);
        // Slots are 80 wide. This is a fifth of the room from 12 on, close to the selector's own
        // fifths of 404 / 5 = 80.8 below them.
        const int x = 12 + (p - 1) * 80 - ox;
        // The same strip serves all slots of both buses and both layouts. It has ten frames, one
        // per effect.
        bus.contract (slot + " Type" + suffix, x, wellTop + (alt ? 3 : 4), w.ctx.images.use ("slot-type-dark_10.png", [&]
        {
            // One name per effect in the order of the effect numbers: the frame picks the name, so
            // the order must match the cases of effectLayout().
            juce::StringArray names { "Dist", "EQ 1", "EQ 2", "Delay", "Reverb", "Chorus", "Crusher", "Dyn 1", "Dyn 2", "Filter" };
            return labelStrip (s, 72, 18, names, Colours::textDim, false, 10.5f);
        }));
        bus.contract (slot + " Active" + suffix, x, meterY + (alt ? 0 : 4), w.buttonImage (40, 18, ButtonKind::toggle, "ON", accent, 10.0f));
        // Comes to 28 in the normal panel and 16 in the Alt one. The height is in the image name,
        // so the two sizes stay separate strips.
        const int meterH = slotH - 28;
        // The 9 in the name is written out while the drawing takes PS::Frames::slotMeter; the two
        // have to be kept equal.
        bus.contract (slot + " VU L" + suffix, x + 52, meterY, w.ctx.images.use ("slot-meter-" + juce::String (meterH) + "_9.png",
                                                                             [&] { return slotMeter (s, 7, meterH, PS::Frames::slotMeter); }));
        bus.contract (slot + " VU R" + suffix, x + 61, meterY, w.ctx.images.use ("slot-meter-" + juce::String (meterH) + "_9.png",
                                                                             [&] { return slotMeter (s, 7, meterH, PS::Frames::slotMeter); }));
    }

    // 87 in the normal panel and 93 in the Alt one. With a height of 16 the selector ends at 103
    // or 109, and the effect panels are placed below that.
    const int selectorY = wellTop + slotH + 4;
    bus.contract (prefix + " Selector" + suffix, 8 - ox, selectorY, w.ctx.images.use ("selector-" + hex (accent) + "_5.png",
                                                                           [&] { return selector (s, 404, 16, 5, accent); }))
       .set ("style", "Horizontal");

    // The bus's output meter, in both layouts.
    const int ledH = alt ? 7 : 9, ledStep = alt ? 8 : 10;
    // Light 1 is at the bottom: its offset is 4 + 4 * 10 = 44 from the well's top, and light 5 is
    // at 4. With the Alt step of 8 the lowest ends at 4 + 32 + 7 = 43, just inside the well of 44.
    for (int l = 1; l <= 5; ++l)
    {
        const auto img = w.meterImage (6, ledH, Widgets::meterColour (l - 1, 5));
        bus.contract (prefix + " VU Led " + juce::String (l) + "L" + suffix, 418 - ox, wellTop + 4 + (5 - l) * ledStep, img);
        bus.contract (prefix + " VU Led " + juce::String (l) + "R" + suffix, 427 - ox, wellTop + 4 + (5 - l) * ledStep, img);
    }

    // Made once, in the normal panel of bus 1. It covers the same area as a normal effect panel:
    // 107 below the bus panel's top, 424 by 178.
    if (b == 1 && ! alt)
    {
        PanelBuilder setup (ctx, "Bus 1 Setup Panel", { 8 - ox, selectorY + 20, 424, 178 }, false);
        setup.decor ([] (juce::Graphics& g, const Scale& sc)
        {
            section (g, sc, { 0, 0, 424, 178 }, "Bus setup", Colours::bus1);
        });
        setup.caption ("Click a slot name above to choose the effect it holds.", { 16, 60, 392, 18 }, 12.0f, Colours::text, juce::Justification::centred, false);
        setup.caption ("Then drag the bar below the slots to move it in the chain.", { 16, 80, 392, 18 }, 12.0f, Colours::text, juce::Justification::centred, false);
        bus.addPanel (setup);
    }
}

void masterBusView (Context& ctx, PanelBuilder& view, Widgets& w)
{
    auto& s = ctx.s;
    // Buses with their Alt twins; the normal effect panels lie over them in this view.
    const Cells normal { 60, 74, 36 }, large { 60, 80, 44 };
    // The normal bus panel is added before its Alt twin. The effects' Alt panels go inside the Alt
    // bus panel, while the normal ones are added to the view itself further down.
    for (int b = 1; b <= 2; ++b)
    {
        const int x = 8 + (b - 1) * 448;
        // One frame and title for both layouts of the bus.
        view.decor ([x, b] (juce::Graphics& g, const Scale& sc)
        {
            section (g, sc, { x, 8, 440, 312 }, "Bus " + juce::String (b) + " insert FX", busAccent (b));
        });
        PanelBuilder bus (ctx, "Bus " + juce::String (b) + " Panel", busPanelArea (b, false), false);
        buildBusPanel (ctx, w, bus, b, false);
        view.addPanel (bus);

        // Kept in a variable because the height of the Alt effect panels is worked out from its
        // top.
        const auto altArea = busPanelArea (b, true);
        PanelBuilder alt (ctx, "Bus " + juce::String (b) + " Panel Alt", altArea, false);
        buildBusPanel (ctx, w, alt, b, true);
        for (int e = 0; e < 10; ++e)
        {
            // An effect is built only in the bus it belongs to, so over both passes each one gets
            // a single Alt panel, as homeBusOfEffect() gives one bus per effect.
            if (PS::homeBusOfEffect (e) != b)
                continue;
            // Under the selector (which ends 109 down the Alt panel), down to the frame's bottom margin.
            PanelBuilder effect (ctx, PS::effectNames()[e] + " Panel Alt", { 8, 113, 424, 316 - altArea.getY() - 113 }, false);
            // The height left is 316 - 13 - 113 = 190, and the large cells need 28 + 2 * 80 = 188.
            // There is no room for taller cells without moving something else.
            buildEffectPanel (ctx, w, effect, e, large, true);
            alt.addPanel (effect);
        }
        view.addPanel (alt);
    }

    // Above both layouts of each bus, so they stay reachable in either.
    for (int b = 1; b <= 2; ++b)
        view.contract ("Bus " + juce::String (b) + " More", 8 + (b - 1) * 448 + 376, 14,
                       w.buttonImage (56, 20, ButtonKind::toggle, "MORE", busAccent (b), 10.0f));
    // Ends at 376, just left of the MORE button of bus 1 at 384.
    view.contract ("Bus 1 Config", 8 + 312, 14, w.buttonImage (56, 20, ButtonKind::toggle, "SETUP", Colours::bus1, 10.0f));

    // Added after both buses so that the panels lie over them. All effects of one bus share the
    // same rectangle.
    for (int e = 0; e < 10; ++e)
    {
        const int x = 8 + (PS::homeBusOfEffect (e) - 1) * 448;
        const auto busArea = busPanelArea (PS::homeBusOfEffect (e), false);
        // Starts 107 below the bus panel, 4 under the end of the selector at 103, and ends at 138
        // + 178 = 316. The normal cells need 28 + 2 * 74 = 176 of the 178.
        PanelBuilder effect (ctx, PS::effectNames()[e] + " Panel", { x + 8, busArea.getY() + 107, 424, 178 }, false);
        buildEffectPanel (ctx, w, effect, e, normal, false);
        view.addPanel (effect);
    }

    // The strips lent to the slot lights: hidden by the editor as soon as it binds.
    juce::StringArray names { "Dist", "EQ 1", "EQ 2", "Delay", "Reverb", "Chorus", "Crusher", "Dyn 1", "Dyn 2", "Filter" };
    view.contract ("Insert Type Light", 20, 44, w.ctx.images.use ("slot-type-light_10.png", [&] { return labelStrip (s, 72, 18, names, Colours::bus1, true, 10.5f); }));
    // The dark strip already exists at this point, since the slots asked for it under the same
    // name with the same drawing; only the light one is drawn anew.
    view.contract ("Insert Type Dark", 100, 44, w.ctx.images.use ("slot-type-dark_10.png", [&] { return labelStrip (s, 72, 18, names, Colours::textDim, false, 10.5f); }));

    // Master: multiband compressor and limiter.
    view.decor ([] (juce::Graphics& g, const Scale& sc)
    {
        section (g, sc, { 904, 8, 460, 312 }, "Master", Colours::master);
        // A well one unit high serves as a dividing line between the switches and the bands.
        well (g, sc, { 912, 76, 444, 1 }, 0.0f);
    });
    auto& preset = view.contract ("Master Bus Preset Name", 1120, 12);
    preset.box (s, 1120, 12, 236, 24);
    styleNameDisplay (preset, s, true);

    // The row of switches starts at 36, so its buttons cover 48 to 72 and stay above the dividing
    // line at 76.
    const Cells top { 64, 40, 0 };
    placeControl (view, w, "Master MB Comp Active", "MB COMP", 912, 36, top, Colours::master);
    // No caption: at a cell height of 40 the box for it would lie over the control.
    placeControl (view, w, "Master MB Comp L.Ahead", "", 976, 36, { 96, 40, 0 }, Colours::master);
    placeControl (view, w, "Master Limiter Active", "LIMITER", 1232, 36, { 64, 40, 0 }, Colours::master);
    placeControl (view, w, "Master Limiter Soft Clip", "CLIP", 1296, 36, { 60, 40, 0 }, Colours::master);

    // Two columns of 40 take 80 of a band's 104; the reduction meter uses the rest. The five knobs
    // need three rows of 60 and end at 136 + 180 = 316.
    const Cells band { 40, 60, 30 };
    for (int b = 1; b <= 3; ++b)
    {
        // The bands start at 912, 1016 and 1120, and the third ends at 1224, where the limiter
        // begins.
        const int x = 912 + (b - 1) * 104;
        const auto p = "Master MB Comp B" + juce::String (b) + " ";
        view.caption ("BAND " + juce::String (b), { x, 84, 52, 14 }, 10.5f, Colours::text, juce::Justification::centredLeft);
        view.contract ("Band " + juce::String (b) + " Solo", x + 56, 82, w.padImage (40, 18, "SOLO", Colours::amber));
        placeControl (view, w, p + "Enable", "ON", x, 96, { 48, 40, 0 }, Colours::master);
        // The captions are given, because even the shortened names would be tight in cells of 40.
        grid (view, w, { p + "Thresh", p + "Ratio", p + "Attack", p + "Rel", p + "MakeUp" }, { p }, x, 136, 2, band, Colours::master, 0,
              { "THR", "RATIO", "ATT", "REL", "GAIN" });
        view.decor ([x] (juce::Graphics& g, const Scale& sc) { well (g, sc, { x + 84, 104, 16, 80 }, 2.0f); });
        // Reduction grows downwards: light 1 is at the top, at 107, and light 7 at 173. This is
        // the reverse of the level meters, and all lights are amber, so meterColour() is not used.
        for (int l = 1; l <= 7; ++l)
            view.contract ("Band " + juce::String (b) + " Reduction Led " + juce::String (l), x + 86, 96 + l * 11,
                           w.meterImage (12, 8, Colours::amber));
    }
    // The band crossovers share the top row with the switches: a small knob each, its caption beside it.
    const juce::StringArray crossovers { "Master MB Comp B1/B2 Frq", "Master MB Comp B2/B3 Frq" };
    for (int i = 0; i < crossovers.size(); ++i)
    {
        // Each crossover takes 64: a caption of 30, a gap of 2 and a knob of 30. The second ends
        // at 1214, before the limiter switch at 1232.
        const int x = 1088 + i * 64, knobSize = 30;
        Element knob ("ImgKnob");
        // Placed by hand, since placeControl would put the caption under the knob, and this row
        // has no height for that.
        knob.set ("name", crossovers[i]).at (s, x + 32, 44).set ("img", w.knobImage (knobSize, Colours::master, false)).set ("param", crossovers[i]);
        view.add (knob);
        view.caption (i == 0 ? "X 1/2" : "X 2/3", { x, 52, 30, 14 }, 10.5f, Colours::textDim, juce::Justification::centredRight);
    }
    // Three names in two columns, so the release stands alone in the second row. The rows end at
    // 96 + 2 * 70 = 236, where the controls of the bus 1 send start.
    grid (view, w, { "Master Limiter Threshold", "Master Limiter Attack", "Master Limiter Release" }, { "Master Limiter " }, 1224, 96, 2,
          { 64, 70, 36 }, Colours::master);
    view.caption ("BUS 1 SEND", { 1232, 226, 124, 12 }, 10.0f, Colours::bus1, juce::Justification::centredLeft);
    // Three columns of 44 from 1224 end at 1356. The captions leave out the bus and "Send", which
    // the heading above already gives.
    grid (view, w, { "Bus 1 Send Amount", "Bus 1 Send Pre Level", "Bus 1 Send Slot" }, { "Bus 1 Send " }, 1224, 236, 3, { 44, 76, 30 }, Colours::bus1, 0,
          { "LEVEL", "PRE", "SLOT" });
}

//==============================================================================
void internalBottom (Context& ctx, PanelBuilder& bottom, Widgets& w)
{
    auto& s = ctx.s;
    bottom.decor ([] (juce::Graphics& g, const Scale& sc)
    {
        // The line closes off the mixer above. Positions in this panel are relative to its own
        // top, so y = 0 is the mixer's lower edge.
        g.setColour (juce::Colours::black);
        g.fillRect (0.0f, 0.0f, sc.f ((float) designWidth), sc.f (1.0f));
        section (g, sc, { 8, 8, 224, internalHeight - 16 }, "Sequencer", Colours::sequencer);
    });

    bottom.contract ("Start Stop", 16, 36, w.buttonImage (88, 36, ButtonKind::lit, juce::String::charToString (0x25b6) + " PLAY", Colours::green, 12.0f));
    // Drawn here and not by placeControl, so the style and the drag setting that go with a segment
    // switch have to be set by hand.
    bottom.contract ("Sequencer Mode", 112, 40, w.ctx.images.use ("seq-mode_2.png", [&] { return segmentSwitch (s, 96, 24, { "Live", "Host" }, Colours::sequencer); }))
          .set ("style", "Horizontal").set ("noDrag", "1");
    bottom.contract ("Seq Live Mode Settings", 196, 12, w.buttonImage (28, 20, ButtonKind::plain, juce::String::charToString (0x2026), Colours::sequencer, 12.0f));
    Element follow ("ImgButton");
    follow.set ("name", "Pattern Follow").set ("toggle", "1").at (s, 112, 72).set ("param", "Pattern Follow")
          .set ("img", w.buttonImage (96, 22, ButtonKind::toggle, "FOLLOW", Colours::sequencer, 10.0f));
    bottom.add (follow);

    // Two panels with a caption each over the same place: one names the buttons below as bank and
    // pattern, the other as octave and note.
    for (int m = 0; m < 2; ++m)
    {
        PanelBuilder mode (ctx, m == 0 ? "Pattern Live Panel" : "Pattern Host Panel", { 16, 100, 208, 24 }, false);
        mode.caption (m == 0 ? "BANK / PATTERN" : "OCTAVE / NOTE", { 0, 4, 208, 16 }, 11.0f, Colours::text, juce::Justification::centredLeft);
        bottom.addPanel (mode);
    }

    for (int i = 0; i < 4; ++i)
    {
        // Counts on from the letter A, which gives A to D. The letter is both the label and the
        // end of the widget's name.
        const auto bank = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        bottom.contract ("Select Bank " + bank, 16 + i * 52, 128, w.buttonImage (48, 26, ButtonKind::lit, bank, Colours::sequencer, 12.0f));
        // The same place as the bank button of the same index, so the two sets take turns in one
        // row. Octaves count from 0.
        bottom.contract ("Select Octave " + juce::String (i), 16 + i * 52, 128, w.buttonImage (48, 26, ButtonKind::lit, "OCT " + juce::String (i), Colours::sequencer, 10.5f));
    }

    PanelBuilder placeholder (ctx, PS::Parents::patternPlaceholder, { 16, 160, 208, 144 }, false);
    // Only the well is drawn here. The panel is added before the pattern buttons, which are its
    // neighbours and not its children, so they lie over it.
    placeholder.decor ([] (juce::Graphics& g, const Scale& sc) { well (g, sc, { 0, 0, 208, 144 }, 4.0f); });
    bottom.addPanel (placeholder);
    for (int i = 0; i < 12; ++i)
    {
        // Four columns and three rows: the last button starts at x = 171, y = 257 and ends at 219,
        // 301, inside the placeholder's 16 to 224 and 160 to 304.
        const int x = 16 + 2 + (i % 4) * 51, y = 160 + 3 + (i / 4) * 47;
        // The widget's name has two digits ("Select Pattern 01") while the label on the button has
        // no leading zero.
        bottom.contract ("Select Pattern " + juce::String (i + 1).paddedLeft ('0', 2), x, y,
                         w.buttonImage (48, 44, ButtonKind::lit, juce::String (i + 1), Colours::sequencer, 14.0f));
        // The note buttons for host mode lie exactly over the numbered ones, one for each of the
        // twelve notes.
        bottom.contract ("Select Pattern " + PS::hostPatternNotes()[i], x, y,
                         w.buttonImage (48, 44, ButtonKind::lit, PS::hostPatternNotes()[i], Colours::sequencer, 14.0f));
    }

    // The pattern editing area.
    PanelBuilder edit (ctx, PS::Parents::patternEdit, { 240, 8, 1124, 312 }, false);
    // From here positions are relative to the editing area, which itself starts at 240, 8 in the
    // bottom panel.
    edit.decor ([] (juce::Graphics& g, const Scale& sc) { section (g, sc, { 0, 0, 1124, 312 }, {}, Colours::sequencer); });

    auto& name = edit.contract ("Pattern Name", 12, 8);
    name.box (s, 12, 8, 196, 26);
    styleNameDisplay (name, s, false);
    edit.contract ("Prev Pattern", 216, 10, w.buttonImage (28, 22, ButtonKind::state, juce::String::charToString (0x25c0), Colours::sequencer, 11.0f));
    edit.contract ("Next Pattern", 248, 10, w.buttonImage (28, 22, ButtonKind::state, juce::String::charToString (0x25b6), Colours::sequencer, 11.0f));
    edit.contract ("Save Pattern", 280, 10, w.buttonImage (52, 22, ButtonKind::state, "SAVE", Colours::sequencer, 10.5f));
    edit.contract ("Export Pattern", 336, 10, w.buttonImage (68, 22, ButtonKind::state, "EXPORT", Colours::sequencer, 10.5f));

    const Cells inline_ { 88, 40, 0 };
    edit.caption ("RATE", { 412, 14, 36, 14 }, 10.0f);
    // placeControl puts a switch 14 below the y it is given, so -2 lands it at 12, level with the
    // buttons of this row. The caption stands to the left, hence the empty text.
    placeControl (edit, w, "Pattern Scale Rate", "", 440, -2, { 80, 40, 0 }, Colours::sequencer);
    placeControl (edit, w, "Pattern Scale Modifier", "", 520, -2, { 136, 40, 0 }, Colours::sequencer);
    edit.caption ("LENGTH", { 660, 14, 48, 14 }, 10.0f);
    // A number's well starts 10 below the given y, so -6 puts it at 4 and it ends at 32, like the
    // buttons beside it.
    placeControl (edit, w, "Pattern Length", "", 704, -6, { 52, 48, 0 }, Colours::sequencer);
    edit.caption ("SHUFFLE", { 760, 14, 56, 14 }, 10.0f);
    placeControl (edit, w, "Pattern Shuffle", "", 812, -6, { 60, 48, 0 }, Colours::sequencer);
    juce::ignoreUnused (inline_);

    // Matched by index with the labels that follow. The three buttons end at 880 + 160 + 76 =
    // 1116.
    const char* modes[] = { "Pattern Draw Mode", "Pattern Tap Mode", "Pattern Randomize Mode" };
    const char* modeLabels[] = { "DRAW", "TAP", "RANDOM" };
    for (int i = 0; i < 3; ++i)
        edit.contract (modes[i], 880 + i * 80, 10, w.buttonImage (76, 22, ButtonKind::state, modeLabels[i], Colours::sequencer, 10.5f));

    // The labels follow in the same order. The last two act on the pattern and not on the track,
    // as their names say.
    const char* tools[] = { "Copy Track", "Paste Track", "Clear Track", "Shift Track Left", "Shift Track Right", "Shift Pattern Left", "Shift Pattern Right" };
    const juce::String toolLabels[] = { "COPY", "PASTE", "CLEAR", juce::String::charToString (0x25c0) + " TRK", "TRK " + juce::String::charToString (0x25b6),
                                        juce::String::charToString (0x25c0) + " PAT", "PAT " + juce::String::charToString (0x25b6) };
    edit.caption ("TRACKS", { 12, 46, 52, 14 }, 10.0f, Colours::textDim, juce::Justification::centredLeft);
    // The extra 24 from the sixth button on sets the two pattern shifts apart: the fifth ends at
    // 370 and the sixth starts at 398.
    for (int i = 0; i < 7; ++i)
        edit.contract (tools[i], 64 + i * 62 + (i >= 5 ? 24 : 0), 42, w.buttonImage (58, 22, ButtonKind::state, toolLabels[i], Colours::sequencer, 10.0f));

    // The pattern editor goes over this placeholder; its tracks take the upper part.
    PanelBuilder editor (ctx, "Pattern Editor Placeholder", { 12, 72, 752, 232 }, false);
    editor.decor ([] (juce::Graphics& g, const Scale& sc) { well (g, sc, { 0, 0, 752, 232 }, 4.0f); });
    PanelBuilder tracks (ctx, "Pattern Editor Tracks Placeholder", { 0, 0, 752, 200 }, false);
    // From the inside out: the tracks go into the editor's panel before that one goes into the
    // editing area, because each step copies what is there.
    editor.addPanel (tracks);
    edit.addPanel (editor);

    // Mode panels to the right of the editor.
    const auto modeArea = juce::Rectangle<int> (772, 72, 344, 232);
    {
        // The draw, tap and randomize panels all take the same area, to the right of the editor,
        // which ends at 764.
        PanelBuilder draw (ctx, "Pattern Draw Mode Panel", modeArea, false);
        draw.caption ("STEP", { 0, 4, 56, 14 }, 10.0f, Colours::textDim, juce::Justification::centredLeft);
        draw.contract ("Pattern Draw Step Normal", 0, 20, w.buttonImage (80, 22, ButtonKind::state, "NORMAL", Colours::sequencer, 10.0f));
        draw.contract ("Pattern Draw Step Accent", 84, 20, w.buttonImage (80, 22, ButtonKind::state, "ACCENT", Colours::red, 10.0f));
        // The five articulations are matched by index with their labels. At steps of 68 the last
        // button ends at 336 of the 344 available.
        const char* arts[] = { "Pattern Draw Step No Articulation", "Pattern Draw Step Flam", "Pattern Draw Step Sub Step 2",
                               "Pattern Draw Step Sub Step 3", "Pattern Draw Step Sub Step 4" };
        const char* artLabels[] = { "NONE", "FLAM", "SUB 2", "SUB 3", "SUB 4" };
        for (int i = 0; i < 5; ++i)
            draw.contract (arts[i], i * 68, 48, w.buttonImage (64, 22, ButtonKind::state, artLabels[i], Colours::sequencer, 10.0f));
        // The switch lands at 72 + 14 = 86 and ends at 108, above the attribute panels that start
        // at 120.
        placeControl (draw, w, "Pattern Attributes Edit Mode", "", 0, 72, { 200, 40, 0 }, Colours::sequencer);

        const std::pair<const char*, juce::StringArray> attributes[] = {
            { "Dynamics Panel", { "Pattern Dynamics Normal", "Pattern Dynamics Accented", "Pattern Dynamics Global Boost" } },
            { "Flam Panel", { "Pattern Flam Delay", "Pattern Flam Volume" } },
            { "Sub Panel", { "Pattern Sub Step Start Volume", "Pattern Sub Step End Volume" } }
        };
        // The three attribute panels share one rectangle. Each is complete before it is added to
        // the draw panel.
        for (const auto& [panelName, names] : attributes)
        {
            PanelBuilder attribute (ctx, panelName, { 0, 120, 344, 108 }, false);
            attribute.decor ([] (juce::Graphics& g, const Scale& sc) { section (g, sc, { 0, 0, 344, 108 }, {}, Colours::sequencer); });
            // All three prefixes are passed for each panel; shortCaption() cuts whichever one
            // fits, so "Pattern Flam Delay" becomes "DELAY".
            grid (attribute, w, names, { "Pattern Dynamics ", "Pattern Flam ", "Pattern Sub Step " }, 8, 16, 4, { 80, 84, 0 }, Colours::sequencer);
            draw.addPanel (attribute);
        }
        edit.addPanel (draw);
    }
    {
        PanelBuilder tap (ctx, "Pattern Tap Mode Panel", modeArea, false);
        tap.caption ("TAP THE PADS WHILE THE PATTERN PLAYS", { 0, 0, 344, 16 }, 10.0f, Colours::textDim, juce::Justification::centredLeft);
        // An empty panel that only marks a place and a size: its background image stays fully
        // transparent.
        PanelBuilder pads (ctx, "Tap Buttons Placeholder", { 12, 20, 320, 210 }, false);
        tap.addPanel (pads);
        edit.addPanel (tap);
    }
    {
        PanelBuilder random (ctx, "Pattern Randomize Mode Panel", modeArea, false);
        random.caption ("AMOUNTS", { 0, 0, 100, 16 }, 10.0f, Colours::textDim, juce::Justification::centredLeft);
        PanelBuilder amounts (ctx, "Randomize Amounts Placeholder", { 0, 20, 196, 96 }, false);
        random.addPanel (amounts);
        // Names and labels are matched by index. The first two are the kinds of step, the other
        // five the articulations, as in the draw panel.
        const char* steps[] = { "Randomize Step Normal", "Randomize Step Accent", "Randomize Step No Articulation", "Randomize Step Flam",
                                "Randomize Step Sub Step 2", "Randomize Step Sub Step 3", "Randomize Step Sub Step 4" };
        const char* stepLabels[] = { "NORMAL", "ACCENT", "NONE", "FLAM", "SUB 2", "SUB 3", "SUB 4" };
        random.caption ("ALLOWED", { 0, 124, 100, 14 }, 10.0f, Colours::textDim, juce::Justification::centredLeft);
        // Four to a row: the first row ends at 3 * 86 + 82 = 340, and the remaining three start
        // again from the left, 28 lower.
        for (int i = 0; i < 7; ++i)
            random.contract (steps[i], (i % 4) * 86, 142 + (i / 4) * 28, w.buttonImage (82, 22, ButtonKind::state, stepLabels[i], Colours::sequencer, 10.0f));
        random.contract ("Randomize Prev", 208, 28, w.buttonImage (64, 24, ButtonKind::state, juce::String::charToString (0x25c0) + " PREV", Colours::sequencer, 10.0f));
        random.contract ("Randomize Next", 276, 28, w.buttonImage (64, 24, ButtonKind::state, "NEXT " + juce::String::charToString (0x25b6), Colours::sequencer, 10.0f));
        edit.addPanel (random);
    }
    // The editing area is complete only here, with all three mode panels in it.
    bottom.addPanel (edit);

    // The export overlay with its two drag handles.
    PanelBuilder drag (ctx, PS::Parents::seqDrag, { 240 + 252, 8 + 90, 320, 150 }, false);
    drag.decor ([] (juce::Graphics& g, const Scale& sc)
    {
        section (g, sc, { 0, 0, 320, 150 }, "Drag out", Colours::sequencer);
    });
    drag.contract ("Seq Drag Midi", 48, 40, w.ctx.images.use ("drag-midi_2.png", [&] { return dragHandle (s, 88, "MIDI", Colours::sequencer); }));
    drag.contract ("Seq Drag Pattern", 184, 40, w.ctx.images.use ("drag-pattern_2.png", [&] { return dragHandle (s, 88, "PATTERN", Colours::sequencer); }));
    // Added last in this panel, so the overlay lies above the pattern editor it covers.
    bottom.addPanel (drag);
}

//==============================================================================
bool buildProductSkin (SkinPackage& package, const Scale& s, juce::String& error)
{
    // The image list, captions and error text start empty, so nothing carries over from a build at
    // another scale.
    Context ctx { s, {}, {}, {} };
    // Has to come before the first builder method that makes an image, since the images are
    // written to this package as they are asked for.
    ctx.images.package = &package;
    Widgets w { ctx };

    // 488 + 328 = 816, the height with the sequencer shown; the bottom panel for the other state
    // is less tall.
    const int totalHeight = bottomTop + internalHeight;
    PanelBuilder root (ctx, PS::Parents::root, { 0, 0, designWidth, totalHeight }, true);
    header (root, w);

    // Matched with the switch below by index; the names are the ones the panels carry in the skin.
    const juce::String viewNames[] = { "Synthesis Panel", "StripPanel", "Triggers Panel", "Master Bus Panel" };
    for (int v = 0; v < 4; ++v)
    {
        // All four views cover the same rectangle. Being opaque, the one on top hides the others
        // completely.
        PanelBuilder view (ctx, viewNames[v], { 0, viewTop, designWidth, viewHeight }, true);
        switch (v)
        {
            case 0: synthesisView (ctx, view, w); break;
            case 1: stripView (ctx, view, w); break;
            case 2: triggersView (ctx, view, w); break;
            default: masterBusView (ctx, view, w); break;
        }
        root.addPanel (view);
    }

    mixer (root, w);

    // Shares its top edge with the external panel below, which is 56 high against 328 here.
    PanelBuilder internal (ctx, PS::Parents::internalBottom, { 0, bottomTop, designWidth, internalHeight }, true);
    internalBottom (ctx, internal, w);
    root.addPanel (internal);

    PanelBuilder external (ctx, "External Bottom Panel", { 0, bottomTop, designWidth, externalHeight }, true);
    external.caption ("INTERNAL SEQUENCER OFF", { 16, 18, 240, 20 }, 12.0f, Colours::text, juce::Justification::centredLeft);
    external.caption ("Switch SEQUENCER on to show the pattern editor.", { 264, 18, 480, 20 }, 12.0f, Colours::textDim,
                      juce::Justification::centredLeft, false);
    root.addPanel (external);

    // Checked after everything has been laid out, so the text holds all the misfits and unknown
    // names at once. On this path the package has the images drawn up to now but no description,
    // and the caller should go by the false result.
    if (ctx.error.isNotEmpty())
    {
        error = ctx.error;
        return false;
    }

    // The name displays' look, after the elements exist.
    auto description = makeDescriptionRoot ("5b0f3c9e-2d47-4a61-b8e3-71c4f0a9d265", "10101", "Brumvelt 2");
    // The root's own background, with the header and mixer drawings, is made here. It has to come
    // before the entries are copied below, or that image would be missing from the archive.
    auto rootElement = root.finish();
    description.add (rootElement);

    // Captions the layout drew, for the lint test.
    juce::XmlElement captions ("captions");
    for (const auto& c : ctx.captions)
    {
        // The new element is owned by its parent, so the plain pointer needs no clean-up.
        auto* e = captions.createNewChildElement ("caption");
        // Boxes are relative to this panel and in design units, so the file reads the same at each
        // scale.
        e->setAttribute ("panel", c.panel);
        e->setAttribute ("text", c.text);
        e->setAttribute ("x", c.box.getX());
        e->setAttribute ("y", c.box.getY());
        e->setAttribute ("w", c.box.getWidth());
        e->setAttribute ("h", c.box.getHeight());
        e->setAttribute ("height", c.height);
    }

    // Archive order: the description first.
    std::vector<PackageWriter::Entry> images = package.getEntries();
    // The images were written to the package while the elements were made, so the description
    // could not go in first. A second package is filled in the wanted order and then takes the
    // place of the first.
    SkinPackage ordered;
    ordered.addDescription ("Brumvelt", description);
    ordered.addText ("captions.xml", captions.toString (juce::XmlElement::TextFormat().withoutHeader()));
    // The entry name is the one in displayFont, which the number and name displays use to find
    // their face.
    ordered.addData ("FontBold.ttf", BrumveltData::FontBold_ttf, (size_t) BrumveltData::FontBold_ttfSize);
    ordered.addData ("FontRegular.ttf", BrumveltData::FontRegular_ttf, (size_t) BrumveltData::FontRegular_ttfSize);
    // The copied entries keep the order in which the images were first asked for.
    for (auto& e : images)
        ordered.addData (e.name, e.data);
    package = ordered;
    return true;
}
} // namespace

// The table through which the builder is reached: a short name, a description and the function
// that fills a package for a given scale. A further layout would be one more row.
std::vector<Layout> productLayouts()
{
    return {
        { "brumvelt", "the product's factory skin", buildProductSkin },
    };
}
} // namespace SkinBuilder
