// Clicks on the skin's bus slots, delivered through the window's peer as the windowing system
// delivers them: a right-click on a slot's "Active" button opens the parameter pop-up of the
// effect in that slot; a left click switches that effect.
#include "DrumEditorTestSupport.h"

#include "editor/ControlInteraction.h"
#include "editor/ParameterInfo.h"
#include "parameters/DrumMachineParameterManager.h"

#include <functional>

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

    // Runs the message loop until the condition holds or a generous limit passes.
    bool waitFor (const std::function<bool()>& condition, int limitMs = 20000)
    {
        for (const auto start = juce::Time::getMillisecondCounter(); ! condition();)
        {
            if (juce::Time::getMillisecondCounter() - start > (juce::uint32) limitMs)
                return false;
            testing_support::pumpMessages (10);
        }
        return true;
    }

    void showLayout (int bus, bool alt)
    {
        auto& more = *editor().buses[(size_t) bus].more;
        if (more.getToggleState() != alt)
            click (more, juce::ModifierKeys::leftButtonModifier);
        ASSERT_TRUE (waitFor ([&] { return more.getToggleState() == alt; }));
    }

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

namespace
{
// A click on a slot's name selects the effect that slot holds, in either layout of either bus,
// and shows that effect's panel; with Bus 1's setup shown, the click also leaves it, as the
// setup panel's text says.
TEST_F (BusSlotClicks, ASlotNameSelectsItsSlot)
{
    struct Case
    {
        int bus, slot;
        bool alt, setup;
        int chainOrder; // of that bus
        int effect;     // the effect that slot holds
    };

    const Case cases[] = {
        { 0, 2, false, false, 1234, 2 },
        { 0, 0, true, false, 10234, 1 },
        { 0, 4, false, true, 1234, 4 },
        { 0, 3, true, true, 1234, 3 },
        { 1, 3, false, false, 56789, 8 },
        { 1, 1, true, false, 56789, 6 },
        { 1, 0, false, false, 65789, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bus) + "/" + juce::String (c.slot) + (c.alt ? " alt" : "") + (c.setup ? " setup" : ""));
        auto& bus = editor().buses[(size_t) c.bus];
        const int selectedParameter = c.bus == 0 ? 282 : 283;
        set (c.bus == 0 ? 120 : 125, c.chainOrder);
        // Start from another slot, so that the click has something to change.
        set (selectedParameter, c.effect == (c.bus == 0 ? 0 : 5) ? c.effect + 1 : (c.bus == 0 ? 0 : 5));
        showLayout (c.bus, c.alt);
        set (291, c.setup ? 1 : 0);

        auto* name = c.alt ? bus.typeAlt[(size_t) c.slot] : bus.type[(size_t) c.slot];
        ASSERT_NE (name, nullptr);
        ASSERT_TRUE (waitFor ([&] { return name->isShowing(); }));
        bool clicks = false, childClicks = false;
        name->getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_TRUE (clicks) << "the name takes its own clicks";

        click (*name, juce::ModifierKeys::leftButtonModifier);

        const auto& panels = c.alt ? editor().skinControls.effectPanelsAlt : editor().skinControls.effectPanels;
        ASSERT_NE (panels[(size_t) c.effect], nullptr);
        EXPECT_TRUE (waitFor ([&] { return panels[(size_t) c.effect]->isShowing(); })) << "the selected effect's panel shows";
        EXPECT_EQ (get (selectedParameter), c.effect);
        EXPECT_EQ (get (291), 0) << "setup is left";
        EXPECT_EQ (popup(), nullptr);
    }
}

