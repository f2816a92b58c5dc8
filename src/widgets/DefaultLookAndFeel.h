#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/DefaultSliderLAF.h"
#include "widgets/GlobalGuiTheme.h"
#include "widgets/HardLabel.h"
#include "widgets/WindowComponent.h"

#include <memory>

class ScaledGUI;

// The GUI's typefaces, embedded in the program so that text looks the same on every machine.
// Each typeface is made from its bytes the first time it is asked for, never at load time.
// Fonts are handed out as copies at the asked height (14, JUCE's default, unless given).
struct SharedFonts
{
    static juce::Typeface::Ptr getRegularTypeface();   // DejaVu Sans Book
    static juce::Typeface::Ptr getBoldTypeface();      // DejaVu Sans Bold
    static juce::Typeface::Ptr getDisplayTypeface();   // the product's display face

    static juce::Font regular (float height = 14.0f);
    static juce::Font bold (float height = 14.0f);
    static juce::Font display (float height = 14.0f);

    // A text font with JUCE style flags that stays on the embedded faces: bold takes the bold
    // face, underline is kept; there is no embedded italic, so italic is drawn upright.
    static juce::Font withStyle (float height, int styleFlags);
};

// ---- Helpers shared across the toolkit ----

// Parses SVG text of the given length; null unless it is XML whose root is "svg".
std::unique_ptr<juce::Drawable> createDrawableFromSvg (const char* text, int numBytes);

void fillRoundedRectangle (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, juce::Colour colour);
// Strokes inside the area, in the graphics context's current colour.
void strokeRoundedRectangle (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize, float lineThickness);
// Shape codes: 1 left corners rounded, 2 right corners, 16 bottom corners, other codes top corners.
void fillTagShape (juce::Graphics& g, juce::Rectangle<float> area, int shapeCode, juce::Colour colour);
juce::Path createTagShape (juce::Rectangle<float> area, int shapeCode);
void drawButtonCaption (juce::Graphics& g, juce::Button& button, juce::Rectangle<int> area,
                        const juce::Font& font, juce::Justification justification);
juce::Colour getButtonTextColour (juce::Button& button);
void drawButtonOutline (juce::Graphics& g, juce::Button& button);
void drawHorizontalSeparator (juce::Graphics& g, juce::Rectangle<int> area, juce::BorderSize<int> insets,
                              juce::Colour colour);
void setAccentButtonColours (juce::Component& component, GlobalGuiTheme& theme);

// The colour with its alpha replaced: 255 when the component (with its parents) is enabled, else 128.
juce::Colour withStateAlpha (juce::Colour colour, const juce::Component& component);
// The colour with its alpha halved (rounded, at most 255) when the component is not enabled.
juce::Colour withDisabledTextAlpha (juce::Colour colour, const juce::Component& component);

