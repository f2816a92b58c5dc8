// The audio-outputs window, its setup files and the setup menu.
#include "parameters/CheckedWriter.h"
#include "DrumEditorTestSupport.h"
#include "parameters/BoundedXml.h"
#include "support/HostileXml.h"

using namespace drum_editor_test;

// Drives the drum editor's output routing through its setup window, setup files and menu, then
// reads the result back from the parameters. Controls are addressed by position, which
// parameterIndexAt turns into the index of the parameter behind it. The fixture starts the editor
// before it refreshes the window from the parameters, and each test then makes its choices through
// the window's own handlers. Setup files are written under tmp, and tests that make a load or save
// fail pump messages where an alert may be waiting.
class AudioOutputs : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        start (false);
        setup().refreshFromParameters();
    }

    AudioOutputsSetup& setup() { return editor().getOutputsSetup(); }

    void choose (int position, int id)
    {
        // The box is set silently and the handler called directly, so the change is handled once
        // and the parameter can be read as soon as this returns.
        setup().getChoiceBox (position)->setSelectedId (id, juce::dontSendNotification);
        setup().outputChoiceChanged (setup().getChoiceBox (position));
    }
};

TEST_F (AudioOutputs, PositionsNameTheRoutingParameters)
{
    struct Case { int position; const char* name; };
    // Outputs run master, buses, triggers, instruments, while toggles run instruments, triggers,
    // buses. No single offset links the two: BD goes from 6 to 13, Trigger 1 from 3 to 20, Bus 2
    // from 2 to 24.
    const Case cases[] = { { 0, "Master Out" }, { 2, "Bus 2 Out" }, { 3, "Trigger 1 Out" }, { 6, "BD Out" }, { 12, "CY Out" },
                           { 13, "BD Out Routing Enabled" }, { 19, "CY Out Routing Enabled" },
                           { 20, "Trigger 1 Out Routing Enabled" }, { 23, "Bus 1 Routing Enabled" }, { 24, "Bus 2 Routing Enabled" } };

    for (const auto& c : cases)
        EXPECT_EQ (parameters().getName (AudioOutputsSetup::parameterIndexAt (c.position)), c.name) << c.position;

    EXPECT_EQ (AudioOutputsSetup::fileExtension ("BV"), ".bvouts");
}

TEST_F (AudioOutputs, ChoicesAndTogglesStayConsistent)
{
    struct Case
    {
        // A togglePosition of -1 marks an output without a toggle. The box id and the parameter
        // value differ for "Disabled": id -1 is stored as 0.
        int outputPosition, togglePosition, id;
        int expectedValue;
        bool toggleEnabled;
    };

    // The rows share one editor and run in order: the second disables the output that the first
    // has just routed.
    const Case cases[] = {
        { 6, 13, 3, 3, true },    // "Output 3" for the Bass Drum
        { 6, 13, -1, 0, false },  // "Disabled" again
        { 4, 21, 16, 16, true },  // Trigger 2 to the last output
        { 2, 24, 1, 1, true },    // Bus 2
        { 0, -1, 5, 5, true },    // the master has no toggle
    };

    for (const auto& c : cases)
    {
        choose (c.outputPosition, c.id);
        EXPECT_EQ (get (AudioOutputsSetup::parameterIndexAt (c.outputPosition)), c.expectedValue);

        if (c.togglePosition >= 0)
        {
            auto* toggle = setup().getToggle (c.togglePosition);
            EXPECT_EQ (toggle->isEnabled(), c.toggleEnabled);
            // Disabling an output greys its toggle but leaves the routing parameter on: with
            // position 6 at -1, position 13 must still read true.
            if (! c.toggleEnabled)
                EXPECT_TRUE (parameters().getBoolValue (AudioOutputsSetup::parameterIndexAt (c.togglePosition)));
        }
    }
}

TEST_F (AudioOutputs, CancelRestoresWhatTheWindowShowedAtOpening)
{
    choose (6, 3);
    // This refresh sets the state that revertChanges goes back to, so the choice of 3 made before
    // it survives the cancel.
    setup().refreshFromParameters();

    choose (7, 9);
    auto* toggle = setup().getToggle (13);
    toggle->setToggleState (false, juce::dontSendNotification);
    setup().routingToggleClicked (toggle);
    EXPECT_FALSE (parameters().getBoolValue (560));

    setup().revertChanges();
    // 506 keeps the 3 from before the refresh, while 507 loses its 9 and the toggle's 560 comes
    // back on.
    EXPECT_EQ (get (506), 3);
    EXPECT_EQ (get (507), 0);
    EXPECT_TRUE (parameters().getBoolValue (560));
    EXPECT_FALSE (setup().isVisible());
}

