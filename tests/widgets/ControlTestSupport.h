#pragma once

// Shared pieces of the skinned-control tests: a skin in memory with a real parameter
// manager, film strips whose frames can be told apart, a recorder of what reaches a
// parameter, and a real desktop window that receives mouse events through its peer.

#include "parameters/ParameterManager.h"
#include "widgets/ParameterController.h"
#include "widgets/Skin.h"
#include "support/TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <dlfcn.h>
#include <map>

namespace controls_test
{
// A skin held in memory: images by exact entry name, parameters from a real manager.
class ControlSkin : public Skin
{
public:
    explicit ControlSkin (ParameterManager* manager) : Skin (manager) {}

    void addImage (const juce::String& entryName, juce::Image image) { images[entryName] = image; }

    juce::Image getImage (const juce::String& entryName) override
    {
        const auto found = images.find (entryName);
        return found != images.end() ? found->second : juce::Image();
    }

    bool hasEntry (const juce::String& entryName) override { return images.count (entryName) > 0; }
    juce::String readEntryAsString (const juce::String&) override { return {}; }
    juce::ValueTree loadDescriptionTree (const juce::String&) override { return {}; }
    void readEntry (const juce::String&, juce::MemoryBlock&) override {}

private:
    std::map<juce::String, juce::Image> images;
};

// The colour frame i of a test strip is filled with: red and green carry the index.
inline juce::Colour frameColour (int frame)
{
    return juce::Colour ((juce::uint8) (frame & 0xff), (juce::uint8) ((frame >> 8) & 0xff), (juce::uint8) 0x80);
}

// A strip of `frames` frames of w x h, each frame filled with its own colour.
inline juce::Image makeStrip (int frames, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h * frames, true);
    juce::Graphics g (image);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        g.fillRect (0, i * h, w, h);
    }
    return image;
}

// The frame a component's own painting shows, read back from the colour at its centre
// (-1 when nothing recognisable was drawn).
inline int paintedFrame (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    {
        juce::Graphics g (image);
        component.paint (g);
    }
    const auto c = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    if (c.getAlpha() != 255 || c.getBlue() != 0x80)
        return -1;
    return c.getRed() + 256 * c.getGreen();
}