// The toolkit's base look-and-feel: one flat style of rounded rectangles for JUCE's standard
// widgets, colours from the theme (re-read whenever the theme changes) and the embedded fonts.
class DefaultLookAndFeel : public GlobalGuiTheme::Listener,
                           public DefaultSliderLAF,
                           public WindowComponent::LookAndFeelMethods,
                           public HardLabel::LookAndFeelMethods
{
public:
    enum ColourIds
    {
        buttonOutlineColourId = 0x0F00A000,
        buttonOutlineOnColourId = 0x0F00A001,
        editorTextColourId = 0x0F00A002,
        editorBackgroundColourId = 0x0F00A004,
        editorReadOnlyBackgroundColourId = 0x0F00A005
    };

    // Colour ids of widgets that this look-and-feel gives defaults to.
    static constexpr int frameBackgroundColourId = 0x1001F00;
    static constexpr int frameBorderColourId = 0x1001F01;
    static constexpr int frameTextColourId = 0x1001F02;
    static constexpr int checkBoxOutlineColourId = 0x0F010000;
    static constexpr int checkBoxFillColourId = 0x0F010001;
    static constexpr int pickerSelectionColourId = 0x0F00F000;
    static constexpr int textDisplayTextColourId = (int) 0xF0009001u;
    static constexpr int activityButtonIconColourId = (int) 0xE0000000u;

    // Follows the given theme (an editor's own), else the process-wide one.
    explicit DefaultLookAndFeel (GlobalGuiTheme* instanceTheme = nullptr);
    ~DefaultLookAndFeel() override;

    // Moves to another theme (null: the process-wide one) and re-reads its colours.
    void setTheme (GlobalGuiTheme* instanceTheme);
    // An editor's own theme may go before its look-and-feel: then the process-wide one serves.
    GlobalGuiTheme& getTheme() const noexcept { return theme != nullptr ? *theme.get() : sharedTheme.get(); }

    void globalGuiThemeChanged() override;
    virtual void updateColoursFromTheme();
    virtual juce::Font getRegularFont();
    virtual juce::Font getBoldFont();
    virtual juce::Font getTextFont();
    virtual float getButtonFontHeightRatio();
    virtual float getButtonPaddingRatio();
    juce::Font getDisplayFont();

    // Any font without a typeface of its own resolves to the embedded faces.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Text editors
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Labels
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawHardLabel (juce::Graphics&, juce::Label&) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    // What a menu's window covered is painted again once it has gone (UncoveredAreaRepaint).
    void preparePopupMenuWindow (juce::Component& menuWindow) override;

    // Windows of the toolkit
    juce::Font getWindowTitleFont() override;
    void decorateWindow (WindowComponent&) override {}

    // ---- Less common JUCE widgets ----

    // Scroll bars
    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    int getScrollbarButtonSize (juce::ScrollBar&) override;

    juce::Path getTickShape (float height) override;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;

    // File browser
    const juce::Drawable* getDefaultFolderImage() override;
    const juce::Drawable* getDefaultDocumentFileImage() override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height,
                             const juce::File& file, const juce::String& filename, juce::Image* icon,
                             const juce::String& fileSizeDescription, const juce::String& fileTimeDescription,
                             bool isDirectory, bool isItemSelected, int itemIndex,
                             juce::DirectoryContentsDisplayComponent&) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Document windows
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                        int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;

    // Tooltips (sized by the GUI scale)
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Tabs
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    void drawTabButtonText (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void createTabButtonShape (juce::TabBarButton&, juce::Path&, bool isMouseOver, bool isMouseDown) override;
    void fillTabButtonShape (juce::TabBarButton&, juce::Graphics&, const juce::Path&,
                             bool isMouseOver, bool isMouseDown) override;

    // Turned off: progress bars and level meters that want to be seen paint themselves.
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    // The GUI scale that tooltips use: the owning editor's (setInstanceScale) or else the
    // process-wide one, so two editors at different scales do not size each other's tooltips.
    float getGuiScale() const;
    void setInstanceScale (const ScaledGUI* editorScale) noexcept { instanceScale = editorScale; }

    std::unique_ptr<juce::Drawable> folderIcon;
    std::unique_ptr<juce::Drawable> documentIcon;
    juce::Path upArrow, downArrow, leftArrow, rightArrow;

protected:
    juce::SharedResourcePointer<GlobalGuiTheme> sharedTheme;
    juce::WeakReference<GlobalGuiTheme> theme;
    const ScaledGUI* instanceScale = nullptr;

public:
    std::unique_ptr<juce::Drawable> comboArrowIcon;

private:
    void buildArrows();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultLookAndFeel)
};

// The content browser's look-and-feel: the same behaviour under its own class.
class ContentBrowserLAF : public DefaultLookAndFeel
{
public:
    using DefaultLookAndFeel::DefaultLookAndFeel;
};

// Dialog buttons: one text size whatever the button's height.
class DialogButtonLF : public DefaultLookAndFeel
{
public:
    using DefaultLookAndFeel::DefaultLookAndFeel;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};

// Dialog labels: one text size whatever the label.
class DialogLabelLF : public DefaultLookAndFeel
{
public:
    using DefaultLookAndFeel::DefaultLookAndFeel;
    juce::Font getLabelFont (juce::Label&) override;
};
