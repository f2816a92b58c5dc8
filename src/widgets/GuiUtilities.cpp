/*
 * Free helpers for unique names, label captions and popup menus; none keeps state between calls.
 * Both caption setters go through one splitter, so the text put in the label and the line count
 * returned come from the same pieces. The menu helper only attaches a callback to the matching
 * items; the action runs later, when the menu triggers that item.
 */
#include "widgets/GuiUtilities.h"

juce::String makeUniqueName (const juce::String& name, const juce::StringArray& taken)
{
    // With "A" and "A (1)" taken, "A" becomes "A (2)". A suffix already in the name is not parsed,
    // so "A (1)" becomes "A (1) (1)".
    if (! taken.contains (name, false))
        return name;

    // Bounded: among taken.size() + 1 candidates at least one is free.
    for (int n = 1;; ++n)
    {
        const auto candidate = name + " (" + juce::String (n) + ")";
        if (! taken.contains (candidate, false))
            return candidate;
    }
}

namespace
{
// "a;b" gives two pieces and "a;" gives "a" and an empty one, while empty text gives none, so its
// line count is 0 rather than 1.
juce::StringArray splitCaption (const juce::String& text)
{
    juce::StringArray pieces;
    if (text.isEmpty())
        return pieces;

    // Every ";" separates, so empty pieces (between separators or after the last) count.
    int start = 0;
    for (;;)
    {
        const auto separator = text.indexOfChar (start, ';');
        if (separator < 0)
        {
            pieces.add (text.substring (start));
            break;
        }
        pieces.add (text.substring (start, separator));
        start = separator + 1;
    }
    return pieces;
}
} // namespace

int setCaptionText (juce::Label& label, const juce::String& text)
{
    const auto pieces = splitCaption (text);
    label.setText (pieces.joinIntoString ("\n"), juce::dontSendNotification);
    return pieces.size();
}

int setCaptionTextMeasured (juce::Label& label, const juce::String& text, const juce::Font& font, float& widestLine)
{
    const auto pieces = splitCaption (text);
    label.setText (pieces.joinIntoString ("\n"), juce::dontSendNotification);

    widestLine = 0.0f;
    for (const auto& piece : pieces)
        widestLine = juce::jmax (widestLine, font.getStringWidthFloat (piece));
    return pieces.size();
}

void getLabelTextHeight (juce::Label& label, int width)
{
    if (width == 0)
        width = label.getWidth();
    if (width <= 0)
        return;

    auto& lf = label.getLookAndFeel();
    // Typeface and style come from the look-and-feel, the height from the label's own font.
    const auto font = lf.getLabelFont (label).withHeight (label.getFont().getHeight());
    const auto border = lf.getLabelBorderSize (label);

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, label.getText(), 0.0f, 0.0f,
                             (float) juce::jmax (0, width - border.getLeftAndRight()),
                             label.getJustificationType());

    const auto box = glyphs.getBoundingBox (0, -1, true);
    // Rounds outwards so no part of a line is cut: a box from 1.2 to 15.3 gives 16 - 1 = 15
    // pixels.
    const auto textHeight = glyphs.getNumGlyphs() > 0
                                ? (int) std::ceil (box.getBottom()) - (int) std::floor (box.getY())
                                : 0;
    label.setBounds (label.getX(), label.getY(), width, textHeight + border.getTopAndBottom());
}

namespace
{
// Called by the menu as it is dismissed with the item, before it hands any result over.
class ActWhenChosen final : public juce::PopupMenu::CustomCallback
{
public:
    explicit ActWhenChosen (std::function<void()> a) : action (std::move (a)) {}

    bool menuItemTriggered() override
    {
        if (action)
            action();

        // False makes the menu drop the item's result, so code waiting for that result does not
        // act a second time.
        return false;
    }

private:
    std::function<void()> action;
};
} // namespace

bool actWhenChosen (juce::PopupMenu& menu, int itemId, std::function<void()> action)
{
    bool found = false;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();

        // An item that opens a submenu is passed over even when its id matches; the iterator still
        // visits the items inside it.
        if (item.itemID == itemId && item.subMenu == nullptr)
        {
            // Each match gets its own callback object with a copy of the action; the item's
            // reference-counted pointer owns it.
            item.customCallback = new ActWhenChosen (action);
            found = true;
        }
    }

    return found;
}
