#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The placeholder icon a widget shows when the skin gave it nothing to draw (no usable
// image, no included panel). Owned by the widget and deleted with it.
class WidgetIcon
{
public:
    WidgetIcon() = default;
    ~WidgetIcon() = default;

    // Takes the icon (replacing any earlier one), gives the widget the default size where
    // its own width or height is below 1, fits the icon to the widget's top left keeping its
    // proportions, and adds it on top of the widget's children.
    void setIcon (juce::Component& widget, std::unique_ptr<juce::Drawable> icon, int defaultWidth, int defaultHeight);

    juce::Drawable* getIcon() const noexcept { return icon.get(); }

protected:
    std::unique_ptr<juce::Drawable> icon;

private:
    JUCE_DECLARE_NON_COPYABLE (WidgetIcon)
};