inline juce::ValueTree element (const juce::String& xmlText)
{
    const auto xml = juce::XmlDocument::parse (xmlText);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Everything that reaches a parameter, in order: gestures and value changes.
class ParameterRecorder : public Parameter::Listener
{
public:
    explicit ParameterRecorder (Parameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    void parameterChanged (Parameter* p) override
    {
        ++writes;
        events.add ("set " + p->getText());
    }
    void gestureBegan (Parameter*) override
    {
        ++begins;
        events.add ("begin");
    }
    void gestureEnded (Parameter*) override
    {
        ++ends;
        events.add ("end");
    }

    void clear()
    {
        writes = begins = ends = 0;
        events.clear();
    }

    // Every write lies inside one begin/end pair, and there was exactly one pair.
    bool isOneGestureAroundWrites() const
    {
        if (begins != 1 || ends != 1 || events.isEmpty())
            return false;
        return events[0] == "begin" && events[events.size() - 1] == "end";
    }

    Parameter& parameter;
    int writes = 0;
    int begins = 0;
    int ends = 0;
    juce::StringArray events;
};

struct ControllerListenerCount : ParameterController::Listener
{
    void parameterControllerChanged (ParameterController*) override { ++calls; }
    int calls = 0;
};

// A manager with one parameter of each kind the controls bind.
struct ControlParameters
{
    ControlParameters()
    {
        manager.addParameter (new FloatParameter (1, "Level", 0.0f, 1.0f, 0.0f));
        manager.addParameter (new IntParameter (2, "Steps", 1, 16, 1));
        manager.addParameter (new EnumParameter (3, "Shape", "Sine;Square;Saw", "Sine"));
        manager.addParameter (new BoolParameter (4, "Gate"));
        manager.addParameter (new StringParameter (5, "Label", "x"));
        manager.addParameter (new IntParameter (6, "Wide", 0, 4, 0));
        manager.addParameter (new IntParameter (7, "Single", 3, 3, 3));
        manager.addParameter (new FloatParameter (8, "Other", 0.0f, 1.0f, 0.0f));
    }

    Parameter& get (const juce::String& name) { return *manager.getParameterByName (name); }

    ParameterManager manager;
};

// Delivers a parameter's pending asynchronous notification now (as the message thread would).
inline void deliver (Parameter& p)
{
    p.handleUpdateNowIfNeeded();
}

//==============================================================================
// Puts a top-level component on the desktop and waits, within a generous limit, until the
// window system has mapped its window: until then the server's own events for it (mapping,
// exposure, pointer crossings) may still arrive in the middle of what a test sends. True once
// it is mapped and showing.
inline bool showOnDesktop (juce::Component& window, int styleFlags = 0)
{
    // The server's map notice brings the window to the front.
    struct MapWatch : juce::ComponentListener
    {
        void componentBroughtToFront (juce::Component&) override { mapped = true; }
        bool mapped = false;
    } watch;

    window.addComponentListener (&watch);
    if (! window.isOnDesktop())
        window.addToDesktop (styleFlags);
    window.setVisible (true);
    const bool shown = testing_support::waitUntil ([&] { return watch.mapped && window.isShowing(); });
    window.removeComponentListener (&watch);
    return shown;
}

//==============================================================================
// A real top-level window holding one widget; mouse events go in through the window's peer,
// the way the windowing system delivers them. JUCE's hover and release-over tests read the
// system pointer, so a window made for a widget that uses them moves the pointer along with
// the events; the others leave it alone (test programs may share one display).
class PeerWindow
{
public:
    enum class Pointer { leave, follow };

    explicit PeerWindow (juce::Component& widgetToHold, Pointer pointerMode = Pointer::leave,
                         juce::Rectangle<int> area = { 40, 40, 400, 400 })
        : widget (widgetToHold), pointer (pointerMode)
    {
        host.setBounds (area);
        host.addAndMakeVisible (widget);
        mapped = showOnDesktop (host);
    }

    ~PeerWindow()
    {
        if (pointer == Pointer::follow)
            parkPointer();
        host.removeChildComponent (&widget);
        host.removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *host.getPeer(); }
    bool isReady() { return mapped && host.getPeer() != nullptr; }

    // A point in the widget's coordinates, as the window sees it.
    juce::Point<float> inWindow (juce::Point<float> local) const
    {
        return host.getLocalPoint (&widget, local);
    }

    void send (juce::Point<float> local, juce::ModifierKeys keys, juce::ModifierKeys buttons)
    {
        const auto mods = keys.withFlags (buttons.getRawFlags());
        juce::ModifierKeys::currentModifiers = mods;
        if (pointer == Pointer::follow)
            juce::Desktop::setMousePosition (widget.localPointToGlobal (local).roundToInt());
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow (local), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        time += 10;
    }

    void move (juce::Point<float> p, juce::ModifierKeys keys = {}) { send (p, keys, {}); }
    void press (juce::Point<float> p, juce::ModifierKeys keys = {}, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        send (p, keys, button);
    }
    void drag (juce::Point<float> p, juce::ModifierKeys keys = {}, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        send (p, keys, button);
    }
    void release (juce::Point<float> p, juce::ModifierKeys keys = {})
    {
        send (p, keys, {});
        juce::ModifierKeys::currentModifiers = {};
    }

    // A whole touch: press, drag through the points, release at the last one.
    void touch (juce::Point<float> from, std::initializer_list<juce::Point<float>> through, juce::ModifierKeys keys = {},
                juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        beginTouch();
        move (from, keys);
        press (from, keys, button);
        auto last = from;
        for (auto p : through)
        {
            drag (p, keys, button);
            last = p;
        }
        release (last, keys);
        pause();
    }

    void click (juce::Point<float> at, juce::ModifierKeys keys = {}) { touch (at, {}, keys); }

    void doubleClick (juce::Point<float> at)
    {
        beginTouch();
        move (at);
        press (at);
        release (at);
        press (at);
        release (at);
        pause();
    }

    void wheel (juce::Point<float> at, float deltaY)
    {
        move (at);
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inWindow (at), time, details);
        time += 10;
        pause();
    }

    // Time passes between touches, so no two of them make a double click.
    void pause() { time += 1000; }

    // A touch is stamped no earlier than when it is made, as the window system stamps one (what
    // acts in the order made compares the stamp with other things' times); within it the events
    // keep their own steps.
    void beginTouch() { time = juce::jmax (time, juce::Time::currentTimeMillis()); }

    // Brings the test level with the window system, so none of its events (pointer crossings
    // after a move of the pointer, a window's mapping) lands in the middle of a synthesized touch:
    // a round trip (the pointer query) returns only once the server has handled every request
    // sent before it, with the events those caused already read; delivering then hands them on,
    // with the messages they post. Twice, for what the first delivery asked of the server.
    static void settle()
    {
        for (int round = 0; round < 2; ++round)
        {
            juce::Desktop::getMousePosition();
            testing_support::drainMessages();
        }
    }

private:
    void parkPointer()
    {
        juce::Desktop::setMousePosition ({ 1900, 1060 });
        settle();
    }

    juce::Component& widget;
    const Pointer pointer;
    juce::Component host;
    bool mapped = false;
    juce::int64 time = juce::Time::currentTimeMillis();
};


// The pop-up menu that is open: while it is, it is the modal component, in a window of its own.
inline juce::Component* openMenu()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->isOnDesktop() && modal->isShowing() ? modal : nullptr;
}

// Waits, within a generous limit, until a pop-up menu is open (or, with false, until none is):
// menus open and close on the message loop, beside the window system's events for their windows.
inline bool waitForMenu (bool open = true)
{
    return testing_support::waitUntil ([open] { return (openMenu() != nullptr) == open; });
}

// True when a display is there to open windows on (the test script provides one).
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
// xdotool with these arguments on the test's display, to its end (a click made as a hand makes
// it); false when it could not run or failed.
inline bool xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    return process.start (command, 0) && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}
} // namespace controls_test
