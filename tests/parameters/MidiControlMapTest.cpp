/*
 * Exercises a map from MIDI controller numbers to parameters, against a real set built by the
 * manager. Controller messages go in through handleController, which either moves the mapped
 * parameter or, while a learn is running, first maps the controller to the learn target. The other
 * way in is XML, from a document or a file, where an accepted document replaces the whole map and
 * a refused one leaves it alone. The tests share one rule: a controller has one parameter, a
 * parameter has one controller, and -1 or a null pointer stands for none.
 */
#include <gtest/gtest.h>

#include "parameters/DrumMachineParameterManager.h"
#include "parameters/MidiControlMap.h"
#include "support/HostileXml.h"
#include "support/TestHelpers.h"

namespace
{
// The map is built on the manager's address, so manager has to stay declared before it: members
// are constructed in that order and destroyed in reverse.
struct MidiMap : ::testing::Test
{
    BrumveltParameterManager manager { nullptr };
    MidiControlMap map { &manager };
    Parameter* P = nullptr;
    Parameter* Q = nullptr;
    Parameter* R = nullptr;

    // buildParameters has to run before the lookups, which would otherwise find nothing. The name
    // given to the map is the one the XML tests use in their accepted documents. A failed
    // assertion here is fatal, so gtest skips the test body and P, Q and R are not used as null
    // pointers.
    void SetUp() override
    {
        manager.buildParameters();
        map.setName ("Brumvelt 2");
        P = manager.getParameterByName ("BD Tune");
        Q = manager.getParameterByName ("SD Tune");
        R = manager.getParameterByName ("LT Tune");
        ASSERT_TRUE (P && Q && R);
    }

    // JUCE counts channels from 1 to 16, while controller numbers and values run from 0 to 127.
    static juce::MidiMessage cc (int controller, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, controller, value);
    }
};
} // namespace

TEST_F (MidiMap, ControllerDrivesItsParameterOnAnyChannel)
{
    map.handleController (cc (74, 127));
    EXPECT_EQ (P->getValue(), 50.0f); // no parameter on 74 yet: nothing changes

    // assign returns the controller the parameter had before, here none.
    EXPECT_EQ (map.assign (P, 74), -1);
    map.handleController (cc (74, 0, 3));
    EXPECT_EQ (P->getNormalisedValue(), 0.0f);
    map.handleController (cc (74, 127, 16));
    EXPECT_EQ (P->getNormalisedValue(), 1.0f);
    map.handleController (cc (74, 64));
    // The 7-bit value is divided by 127, not 128, so that 127 reaches exactly 1.0: 64 / 127 =
    // 0.503937.
    EXPECT_NEAR (P->getNormalisedValue(), 0.503937f, 1e-6);
    // Four messages have come in by now, one of them on an unmapped controller, and the value is
    // 1, so it is not a tally of messages.
    EXPECT_EQ (map.controllerActivity.load(), 1);
}

// The return value speaks of the parameter being assigned, not of the one pushed out. Q holds 7
// when P takes it, yet the result is -1 because P had nothing before.
TEST_F (MidiMap, AssignMovesAndDisplaces)
{
    map.assign (Q, 7);
    EXPECT_EQ (map.assign (P, 7), -1);
    EXPECT_EQ (map.getControllerFor (Q), -1);
    EXPECT_EQ (map.getParameterFor (7), P);

    // Moving P from 7 to 9 also empties slot 7; otherwise two controllers would drive P.
    EXPECT_EQ (map.assign (P, 9), 7);
    EXPECT_EQ (map.getParameterFor (7), nullptr);
    // Assigning the controller it already has reports that same controller and keeps it.
    EXPECT_EQ (map.assign (P, 9), 9);
    EXPECT_EQ (map.assign (P, -1), 9);
    EXPECT_EQ (map.getControllerFor (P), -1);
    // 128 is one past the last controller, so P, unassigned by the line before it, stays without
    // one. The -1 is again what P had before.
    EXPECT_EQ (map.assign (P, 128), -1);
    EXPECT_EQ (map.getControllerFor (P), -1);
}

