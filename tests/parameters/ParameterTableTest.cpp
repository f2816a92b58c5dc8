/*
 * Checks that the parameter managers build the right parameters from the XML parameter table. A
 * copy of the table, compiled in as plain rows, serves as the expected result and is compared with
 * what the reader produced. The fixture tests stop once the table is loaded, so they see the flags
 * and values as read. Two further tests feed small hand-written tables to the base manager to pin
 * down how bad input is handled. The last one runs the complete build and checks the parameters
 * derived from the table as well.
 */
#include <gtest/gtest.h>

#include "parameters/CommonFloatParameters.h"
#include "parameters/DrumMachineParameterManager.h"

#include <map>
#include <typeinfo>

namespace
{
// One expected parameter, with its attributes kept as text, so that a null pointer can stand for
// an attribute the row leaves out. The entries are filled by position, so the order of the members
// must match the order in the included rows.
struct Row
{
    int index;
    const char* name;
    const char* type;
    const char* subtype;
    const char* min;
    const char* max;
    const char* items;
    const char* value;
    const char* format;
    const char* unit;
    bool automatable, affectLatency, meta;
};

const Row rows[] = {
#include "ParameterTableRows.inc"
};

// The half-open index range of one group: first belongs to it, end is one past its last index. A
// group holding 5 and 9 has first 5 and end 10.
struct GroupRow
{
    const char* name;
    int first, end;
};

// The same include is read a second time, now with the macro defined, so that it yields group
// entries instead of parameter rows. Undefining the macro afterwards lets any later include give
// rows again.
const GroupRow tableGroups[] = {
#define BV_TABLE_GROUPS(name, first, end) { name, first, end },
#include "ParameterTableRows.inc"
#undef BV_TABLE_GROUPS
};

// Turns a missing attribute into an empty string. Numbers parsed from it then come out as 0, which
// the comparisons below rely on.
juce::String str (const char* s) { return s == nullptr ? juce::String() : juce::String (s); }

// The manager right after the table is read: before the derived parameters change any flag.
struct TableOnly : ::testing::Test
{
    BrumveltParameterManager manager { nullptr };
    // Calls the loader directly instead of buildParameters(), which would go on to add the derived
    // parameters and upset the counts and flags tested here.
    void SetUp() override { manager.loadParameterTable (manager.getParameterTableText(), manager.getParameterTableLength()); }
};

// The first cast that succeeds decides the kind, so a class derived from another one in this list
// has to be tested before its base. Changing the order can change the answer.
juce::String kindOf (const Parameter* p)
{
    if (dynamic_cast<const StateParameter*> (p)) return "state";
    if (dynamic_cast<const LogicParameter*> (p)) return "logic";
    if (dynamic_cast<const AnswerParameter*> (p)) return "answer";
    if (dynamic_cast<const BoolParameter*> (p)) return "bool";
    if (dynamic_cast<const EnumParameter*> (p)) return "enum";
    if (dynamic_cast<const NoteParameter*> (p)) return "note";
    if (dynamic_cast<const IntParameter*> (p)) return "int";
    if (dynamic_cast<const StringParameter*> (p)) return "string";
    if (dynamic_cast<const FloatParameter*> (p)) return "float";
    return "?";
}
} // namespace

