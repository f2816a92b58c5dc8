/*
 * Checks the two ways a parameter tells its listeners about changes and gestures. Synchronous
 * listeners are called inside the setter, once per real change. For asynchronous ones the
 * parameter marks an update as pending, and a later delivery reports everything since the last one
 * in a single round. Tests force that delivery by hand, or run the message queue where the posting
 * itself matters.
 */
#include <gtest/gtest.h>

#include "parameters/ParameterKinds.h"
#include "MessagePump.h"

namespace
{
// Counts each kind of event and can also write to a shared log. The log belongs to the test and
// must outlive the listener's calls.
struct RecordingListener : Parameter::Listener
{
    explicit RecordingListener (juce::String tagIn = {}, juce::StringArray* logIn = nullptr) : tag (tagIn), log (logIn) {}

    void parameterChanged (Parameter*) override
    {
        ++changes;
        record ("changed");
    }
    void gestureBegan (Parameter*) override
    {
        ++begins;
        record ("began");
    }
    void gestureEnded (Parameter*) override
    {
        ++ends;
        record ("ended");
    }

    // With a tag the log shows who was called, without one it shows what happened. That lets one
    // type serve both the order of listeners and the order of events.
    void record (const char* what)
    {
        if (log != nullptr)
            log->add (tag.isEmpty() ? juce::String (what) : tag);
    }

    juce::String tag;
    juce::StringArray* log;
    int changes = 0, begins = 0, ends = 0;
};

struct ParameterListeners : ::testing::Test
{
    FloatParameter p { 1, "Level", -48.0f, 0.0f, -12.0f };
    RecordingListener sync, async;

    void SetUp() override
    {
        p.addListener (&sync);
        p.addAsyncListener (&async);
    }

    // Runs a pending update at once on this thread, and does nothing if none is pending. No
    // message loop is needed.
    void deliver() { p.handleUpdateNowIfNeeded(); }
};
} // namespace

TEST_F (ParameterListeners, ThreeChangesReachSyncThreeTimesAndAsyncOnce)
{
    p.setValue (-1.0f, true);
    p.setValue (-2.0f, true);
    p.setValue (-3.0f, true);
    EXPECT_EQ (sync.changes, 3);
    EXPECT_EQ (async.changes, 0);
    deliver();
    EXPECT_EQ (async.changes, 1);
    // The first delivery used up the pending update, so a second one brings no further call.
    deliver();
    EXPECT_EQ (async.changes, 1);
}

// Four sets, one notification. -12 is already the value, -30 is stored silently, -50 becomes -48
// and is a change from -30, and the last set meets the same -48.
TEST_F (ParameterListeners, SameValueOrNotifyFalseNotifiesNobody)
{
    p.setValue (-12.0f, true);
    p.setValue (-30.0f, false);
    EXPECT_FLOAT_EQ (p.getValue(), -30.0f);
    p.setValue (-50.0f, true); // clamps to -48
    p.setValue (-48.0f, true); // same clamped value
    deliver();
    EXPECT_EQ (sync.changes, 1);
    EXPECT_EQ (async.changes, 1);
}

// Gestures are a state, not a nesting count: the second begin is ignored and the first end closes
// the gesture. An end with no gesture open is silent too.
TEST_F (ParameterListeners, GesturesAreNotifiedOncePerTransition)
{
    p.endChangeGesture();
    EXPECT_EQ (sync.ends, 0);

    p.beginChangeGesture();
    p.beginChangeGesture();
    p.endChangeGesture();
    p.endChangeGesture();
    deliver();
    EXPECT_EQ (sync.begins, 1);
    EXPECT_EQ (sync.ends, 1);
    EXPECT_EQ (async.begins, 1);
    EXPECT_EQ (async.ends, 1);
}

