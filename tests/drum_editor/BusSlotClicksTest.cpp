// Clicks on the skin's bus slots, delivered through the window's peer as the windowing system
// delivers them: a right-click on a slot's "Active" button opens the parameter pop-up of the
// effect in that slot; a left click switches that effect.
#include "DrumEditorTestSupport.h"

#include "editor/ControlInteraction.h"
#include "editor/ParameterInfo.h"
#include "parameters/DrumMachineParameterManager.h"

using namespace drum_editor_test;

namespace
{
class BusSlotClicks : public DrumEditorFixture
{
protected:
    void SetUp() override
    {
        start (true);
        ASSERT_NE (editor().buses[0].active[0], nullptr) << "the factory skin is bound";
        ASSERT_TRUE (controls_test::showOnDesktop (*window));
        ASSERT_NE (window->getPeer(), nullptr);
        set (278, 3); // "View Mode": Master Bus
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        if (window != nullptr)
            window->removeFromDesktop();
    }

    void mouse (juce::Component& c, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        const auto where = window->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             time += 10);
    }

    void click (juce::Component& c, juce::ModifierKeys::Flags button)
    {
        mouse (c, {});
        mouse (c, juce::ModifierKeys (button));
        mouse (c, {});
        testing_support::pumpMessages (30);
    }

    ParameterInfo* popup() { return editor().getControlInteraction().getParameterInfo(); }

    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F (BusSlotClicks, RightClickOnActiveOpensTheSlotEffectsPopup)
{
    struct Case
    {
        int bus, slot;
        bool alt;        // the bus shows its "More" layout
        int chainOrder;  // of that bus
        const char* effectSwitch;
    };

    const Case cases[] = {
        { 0, 0, false, 1234, "Dist. Active" },
        { 0, 1, false, 1234, "EQ 1 Active" },
        { 0, 4, true, 1234, "Reverb Active" },
        // The pop-up follows the effect a slot holds, not the slot's first effect.
        { 0, 0, false, 10234, "EQ 1 Active" },
        { 1, 2, false, 56789, "Dyn 1 Active" },
        { 1, 4, true, 56789, "Filter Active" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bus) + "/" + juce::String (c.slot) + (c.alt ? " alt" : ""));
        auto& bus = editor().buses[(size_t) c.bus];
        set (c.bus == 0 ? 120 : 125, c.chainOrder);

        if (bus.more->getToggleState() != c.alt)
            click (*bus.more, juce::ModifierKeys::leftButtonModifier);
        ASSERT_EQ (bus.more->getToggleState(), c.alt);

        auto* button = c.alt ? bus.activeAlt[(size_t) c.slot] : bus.active[(size_t) c.slot];
        ASSERT_NE (button, nullptr);
        ASSERT_TRUE (button->isShowing());
        const bool wasOn = button->getToggleState();
        const int switchIndex = parameters().getIndexOf (c.effectSwitch);
        const bool switchWasOn = parameters().getBoolValue (switchIndex);

        click (*button, juce::ModifierKeys::rightButtonModifier);

        ASSERT_NE (popup(), nullptr);
        EXPECT_EQ (popup()->getBoundParameter()->getName(), c.effectSwitch);
        EXPECT_TRUE (popup()->isShowing());
        // Next to the button it was opened from.
        const auto buttonArea = editor().getLocalArea (button, button->getLocalBounds());
        const auto popupArea = editor().getLocalArea (popup(), popup()->getLocalBounds());
        EXPECT_LE (std::abs (popupArea.getCentreY() - buttonArea.getCentreY()), popupArea.getHeight() / 2 + 2)
            << popupArea.toString() << " / " << buttonArea.toString();
        EXPECT_TRUE (popupArea.getX() >= buttonArea.getRight() || popupArea.getRight() <= buttonArea.getX());
        // A right-click switches nothing.
        EXPECT_EQ (button->getToggleState(), wasOn);
        EXPECT_EQ (parameters().getBoolValue (switchIndex), switchWasOn);

        editor().getControlInteraction().parameterInfoCloseRequested (popup());
        testing_support::pumpMessages (20);
    }
}

TEST_F (BusSlotClicks, LeftClickSwitchesTheSlotEffectOnce)
{
    auto* button = editor().buses[1].active[3];
    ASSERT_NE (button, nullptr);
    const int dyn2 = parameters().getIndexOf ("Dyn 2 Active");
    const bool before = parameters().getBoolValue (dyn2);

    click (*button, juce::ModifierKeys::leftButtonModifier);
    EXPECT_NE (parameters().getBoolValue (dyn2), before);
    EXPECT_EQ (button->getToggleState(), ! before);
    EXPECT_EQ (popup(), nullptr);

    click (*button, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (parameters().getBoolValue (dyn2), before);
}
} // namespace

namespace
{
// The editor hears the skin's clicks once: lights it acts on switch once per click.
TEST_F (BusSlotClicks, LeftClicksOnSoloLightsActOnce)
{
    auto* bdSolo = editor().instrumentControls[0].solo[0];
    auto* band2Solo = editor().bands[1].solo;
    ASSERT_TRUE (bdSolo != nullptr && band2Solo != nullptr);
    auto& manager = dynamic_cast<DrumMachineParameterManager&> (parameters());
    const int bdSoloIndex = manager.getSoloParameterIndex (0);

    click (*bdSolo, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (parameters().getBoolValue (bdSoloIndex));
    click (*bdSolo, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (parameters().getBoolValue (bdSoloIndex));

    click (*band2Solo, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (parameters().getBoolValue (64));
    EXPECT_TRUE (parameters().getBoolValue (72));
    EXPECT_FALSE (parameters().getBoolValue (80));
    click (*band2Solo, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (parameters().getBoolValue (72));
}
} // namespace