TEST_F (TableOnly, DescribesIndicesZeroTo364InThirtyThreeGroups)
{
    ASSERT_EQ ((int) std::size (rows), 365);
    EXPECT_EQ (manager.getApplication(), "Brumvelt");
    // The nine extra ones are the common parameters, which a manager holds even when no table row
    // was accepted.
    EXPECT_EQ (manager.getNumParameters(), 365 + 9);

    const auto& groups = manager.getGroups();
    ASSERT_EQ (groups.size(), 34); // the table's 33 and the common group
    for (int g = 0; g < 33; ++g)
    {
        EXPECT_EQ (groups[g].name, tableGroups[g].name);
        EXPECT_EQ (groups[g].firstIndex, tableGroups[g].first) << tableGroups[g].name;
        EXPECT_EQ (groups[g].endIndex, tableGroups[g].end) << tableGroups[g].name;
    }
    EXPECT_EQ (groups[33].name, "Common parameters");

    // The result is a position in getGroups(), or -1 when no group covers the index. The common
    // group starts the high range: 100000 is inside it, 100009 is already outside.
    EXPECT_EQ (manager.findGroupIndex (4), 0);
    EXPECT_EQ (manager.findGroupIndex (100009), -1);
    EXPECT_EQ (manager.findGroupIndex (100000), 33);
    for (int i = 341; i <= 350; ++i)
        EXPECT_EQ (manager.findGroupIndex (i), 30);
    EXPECT_EQ (manager.findGroupIndex (32), 8);
    EXPECT_EQ (groups[8].name, "Randomizer");
}

TEST_F (TableOnly, KindAndFormatCountsMatchTheTable)
{
    std::map<juce::String, int> kinds;
    std::map<int, int> formats;
    for (int i = 0; i < 365; ++i)
    {
        auto* p = manager.getParameter (i);
        ASSERT_NE (p, nullptr) << i;
        ++kinds[kindOf (p)];
        ++formats[p->getFormat()];
    }

    // These six counts add up to 365, so no row may turn out as any other kind, or as "?".
    EXPECT_EQ (kinds["float"], 171);
    EXPECT_EQ (kinds["state"], 63);
    EXPECT_EQ (kinds["bool"], 54);
    EXPECT_EQ (kinds["enum"], 53);
    EXPECT_EQ (kinds["int"], 20);
    EXPECT_EQ (kinds["string"], 4);

    // The position in the array is the format code: 195 parameters have code 0, 60 have code 1.
    // The entries add up to 365, which leaves none for a code outside 0 to 20.
    const int expectedFormats[21] = { 195, 60, 15, 21, 0, 19, 2, 0, 20, 0, 0, 0, 9, 0, 1, 10, 0, 8, 5, 0, 0 };
    for (int code = 0; code <= 20; ++code)
        EXPECT_EQ (formats[code], expectedFormats[code]) << "format code " << code;
}

TEST_F (TableOnly, EveryRowHasItsNameKindUnitFlagsAndRange)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto* p = manager.getParameter (row.index);
        ASSERT_NE (p, nullptr);
        // Looking up by name must lead back to the same object as looking up by index, so two rows
        // sharing a name would fail here.
        EXPECT_EQ (manager.getParameterByName (row.name), p);
        EXPECT_EQ (manager.getIndexOf (row.name), row.index);
        EXPECT_EQ (kindOf (p), str (row.type));
        EXPECT_EQ (p->getFormat(), Parameter::formatCodeFromString (str (row.format)));
        EXPECT_EQ (p->getUnit(), str (row.unit));
        EXPECT_EQ (p->isAutomatable(), row.automatable);
        EXPECT_EQ (p->affectsLatency(), row.affectLatency);
        // Mute and solo switches are marked meta by the drum-machine manager.
        const bool muteOrSolo = row.index < 30 && (p->getName().endsWith (" Mute") || p->getName().endsWith (" Solo"));
        EXPECT_EQ (p->isMeta(), row.meta || muteOrSolo);

        const juce::String subtype = str (row.subtype);
        if (auto* f = dynamic_cast<FloatParameter*> (p))
        {
            // This subtype is expected to have its own fixed range, whatever the row's min and max
            // say. The strip level's range is not compared with the row either.
            if (subtype == "OutputVolume")
            {
                EXPECT_EQ (f->getMin(), -320.0f);
                EXPECT_EQ (f->getMax(), 12.0f);
            }
            else if (row.min != nullptr && subtype != "StripLevel")
            {
                EXPECT_FLOAT_EQ (f->getMin(), (float) str (row.min).getDoubleValue());
                EXPECT_FLOAT_EQ (f->getMax(), (float) str (row.max).getDoubleValue());
            }
            // The row's value is clamped to the parameter's actual range first, since a value
            // outside it is expected to end up at the nearer limit.
            if (row.value != nullptr)
                EXPECT_NEAR (f->getValue(), juce::jlimit (f->getMin(), f->getMax(), (float) str (row.value).getDoubleValue()), 1e-4);
        }
        else if (auto* e = dynamic_cast<EnumParameter*> (p))
        {
            if (row.items != nullptr)
                EXPECT_EQ (e->getItemsText(), str (row.items));
            // A value that is not among the items cannot be selected, so the text is compared only
            // when the list contains it.
            if (row.value != nullptr && e->getItems().contains (str (row.value)))
                EXPECT_EQ (e->getText(), str (row.value));
        }
        else if (auto* ip = dynamic_cast<IntParameter*> (p))
        {
            EXPECT_EQ (ip->getMin(), str (row.min).getIntValue());
            EXPECT_EQ (ip->getMax(), str (row.max).getIntValue());
            // A missing value parses as 0 and is then clamped, so with a minimum of 1 the expected
            // result is 1.
            EXPECT_EQ (ip->getIntValue(), juce::jlimit (ip->getMin(), ip->getMax(), str (row.value).getIntValue()));
        }
        else if (auto* b = dynamic_cast<BoolParameter*> (p))
        {
            // Only "on" and "true", in any letter case, count as set. A missing value or any other
            // text means off.
            const auto v = str (row.value).toLowerCase();
            EXPECT_EQ (b->getBoolValue(), v == "on" || v == "true");
        }
        else if (auto* s = dynamic_cast<StringParameter*> (p))
        {
            EXPECT_EQ (s->getText(), str (row.value));
        }
    }
}

