/*
 * Checks how patterns of two sibling products are brought into this one: by file extension, by
 * pasted text and through editable maps that say which source track feeds which target track.
 * foreignPattern() builds a tree in which the position of the single hit reveals the source track,
 * so a test can tell after the conversion where a row came from. PatternImportMaps holds one map
 * per product index, 0 for KS, 1 for the own product and 2 for QV, picks the map for a file or
 * text and lets the pattern read the remapped tree.
 */
#include <gtest/gtest.h>

#include "support/TestHelpers.h"
#include "sequencer/PatternImportMap.h"

using testing_support::TempFolder;

namespace
{
// Track i gets one accented hit at step i, which reads back as value 3. With 18 codes the last two
// wrap around to steps 0 and 1.
juce::ValueTree foreignPattern (const juce::StringArray& codes)
{
    juce::ValueTree tree ("Pattern");
    tree.setProperty ("shuffle", 20, nullptr);
    tree.setProperty ("rate", "1/32", nullptr);
    tree.setProperty ("modifier", "Full", nullptr);
    juce::ValueTree tracks ("Tracks");
    for (int i = 0; i < codes.size(); ++i)
    {
        juce::ValueTree t { juce::Identifier (codes[i]) };
        // Each track's text tells where it came from: step i on, length 16.
        juce::String steps = juce::String::repeatedString (".", 16);
        // Replaces one character by one, so the text keeps its 16 steps.
        steps = steps.replaceSection (i % 16, 1, "O");
        t.setProperty ("steps", steps, nullptr);
        tracks.appendChild (t, nullptr);
    }
    tree.appendChild (tracks, nullptr);
    return tree;
}

// The order matters: the index of a code is the step its hit lands on. CY is at 10 and RD at 11 in
// both lists, and the tests below rely on that to tell them apart.
const juce::StringArray kessarinCodes { "GA", "BD", "SD", "RS", "CP", "LT", "MT", "HT", "CH", "OH", "CY", "RD" };
const juce::StringArray quorvaneCodes { "GA", "BD", "SD", "RS", "CP", "LT", "MT", "HT", "CH", "OH", "CY",
                                        "RD", "CB", "CL", "MA", "TB", "SH", "TA" };

// The default text format writes the XML declaration, as in a saved file.
juce::String withDeclaration (const juce::ValueTree& tree)
{
    juce::XmlElement::TextFormat f;
    f.lineWrapLength = 150;
    return tree.createXml()->toString (f);
}

// Extensions are matched without regard to case, product codes are not: "ks" gives -1. Unknown
// input gives -1 or an empty name.
TEST (ProductCodes, IndicesAndExtensions)
{
    using namespace PatternProducts;
    EXPECT_EQ (getProductIndexFromExtension (".ks2seq"), 0);
    EXPECT_EQ (getProductIndexFromExtension (".KS2SEQ"), 0);
    EXPECT_EQ (getProductIndexFromExtension (".bv2seq"), 1);
    EXPECT_EQ (getProductIndexFromExtension (".bvptr"), 1);
    EXPECT_EQ (getProductIndexFromExtension (".bvptrb"), 1);
    EXPECT_EQ (getProductIndexFromExtension (".qv2seq"), 2);
    EXPECT_EQ (getProductIndexFromExtension (".mid"), -1);
    EXPECT_EQ (getProductIndexFromExtension (""), -1);
    EXPECT_EQ (getProductIndexFromCode ("ks"), -1);
    EXPECT_EQ (getProductDisplayName (2), "Quorvane 2");
    EXPECT_EQ (getProductDisplayName (3), "");
    // The extension .bvptrb belongs to product 1 but is not offered in this list. The importable
    // list below has the siblings' extensions only.
    EXPECT_EQ (getPatternFileExtensions(), ".bv2seq;.bvptr;.ks2seq;.qv2seq");
    EXPECT_EQ (getImportablePatternExtensions(), ".ks2seq;.qv2seq");
}

// The first argument is the target product and the second the source. KS fills CY from its RD
// track, while QV uses its own CY. Without a sibling pairing the map has a single entry.
TEST (PatternImportMap, DefaultsPerProduct)
{
    PatternImportMap ks ("BV", "KS"), qv ("BV", "QV"), own ("BV", "BV"), other ("XX", "KS");
    EXPECT_EQ (ks.getTargetCodes(), (juce::StringArray { "GA", "BD", "SD", "LT", "HT", "CH", "OH", "CY" }));
    EXPECT_EQ (ks.getSourceFor ("CY"), "RD");
    EXPECT_EQ (ks.getSourceFor ("cy"), "RD"); // keys ignore case
    EXPECT_EQ (qv.getSourceFor ("CY"), "CY");
    EXPECT_EQ (own.size(), 1);
    EXPECT_EQ (other.size(), 1);
}

// The map drives the result: BD takes the steps of A, CY is left out because the source has no C,
// and B vanishes because no entry names it. Settings such as the rate are carried over.
TEST (PatternImportMap, RemapKeepsMapOrderAndDropsUnnamedTracks)
{
    PatternImportMap map ("BV", "BV");
    // Removes the default entry, so the order checked below is just that of the three set() calls.
    map.clear();
    map.set ("BD", "A");
    map.set ("CY", "C");
    map.set ("GA", "GA");

    auto source = foreignPattern ({ "A", "B", "GA" });
    const auto result = map.remapTracks (source);
    const auto tracks = result.getChildWithName ("Tracks");
    ASSERT_EQ (tracks.getNumChildren(), 2);
    EXPECT_EQ (tracks.getChild (0).getType().toString(), "BD");
    EXPECT_EQ (tracks.getChild (0).getProperty ("steps").toString(), "O...............");
    EXPECT_EQ (tracks.getChild (1).getType().toString(), "GA");
    EXPECT_EQ (result.getProperty ("rate").toString(), "1/32");
    // The source is untouched.
    EXPECT_EQ (source.getChildWithName ("Tracks").getNumChildren(), 3);

    // Without a Tracks child there is nothing to remap, and the tree comes back with equal
    // content.
    juce::ValueTree noTracks ("Pattern");
    noTracks.setProperty ("x", 1, nullptr);
    EXPECT_TRUE (map.remapTracks (noTracks).isEquivalentTo (noTracks));
}

TEST (PatternImportMap, TreeRoundTripAndBadTrees)
{
    PatternImportMap map ("BV", "KS");
    map.set ("SD", "CP");
    const auto tree = map.createTree();
    EXPECT_EQ (tree.getProperty ("from").toString(), "KS");
    EXPECT_EQ (tree.getChildWithName ("CY").getProperty ("from").toString(), "RD");

    PatternImportMap back ("BV", "QV");
    back.restoreFromTree (tree);
    EXPECT_EQ (back.getTargetCodes(), map.getTargetCodes());
    EXPECT_EQ (back.getSourceFor ("SD"), "CP");
    EXPECT_EQ (back.getSourceProduct(), "QV"); // the stored product does not change

    // A tree of the wrong type empties the map. It neither keeps the old entries nor brings back
    // the defaults.
    back.restoreFromTree (juce::ValueTree ("Something"));
    EXPECT_EQ (back.size(), 0);
}

TEST (PatternImportMaps, StateKeepsEditedSiblingMapsOnly)
{
    PatternImportMaps maps;
    maps.get (0).set ("SD", "CP");
    maps.get (2).clear();
    maps.get (2).set ("BD", "TB");

    juce::XmlElement state ("STATE");
    // The parent element takes ownership, hence the release().
    state.addChildElement (maps.createStateXml().release());
    // Forged entry for the own product, which restoring has to skip. It is owned by the state once
    // it has been added.
    auto* own = new juce::XmlElement ("PatternImportMap");
    own->setAttribute ("from", "BV");
    state.getChildByName ("PatternImport")->addChildElement (own);

    PatternImportMaps restored;
    // Brings the own map from its single default entry to 2, so a restore that touched it would
    // show in the size.
    restored.get (1).set ("BD", "BD");
    restored.restoreFromStateXml (state);
    EXPECT_EQ (restored.get (0).getSourceFor ("SD"), "CP");
    EXPECT_EQ (restored.get (2).getTargetCodes(), juce::StringArray { "BD" });
    EXPECT_EQ (restored.get (1).size(), 2); // own map never restored

    PatternImportMaps untouched;
    // A state without the import element leaves the default maps in place, with 8 entries for KS.
    untouched.restoreFromStateXml (juce::XmlElement ("STATE"));
    EXPECT_EQ (untouched.get (0).size(), 8);
}

// The extension selects the map, then the remapped tree is read like an own one and the pattern is
// named after the file.
TEST (PatternImportMaps, SiblingFilesConvertThroughTheirMaps)
{
    TempFolder tmp;
    PatternImportMaps maps;

    const auto ks = tmp / "Kess Groove.ks2seq";
    ks.replaceWithText (withDeclaration (foreignPattern (kessarinCodes)));
    Pattern p;
    ASSERT_TRUE (maps.importPatternFile (p, ks).wasOk());
    EXPECT_EQ (p.name, "Kess Groove");
    EXPECT_EQ (p.rate.load(), 1);
    EXPECT_EQ (p.shuffle.load(), 20);
    // BD was track 1, CY takes RD (track 11); RS, CP and MT are dropped.
    EXPECT_EQ (p.track (0).getStep (1), 3);
    EXPECT_EQ (p.track (6).getStep (11), 3);
    // Step 10 is where the source's own CY hit was, so a hit here would mean that the map was
    // bypassed.
    EXPECT_EQ (p.track (6).getStep (10), 0);
    EXPECT_EQ (p.globalAccent().getStep (0), 3);
    EXPECT_EQ (p.track (2).getStep (5), 3); // LT

    // The upper-case extension must select the QV map just the same.
    const auto qv = tmp / "Quor.QV2SEQ";
    qv.replaceWithText (withDeclaration (foreignPattern (quorvaneCodes)));
    Pattern q;
    ASSERT_TRUE (maps.importPatternFile (q, qv).wasOk());
    EXPECT_EQ (q.track (6).getStep (10), 3); // CY from CY
    EXPECT_EQ (q.track (6).getStep (11), 0);

    // Files of the own product load without conversion, so the row and step stay where they were.
    Pattern own;
    Pattern saved;
    saved.track (3).setStep (2, 1);
    ASSERT_TRUE (saved.saveToFile (tmp / "Mine.bv2seq"));
    ASSERT_TRUE (maps.importPatternFile (own, tmp / "Mine.bv2seq").wasOk());
    EXPECT_EQ (own.track (3).getStep (2), 1);
}

// One unreadable file, one unsupported extension and one missing file. The same pattern is used
// for all three, so a change made by any of them is caught.
TEST (PatternImportMaps, BadFilesFailAndChangeNothing)
{
    TempFolder tmp;
    PatternImportMaps maps;
    (tmp / "bad.ks2seq").replaceWithText ("not xml");
    (tmp / "song.mid").replaceWithText ("MThd");

    Pattern p;
    p.name = "Keep";
    p.track (0).setStep (0, 1);
    for (auto name : { "bad.ks2seq", "song.mid", "missing.qv2seq" })
    {
        EXPECT_TRUE (maps.importPatternFile (p, tmp / name).failed()) << name;
        EXPECT_EQ (p.name, "Keep");
        EXPECT_EQ (p.track (0).getStep (0), 1);
    }
}

// The kind is the product index, recognised from the set of track codes in the text. GA and BD
// alone fit no product and give -1, as do an empty track list and plain text.
TEST (PatternImportMaps, PastedTextKinds)
{
    PatternImportMaps maps;
    Pattern own;
    own.track (1).setStep (0, 7);
    const auto ownText = own.toXmlText (true);

    EXPECT_EQ (PatternImportMaps::getPastedTextKind (ownText), 1);
    EXPECT_EQ (PatternImportMaps::getPastedTextKind (withDeclaration (foreignPattern (kessarinCodes))), 0);
    EXPECT_EQ (PatternImportMaps::getPastedTextKind (withDeclaration (foreignPattern (quorvaneCodes))), 2);
    EXPECT_EQ (PatternImportMaps::getPastedTextKind (withDeclaration (foreignPattern ({ "GA", "BD" }))), -1);
    EXPECT_EQ (PatternImportMaps::getPastedTextKind ("<Pattern><Tracks/></Pattern>"), -1);
    EXPECT_EQ (PatternImportMaps::getPastedTextKind ("hello"), -1);

    // Pasted text of the own kind is read directly, sibling text goes through its map first, and
    // unknown text gives a null pointer, so the result must be checked before use.
    auto pasted = maps.patternFromPastedText (ownText);
    ASSERT_NE (pasted, nullptr);
    EXPECT_EQ (pasted->track (1).getStep (0), 7);
    EXPECT_EQ (pasted->name, "- Empty -");

    auto fromKs = maps.patternFromPastedText (withDeclaration (foreignPattern (kessarinCodes)));
    ASSERT_NE (fromKs, nullptr);
    EXPECT_EQ (fromKs->track (6).getStep (11), 3);
    EXPECT_EQ (maps.patternFromPastedText ("hello"), nullptr);
}
} // namespace
