#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <unordered_set>
#include <utility>
#include <vector>

class ParameterManager;

// One skin while a GUI is built from it: the names of the components built so far, the
// parameter manager the widgets bind through, the fonts read from the skin and the text of
// the last compatibility error. Entry access is left to the subclass (see PackageSkin).
//
// A skin lives for one load. The components it builds outlive it: they belong to the tree
// under the root panel, and the skin never deletes them.
class Skin
{
public:
    explicit Skin (ParameterManager* parameterManager);
    virtual ~Skin();

    // Entry access, in the subclass's terms.
    virtual juce::Image getImage (const juce::String& entryName) = 0;
    virtual bool hasEntry (const juce::String& entryName) = 0;
    virtual juce::String readEntryAsString (const juce::String& entryName) = 0;
    virtual juce::ValueTree loadDescriptionTree (const juce::String& descriptionName) = 0;
    virtual void readEntry (const juce::String& entryName, juce::MemoryBlock& destination) = 0;

    // Called by the factory for every component it built; does nothing here.
    virtual void componentCreated (juce::Component*) {}

    // Reads and checks a GUI description (empty name: the first one). Invalid on failure;
    // a version mismatch also sets the error text.
    juce::ValueTree loadGuiDescription (const juce::String& descriptionName = {});

    // Reads "id", "gui_ver" and "application" of a description's root.
    void readDescriptionHeader (const juce::ValueTree& description);

    // The first "Panel" child of a description's root, or an invalid tree.
    static juce::ValueTree getRootPanelElement (const juce::ValueTree& description);

    // The element factory: builds the component for one element (and, through panels and
    // includes, for its children) and registers it under its "name". Null when nothing was
    // built. The caller owns the result.
    juce::Component* createComponent (const juce::ValueTree& element);

    // A font made from a font entry of the skin; the default font when there is no such entry.
    juce::Font getTypeface (const juce::String& entryName);

    // The component registered under exactly this name, or null.
    juce::Component* findComponent (const juce::String& name) const;

    ParameterManager* getParameterManager() const noexcept { return parameterManager; }
    const juce::String& getErrorText() const noexcept { return errorText; }
    const juce::String& getApplication() const noexcept { return application; }
    int getGuiVersion() const noexcept { return guiVersion; }
    const juce::Uuid& getId() const noexcept { return id; }

    // The description format this code reads, as text and packed.
    static int getCodeVersion();

    // The compatibility error texts.
    static const char* const notCompatibleText;      // "Skin is not compatible. "
    static const char* const skinOlderText;          // "Skin is older than current code."
    static const char* const codeOlderText;          // "Current code is older than skin."

    // Whether a description's text stays within the size, element count and nesting limits
    // and declares no document type (whose entities would expand while parsing). A scan of
    // the markup only, so an oversized description costs one pass over its bytes.
    static bool isWithinDescriptionLimits (const juce::String& text);

    // Error text for a description refused by those limits.
    static const char* const descriptionTooLargeText;   // "Skin description is too large."

    // Includes: the descriptions being built, outermost (the one loadGuiDescription read) first.
    // enterDescription refuses a description that is already being built (an include cycle)
    // or one that would nest deeper than SkinLimits::maxIncludeNesting; every successful
    // enter must be matched by leaveDescription.
    bool enterDescription (const juce::String& descriptionName);
    void leaveDescription (const juce::String& descriptionName);
    const juce::StringArray& getDescriptionsBeingBuilt() const noexcept { return descriptionsBeingBuilt; }

    // Entry name of the description the last successful loadDescriptionTree returned.
    const juce::String& getLoadedDescriptionName() const noexcept { return loadedDescriptionName; }

    // How many components the factory built since the last loadGuiDescription.
    int getNumComponentsBuilt() const noexcept { return numComponentsBuilt; }

protected:
    void setLoadedDescriptionName (const juce::String& name) { loadedDescriptionName = name; }
    void setErrorText (const juce::String& text) { errorText = text; }

private:
    void registerComponent (const juce::String& name, juce::Component* component);

    juce::HashMap<juce::String, juce::Component*> components { 101 };
    std::unordered_set<juce::Component*> registered;
    ParameterManager* parameterManager = nullptr;
    std::vector<std::pair<juce::String, juce::Typeface::Ptr>> typefaces;
    juce::String errorText;
    juce::String application;
    int guiVersion = 0;
    juce::Uuid id;

    juce::StringArray descriptionsBeingBuilt;
    juce::String loadedDescriptionName;
    int numComponentsBuilt = 0;
    int buildDepth = 0;   // createComponent calls in progress: panels and includes recurse

    JUCE_DECLARE_NON_COPYABLE (Skin)
};