TEST_F (TableOnly, CurveClassesFollowTheSubtypes)
{
    // Keyed by string and not by pointer, so equal subtype names from different rows are counted
    // together.
    std::map<juce::String, int> counts;
    for (const auto& row : rows)
        if (row.subtype != nullptr && str (row.type) == "float")
            ++counts[row.subtype];

    EXPECT_EQ (counts["OutputVolume"], 12);
    EXPECT_EQ (counts["AttDec1To500"], 21);
    EXPECT_EQ (counts["AttDec1To1000"], 2);
    EXPECT_EQ (counts["Freq2To22kHz"], 8);

    using DM = DrumMachineParameterManager;
    // One index is sampled for each class. The cast also gives null when the index has no
    // parameter, so a missing one fails as well.
    EXPECT_NE (dynamic_cast<CommonFloatParameters::OutputVolume*> (manager.getParameter (44)), nullptr);
    EXPECT_NE (dynamic_cast<CommonFloatParameters::AttDec1To500*> (manager.getParameter (60)), nullptr);
    EXPECT_NE (dynamic_cast<CommonFloatParameters::AttDec1To1000*> (manager.getParameter (263)), nullptr);
    EXPECT_NE (dynamic_cast<CommonFloatParameters::Freq2To22kHz*> (manager.getParameter (255)), nullptr);
    EXPECT_NE (dynamic_cast<DM::StripLevelParameter*> (manager.getParameter (113)), nullptr);
    EXPECT_NE (dynamic_cast<DM::EQGainParameter*> (manager.getParameter (166)), nullptr);
    EXPECT_NE (dynamic_cast<DM::EQFrqParameter*> (manager.getParameter (167)), nullptr);
    EXPECT_NE (dynamic_cast<DM::EQBandwidthParameter*> (manager.getParameter (168)), nullptr);
    EXPECT_NE (dynamic_cast<DM::DistortionGapParameter*> (manager.getParameter (132)), nullptr);
    EXPECT_NE (dynamic_cast<DM::LFOFrequencyParameter*> (manager.getParameter (265)), nullptr);
    EXPECT_NE (dynamic_cast<DM::DelayFilterFrequencyParameter*> (manager.getParameter (171)), nullptr);
    EXPECT_NE (dynamic_cast<DM::EarlySizeParameter*> (manager.getParameter (181)), nullptr);
    EXPECT_NE (dynamic_cast<DM::LateSizeParameter*> (manager.getParameter (185)), nullptr);
    EXPECT_NE (dynamic_cast<DM::AttenuationParameter*> (manager.getParameter (188)), nullptr);
}

