#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// A skin by its theme (the folder it lies in below "Skins"; "." for the folder itself) and its
// name (the file name without extension, normally the GUI width in pixels).
struct SkinKey
{
    juce::String theme;
    juce::String name;

    bool isEmpty() const noexcept { return theme.isEmpty() && name.isEmpty(); }

    // Both parts equal ignoring case.
    bool operator== (const SkinKey& other) const { return theme.equalsIgnoreCase (other.theme) && name.equalsIgnoreCase (other.name); }
    bool operator!= (const SkinKey& other) const { return ! operator== (other); }
};

// An empty theme becomes "."; the name is kept as it is.
SkinKey makeSkinKey (const juce::String& theme, const juce::String& name);

// One installed skin file.
struct SkinFileEntry
{
    SkinKey key;
    juce::File file;
};

// The skins below each folder, in the order the folders are given: "*.k48skin" files in the
// folder itself (theme ".") and in its direct subfolders (theme = the subfolder's name); deeper
// files are ignored. A key found again in a later folder (ignoring case) keeps the first file.
juce::Array<SkinFileEntry> scanSkinFolders (const juce::Array<juce::File>& skinsFolders);

// Plain decimal integers ("1200", not "01200" or "+5"): the value; otherwise -1.
int getPlainIntegerValue (const juce::String& text);

// Size names in the order the menu shows them: sorted as text, case-sensitive, so "1800"
// comes before "900".
void sortSizeNames (juce::StringArray& names);

// The size menu's label: a plain integer as a percentage of the design width, else the name.
juce::String getSizeLabel (const juce::String& name, int designWidth);

// How large the editor would be on screen with the skin of this name, estimated from the
// editor's size now: the sizes of a theme are one design drawn at several scales, so a plain
// integer name (the skin's width) scales the current size in proportion; the system scale
// shrinks it. (0, 0) when the name says nothing of the size or the current size is unknown.
juce::Point<int> estimateEditorSizeOnScreen (const juce::String& name, juce::Point<int> currentEditorSize, float systemScale);

// Whether an editor of this size on screen fits the room a screen leaves it (the screen's
// usable area less the frame around the editor). An unknown size or room fits.
bool fitsOnScreen (juce::Point<int> editorSizeOnScreen, juce::Point<int> room);

// The size a window opens at, given the size now shown (its editor `currentEditorSize`
// pixels large before the system scale shrinks it): that one when it fits the room; else the
// largest of the other sizes whose editor, estimated from the current one, fits; else the
// smallest that is smaller than the current one. Names that say nothing of their size are
// never chosen instead; an unknown room keeps the current size.
juce::String chooseSizeThatFits (const juce::StringArray& sizeNames, const juce::String& current,
                                 juce::Point<int> currentEditorSize, float systemScale, juce::Point<int> room);

// The text a size or scale item gets when it is not offered because it does not fit.
juce::String describeTooLarge (const juce::String& label);

// Where a window goes so that as much of it as can lies inside the usable area: moved, never
// resized, its top-left corner kept inside (so its title bar stays in reach).
juce::Rectangle<int> keptOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> usable);
