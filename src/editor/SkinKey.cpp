/*
 * Finds skin files on disk and works out which editor size suits a screen. The scan turns a list
 * of folders into entries with a theme and a name, keeping the first file found for each key. Size
 * names that are plain integers are read as editor widths, and the other size functions build on
 * that parsing. Unknown or unusable measurements lead to a neutral answer, such as the unchanged
 * name or size.
 */
#include "editor/SkinKey.h"
#include "parameters/SafeFiles.h"
#include "parameters/SharedIdentifiers.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

// An empty theme becomes ".", the theme the scan gives to files lying directly in a skins folder,
// so both spellings give the same key.
SkinKey makeSkinKey (const juce::String& theme, const juce::String& name)
{
    return { theme.isEmpty() ? juce::String (".") : theme, name };
}

// Order decides which duplicate wins: earlier skins folders first, and within each one its own
// files before those of its theme subfolders. Sorting makes the result independent of the order
// the disk lists files in.
juce::Array<SkinFileEntry> scanSkinFolders (const juce::Array<juce::File>& skinsFolders)
{
    juce::Array<SkinFileEntry> found;
    // The keys found so far as SkinKey compares them (ignoring case); neither part holds "/".
    std::unordered_set<juce::String> known;

    auto addFrom = [&found, &known] (const juce::File& folder, const juce::String& theme)
    {
        // Our own listing: names that are not UTF-8 are skipped, pipes and devices too.
        auto files = SafeFiles::listFolder (folder, SafeFiles::Entries::files, SharedIdentifiers::skinWildcard());
        files.sort();

        for (const auto& file : files)
        {
            const auto key = makeSkinKey (theme, file.getFileNameWithoutExtension());

            if (known.insert (key.theme.toUpperCase() + "/" + key.name.toUpperCase()).second)
                found.add ({ key, file });
        }
    };

    for (const auto& skins : skinsFolders)
    {
        if (! skins.isDirectory())
            continue;

        addFrom (skins, ".");

        auto themes = SafeFiles::listFolder (skins, SafeFiles::Entries::folders);
        themes.sort();

        for (const auto& folder : themes)
            addFrom (folder, folder.getRelativePathFrom (skins));
    }

    return found;
}

int getPlainIntegerValue (const juce::String& text)
{
    // Nine digits always fit an int. Comparing the text with the number written back refuses
    // leading zeros: "0800" becomes "800" and gives -1.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return -1;

    const int value = text.getIntValue();
    return juce::String (value) == text ? value : -1;
}

void sortSizeNames (juce::StringArray& names)
{
    // This is text order, not numeric: "1000" comes before "800".
    names.sort (false);
}

juce::String getSizeLabel (const juce::String& name, int designWidth)
{
    const int value = getPlainIntegerValue (name);

    if (value < 0 || designWidth <= 0)
        return name;

    return juce::String (juce::roundToInt ((double) value / (double) designWidth * 100.0)) + "%";
}

juce::Point<int> estimateEditorSizeOnScreen (const juce::String& name, juce::Point<int> currentEditorSize, float systemScale)
{
    const int width = getPlainIntegerValue (name);

    if (width <= 0 || currentEditorSize.x <= 0 || currentEditorSize.y <= 0 || ! (systemScale > 0.0f))
        return {};

    // Keeps the current aspect ratio. With "1200", a current size of 800 x 600 and a scale of 2,
    // the height is 900 and the result 600 x 450. Rounding up keeps a fraction of a pixel from
    // being lost in the fit test.
    const double height = (double) currentEditorSize.y * (double) width / (double) currentEditorSize.x;
    return { (int) std::ceil ((double) width / systemScale), (int) std::ceil (height / systemScale) };
}

bool fitsOnScreen (juce::Point<int> editorSizeOnScreen, juce::Point<int> room)
{
    if (editorSizeOnScreen.x <= 0 || editorSizeOnScreen.y <= 0 || room.x <= 0 || room.y <= 0)
        return true;

    return editorSizeOnScreen.x <= room.x && editorSizeOnScreen.y <= room.y;
}

// Keeps the current size if it fits, otherwise takes the widest one that does. From 1600 x 1200 at
// scale 1 in a room of 1000 x 800, the names 800, 1000 and 1200 give "1000" (1000 x 750). If none
// fits, the narrowest wins, which may be the current one.
juce::String chooseSizeThatFits (const juce::StringArray& sizeNames, const juce::String& current,
                                 juce::Point<int> currentEditorSize, float systemScale, juce::Point<int> room)
{
    if (room.x <= 0 || room.y <= 0 || currentEditorSize.x <= 0 || currentEditorSize.y <= 0 || ! (systemScale > 0.0f))
        return current;

    const juce::Point<int> currentOnScreen { (int) std::ceil ((double) currentEditorSize.x / systemScale),
                                             (int) std::ceil ((double) currentEditorSize.y / systemScale) };

    if (fitsOnScreen (currentOnScreen, room))
        return current;

    juce::String largestFitting, smallest = current;
    int largestFittingWidth = 0, smallestWidth = currentOnScreen.x;

    for (const auto& name : sizeNames)
    {
        const auto size = estimateEditorSizeOnScreen (name, currentEditorSize, systemScale);

        if (size.x <= 0 || size.y <= 0)
            continue;

        if (fitsOnScreen (size, room) && size.x > largestFittingWidth)
        {
            largestFitting = name;
            largestFittingWidth = size.x;
        }

        if (size.x < smallestWidth)
        {
            smallest = name;
            smallestWidth = size.x;
        }
    }

    return largestFitting.isNotEmpty() ? largestFitting : smallest;
}

juce::String describeTooLarge (const juce::String& label)
{
    return label + " (larger than the screen)";
}

juce::Rectangle<int> keptOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> usable)
{
    if (usable.isEmpty())
        return window;

    // The outer maximum makes the left edge win when the window is wider than the area. For an
    // area from 0 to 1000, a 300 wide window at 900 moves to 700, and a 1200 wide one goes to 0.
    const int x = juce::jmax (usable.getX(), juce::jmin (window.getX(), usable.getRight() - window.getWidth()));
    const int y = juce::jmax (usable.getY(), juce::jmin (window.getY(), usable.getBottom() - window.getHeight()));
    return window.withPosition (x, y);
}
