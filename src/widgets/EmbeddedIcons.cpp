/*
 * Keeps a set of icons as SVG text inside the program and turns them into drawables on request.
 * Both getSvgText and getSvgSize go through textFor, so the pointer and the length for an id
 * belong to the same text. create hands the two to createDrawableFromSvg and gives the caller
 * ownership of the result, which callers should check for null. The texts are constants that live
 * as long as the program, so their pointers never need freeing.
 */
#include "widgets/EmbeddedIcons.h"
#include "widgets/DefaultLookAndFeel.h"

#include <cstring>

namespace
{
// None of the shapes in these texts names a fill colour, so by SVG's rules they are black.
const char folderSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<path d="M32 104 Q32 64 72 64 H184 Q200 64 212 76 L248 112 H440 Q480 112 480 152 V176 H32 Z"/>
<path d="M32 208 H480 V408 Q480 448 440 448 H72 Q32 448 32 408 Z"/>
</svg>)svg";

// The even-odd rule turns the inner contour into a hole, leaving a page outline; the later paths
// add the folded corner and three lines of text.
const char documentSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 384 512">
<path fill-rule="evenodd" d="M40 0 H248 L384 136 V472 Q384 512 344 512 H40 Q0 512 0 472 V40 Q0 0 40 0 Z M48 48 V464 H336 V176 H208 V48 Z"/>
<path d="M256 64 L320 128 H256 Z"/>
<path d="M88 240 H296 V272 H88 Z M88 320 H296 V352 H88 Z M88 400 H232 V432 H88 Z"/>
</svg>)svg";

// A rounded triangle pointing down.
const char comboArrowSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 512">
<path d="M24 184 Q8 184 20 200 L148 344 Q160 356 172 344 L300 200 Q312 184 296 184 Z"/>
</svg>)svg";

// Two bars of 304 by 48 cross at (160, 256) and are turned by 45 degrees about that point. The svg
// delimiter matters here: the transform contains a bracket followed by a quote, which would end a
// plain raw string.
const char closeCrossSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 512">
<g transform="rotate(45 160 256)">
<rect x="136" y="104" width="48" height="304" rx="12"/>
<rect x="8" y="232" width="304" height="48" rx="12"/>
</g>
</svg>)svg";

// The head and the 144-wide stem are both centred on x 224, the middle of the view box.
const char goUpArrowSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512">
<path d="M224 40 L424 240 H296 V472 H152 V240 H24 Z"/>
</svg>)svg";

// Mirror image of the right-pointing triangle below, x 216 and 40 changing places; edit both
// together to keep them a pair.
const char triangleLeftSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 512">
<path d="M216 112 V400 L40 256 Z"/>
</svg>)svg";

const char triangleRightSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 512">
<path d="M40 112 V400 L216 256 Z"/>
</svg>)svg";

// Three rows 120 units apart, each a square with a bar centred on its height.
const char enumDisplaySvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512">
<rect x="16" y="104" width="64" height="64" rx="12"/>
<rect x="112" y="112" width="320" height="48" rx="12"/>
<rect x="16" y="224" width="64" height="64" rx="12"/>
<rect x="112" y="232" width="320" height="48" rx="12"/>
<rect x="16" y="344" width="64" height="64" rx="12"/>
<rect x="112" y="352" width="320" height="48" rx="12"/>
</svg>)svg";

// Relies on the even-odd rule: the side holes and the two large frames are cut out of one solid
// strip. The lowest holes are only 16 high, so they end above the strip's bottom edge.
const char imgAnimSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<path fill-rule="evenodd" d="M96 16 H416 Q448 16 448 48 V464 Q448 496 416 496 H96 Q64 496 64 464 V48 Q64 16 96 16 Z M96 56 V104 H136 V56 Z M96 152 V200 H136 V152 Z M96 248 V296 H136 V248 Z M96 344 V392 H136 V344 Z M96 440 V456 H136 V440 Z M376 56 V104 H416 V56 Z M376 152 V200 H416 V152 Z M376 248 V296 H416 V248 Z M376 344 V392 H416 V344 Z M376 440 V456 H416 V440 Z M168 56 V240 H344 V56 Z M168 272 V456 H344 V272 Z"/>
</svg>)svg";