// The effect-swap button has a lane of its own: wherever the selected slot puts it, in either
// layout of either bus, it covers no other control of the skin.
TEST_F (BusSlotClicks, TheSwapButtonCoversNoOtherControl)
{
    std::function<void (juce::Component&, juce::Array<juce::Component*>&)> controlsIn = [&] (juce::Component& parent, juce::Array<juce::Component*>& out)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
                continue;
            if (dynamic_cast<Panel*> (child) == nullptr)
                out.add (child);
            controlsIn (*child, out);
        }
    };

    for (int b = 0; b < 2; ++b)
    {
        set (b == 0 ? 120 : 125, b == 0 ? 1234 : 56789);
        for (bool alt : { false, true })
        {
            showLayout (b, alt);
            for (int slot = 0; slot < 5; ++slot)
            {
                SCOPED_TRACE (juce::String (b) + "/" + juce::String (slot) + (alt ? " alt" : ""));
                auto& bus = editor().buses[(size_t) b];
                auto* selector = alt ? bus.selectorAlt : bus.selector;
                set (b == 0 ? 282 : 283, (b == 0 ? 0 : 5) + slot);
                ASSERT_TRUE (waitFor ([&] { return selector != nullptr && (int) selector->getValue() == slot && bus.swapButton->isShowing(); }));

                auto& swap = *bus.swapButton;
                const auto area = editor().getLocalArea (&swap, swap.getLocalBounds());

                // Centred on the selected slot, a fifth of the selector each.
                const auto bar = editor().getLocalArea (selector, selector->getLocalBounds()).toFloat();
                EXPECT_NEAR (area.toFloat().getCentreX(), bar.getX() + bar.getWidth() * 0.2f * ((float) slot + 0.5f), 1.5f);
                juce::Array<juce::Component*> controls;
                controlsIn (editor(), controls);
                for (auto* other : controls)
                {
                    if (other == &swap || other->isParentOf (&swap) || swap.isParentOf (other) || ! other->isShowing())
                        continue;
                    const auto otherArea = editor().getLocalArea (other, other->getLocalBounds());
                    EXPECT_FALSE (area.intersects (otherArea)) << other->getName() << " " << other->getComponentID() << " at "
                                                               << otherArea.toString() << ", the button at " << area.toString();
                }
            }
        }
    }
}

// The bus meter of the "More" layout shows the bus's level as the normal layout's does.
TEST_F (BusSlotClicks, TheMoreLayoutHasAWorkingBusMeter)
{
    auto& readings = useManualReadings();
    for (int b = 0; b < 2; ++b)
    {
        SCOPED_TRACE (b);
        showLayout (b, true);
        auto& bus = editor().buses[(size_t) b];
        for (int c = 0; c < 2; ++c)
        {
            const auto& lights = bus.metersAlt[c].getLights();
            ASSERT_EQ (lights.size(), 5);
            for (auto* light : lights)
                EXPECT_TRUE (light->isShowing());
        }

        readings.busLevels[(size_t) b] = { 1.0, 1.0 };
        EXPECT_TRUE (waitFor ([&] { return bus.metersAlt[0].getLights().getLast()->getFrame() > 0
                                           && bus.metersAlt[1].getLights().getLast()->getFrame() > 0; }))
            << "the top lights come on at full level";
        readings.busLevels[(size_t) b] = { 0.0, 0.0 };
        EXPECT_TRUE (waitFor ([&] { return bus.metersAlt[0].getLights().getFirst()->getFrame() == 0; })) << "and go out again";
    }
}
} // namespace

// Bus 1's setup says: "Then drag the bar below the slots to move it in the chain." Through the
// window, as a user does it: a press on the bar in setup leaves setup and selects the effect
// under the press, and the drag carries that effect to the slot where it is released.
TEST_F (BusSlotClicks, InSetupADragOnTheBarMovesTheEffect)
{
    auto* manager = dynamic_cast<DrumMachineParameterManager*> (&parameters());
    ASSERT_NE (manager, nullptr);
    showLayout (0, false);
    auto& bus = editor().buses[0];
    auto* bar = bus.selector;
    ASSERT_NE (bar, nullptr);

    auto at = [&] (float slot, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        const auto local = juce::Point<float> ((float) bar->getWidth() * 0.2f * slot, (float) bar->getHeight() * 0.5f);
        window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, window->getLocalPoint (bar, local), mods,
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             time += 10);
    };

    struct Case { int from, to; };
    const Case cases[] = { { 1, 3 }, { 4, 0 }, { 2, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to));
        set (120, 1234);   // effects 0 to 4 in slots 1 to 5
        set (291, 1);
        ASSERT_TRUE (waitFor ([&] { return ! bar->isEnabled(); })) << "setup switches the bar off";
        const int effect = manager->getChainEffect (0, c.from);

        const float from = (float) c.from + 0.5f, to = (float) c.to + 0.5f;
        at (from, {});
        at (from, juce::ModifierKeys::leftButtonModifier);
        for (int i = 1; i <= 8; ++i)
            at (from + (to - from) * (float) i / 8.0f, juce::ModifierKeys::leftButtonModifier);
        at (to, {});
        juce::ModifierKeys::currentModifiers = {};

        EXPECT_TRUE (waitFor ([&] { return manager->findChainPosition (0, effect) == c.to; }))
            << "the effect is in slot " << manager->findChainPosition (0, effect) + 1;
        EXPECT_EQ (get (282), effect) << "the dragged effect is the selected one";
        EXPECT_EQ (get (291), 0) << "setup is left";
        EXPECT_FALSE (bus.dragging) << "the release ends the drag";
        EXPECT_TRUE (waitFor ([&] { return (int) bar->getValue() == c.to; }));
    }
}