// While learning goes on, each new controller undoes the previous theft. P starts on 5, Q on 10
// and R on 20. Controller 10 moves P there and leaves Q without one; controller 20 then moves P
// on, gives 10 back to Q and takes 20 from R.
TEST_F (MidiMap, LearningTakesControllersAndGivesDisplacedOnesBack)
{
    int started = 0, ended = 0;
    map.onLearnStarted = [&] { ++started; };
    map.onLearnEnded = [&] { ++ended; };

    map.assign (P, 5);
    map.assign (Q, 10);
    map.assign (R, 20);

    map.beginLearn (P);
    EXPECT_EQ (started, 1);
    map.handleController (cc (10, 127));
    EXPECT_EQ (map.getControllerFor (P), 10);
    EXPECT_EQ (map.getParameterFor (5), nullptr);
    EXPECT_EQ (map.getControllerFor (Q), -1);
    EXPECT_EQ (P->getNormalisedValue(), 1.0f); // applied by the message that taught it

    map.handleController (cc (20, 0));
    EXPECT_EQ (map.getControllerFor (P), 20);
    EXPECT_EQ (map.getControllerFor (Q), 10);
    EXPECT_EQ (P->getNormalisedValue(), 0.0f);

    map.endLearn();
    // Ending a learn that has already ended does not fire the callback again, hence one end for
    // two calls.
    map.endLearn();
    EXPECT_EQ (ended, 1);
    map.handleController (cc (30, 64));
    EXPECT_EQ (map.getControllerFor (P), 20);
    // R's controller was the one taken last, and ending the learn makes that final: no give-back
    // follows.
    EXPECT_EQ (map.getControllerFor (R), -1);
    EXPECT_EQ (map.getLearnTarget(), nullptr);
}

// Learning the same parameter again with no controller message in between goes on with its
// last learn: the parameter it displaced then gets its controller back when it moves on. A
// controller message while nothing learns ends that learning, and so do another target and a
// change of the parameter's controller in between. A parameter never holds two controllers.
TEST_F (MidiMap, LearningTheSameTargetAgainContinuesAndAnotherStartsOver)
{
    auto* S = manager.getParameterByName ("HT Tune");
    ASSERT_NE (S, nullptr);
    // getControllerFor gives a single number and so cannot show a parameter sitting in two slots.
    // Counting over all slots can.
    auto slotsHolding = [this] (const Parameter* p)
    {
        int n = 0;
        for (int c = 0; c < MidiControlMap::numControllers; ++c)
            n += map.getParameterFor (c) == p ? 1 : 0;
        return n;
    };

    // P learns 10 (Q's), the learning ends, a controller may move, then P learns 20 (R's).
    struct Case { const char* what; int idleController; int qAfter; };
    const Case cases[] = {
        { "no message in between: the learning goes on and Q gets 10 back", -1, 10 },
        { "P's new controller moved while idle: Q stays without one", 10, -1 },
        { "another controller moved while idle: Q stays without one", 99, -1 },
    };

    for (const auto& c : cases)
    {
        // A fresh map for each case keeps one case's displaced parameter from leaking into the
        // next. All of them share the manager and its parameters.
        MidiControlMap learning { &manager };
        learning.assign (P, 5);
        learning.assign (Q, 10);
        learning.assign (R, 20);

        learning.beginLearn (P);
        learning.handleController (cc (10, 64));
        learning.endLearn();
        // The -1 of the first case means no idle message is sent at all.
        if (c.idleController >= 0)
            learning.handleController (cc (c.idleController, 100));
        EXPECT_EQ (learning.getControllerFor (P), 10) << c.what;

        learning.beginLearn (P);
        learning.handleController (cc (20, 64));
        learning.endLearn();
        EXPECT_EQ (learning.getControllerFor (P), 20) << c.what;
        // With no idle message, P's move from 10 to 20 still counts as the same learn, so Q
        // regains 10. After an idle message the second learn starts with P already on 10, and Q's
        // loss is no longer remembered.
        EXPECT_EQ (learning.getControllerFor (Q), c.qAfter) << c.what;
        EXPECT_EQ (learning.getControllerFor (R), -1) << c.what;
        EXPECT_EQ (learning.getParameterFor (5), nullptr) << c.what;
    }

    // P learns 20, displacing R.
    map.assign (P, 5);
    map.assign (R, 20);
    map.beginLearn (P);
    map.handleController (cc (20, 64));
    map.endLearn();
    // R must really have been displaced here, or its missing controller further down would prove
    // nothing.
    ASSERT_EQ (map.getControllerFor (P), 20);

    // Another target in between: P's next learn starts over, R stays without a controller.
    map.beginLearn (S);
    map.handleController (cc (30, 64));
    map.endLearn();
    map.beginLearn (P);
    map.handleController (cc (40, 64));
    map.endLearn();
    EXPECT_EQ (map.getControllerFor (S), 30);
    EXPECT_EQ (map.getControllerFor (P), 40);
    // P gave up 20 when it moved to 40, and since the learn on S came in between, the slot stays
    // empty instead of returning to R.
    EXPECT_EQ (map.getParameterFor (20), nullptr);
    EXPECT_EQ (map.getControllerFor (R), -1);

    // P's controller changed between two learns: the second starts from where P is now.
    map.beginLearn (P);
    map.handleController (cc (50, 64));   // displaces nothing
    map.endLearn();
    // This moves P from 50 to 7 behind the back of the learn just ended. If the next learn still
    // believed in 50, slot 7 would keep pointing at P after P takes 30.
    map.assign (P, 7);
    map.beginLearn (P);
    map.handleController (cc (30, 64));   // takes S's
    map.endLearn();
    EXPECT_EQ (map.getControllerFor (P), 30);
    EXPECT_EQ (slotsHolding (P), 1);
    EXPECT_EQ (map.getParameterFor (7), nullptr);
    EXPECT_EQ (map.getControllerFor (S), -1);

    // The displaced parameter got another controller meanwhile: it keeps that one only.
    map.assign (S, 60);
    map.beginLearn (P);
    map.handleController (cc (61, 64));
    map.endLearn();
    // P took 30 from S and now leaves it for 61. Giving 30 back would put S in two slots, so S
    // stays on 60 and 30 is left empty.
    EXPECT_EQ (map.getControllerFor (S), 60);
    EXPECT_EQ (slotsHolding (S), 1);
    EXPECT_EQ (map.getParameterFor (30), nullptr);
}