// The gesture began before the value changed, yet the change is delivered first. Pending events
// are kept by kind, not as a queue, so an asynchronous listener cannot rely on the order in which
// things happened.
TEST_F (ParameterListeners, AsyncDeliveryOrderIsChangeThenBeginThenEnd)
{
    juce::StringArray log;
    RecordingListener recorder ({}, &log);
    p.removeAsyncListener (&async);
    p.addAsyncListener (&recorder);

    p.beginChangeGesture();
    p.setValue (-3.0f, true);
    p.endChangeGesture();
    deliver();
    EXPECT_EQ (log.joinIntoString (","), "changed,began,ended");
}

TEST (ParameterListenerOrder, LastAddedIsCalledFirst)
{
    BoolParameter p (2, "Switch");
    juce::StringArray log;
    RecordingListener a ("A", &log), b ("B", &log), c ("C", &log);
    p.addListener (&a);
    p.addListener (&b);
    p.addListener (&c);
    // Adding B again neither doubles its call nor moves it to the front.
    p.addListener (&b); // already present: no effect
    p.setBoolValue (true, true);
    EXPECT_EQ (log.joinIntoString (","), "C,B,A");
}

// Calls run from the last added to the first: c, then b, which takes itself out of the list during
// the call, then a. The walk must cope with the list shrinking under it, or a would be missed.
TEST (ParameterListenerOrder, ListenerRemovingItselfDoesNotStopTheOthers)
{
    BoolParameter p (2, "Switch");

    struct SelfRemover : Parameter::Listener
    {
        void parameterChanged (Parameter* param) override
        {
            ++calls;
            param->removeListener (this);
        }
        int calls = 0;
    };

    RecordingListener a, c;
    SelfRemover b;
    p.addListener (&a);
    p.addListener (&b);
    p.addListener (&c);

    p.setBoolValue (true, true);
    EXPECT_EQ (a.changes, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (c.changes, 1);

    // Back to false, since setting true again would be no change and would call nobody.
    p.setBoolValue (false, true);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (a.changes, 2);
    EXPECT_EQ (p.getNumListeners(), 2);
}

// The listener added last is called first, so here the list shrinks at the very start of the walk,
// with both others still to come.
TEST (ParameterListenerOrder, LastListenerRemovingItselfStillReachesTheRest)
{
    BoolParameter p (2, "Switch");
    struct SelfRemover : Parameter::Listener
    {
        void parameterChanged (Parameter* param) override { param->removeListener (this); }
    } last;
    RecordingListener a, b;
    p.addListener (&a);
    p.addListener (&b);
    p.addListener (&last);
    p.setBoolValue (true, true);
    EXPECT_EQ (a.changes, 1);
    EXPECT_EQ (b.changes, 1);
}

// Without an asynchronous listener there is nobody to deliver to, so the change must not leave a
// message in the queue.
TEST (ParameterAsync, NoAsyncListenerPostsNothing)
{
    IntParameter p (3, "Count", 0, 10, 0);
    p.setIntValue (5, true);
    EXPECT_FALSE (p.isUpdatePending());
}

TEST (ParameterAsync, DestroyedWithPendingDeliveryCallsNobody)
{
    // Declared outside the inner block so that it outlives the parameter; a stray late call would
    // then be counted instead of hitting a dead object.
    RecordingListener async;
    {
        auto p = std::make_unique<IntParameter> (3, "Count", 0, 10, 0);
        p->addAsyncListener (&async);
        p->setIntValue (5, true);
        // Makes sure there is a delivery to cancel, otherwise the zero at the end would show
        // nothing.
        EXPECT_TRUE (p->isUpdatePending());
    }
    // Nothing left to deliver: the pending message was cancelled with the parameter.
    parameters_test::pumpMessages();
    EXPECT_EQ (async.changes, 0);
}

TEST (ParameterAsync, PostedDeliveryArrivesOnTheMessageThread)
{
    RecordingListener async;
    IntParameter p (3, "Count", 0, 10, 0);
    p.addAsyncListener (&async);
    p.setIntValue (4, true);
    p.setIntValue (6, true);
    // Here the posted message itself is run, not the shortcut the fixture uses. The values 4 and 6
    // were set before it ran, so they share one call.
    parameters_test::pumpMessages();
    EXPECT_EQ (async.changes, 1);
}