// Circles of radius 224 and 176 leave a ring 48 thick, with a separate disc of radius 112 inside
// it.
const char imgButtonSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<path fill-rule="evenodd" d="M256 32 A224 224 0 1 1 256 480 A224 224 0 1 1 256 32 Z M256 80 A176 176 0 1 0 256 432 A176 176 0 1 0 256 80 Z"/>
<circle cx="256" cy="256" r="112"/>
</svg>)svg";

// The pointer is a slot cut out of the disc, running from near the top to just below the centre.
const char imgKnobSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<path fill-rule="evenodd" d="M256 48 A208 208 0 1 1 256 464 A208 208 0 1 1 256 48 Z M232 96 V256 Q232 280 256 280 Q280 280 280 256 V96 Z"/>
</svg>)svg";

// Each cap is 96 wide and centred on its 24-wide rail, so moving a rail means moving its cap by
// the same amount.
const char imgMixerSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 448 512">
<rect x="60" y="32" width="24" height="448" rx="12"/>
<rect x="212" y="32" width="24" height="448" rx="12"/>
<rect x="364" y="32" width="24" height="448" rx="12"/>
<rect x="24" y="296" width="96" height="64" rx="12"/>
<rect x="176" y="120" width="96" height="64" rx="12"/>
<rect x="328" y="232" width="96" height="64" rx="12"/>
</svg>)svg";

const char imgSliderSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<rect x="24" y="240" width="464" height="32" rx="16"/>
<rect x="280" y="160" width="72" height="192" rx="16"/>
</svg>)svg";

// The hole of radius 80 shares its centre with the right-hand end cap of radius 128, leaving a rim
// of 48.
const char imgSwitchSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<path fill-rule="evenodd" d="M144 128 H368 A128 128 0 0 1 368 384 H144 A128 128 0 0 1 144 128 Z M368 176 A80 80 0 1 0 368 336 A80 80 0 1 0 368 176 Z"/>
</svg>)svg";

const char includeSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">
<path fill-rule="evenodd" d="M64 32 H448 Q480 32 480 64 V448 Q480 480 448 480 H64 Q32 480 32 448 V64 Q32 32 64 32 Z M80 80 V432 H432 V80 Z"/>
<rect x="144" y="144" width="224" height="224" rx="24"/>
</svg>)svg";

const char* textFor (EmbeddedIcons::Id id) noexcept
{
    using EmbeddedIcons::Id;
    // There is no default case, so compilers can warn when an enumerator is added without one.
    switch (id)
    {
        case Id::folder:                 return folderSvg;
        case Id::document:               return documentSvg;
        case Id::comboArrow:             return comboArrowSvg;
        case Id::closeCross:             return closeCrossSvg;
        case Id::goUpArrow:              return goUpArrowSvg;
        case Id::triangleLeft:           return triangleLeftSvg;
        case Id::triangleRight:          return triangleRightSvg;
        case Id::enumDisplayPlaceholder: return enumDisplaySvg;
        case Id::imgAnimPlaceholder:     return imgAnimSvg;
        case Id::imgButtonPlaceholder:   return imgButtonSvg;
        case Id::imgKnobPlaceholder:     return imgKnobSvg;
        case Id::imgMixerPlaceholder:    return imgMixerSvg;
        case Id::imgSliderPlaceholder:   return imgSliderSvg;
        case Id::imgSwitchPlaceholder:   return imgSwitchSvg;
        case Id::includePlaceholder:     return includeSvg;
    }
    // Reached only by a value with no case above. It falls back to the include placeholder, so the
    // result is never null.
    return includeSvg;
}
} // namespace

namespace EmbeddedIcons
{
const char* getSvgText (Id id) noexcept { return textFor (id); }

// Counts bytes without the terminating zero, and measures the text again on each call.
int getSvgSize (Id id) noexcept { return (int) std::strlen (textFor (id)); }

// Parses the text anew each time, so a caller that draws an icon often should keep the drawable.
std::unique_ptr<juce::Drawable> create (Id id)
{
    return createDrawableFromSvg (getSvgText (id), getSvgSize (id));
}

} // namespace EmbeddedIcons