// Three ways lead into the map, and each has to turn these parameters away: assign, beginLearn and
// the XML reader.
TEST_F (MidiMap, TextParametersNeverFollowAController)
{
    auto* presetName = manager.getParameter (100000);
    auto* kitName = manager.getParameter (271);
    map.assign (presetName, 3);
    EXPECT_EQ (map.getParameterFor (3), nullptr);

    map.beginLearn (kitName);
    // The refused learn leaves no target, so the controller message after it has nothing to map or
    // change.
    EXPECT_EQ (map.getLearnTarget(), nullptr);
    map.handleController (cc (3, 100));
    EXPECT_EQ (kitName->getText(), "---");

    auto doc = juce::parseXML ("<MidiControlMap name='Brumvelt 2'><assign CC='4' param='Scene Preset'/>"
                               "<assign CC='5' param='Settings'/><assign CC='6' param='Int Seq'/></MidiControlMap>");
    // The document counts as accepted although none of its three entries gets into the map.
    // Refusal is per entry here, not for the whole document.
    EXPECT_TRUE (map.readFromXml (doc.get()));
    for (int c = 0; c < 128; ++c)
        EXPECT_EQ (map.getParameterFor (c), nullptr);
}

TEST_F (MidiMap, XmlRoundTripThroughAFile)
{
    map.assign (P, 74);
    map.assign (Q, 0);
    map.assign (manager.getParameter (1090), 127); // "BD Lo Cut Freq" strip copy

    auto xml = map.createXml();
    EXPECT_EQ (xml->getTagName(), "MidiControlMap");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Brumvelt 2");
    // Children come in controller order, not in order of assignment: Q on 0, P on 74, then the
    // parameter on 127.
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("CC"), "0");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("param"), "BD Tune");

    testing_support::TempFolder folder;
    const auto file = folder / "mine.txt";
    // The given extension is replaced on saving: mine.txt ends up as mine.bvccmap.
    ASSERT_TRUE (map.saveToFile (file));
    const auto saved = folder / "mine.bvccmap";
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (saved.loadFileAsString().contains ("\r\n"));

    MidiControlMap other (&manager);
    other.setName ("Brumvelt 2");
    // An assignment that is not in the file, so that loading can be seen to replace the map and
    // not merge into it.
    other.assign (R, 1);
    EXPECT_TRUE (other.loadFromFile (saved));
    EXPECT_EQ (other.getControllerFor (P), 74);
    EXPECT_EQ (other.getControllerFor (Q), 0);
    EXPECT_EQ (other.getControllerFor (manager.getParameter (1090)), 127);
    EXPECT_EQ (other.getControllerFor (R), -1);
}

