#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The stack of windows shown above an editor's own content: pop-ups that close on a click
// elsewhere, persistent windows, and modal windows over a translucent cover. Every window
// becomes a child of the owner (the editor, which derives from this class and passes itself).
// Any component inside the owner reaches the stack through findFor.
//
// Message thread only.
class FrontWindow
{
public:
    enum Mode
    {
        popup = 0,        // closed by a mouse-down in the owner outside it, or when the owner hides or moves
        persistent = 1,   // stays until hidden through the stack, made invisible or deleted
        modal = 2,        // like persistent, over the cover that blocks everything below
        modalAlert = 3    // treated as modal
    };

    // Told when a window of the stack was closed. clicked is the component whose mouse-down
    // closed a pop-up, else null.
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void frontWindowClosed (juce::Component* window, juce::Component* clicked) = 0;
    };

    struct Entry
    {
        juce::Component::SafePointer<juce::Component> window;
        int mode = popup;
        Callback* callback = nullptr;
        // When the callback is a component: it is not called once that component is gone.
        juce::Component::SafePointer<juce::Component> callbackComponent;
        bool callbackIsComponent = false;
    };

    // Follows the owner and the shown windows; listens to the owner's mouse only while a
    // pop-up is up, attached after the event that showed it has been delivered.
    class Hider : public juce::MouseListener,
                  public juce::ComponentListener,
                  public juce::AsyncUpdater
    {
    public:
        explicit Hider (FrontWindow& stack) : frontWindow (stack) {}

        void mouseDown (const juce::MouseEvent&) override;
        void componentVisibilityChanged (juce::Component&) override;
        void componentParentHierarchyChanged (juce::Component&) override;
        void componentBeingDeleted (juce::Component&) override;
        void handleAsyncUpdate() override;

    private:
        FrontWindow& frontWindow;
    };

    // Keeps the keys with the top window while it wants them. When a menu's window took the
    // focus, the window system gives it back after the menu has gone, and the owner's window
    // then hands it to what had it before the menu (or to itself): a focus that so moves
    // elsewhere in the owner's window is taken back, once that change has been delivered.
    class FocusKeeper : public juce::FocusChangeListener,
                        public juce::AsyncUpdater
    {
    public:
        explicit FocusKeeper (FrontWindow& stack) : frontWindow (stack) {}
        ~FocusKeeper() override { watch (false); }

        void watch (bool shouldWatch);
        void globalFocusChanged (juce::Component* focused) override;
        void handleAsyncUpdate() override;

    private:
        // The top window when it is showing and wants the keys, else null.
        juce::Component* findKeyWindow() const;

        FrontWindow& frontWindow;
        bool watching = false;
    };

    // Lies under the modal windows, over everything else of the owner.
    class Cover : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        void parentSizeChanged() override;
    };

    explicit FrontWindow (juce::Component& owner);
    ~FrontWindow();

    // The stack at or above the component (the component itself first), or null.
    static FrontWindow* findFor (juce::Component* component);

    // Through the stack above `from`; nothing when there is none.
    static void showCentred (juce::Component* from, juce::Component* window, int mode);
    static void showNextTo (juce::Component* from, juce::Component* window, juce::Component* reference,
                            juce::Justification windowJustification, juce::Justification referenceJustification,
                            juce::Point<int> offset);

    // Places the window against the reference (null: the owner), kept inside the owner, and
    // shows it; `from` is told of the close when it is a Callback.
    void showWindow (juce::Component* from, juce::Component* window, juce::Component* reference,
                     juce::Justification windowJustification, juce::Justification referenceJustification,
                     juce::Point<int> offset, int mode);

    // Records and shows the window (giving it the keyboard focus when it wants it). The same
    // window in the same mode again does nothing.
    void addWindow (juce::Component* window, int mode, Callback* callback);

    // False when the window has no entry; else closes the pop-ups above it and the window.
    bool hideWindow (juce::Component* window);
    // Closes the pop-ups on top of the stack.
    void hidePopups (juce::Component* clicked);
    // Closes every window, top first.
    void hideAll();

    bool isShowing (juce::Component* window) const;
    const Entry* findEntry (juce::Component* window) const;

    int getNumEntries() const noexcept { return entries.size(); }
    const Entry& getEntry (int index) const { return entries.getReference (index); }
    juce::Component& getOwner() const noexcept { return owner; }
    Cover& getCover() noexcept { return cover; }
    // Whether the hider listens to the owner's mouse now.
    bool isHiderAttached() const noexcept { return hiderAttached; }

    // Gives the target the keys and makes its window remember it as the component that has
    // them. A window gives the keys back to what it remembers when the window system's focus
    // comes back; that focus event can come late, read with the next key in one turn, and a
    // correction made after it would come after that key. So a window that opens over a
    // menu, whose window took the focus, keeps every key, whichever order the events come in.
    static void giveKeys (juce::Component& target);

    // Top-left corner (in the owner's coordinates, before the window's own transform) where
    // showWindow puts a window of this size and transform.
    static juce::Point<int> computePosition (juce::Rectangle<int> referenceArea, juce::Rectangle<int> ownerBounds,
                                             juce::Component& window, juce::Justification windowJustification,
                                             juce::Justification referenceJustification, juce::Point<int> offset);

private:
    friend class Hider;

    void closeEntry (const Entry& entry, juce::Component* clicked);
    void attachHider();
    void detachHider();
    int indexOf (juce::Component* window) const;

    juce::Component& owner;
    Hider hider { *this };
    FocusKeeper focusKeeper { *this };
    Cover cover;
    juce::Array<Entry> entries;
    bool hiderAttached = false;

    JUCE_DECLARE_NON_COPYABLE (FrontWindow)
};
