/*
 * Pins down how names typed in the browser are judged and turned into files. One check sorts a
 * finished name into a single problem or none, and the path helpers build an item's file from a
 * folder, a name and an extension, or give back an empty file. The input filters act earlier, on
 * text as it is entered, dropping characters instead of refusing the whole text. The cases are
 * tables or short lists of plain values, so a new rule usually needs just a new row.
 */
#include <gtest/gtest.h>

#include "browser/FileNameCheck.h"
#include "browser/InputFilters.h"
#include "BrowserTestSupport.h"

using FileNameCheck::Problem;

TEST (FileNameCheck, RefusesEveryNameThatIsNotAPlainFileName)
{
    // Where a name breaks several rules, the row fixes which one is reported: "../x" also holds a
    // double dot but counts as a separator, and three spaces count as empty, not as a trailing
    // space. The last two rows make the length limit inclusive.
    const struct { juce::String name; Problem expected; } cases[] = {
        { "Kick 01", Problem::none },
        { "Snare (2)", Problem::none },
        { juce::CharPointer_UTF8 ("Gro\xc3\x9f Tom"), Problem::none },
        { "", Problem::empty },
        { "   ", Problem::empty },
        { ".", Problem::dotName },
        { "..", Problem::dotName },
        { "../x", Problem::separator },
        { "..evil", Problem::doubleDot },
        { "a..b", Problem::doubleDot },
        { "a.b", Problem::none },
        { "a/b", Problem::separator },
        { "a\\b", Problem::separator },
        { "a:b", Problem::forbiddenCharacter },
        { "what?", Problem::forbiddenCharacter },
        { "a|b", Problem::forbiddenCharacter },
        { "<x>", Problem::forbiddenCharacter },
        { "a*", Problem::forbiddenCharacter },
        { "quote\"", Problem::forbiddenCharacter },
        { juce::String ("tab\there"), Problem::controlCharacter },
        { juce::String ("line\nbreak"), Problem::controlCharacter },
        { juce::String::charToString ((juce::juce_wchar) 0x7f) + "x", Problem::controlCharacter },
        { "name.", Problem::trailingDotOrSpace },
        { "name ", Problem::trailingDotOrSpace },
        { juce::String::repeatedString ("x", FileNameCheck::maxNameLength), Problem::none },
        { juce::String::repeatedString ("x", FileNameCheck::maxNameLength + 1), Problem::tooLong },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FileNameCheck::check (c.name), c.expected) << c.name;
        // The description must be empty exactly when there is no problem, so every refusal listed
        // has some text to show.
        EXPECT_EQ (FileNameCheck::describe (c.expected).isEmpty(), c.expected == Problem::none);
    }
}

TEST (FileNameCheck, ItemFilesStayDirectlyInTheirFolder)
{
    testing_support::TempFolder temp;
    const auto folder = temp.get().getChildFile ("Kits");

    EXPECT_EQ (FileNameCheck::makeItemFile (folder, "Kick", ".bvkit"), folder.getChildFile ("Kick.bvkit"));

    // Refusal is signalled by a default-constructed File, so callers have to compare against that
    // before using the result.
    for (const juce::String bad : { "../x", "..", "", "sub/x", "a:b" })
        EXPECT_EQ (FileNameCheck::makeItemFile (folder, bad, ".bvkit"), juce::File()) << bad;

    // An extension is a dot and a plain name, nothing that climbs out.
    EXPECT_EQ (FileNameCheck::makeItemFile (folder, "x", "/../../y"), juce::File());
    EXPECT_EQ (FileNameCheck::makeItemFile (juce::File(), "x", ".bvkit"), juce::File());

    EXPECT_TRUE (FileNameCheck::isDirectlyInside (folder, folder.getChildFile ("a.bvkit")));
    EXPECT_FALSE (FileNameCheck::isDirectlyInside (folder, folder.getChildFile ("sub").getChildFile ("a.bvkit")));
    EXPECT_FALSE (FileNameCheck::isDirectlyInside (folder, folder.getParentDirectory().getChildFile ("a.bvkit")));
}

TEST (InputFilters, DropForbiddenCharactersAndTellOnce)
{
    // The two filters differ on purpose-built rows: the colon survives in "group:tag" but is
    // dropped from a file name, while comma, semicolon and apostrophe go the other way.
    const struct { bool tagFilter; juce::String typed; juce::String kept; bool told; } cases[] = {
        { true, "a/b", "ab", true },
        { true, "Hi-Hat", "Hi-Hat", false },
        { true, "a|b;c,d'e\"f<g>h\\i", "abcdefghi", true },
        { true, "group:tag", "group:tag", false },
        { false, "My: \"Kit\" 2", "My Kit 2", true },
        { false, "a\\b/c*d?e<f>g|h", "abcdefgh", true },
        { false, "Tom, 'low'; bright", "Tom, 'low'; bright", false },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<CharactersInputFilter> filter;
        if (c.tagFilter)
            filter = std::make_unique<TagAndGroupNamesInputFilter>();
        else
            filter = std::make_unique<FileNameInputFilter>();

        // A counter, not a flag, because one call must notify once however much it drops: the
        // third row loses eight characters and still expects 1.
        int told = 0;
        filter->onForbiddenCharacter = [&] { ++told; };
        juce::TextEditor editor;
        EXPECT_EQ (filter->filterNewText (editor, c.typed), c.kept) << c.typed;
        EXPECT_EQ (told, c.told ? 1 : 0) << c.typed;
    }

    // Compared as whole strings, so even reordering the characters fails here.
    EXPECT_EQ (FileNameInputFilter::forbiddenCharacters, juce::String ("\\/:*?\"<>|"));
    EXPECT_EQ (TagAndGroupNamesInputFilter::forbiddenCharacters, juce::String ("|;,/\\'\"<>"));
}
