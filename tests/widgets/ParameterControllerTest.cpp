/*
 * Checks how a slider that is also a ParameterController is bound to parameters, follows their
 * changes and writes the user's moves back. BoundSlider logs the controller's callbacks, and the
 * Binding fixture supplies a manager with four parameters to bind by name or by pointer. A
 * parameter change travels as a pending notification, which reaches updateFromParameter once a
 * test pumps messages or asks the manager to deliver. A user's move runs the other way, through
 * valueChanged into the parameter and then to the controller's listeners. The
 * isUpdatingFromParameter guard keeps the two paths from feeding each other.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "parameters/ParameterManager.h"
#include "widgets/ParameterController.h"

#include "../parameters/MessagePump.h"

namespace
{
using parameters_test::pumpMessages;

// Counts every write that reaches a parameter (a write back from the widget would show here).
struct WriteCounter : Parameter::Listener
{
    // Runs within the write itself, so tests read the count without pumping messages first.
    void parameterChanged (Parameter*) override { ++writes; }
    int writes = 0;
};

// Several of these share one array, so the order of tags in it is the order in which the
// controller called its listeners.
struct OrderLog : ParameterController::Listener
{
    OrderLog (juce::String tagIn, juce::StringArray& logIn) : tag (tagIn), log (logIn) {}
    void parameterControllerChanged (ParameterController*) override { log.add (tag); }
    juce::String tag;
    juce::StringArray& log;
};

struct CountingControllerListener : ParameterController::Listener
{
    void parameterControllerChanged (ParameterController* c) override
    {
        ++calls;
        last = c;
    }
    int calls = 0;
    ParameterController* last = nullptr;
};

// Shows the parameter's value like a skinned slider does; the user's moves write it back.
// With a notifying setter the slider reports its own value change, as a button or a slider
// set with notification would.
struct BoundSlider : juce::Slider, ParameterController
{
    // With silent, setValue does not reach valueChanged. With notifying, it calls valueChanged
    // synchronously from inside updateFromParameter, which puts the guard there to work.
    enum class Setter { silent, notifying };

    explicit BoundSlider (Setter s = Setter::silent, bool floatsOnly = false) : setter (s), onlyFloats (floatsOnly)
    {
        // The slider covers the normalised range, so values pass between it and a parameter
        // unscaled.
        setRange (0.0, 1.0);
    }

    // Unbinds while the whole slider still exists; a registration left behind would point at a
    // destroyed widget.
    ~BoundSlider() override { removeAllParameters(); }

    bool acceptsParameter (Parameter* p) override
    {
        // With onlyFloats set, a parameter of another type fails the cast and is refused, and so
        // is a null pointer.
        return ! onlyFloats || dynamic_cast<FloatParameter*> (p) != nullptr;
    }

    void parameterAdded (Parameter* p) override
    {
        // Logging the async listener count at this moment lets a test prove that the callback came
        // before the registration.
        log.add ("added " + p->getName() + " registered " + juce::String (p->getNumAsyncListeners()));
    }

    // The pointer can be null, as when a name is not found, and is recorded all the same.
    void parameterRejected (Parameter* p) override { rejected.add (p); }

    void updateFromParameter (Parameter* p) override
    {
        ++updates;
        log.add ("update " + p->getName() + " registered " + juce::String (p->getNumAsyncListeners()));
        shown = p->getNormalisedValue();
        setValue (shown, setter == Setter::silent ? juce::dontSendNotification : juce::sendNotificationSync);
    }

    void valueChanged() override
    {
        // A notifying setter lands here during an update from the parameter. Without this return
        // the value would be written back and the controller's listeners told of a move the user
        // never made.
        if (isUpdatingFromParameter())
            return;

        // An unbound slider has no parameter, so it moves without writing.
        if (auto* p = getParameter())
            p->setNormalisedValue ((float) getValue(), true);

        // Comes after the write, so a listener that reads the parameter finds the new value.
        notifyListeners();
    }

    Setter setter;
    bool onlyFloats;
    juce::StringArray log;
    juce::Array<Parameter*> rejected;
    int updates = 0;
    // Starts outside 0 to 1, so it cannot be mistaken for a value that came from a parameter.
    float shown = -1.0f;
};

struct Binding : ::testing::Test
{
    ParameterManager manager;
    FloatParameter* level = nullptr;
    FloatParameter* pan = nullptr;
    IntParameter* steps = nullptr;
    BoolParameter* mute = nullptr;

    // A fatal failure in here makes gtest skip the test body, so tests use the four pointers
    // unchecked. The fixture does not delete the parameters after handing them to the manager. The
    // final pump delivers whatever the setup queued, so that it cannot show up in a test's counts.
    void SetUp() override
    {
        level = new FloatParameter (1, "Level", 0.0f, 10.0f, 5.0f);
        pan = new FloatParameter (2, "Pan", -1.0f, 1.0f, 0.0f);
        steps = new IntParameter (3, "Steps", 1, 16, 4);
        mute = new BoolParameter (4, "Mute");
        for (auto* p : std::initializer_list<Parameter*> { level, pan, steps, mute })
            ASSERT_TRUE (manager.addParameter (p));
        pumpMessages();
    }

    // Without an attribute name the element gets no property at all, and the value is ignored.
    static juce::ValueTree element (const juce::String& type, const juce::String& attribute = {},
                                    const juce::String& value = {})
    {
        juce::ValueTree v (type);
        if (attribute.isNotEmpty())
            v.setProperty (attribute, value, nullptr);
        return v;
    }
};
} // namespace

TEST_F (Binding, RefusedBindingsLeaveTheWidgetUnbound)
{
    enum class How { nullParameter, wrongKind, secondBind, unknownName, noParamAttribute, noManager };
    struct Case
    {
        const char* what;
        How how;
        bool rejectedCalled;
    };
    const Case cases[] = {
        { "null parameter", How::nullParameter, true },
        { "kind the widget refuses", How::wrongKind, true },
        { "same parameter twice", How::secondBind, true },
        { "name the manager does not hold", How::unknownName, true },
        { "element without param", How::noParamAttribute, false },
        { "no manager", How::noManager, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BoundSlider slider (BoundSlider::Setter::silent, true);
        // Starts as true, so a case that fails to set it cannot pass the EXPECT_FALSE below.
        bool result = true;
        // Stays null where no parameter was found or given; the rejection is then expected to
        // carry a null pointer.
        Parameter* expectedRejected = nullptr;

        switch (c.how)
        {
            case How::nullParameter: result = slider.addParameter (nullptr); break;
            // Steps exists in the manager, but it is an IntParameter and this slider takes floats
            // only.
            case How::wrongKind:
                result = slider.bindFromSkin (element ("ImgKnob", "param", "Steps"), &manager);
                expectedRejected = steps;
                break;
            case How::secondBind:
                ASSERT_TRUE (slider.bindFromSkin (element ("ImgKnob", "param", "Level"), &manager));
                result = slider.bindFromSkin (element ("ImgKnob", "param", "Level"), &manager);
                expectedRejected = level;
                break;
            // Differs from "Level" only in case, so the lookup must be case-sensitive.
            case How::unknownName:
                result = slider.bindFromSkin (element ("ImgKnob", "param", "level"), &manager);
                break;
            // The value names a real parameter but sits under the wrong attribute. This counts as
            // nothing to bind, so false comes back without a rejection.
            case How::noParamAttribute: result = slider.bindFromSkin (element ("ImgKnob", "name", "Level"), &manager); break;
            case How::noManager: result = slider.bindFromSkin (element ("ImgKnob", "param", "Level"), nullptr); break;
        }

        EXPECT_FALSE (result);
        if (c.rejectedCalled)
        {
            ASSERT_EQ (slider.rejected.size(), 1);
            EXPECT_EQ (slider.rejected[0], expectedRejected);
        }
        else
        {
            EXPECT_TRUE (slider.rejected.isEmpty());
        }

        // The refused second bind must leave the first one in place, with a single registration.
        const int boundBefore = c.how == How::secondBind ? 1 : 0;
        EXPECT_EQ (slider.getNumParameters(), boundBefore);
        EXPECT_EQ (level->getNumAsyncListeners(), boundBefore);
        EXPECT_EQ (steps->getNumAsyncListeners(), 0);

        // Unbound, the widget still moves but writes nothing (the earlier binding still works).
        WriteCounter writes;
        // The counter is a local, so it is taken off the parameters again before it goes out of
        // scope.
        for (auto* p : manager.getParameterList())
            p->addListener (&writes);
        slider.setValue (0.9, juce::sendNotificationSync);
        for (auto* p : manager.getParameterList())
            p->removeListener (&writes);
        EXPECT_EQ (writes.writes, boundBefore);
    }
}

TEST_F (Binding, AddedThenShownThenRegistered)
{
    BoundSlider slider;
    ASSERT_TRUE (slider.bindFromSkin (element ("ImgSlider", "param", "Level"), &manager));

    // Both callbacks see a count of 0: the widget is told and shows the value before it is
    // registered for changes. Level is 5 in a range of 0 to 10, hence 0.5 below.
    EXPECT_EQ (slider.log, juce::StringArray ({ "added Level registered 0", "update Level registered 0" }));
    EXPECT_EQ (level->getNumAsyncListeners(), 1);
    EXPECT_FLOAT_EQ (slider.shown, 0.5f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
}

TEST_F (Binding, ListBindsEveryNamedParameterInOrder)
{
    juce::ValueTree list ("parameters");
    list.appendChild (element ("param", "name", "Pan"), nullptr);
    // Steps is a real parameter, so this child is skipped for its type and not for a failed
    // lookup.
    list.appendChild (element ("label", "name", "Steps"), nullptr);
    list.appendChild (element ("param", "name", "Nothing"), nullptr);
    list.appendChild (element ("param", "name", "Level"), nullptr);
    list.appendChild (element ("param", "name", "Pan"), nullptr);
    list.appendChild (element ("param", "name", "Mute"), nullptr);

    BoundSlider slider;
    slider.bindListFromSkin (list, &manager);
    EXPECT_EQ (slider.getParameters(), juce::Array<Parameter*> ({ pan, level, mute }));
    // The unknown name gives the null and the repeated Pan gives the second entry. Neither stops
    // the list, as Level and Mute are still bound.
    EXPECT_EQ (slider.rejected, juce::Array<Parameter*> ({ nullptr, pan }));
    EXPECT_EQ (pan->getNumAsyncListeners(), 1);

    // A lone param element and an invalid tree are not lists: nothing is bound and nothing is
    // reported as rejected.
    for (const auto& notAList : { element ("param", "name", "Pan"), juce::ValueTree() })
    {
        BoundSlider other;
        other.bindListFromSkin (notAList, &manager);
        EXPECT_FALSE (other.isBound());
        EXPECT_TRUE (other.rejected.isEmpty());
    }
}

TEST_F (Binding, HostChangeUpdatesTheWidgetWithoutWritingBack)
{
    struct Case
    {
        const char* what;
        BoundSlider::Setter setter;
        bool fromHostThread;
    };
    const Case cases[] = {
        { "silent setter, message thread", BoundSlider::Setter::silent, false },
        { "notifying setter, message thread", BoundSlider::Setter::notifying, false },
        { "silent setter, host thread", BoundSlider::Setter::silent, true },
        { "notifying setter, host thread", BoundSlider::Setter::notifying, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The previous case left 0.25 behind. Going back to 0.5 without a notification makes the
        // next write a real change and queues nothing.
        level->setNormalisedValue (0.5f, false);
        BoundSlider slider (c.setter);
        ASSERT_TRUE (slider.bindFromSkin (element ("ImgSlider", "param", "Level"), &manager));
        CountingControllerListener editor;
        // Both base classes have an addListener, so the call must name the one it means.
        slider.ParameterController::addListener (&editor);
        WriteCounter writes;
        level->addListener (&writes);
        // Binding has already caused an update, so the checks compare against this count.
        const int updatesBefore = slider.updates;

        if (c.fromHostThread)
        {
            struct HostThread : juce::Thread
            {
                explicit HostThread (Parameter& p) : juce::Thread ("host"), parameter (p) {}
                void run() override { parameter.setNormalisedValue (0.25f, true); }
                Parameter& parameter;
            } host (*level);
            ASSERT_TRUE (host.startThread());
            // Waits without a timeout, so the thread's write is complete before the checks read
            // the counters.
            ASSERT_TRUE (host.waitForThreadToExit (-1));
            // The write alone must not touch the widget; the update comes when this thread
            // delivers the pending notifications.
            EXPECT_EQ (slider.updates, updatesBefore);
            manager.deliverPendingNotifications();
        }
        else
        {
            level->setNormalisedValue (0.25f, true);
            // Delivery is deferred even when the change is made on the message thread.
            EXPECT_EQ (slider.updates, updatesBefore);
            pumpMessages();
        }

        EXPECT_EQ (slider.updates, updatesBefore + 1);
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);
        EXPECT_EQ (writes.writes, 1) << "only the host's own write";
        EXPECT_EQ (editor.calls, 0);
        EXPECT_FLOAT_EQ (level->getNormalisedValue(), 0.25f);

        level->removeListener (&writes);
    }
}

TEST_F (Binding, ABurstOfChangesGivesOneUpdatePerParameterWithTheLatestValue)
{
    BoundSlider slider;
    slider.addParameter (level);
    slider.addParameter (pan);
    slider.log.clear();

    level->setNormalisedValue (0.1f, true);
    pan->setValue (0.5f, true);
    level->setNormalisedValue (0.9f, true);
    pan->setValue (-0.5f, true);
    pumpMessages();

    // Four writes collapse into one update per parameter. Pan comes last, so the slider ends on
    // its value: -0.5 in a range of -1 to 1 is 0.25.
    EXPECT_EQ (slider.log, juce::StringArray ({ "update Level registered 1", "update Pan registered 1" }));
    EXPECT_FLOAT_EQ (slider.shown, 0.25f);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);

    // Nothing changed since: no further update.
    pumpMessages();
    EXPECT_EQ (slider.log.size(), 2);
}

TEST_F (Binding, UserMoveWritesOnceAndTellsListenersLastRegisteredFirst)
{
    BoundSlider slider;
    ASSERT_TRUE (slider.bindFromSkin (element ("ImgSlider", "param", "Level"), &manager));
    juce::StringArray order;
    OrderLog first ("first", order), second ("second", order);
    slider.ParameterController::addListener (&first);
    slider.ParameterController::addListener (&second);
    // Adding the same listener twice or adding null changes nothing, so the count stays at 2.
    slider.ParameterController::addListener (&first);
    slider.ParameterController::addListener (nullptr);
    EXPECT_EQ (slider.getNumListeners(), 2);

    WriteCounter writes;
    level->addListener (&writes);
    slider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (order, juce::StringArray ({ "second", "first" }));
    EXPECT_EQ (writes.writes, 1);
    // 0.75 of the range 0 to 10.
    EXPECT_FLOAT_EQ (level->getValue(), 7.5f);

    // The parameter's own notification comes back as one update and writes nothing.
    const int updatesBefore = slider.updates;
    pumpMessages();
    EXPECT_EQ (slider.updates, updatesBefore + 1);
    EXPECT_EQ (writes.writes, 1);
    EXPECT_EQ (order.size(), 2);

    level->removeListener (&writes);
}

TEST_F (Binding, UnbindingAndDestructionLeaveNoRegistration)
{
    {
        BoundSlider slider;
        slider.addParameter (level);
        slider.addParameter (pan);
        slider.removeAllParameters();
        EXPECT_FALSE (slider.isBound());
        EXPECT_EQ (level->getNumAsyncListeners(), 0);
        EXPECT_EQ (pan->getNumAsyncListeners(), 0);

        // Binding again after unbinding is allowed.
        EXPECT_TRUE (slider.addParameter (level));
    }
    EXPECT_EQ (level->getNumAsyncListeners(), 0);

    // A change still pending when the widget goes is delivered to nobody.
    {
        // Held by pointer so that the widget can be destroyed between the change and its delivery.
        auto slider = std::make_unique<BoundSlider>();
        slider->addParameter (level);
        level->setNormalisedValue (0.3f, true);
        slider.reset();
    }
    pumpMessages();
    EXPECT_EQ (level->getNumAsyncListeners(), 0);
}
