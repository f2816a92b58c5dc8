/*
 * Turns an icon id into a drawable: the id picks an SVG text, the text is parsed into a new
 * drawable, and black is then swapped for the wanted colour. The texts are constants, so calls
 * share no changing state. Each icon has its own viewBox, so widths differ while the height stays
 * 512.
 */
#include "browser/BrowserIcons.h"
#include "widgets/DefaultLookAndFeel.h"

#include <cstring>

namespace BrowserIcons
{
namespace
{
// The adjacent raw literals join into one string. The even-odd rule cuts the three 64 by 48
// windows out of the hall, so the background shows through them whatever colour the icon takes.
const char* const factorySvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
    R"(<path d="M32 480 V224 L160 288 V224 L288 288 V224 L384 272 V48 H464 V480 Z M96 400 H160 V352 H96 Z M224 400 H288 V352 H224 Z M352 400 H416 V352 H352 Z" fill-rule="evenodd"/></svg>)";

const char* const userSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512">)"
    R"(<circle cx="224" cy="136" r="104"/>)"
    R"(<path d="M24 480 C24 360 104 288 224 288 C344 288 424 360 424 480 Z"/></svg>)";

const char* const pinSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 384 512">)"
    R"(<path d="M96 32 H288 V80 H256 V224 L336 304 V352 H216 V480 L192 504 L168 480 V352 H48 V304 L128 224 V80 H96 Z"/></svg>)";

const char* const heartSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
    R"(<path d="M256 464 L56 264 C0 208 8 112 80 80 C144 52 208 80 256 144 C304 80 368 52 432 80 C504 112 512 208 456 264 Z"/></svg>)";

// Dots 64 across with centres 96 apart leave gaps of 32, and the column is centred on y 256.
const char* const gripSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 512">)"
    R"(<circle cx="64" cy="160" r="32"/><circle cx="64" cy="256" r="32"/><circle cx="64" cy="352" r="32"/></svg>)";

const char* const trashSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512">)"
    R"(<path d="M32 80 H152 V40 H296 V80 H416 V136 H32 Z M64 168 H384 L356 488 H92 Z"/></svg>)";

const char* const checkSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
    R"(<path d="M24 272 L96 200 L192 296 L416 72 L488 144 L192 440 Z"/></svg>)";

const char* const crossSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 512">)"
    R"(<path d="M40 164 L68 136 L160 228 L252 136 L280 164 L188 256 L280 348 L252 376 L160 284 L68 376 L40 348 L132 256 Z"/></svg>)";

const char* const penSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
    R"(<path d="M368 40 L472 144 L416 200 L312 96 Z M288 120 L392 224 L168 448 L64 344 Z M48 368 L144 464 L24 488 Z"/></svg>)";

const char* const caretDownSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 512">)"
    R"(<path d="M24 192 H296 L160 344 Z"/></svg>)";

const char* const caretRightSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 512">)"
    R"(<path d="M72 112 L216 256 L72 400 Z"/></svg>)";

// Two nested outlines under the even-odd rule leave a ring 40 thick (radius 144 less 104). The
// knob's radius of 80 keeps a gap of 24 inside it.
const char* const switchOnSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 576 512">)"
    R"(<path fill-rule="evenodd" d="M160 112 H416 A144 144 0 0 1 416 400 H160 A144 144 0 0 1 160 112 Z M160 152 A104 104 0 0 0 160 360 H416 A104 104 0 0 0 416 152 Z"/>)"
    R"(<circle cx="416" cy="256" r="80"/></svg>)";

// The track must match the one in switchOnSvg, so that only the knob moves, from x 416 to 160,
// when the state flips.
const char* const switchOffSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 576 512">)"
    R"(<path fill-rule="evenodd" d="M160 112 H416 A144 144 0 0 1 416 400 H160 A144 144 0 0 1 160 112 Z M160 152 A104 104 0 0 0 160 360 H416 A104 104 0 0 0 416 152 Z"/>)"
    R"(<circle cx="160" cy="256" r="80"/></svg>)";
} // namespace

// The pointer refers to a string literal: it stays valid for the whole run and must not be freed.
const char* getSvgText (Id id) noexcept
{
    switch (id)
    {
        case Id::factorySource:   return factorySvg;
        case Id::userSource:      return userSvg;
        case Id::pinnedToggle:    return pinSvg;
        case Id::favouriteToggle: return heartSvg;
        case Id::resizerGrip:     return gripSvg;
        case Id::trashCan:        return trashSvg;
        case Id::checkMark:       return checkSvg;
        case Id::cross:           return crossSvg;
        case Id::pen:             return penSvg;
        case Id::caretDown:       return caretDownSvg;
        case Id::caretRight:      return caretRightSvg;
        case Id::switchOn:        return switchOnSvg;
        case Id::switchOff:       return switchOffSvg;
    }

    // Reached only by a value outside the enum, such as 13 cast to Id, which then shows as a
    // cross.
    return crossSvg;
}

// Parses the text anew on each call, so the caller owns a separate drawable and can recolour it
// without touching other icons.
std::unique_ptr<juce::Drawable> create (Id id)
{
    const char* text = getSvgText (id);
    auto drawable = createDrawableFromSvg (text, (int) std::strlen (text));

    // Every text above parses; an empty drawable keeps callers simple should one ever not.
    if (drawable == nullptr)
        return std::make_unique<juce::DrawableComposite>();

    return drawable;
}

std::unique_ptr<juce::Drawable> createRecoloured (Id id, juce::Colour colour)
{
    auto drawable = create (id);
    // Only exact black is replaced, so a shape given another fill in its text would keep that
    // fill. The pointer needs no check, since create puts an empty composite in place of null.
    drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}
} // namespace BrowserIcons