TEST_F (AudioOutputs, SetupFilesRoundTrip)
{
    choose (0, 2);
    choose (6, 4);
    choose (10, 11);
    set (560, 0);
    const auto file = tmp / "mine.bvouts";
    ASSERT_TRUE (editor().saveOutputsSetup (file));

    // Kept whole, because the refused save further down is compared with it.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("<Preset"));
    EXPECT_TRUE (text.contains ("name=\"BD Out\""));
    // The file stores names and choice texts rather than indexes and numbers: value 4 of parameter
    // 506 is written as "Output 4".
    EXPECT_TRUE (text.contains ("value=\"Output 4\""));

    // Each output moves away from its saved value, so that the checks after the load can pass only
    // if the file brought the values back.
    choose (0, -1);
    choose (6, -1);
    choose (10, 1);
    ASSERT_TRUE (editor().loadOutputsSetup (file));
    EXPECT_EQ (get (500), 2);
    EXPECT_EQ (get (506), 4);
    EXPECT_EQ (get (510), 11);
    EXPECT_FALSE (parameters().getBoolValue (560));

    // On a full disk the save is refused and the file keeps what it held; the pump delivers the
    // failure's alert before the fixture goes.
    choose (0, 5);
    {
        // The fault lasts as long as this object, so the inner braces end it before the file is
        // read again.
        CheckedWriter::ScopedFault fault (CheckedWriter::Fault::shortWriteThenFull);
        EXPECT_FALSE (editor().saveOutputsSetup (file));
    }
    EXPECT_EQ (file.loadFileAsString(), text);
    testing_support::pumpMessages (10);
}

TEST_F (AudioOutputs, AFileThatIsNoSetupIsReportedAndChangesNothing)
{
    // A routing other than the default shows up both a reset and a partly applied file.
    choose (6, 4);
    // Three kinds of failure: text that does not parse, a setup with no parameters, and a
    // well-formed one whose single parameter is not an output.
    const juce::String junk[] = { "not xml at all", "<Preset><Parameters/></Preset>",
                                  "<Preset><Parameters><param name=\"BD Tune\" value=\"10\"/></Parameters></Preset>" };

    for (const auto& content : junk)
    {
        const auto file = tmp / "junk.bvouts";
        file.replaceWithText (content);
        EXPECT_FALSE (editor().loadOutputsSetup (file)) << content;
        EXPECT_EQ (get (506), 4);
        testing_support::pumpMessages (10);
    }

    EXPECT_FALSE (editor().loadOutputsSetup (tmp / "missing.bvouts"));
    EXPECT_EQ (get (506), 4);
}

TEST_F (AudioOutputs, ASetupWithOnlyTheMasterResetsTheOtherRoutings)
{
    choose (6, 4);
    const auto file = tmp / "master.bvouts";
    // One known output is enough for a file to be accepted. The load replaces the whole routing,
    // so BD Out, which the file leaves out, falls from 4 to 0.
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Preset><Parameters><param name=\"Master Out\" value=\"Output 7\"/></Parameters></Preset>\r\n");
    ASSERT_TRUE (editor().loadOutputsSetup (file));
    EXPECT_EQ (get (500), 7);
    EXPECT_EQ (get (506), 0);
}

TEST_F (AudioOutputs, TheSetupMenuOffersOutputsAndSequencerItems)
{
    juce::PopupMenu menu;
    editor().addDrumSettingsMenuItems (menu);

    juce::StringArray texts;
    // Flattens the menu into lines of path, text, id and a star when ticked, such as
    // "Sequencer/Tracks Order/Bass Drum On Top=1007*". It is a std::function because the lambda
    // has to call itself.
    std::function<void (const juce::PopupMenu&, const juce::String&)> walk = [&] (const juce::PopupMenu& m, const juce::String& path)
    {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
                walk (*item.subMenu, path + item.text + "/");
            else if (! item.isSeparator)
                texts.add (path + item.text + "=" + juce::String (item.itemID) + (item.isTicked ? "*" : ""));
        }
    };
    walk (menu, {});

    // The lists are compared whole, so a missing, extra or reordered item fails as well as a
    // changed id or tick.
    const juce::StringArray expected { "Audio Outputs/Load Setup=1001", "Audio Outputs/Save Setup=1002",
                                       "Audio Outputs/Edit Setup=1000",
                                       "Sequencer/Pattern Import Setup/from Kessarin 2=1004",
                                       "Sequencer/Pattern Import Setup/from Quorvane 2=1006",
                                       "Sequencer/Tracks Order/Bass Drum On Top=1007*",
                                       "Sequencer/Tracks Order/Bass Drum On Bottom=1008" };
    EXPECT_EQ (texts, expected);

    // The menu ids map to the values of parameter 277: 1008 sets 1 and 1007 sets 0, the order
    // ticked above.
    editor().handleDrumSettingsMenuItem (1008);
    EXPECT_EQ (get (277), 1);
    editor().handleDrumSettingsMenuItem (1007);
    EXPECT_EQ (get (277), 0);
}