// Four ways to fail: XML cut off inside a tag, no file at all, a well-formed map under another
// name, and another root tag. The first and third would put SD Tune on controller 1, so Q still
// being unassigned shows that no entry was applied before the refusal.
TEST_F (MidiMap, MalformedOrForeignFilesKeepTheCurrentMap)
{
    map.assign (P, 74);
    testing_support::TempFolder folder;

    const auto broken = folder / "broken.bvccmap";
    broken.replaceWithText ("<MidiControlMap name=\"Brumvelt 2\"><assign CC=\"1\" param=\"SD Tune\"");
    EXPECT_FALSE (map.loadFromFile (broken));
    EXPECT_FALSE (map.loadFromFile (folder / "missing.bvccmap"));

    const auto foreign = folder / "foreign.bvccmap";
    foreign.replaceWithText ("<MidiControlMap name=\"Other\" application=\"Other\"><assign CC=\"1\" param=\"SD Tune\"/></MidiControlMap>");
    EXPECT_FALSE (map.loadFromFile (foreign));

    const auto wrongRoot = folder / "root.bvccmap";
    wrongRoot.replaceWithText ("<HostAutomationMap name=\"Brumvelt 2\"/>");
    EXPECT_FALSE (map.loadFromFile (wrongRoot));

    EXPECT_EQ (map.getControllerFor (P), 74);
    EXPECT_EQ (map.getControllerFor (Q), -1);
}

// Hostile map files are refused whole; the current map and the file on disk stay as they were.
TEST_F (MidiMap, HostileFilesAreRefusedAndChangeNothing)
{
    map.assign (P, 74);
    testing_support::TempFolder folder;
    const auto saved = folder / "mine.bvccmap";
    ASSERT_TRUE (map.saveToFile (saved));
    const auto valid = saved.loadFileAsString();
    // The map's own XML serves as a snapshot, so one string comparison covers every assignment.
    const auto before = map.createXml()->toString();

    for (const auto& c : hostile_xml::casesFor (valid, BoundedXml::maxSettingsBytes))
    {
        SCOPED_TRACE (c.what);
        const auto file = folder / "hostile.bvccmap";
        ASSERT_TRUE (hostile_xml::writeCase (file, c));
        // Some cases may be marked as acceptable. Those must load, and still leave the map equal
        // to the snapshot.
        EXPECT_EQ (map.loadFromFile (file), ! c.refused);
        EXPECT_EQ (map.createXml()->toString(), before);
        EXPECT_EQ (saved.loadFileAsString(), valid);
    }
}

// The entries apply in document order. A missing CC reads as 0, which is how BD Tune lands there;
// 128, -3 and the unknown name are skipped without failing the document. SD Tune goes to 13, moves
// to 14, and loses that to HT Tune, leaving it with none. The root tag and application name are
// matched without regard to case.
TEST_F (MidiMap, ReaderRules)
{
    map.assign (R, 90);
    auto doc = juce::parseXML (R"(<midiccmap application="brumvelt 2">
        <assign param="BD Tune"/>
        <ASSIGN CC="128" param="SD Tune"/>
        <assign CC="-3" param="SD Tune"/>
        <assign CC="12" param="Nobody"/>
        <assign CC="13" param="SD Tune"/>
        <assign CC="14" param="SD Tune"/>
        <assign CC="14" param="HT Tune"/>
      </midiccmap>)");
    EXPECT_TRUE (map.readFromXml (doc.get()));
    EXPECT_EQ (map.getControllerFor (P), 0);
    EXPECT_EQ (map.getControllerFor (Q), -1); // its last controller was taken by HT Tune
    EXPECT_EQ (map.getParameterFor (14), manager.getParameterByName ("HT Tune"));
    EXPECT_EQ (map.getControllerFor (R), -1); // an accepted document empties every slot first
}

// The same document is read twice, with only parameter 280 changed in between: at 1 the entry is
// dropped, at 0 it is taken. The check is made while reading, so the mode must be set before the
// map is loaded.
TEST_F (MidiMap, PatternSelectionIsRefusedOutsideLiveMode)
{
    auto doc = juce::parseXML ("<MidiControlMap name='Brumvelt 2'><assign CC='1' param='Select Pattern 1'/></MidiControlMap>");
    manager.setIntValue (280, 1); // "Host"
    map.readFromXml (doc.get());
    EXPECT_EQ (map.getParameterFor (1), nullptr);
    manager.setIntValue (280, 0);
    map.readFromXml (doc.get());
    EXPECT_EQ (map.getParameterFor (1), manager.getParameterByName ("Select Pattern 1"));
}

// The code is put in lower case in front of the fixed ending: BV gives .bvccmap.
TEST (MidiMapFiles, ExtensionFromProductCode)
{
    EXPECT_EQ (MidiControlMap::fileExtensionFor ("BV"), ".bvccmap");
}
