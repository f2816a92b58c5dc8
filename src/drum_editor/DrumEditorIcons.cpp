#include "drum_editor/DrumEditorIcons.h"
#include "parameters/BoundedXml.h"

namespace DrumEditorIcons
{
const char* getSvgText (Id id) noexcept
{
    switch (id)
    {
        case Id::cross:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M5 3.6 12 10.6 19 3.6 20.4 5 13.4 12 20.4 19 19 20.4 12 13.4 5 20.4 3.6 19 10.6 12 3.6 5Z\"/></svg>";
        case Id::chevronLeft:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M15.4 3.5 17.5 5.6 11.1 12 17.5 18.4 15.4 20.5 6.9 12Z\"/></svg>";
        case Id::chevronRight:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M8.6 3.5 6.5 5.6 12.9 12 6.5 18.4 8.6 20.5 17.1 12Z\"/></svg>";
        case Id::swapArrows:
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M16 3 22 8 16 13 16 9.5 4 9.5 4 6.5 16 6.5ZM8 11 8 14.5 20 14.5 20 17.5 8 17.5 8 21 2 16Z\"/></svg>";
    }

    return "";
}

std::unique_ptr<juce::Drawable> create (Id id)
{
    if (auto xml = BoundedXml::parse (juce::String::fromUTF8 (getSvgText (id)), BoundedXml::maxSettingsBytes))
        if (auto drawable = juce::Drawable::createFromSVG (*xml))
            return drawable;

    return std::make_unique<juce::DrawablePath>();
}
} // namespace DrumEditorIcons