TEST_F (AudioOutputs, TextReadsOnItsPagesInTheEditorsTheme)
{
    // The labels took the skin's light text colour and the tabs the process-wide theme's page
    // colour, light grey on light grey. Whatever the editor's own theme, every label and tab
    // text must stand off from its page.
    auto& theme = editor().getInstanceTheme();
    auto& s = setup();
    // Colour lookup can go through a component's parents, so a window without one joins the editor
    // for this test and leaves it at the end.
    const bool adopted = s.getParentComponent() == nullptr;
    if (adopted)
        editor().addChildComponent (s);

    // The difference is absolute, so light on dark and dark on light count alike: brightness 0.9
    // on 0.8 gives 0.1, far below the limits used here.
    auto contrast = [] (juce::Colour a, juce::Colour b) { return std::abs (a.getPerceivedBrightness() - b.getPerceivedBrightness()); };

    // The process-wide theme is the other one: the window's text must not come from it.
    juce::SharedResourcePointer<GlobalGuiTheme> processWide;
    // This theme object is shared across the process, so its state is noted here and put back at
    // the end. A bright first colour is taken to mean dark mode.
    const bool processWideWasDark = processWide->colours[0].getPerceivedBrightness() > 0.5f;

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        if (dark)
        {
            theme.setDarkColours();
            processWide->setLightColours();
        }
        else
        {
            theme.setLightColours();
            processWide->setDarkColours();
        }
        s.refreshFromParameters();

        // The output choices ("Output 1" under Master Out, "Disabled" elsewhere) on their box.
        setup().getChoiceBox (0)->setSelectedId (1, juce::sendNotificationSync);
        // Position 6 gets a real output so that the loop meets both enabled and disabled choices.
        setup().getChoiceBox (6)->setSelectedId (3, juce::sendNotificationSync);
        for (int position = 0; position < AudioOutputsSetup::numChoices; ++position)
        {
            auto* box = s.getChoiceBox (position);
            const auto text = box->findColour (juce::ComboBox::textColourId);
            const auto background = box->findColour (juce::ComboBox::backgroundColourId);
            // A transparent box shows the page behind it, so the page colour stands in for its
            // background. Disabled choices may be dimmer, hence 0.15 instead of 0.35.
            EXPECT_GT (contrast (text, background.isTransparent() ? s.getTabs().getTabBackgroundColour (0) : background), box->getSelectedId() == -1 ? 0.15f : 0.35f)
                << "choice " << position << " \"" << box->getText() << "\": " << text.toDisplayString (true) << " on "
                << background.toDisplayString (true);
        }

        auto& tabs = s.getTabs();
        auto& bar = tabs.getTabbedButtonBar();
        for (int i = 0; i < tabs.getNumTabs(); ++i)
        {
            const auto page = tabs.getTabBackgroundColour (i);
            EXPECT_GT (contrast (bar.findColour (juce::TabbedButtonBar::frontTextColourId), page), 0.35f) << "tab " << i;
            // Text of tabs that are not in front is measured against a darkened page colour, with
            // a lower limit.
            EXPECT_GT (contrast (bar.findColour (juce::TabbedButtonBar::tabTextColourId), page.darker (0.2f)), 0.25f) << "tab " << i;

            int labels = 0;
            for (auto* child : tabs.getTabContentComponent (i)->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                {
                    ++labels;
                    EXPECT_GT (contrast (label->findColour (juce::Label::textColourId), page), 0.35f) << label->getText();
                }
            // Without this count, a page where no label was found would pass unchecked.
            EXPECT_GT (labels, 0) << "tab " << i;
        }
    }

    theme.setLightColours();
    if (processWideWasDark)
        processWide->setDarkColours();
    else
        processWide->setLightColours();
    if (adopted)
        editor().removeChildComponent (&s);
}

// Hostile setup files are refused like unreadable ones: the routing and the saved setup stay.
TEST_F (AudioOutputs, HostileSetupFilesAreRefusedAndChangeNothing)
{
    choose (6, 3);
    const auto saved = tmp / ("Mine" + AudioOutputsSetup::fileExtension ("BV"));
    ASSERT_TRUE (setup().saveSetupFile (saved));
    // The hostile cases are built from this valid text, which also serves to show that the saved
    // file was left alone.
    const auto valid = saved.loadFileAsString();

    auto routing = [this]
    {
        juce::StringArray values;
        // Covers positions 0 to 24, outputs and toggles alike, so a change to any one of them is
        // noticed.
        for (int position = 0; position < 25; ++position)
            values.add (juce::String (get (AudioOutputsSetup::parameterIndexAt (position))));
        return values;
    };
    const auto before = routing();

    for (const auto& c : hostile_xml::casesFor (valid, BoundedXml::maxItemBytes))
    {
        // Cases not marked as refused are skipped, since this test expects every load to fail.
        if (! c.refused)
            continue;

        SCOPED_TRACE (c.what);
        // A separate file name keeps the cases from overwriting the saved setup that is compared
        // below.
        const auto file = tmp / ("Hostile" + AudioOutputsSetup::fileExtension ("BV"));
        ASSERT_TRUE (hostile_xml::writeCase (file, c));
        EXPECT_FALSE (setup().loadSetupFile (file));
        EXPECT_EQ (routing(), before);
        EXPECT_EQ (saved.loadFileAsString(), valid);
    }
}
