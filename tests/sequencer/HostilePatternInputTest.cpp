/*
 * Feeds damaged and valid pattern data through file import and through the paste route, for three
 * formats. A known pattern is saved first and serves both as the target's starting content and as
 * a neighbouring file. For each case the test writes the bytes to disk, imports them into a fresh
 * copy and, if refusal is expected, compares the copy with the original.
 */
#include <gtest/gtest.h>

#include "sequencer/PatternImportMap.h"
#include "support/HostileXml.h"
#include "support/TestHelpers.h"

using testing_support::TempFolder;

namespace
{
// Several fields are set to recognisable values so that a partly applied import shows up when the
// XML texts are compared.
void fill (Pattern& p)
{
    p.setLength (12);
    p.setShuffle (37);
    p.track (0).parseSteps ("o.O.x.X.2@3#");
    p.globalAccent().setStep (3, 1);
    p.name = "Keep";
}

juce::String foreignPatternText()
{
    juce::ValueTree tree ("Pattern");
    tree.setProperty ("shuffle", 20, nullptr);
    juce::ValueTree tracks ("Tracks");
    for (auto code : { "GA", "BD", "SD", "RS", "CP", "LT", "MT", "HT", "CH", "OH", "CY", "RD" })
    {
        // Braces are needed here: with parentheses the line would declare a function t taking an
        // Identifier named code.
        juce::ValueTree t { juce::Identifier (code) };
        t.setProperty ("steps", "O...O...", nullptr);
        tracks.appendChild (t, nullptr);
    }
    tree.appendChild (tracks, nullptr);
    return tree.createXml()->toString();
}

juce::String legacyPatternText() { return "<Pattern length=\"8\" shuffle=\"0.2\"><BD>o.o.o.o.</BD></Pattern>"; }
} // namespace

// Every way a pattern file or text comes in refuses the hostile classes as a failed read:
// the pattern it was meant for, and the files beside it, stay as they were.
TEST (HostilePatternInput, FilesAndPastedTextAreRefusedAndChangeNothing)
{
    TempFolder tmp;
    PatternImportMaps maps;
    Pattern own;
    fill (own);
    const auto ownFile = tmp / "Mine.bv2seq";
    ASSERT_TRUE (own.saveToFile (ownFile));
    const auto ownText = ownFile.loadFileAsString();

    struct Kind
    {
        const char* extension;
        juce::String valid;
    };

    const Kind kinds[] { { ".bv2seq", ownText }, { ".bvptr", legacyPatternText() }, { ".ks2seq", foreignPatternText() } };

    for (const auto& kind : kinds)
    {
        for (const auto& c : hostile_xml::casesFor (kind.valid, BoundedXml::maxSettingsBytes))
        {
            SCOPED_TRACE (juce::String (kind.extension) + ": " + c.what);
            const auto file = tmp / (juce::String ("hostile") + kind.extension);
            ASSERT_TRUE (hostile_xml::writeCase (file, c));

            Pattern target;
            target.copyFrom (own);
            target.name = own.name;
            // The result has to match in both directions: cases not marked as refused must import,
            // so a reader that rejects everything would fail as well.
            const auto result = maps.importPatternFile (target, file);
            EXPECT_EQ (result.failed(), c.refused);

            if (c.refused)
            {
                // A refusal has to carry a message, not just a failed state.
                EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
                EXPECT_EQ (target.toXmlText (true), own.toXmlText (true));
                EXPECT_EQ (target.name, "Keep");
            }

            EXPECT_EQ (ownFile.loadFileAsString(), ownText);

            // The same bytes as pasted or dropped text.
            const auto text = BoundedXml::decodeText (c.bytes.getData(), c.bytes.getSize());
            const auto pasted = maps.patternFromPastedText (text);
            if (c.refused)
                EXPECT_EQ (pasted, nullptr);

            EXPECT_NE (Pattern::createFromXmlText (text, "x"), nullptr);
            EXPECT_NE (Pattern::readLegacyFile (text), nullptr);
        }
    }
}