TEST_F (TableOnly, ReaderEdgeCases)
{
    EXPECT_EQ (manager.getIntValue (41), 1); // "Trigger 1 Bus Slot": no value, clamped to 1
    auto* order1 = dynamic_cast<IntParameter*> (manager.getParameterByName ("Bus 1 FX Chain Order"));
    ASSERT_NE (order1, nullptr);
    EXPECT_EQ (order1->getMin(), 1234);
    EXPECT_EQ (order1->getMax(), 98765);
    EXPECT_EQ (order1->getIntValue(), 1234);
    EXPECT_EQ (manager.getIntValue (125), 56789);
    EXPECT_FLOAT_EQ (manager.getParameterByName ("Master Limiter Release")->getValue(), 100.0f);
    EXPECT_EQ (manager.getText (288), "Volume");
    EXPECT_EQ (manager.getText (42), "BD");
    EXPECT_EQ (manager.getText (226), "--");
    EXPECT_EQ (manager.getText (225), "BD");
    EXPECT_EQ (manager.getText (245), "BD");
    EXPECT_EQ (manager.getText (259), "BD");
    EXPECT_EQ (manager.getText (260), "--");
    EXPECT_TRUE (manager.getBoolValue (276));
    EXPECT_TRUE (manager.getBoolValue (273));
    EXPECT_FALSE (manager.getBoolValue (291));

    auto* crusher = dynamic_cast<FloatParameter*> (manager.getParameterByName ("B.Crusher Frequency"));
    ASSERT_NE (crusher, nullptr);
    EXPECT_EQ (crusher->getMin(), 0.0f);
    EXPECT_EQ (crusher->getMax(), 1.0f);
    EXPECT_EQ (crusher->getValue(), 1.0f);
    // The cast selects the manager's formatter base, so that two pointers of the same type are
    // compared: the manager itself formats this parameter.
    EXPECT_EQ (crusher->getFormatter(), static_cast<ParameterFormatter*> (&manager));

    int metaCount = 0;
    for (const auto& row : rows)
        metaCount += row.meta ? 1 : 0;
    // Counts the flag in the rows, not in the parameters, because the manager also marks mute and
    // solo switches as meta.
    EXPECT_EQ (metaCount, 1);
    EXPECT_TRUE (manager.getParameterByName ("Filter LFO Stereo Spread")->isMeta());
}

TEST (ParameterTableReader, MalformedOrForeignTablesMakeNothing)
{
    ParameterManager manager;
    const char* notXml = "<PluginParameters><group";
    manager.loadParameterTable (notXml, (int) strlen (notXml));
    // Text that does not parse adds nothing, which leaves just the nine common parameters.
    EXPECT_EQ (manager.getNumParameters(), 9);

    auto foreign = juce::parseXML ("<Other application='X'><param index='1' name='A'/></Other>");
    manager.loadParameterTableXml (*foreign);
    EXPECT_EQ (manager.getNumParameters(), 9);
    // The application attribute is taken over even though the foreign root element yields no
    // parameters.
    EXPECT_EQ (manager.getApplication(), "X");
}

TEST (ParameterTableReader, SkipsBadRowsAndKeepsTheFirstOfDuplicates)
{
    ParameterManager manager;
    // The upper-case root and PARAM tags check that element names match in any letter case.
    auto xml = juce::parseXML (R"(<PLUGINPARAMETERS application="T">
        <group name="G">
          <param index="5" name="Five" type="int" min="0" max="9" value="3"/>
          <param name="NoIndex"/>
          <param index="6"/>
          <param index="7" name="Odd" type="weird"/>
          <param index="5" name="Again"/>
          <param index="8" name="Five"/>
          <PARAM index="9" name="Note" type="note" value="C#5"/>
        </group>
        <group name="Empty"><param index="-1" name="X"/></group>
        <param index="20" name="Loose" type="answer" value="yes"/>
      </PLUGINPARAMETERS>)");
    ASSERT_NE (xml, nullptr);
    manager.loadParameterTableXml (*xml);

    // The three survivors are 5, 9 and 20; the last shows that a row outside any group is
    // accepted. Dropped are the rows with no index, no name, an unknown type, a negative index, or
    // an index or name already in use.
    EXPECT_EQ (manager.getNumParameters(), 9 + 3);
    EXPECT_EQ (manager.getIntValue (5), 3);
    EXPECT_EQ (manager.getParameter (8), nullptr);
    EXPECT_EQ (manager.getParameter (7), nullptr);
    // C#5 is five octaves of 12 plus one semitone: 5 * 12 + 1 = 61.
    EXPECT_EQ (manager.getIntValue (9), 61);
    EXPECT_EQ (manager.getText (9), "C#5");
    EXPECT_EQ (manager.getText (20), "yes");

    const auto& groups = manager.getGroups();
    const int g = manager.findGroupIndex (5);
    ASSERT_GE (g, 0);
    EXPECT_EQ (groups[g].name, "G");
    EXPECT_EQ (groups[g].firstIndex, 5);
    // One past 9, the highest index accepted in the group.
    EXPECT_EQ (groups[g].endIndex, 10);
    bool foundEmpty = false;
    for (const auto& group : groups)
        if (group.name == "Empty")
        {
            foundEmpty = true;
            // A group without accepted rows keeps both bounds at the largest int, so its range is
            // empty and no index falls into it.
            EXPECT_EQ (group.firstIndex, 2147483647);
            EXPECT_EQ (group.endIndex, 2147483647);
        }
    EXPECT_TRUE (foundEmpty);
}

TEST (ParameterTableDerived, FullManagerHoldsTableDerivedAndCommonParameters)
{
    BrumveltParameterManager manager (nullptr);
    manager.buildParameters();

    // The 7 * 32 are seven further sets of the 32 strip parameters that the table holds at 88 to
    // 119. The total is 630.
    EXPECT_EQ (manager.getNumParameters(), 9 + 365 + 7 * 32 + 13 + 12 + 7);

    int autoRows = 0, autoStripRows = 0;
    for (const auto& row : rows)
    {
        autoRows += row.automatable ? 1 : 0;
        if (row.index >= 88 && row.index <= 119 && row.automatable)
            ++autoStripRows;
    }

    int automatable = 0;
    for (auto* p : manager.getParameterList())
    {
        automatable += p->isAutomatable() ? 1 : 0;
        // Both lookups must return this very object, which proves that no two parameters share an
        // index or a name.
        EXPECT_EQ (manager.getParameter (p->getIndex()), p);
        EXPECT_EQ (manager.getParameterByName (p->getName()), p);
    }
    // The strip rows count seven times, not eight, although the table's set and seven more exist:
    // the table's own rows are taken out and the seven sets put in. The sum leaves no room for
    // automatable parameters among the other additions.
    EXPECT_EQ (automatable, autoRows - autoStripRows + 7 * autoStripRows);

    EXPECT_EQ (manager.getName (2090), "SD Lo Cut Freq");
    EXPECT_EQ (manager.getName (500), "Master Out");
    EXPECT_EQ (manager.getName (512), "CY Out");
    EXPECT_EQ (manager.getText (500), "Output 1");
    EXPECT_EQ (manager.getText (501), "Disabled");
    EXPECT_EQ (manager.getName (552), "Trigger 1 Out Routing Enabled");
    EXPECT_EQ (manager.getName (551), "Bus 2 Routing Enabled");
    EXPECT_EQ (manager.getName (566), "CY Out Routing Enabled");
    for (int id : { 550, 551, 552, 553, 554, 560, 563, 566 })
        EXPECT_EQ (manager.getText (id), "On");
    EXPECT_EQ (manager.getName (600), "Bass Drum Preset");
    EXPECT_EQ (manager.getText (606), "---");
}
