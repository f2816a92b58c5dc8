/*
 * Shows a piano keyboard drawn from film strips and keeps a pressed flag per note beside the MIDI
 * keyboard state it plays into. The mouse callbacks set the flags at once, and the timer tick
 * copies them from the MIDI state, so notes from elsewhere show up too. Both routes end in
 * setKeyDown(), which lets the displayed keys choose a new frame from their own flag and those of
 * their neighbours. Painting draws the frame already chosen, with the black key shadows on top.
 * Both constructors create the 128 keys first, as later steps index into them.
 */
#include "widgets/ImgKeyboard.h"

#include "parameters/ParameterManager.h"
#include "widgets/AttributeReaders.h"
#include "widgets/Skin.h"
#include "widgets/SkinElementTypes.h"
#include "widgets/SkinLimits.h"


namespace
{
const juce::Identifier firstKeyAttribute ("firstKey");
const juce::Identifier lastKeyAttribute ("lastKey");
const juce::Identifier leftAttribute ("left");
const juce::Identifier rightAttribute ("right");
const juce::Identifier shadowAttribute ("blackKeyShadow");
const juce::Identifier shadowOffsetXAttribute ("blackKeyShadowOfsX");
const juce::Identifier shadowOffsetYAttribute ("blackKeyShadowOfsY");

// Neighbours beyond the keyboard count as released, so more than this many changes nothing.
constexpr int maxNeighbours = 127;
// Frame numbers saturate here; no strip has that many frames.
constexpr juce::int64 frameNumberCap = (juce::int64) 1 << 40;

// The same state on every call for one keyboard.
juce::MidiKeyboardState& stateOf (Skin& skin, std::unique_ptr<juce::MidiKeyboardState>& ownState)
{
    // The skin constructor calls this twice, for the base and for the reference member. Looking at
    // ownState first makes the second call find the state that the first one created.
    if (ownState != nullptr)
        return *ownState;

    if (auto* manager = skin.getParameterManager())
        return manager->getKeyboardState();

    ownState = std::make_unique<juce::MidiKeyboardState>();
    return *ownState;
}

// A skin coordinate, bounded so that adding an image size to it stays within int.
int readCoordinate (const juce::ValueTree& element, const juce::Identifier& attribute)
{
    return juce::jlimit (-SkinLimits::maxCoordinate, SkinLimits::maxCoordinate, readInt (element, attribute));
}

// Index of a black key's shadow pair in the shadow strip (C#, D#, F#, G#, A#).
int shadowFrameOf (int note) noexcept
{
    // A black key has two adjacent frames, released and then pressed. Note 66 gives 66 % 12 = 6
    // and so frame 4, with frame 5 as its pressed look. White keys give -1, which isBlackNote()
    // relies on.
    switch (note % 12)
    {
        case 1: return 0;
        case 3: return 2;
        case 6: return 4;
        case 8: return 6;
        case 10: return 8;
        default: return -1;
    }
}
} // namespace

//==============================================================================
ImgKeyboard::Key::Key (ImgKeyboard& owner, int noteNumber)
    : note (noteNumber), keyboard (owner)
{
}

ImgKeyboard::Key::~Key()
{
    stopTimer();
}

bool ImgKeyboard::Key::updateFrame (int changedNote)
{
    if (! hasImage())
        return false;

    // With left 1 and right 2, key 60 reacts to notes 59 to 62; a change further away cannot alter
    // its frame.
    if (changedNote < note - left || changedNote > note + right)
        return false;

    juce::int64 c = 0;

    auto addBit = [&c, this] (int n)
    {
        // A note outside 0 to 127 still adds a 0 bit, so keys at either end number their frames
        // like the others. The cap keeps the repeated doubling from overflowing when there are
        // many neighbours.
        const bool on = n >= 0 && n < 128 && keyboard.isKeyDown (n);
        c = juce::jmin (frameNumberCap, 2 * c + (on ? 1 : 0));
    };

    // The neighbours' flags form a binary number, from the farthest right neighbour down to the
    // farthest left one. With left 1 and right 1, the right neighbour counts 2 and the left one
    // counts 1.
    for (int n = note + right; n > note; --n)
        addBit (n);

    for (int n = note - 1; n >= note - left; --n)
        addBit (n);

    // The key's own press selects the second half of the strip. With 8 frames the offset is 4, so
    // in the example above a pressed key whose right neighbour alone is down shows frame 2 + 4 =
    // 6.
    if (down)
        c += pressedOffset;

    // A strip with fewer frames than the bits can address shows its last frame instead of reading
    // past the image.
    setFrame ((int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (strip.numFrames - 1, 0), c));
    return true;
}

void ImgKeyboard::Key::draw (juce::Graphics& g) const
{
    if (! hasImage())
        return;

    const auto source = strip.getFrameBounds (currentFrame);
    // drawImage() takes its opacity from the current colour, so an opaque one is set in case
    // earlier drawing left a transparent one.
    g.setColour (juce::Colour (0xffffffff));
    g.drawImage (strip.image, x, y, strip.frameWidth, strip.frameHeight,
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

//==============================================================================
ImgKeyboard::ImgKeyboard (juce::MidiKeyboardState& state, const juce::String& name)
    : juce::MidiKeyboardComponent (state, juce::KeyboardComponentBase::horizontalKeyboard),
      keyboardState (state)
{
    initialise();
    setName (name);
}

ImgKeyboard::ImgKeyboard (const juce::ValueTree& element, Skin& skin)
    : juce::MidiKeyboardComponent (stateOf (skin, ownState), juce::KeyboardComponentBase::horizontalKeyboard),
      keyboardState (stateOf (skin, ownState))
{
    initialise();

    const auto position = readPosition (element);
    setTopLeftPosition (position);
    const auto size = readSizeWH (element);
    setSize (size.x, size.y);

    const int lastKey = element.hasProperty (lastKeyAttribute) ? readInt (element, lastKeyAttribute) : 127;
    const int firstKey = readInt (element, firstKeyAttribute);

    if (firstKey != getRangeStart() || lastKey != getRangeEnd())
        setAvailableRange (juce::jlimit (0, 127, firstKey), juce::jlimit (0, 127, lastKey));

    // Children describe the keys from the first of the range on; those past note 127 have no key.
    int note = getRangeStart();

    for (const auto& child : element)
    {
        if (note > 127)
            break;

        // With firstKey 36 the first child describes note 36 and the second note 37. Children
        // beyond lastKey still fill their keys, which are then not displayed.
        auto& key = *keys[(size_t) note++];
        key.x = readCoordinate (child, SkinAttributes::x);
        key.y = readCoordinate (child, SkinAttributes::y);
        key.loadStripFromSkin (child, skin);
        key.right = juce::jlimit (0, maxNeighbours, readInt (child, rightAttribute));
        key.left = juce::jlimit (0, maxNeighbours, readInt (child, leftAttribute));
        // Needs the strip loaded above, because the offset is half of its frame count.
        key.pressedOffset = key.strip.numFrames / 2;
    }

    // The black keys' hit areas end where their images end.
    int firstWhite = -1;
    int firstBlack = -1;

    // The first key of each colour stands for the rest of its colour in the length ratio below.
    for (int n = getRangeStart(); n <= getRangeEnd(); ++n)
    {
        if (isBlackNote (n))
        {
            if (firstBlack < 0)
                firstBlack = n;
        }
        else if (firstWhite < 0)
        {
            firstWhite = n;
        }
    }

    if (firstWhite >= 0 && firstBlack >= 0 && keys[(size_t) firstWhite]->hasImage() && keys[(size_t) firstBlack]->hasImage())
    {
        // Black frames 80 high over white frames 120 high give about 0.67. Both keys need an
        // image, since the heights come from their strips.
        const float ratio = (float) keys[(size_t) firstBlack]->strip.frameHeight
                            / (float) keys[(size_t) firstWhite]->strip.frameHeight;
        // JUCE takes proportions of the white key's length only.
        setBlackNoteLengthProportion (juce::jlimit (0.0f, 1.0f, ratio));
    }

    shadowStrip = ImageStrip (skin, element, shadowAttribute);
    shadowOffsetY = readCoordinate (element, shadowOffsetYAttribute);
    shadowOffsetX = readCoordinate (element, shadowOffsetXAttribute);
}

void ImgKeyboard::initialise()
{
    for (int i = 0; i < 128; ++i)
        keys[(size_t) i] = std::make_unique<Key> (*this, i);

    // Typing plays nothing.
    clearKeyMappings();

    // An alpha of 00 makes these colours fully transparent, so the base puts no white fill, shadow
    // or separator line behind or between the key images.
    setColour (juce::MidiKeyboardComponent::whiteNoteColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::MidiKeyboardComponent::shadowColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, juce::Colour (0x00FFFFFF));
}

// The base owns the timer privately and stops it in its own destructor; ticks run on the
// message thread, so none can arrive while this one runs.
ImgKeyboard::~ImgKeyboard() = default;

bool ImgKeyboard::isBlackNote (int note) noexcept
{
    return shadowFrameOf (note) >= 0;
}

bool ImgKeyboard::isKeyDown (int note) const noexcept
{
    return note >= 0 && note < 128 && keys[(size_t) note] != nullptr && keys[(size_t) note]->down;
}

void ImgKeyboard::setKeyDown (int note, bool down)
{
    // The range check also absorbs a heldNote of -1 passed in by the mouse callbacks. The flag has
    // to change before the loop, because updateFrame() reads it for this key and for its
    // neighbours.
    if (note >= 0 && note < 128 && keys[(size_t) note]->down != down)
    {
        keys[(size_t) note]->down = down;

        for (int i = getRangeStart(); i <= getRangeEnd(); ++i)
            if (keys[(size_t) i]->updateFrame (note))
                repaint (getRectangleForKey (i).getSmallestIntegerContainer());
    }

    // Shadows may reach beyond the rectangle of the changed key, so the whole component is
    // repainted.
    repaint();
}

//==============================================================================
juce::Range<float> ImgKeyboard::getKeyPosition (int midiNoteNumber, float keyWidth) const
{
    if (midiNoteNumber >= 0 && midiNoteNumber < 128 && keys[(size_t) midiNoteNumber] != nullptr)
    {
        // The base uses this range for key rectangles and hit testing, so an image key is hit
        // where it is drawn. At x 40 with a frame 22 wide it spans 40 to 62, whatever keyWidth
        // says.
        const auto& key = *keys[(size_t) midiNoteNumber];

        if (key.hasImage())
            return { (float) key.x, (float) (key.x + key.strip.frameWidth) };
    }

    return juce::MidiKeyboardComponent::getKeyPosition (midiNoteNumber, keyWidth);
}

void ImgKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                 bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // An image key ignores area, isDown and isOver: its place comes from the skin and its look
    // from the frame that updateFrame() chose.
    if (midiNoteNumber >= 0 && midiNoteNumber < 128 && keys[(size_t) midiNoteNumber]->hasImage())
        keys[(size_t) midiNoteNumber]->draw (g);
    else
        juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);
}

void ImgKeyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                 bool isDown, bool isOver, juce::Colour noteFillColour)
{
    if (midiNoteNumber >= 0 && midiNoteNumber < 128 && keys[(size_t) midiNoteNumber]->hasImage())
        keys[(size_t) midiNoteNumber]->draw (g);
    else
        juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);
}

void ImgKeyboard::paintOverChildren (juce::Graphics& g)
{
    if (shadowStrip.isEmpty())
        return;

    for (int n = getRangeStart(); n <= getRangeEnd(); ++n)
    {
        const int k = shadowFrameOf (n);

        if (k < 0)
            continue;

        const int s = (int) getKeyPosition (n, 0.0f).getStart();
        // The pressed shadow directly follows the released one in the strip.
        const auto source = shadowStrip.getFrameBounds (isKeyDown (n) ? k + 1 : k);
        g.drawImage (shadowStrip.image, s + shadowOffsetX, shadowOffsetY, source.getWidth(), source.getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }
}

//==============================================================================
bool ImgKeyboard::mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent&)
{
    // Sets the flag now instead of leaving it to the next timer tick. Returning true lets the base
    // play the note into the keyboard state.
    setKeyDown (midiNoteNumber, true);
    heldNote = midiNoteNumber;
    return true;
}

bool ImgKeyboard::mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent&)
{
    // Releases the old key before pressing the new one, so a glide leaves no trail of pressed
    // keys. If both are the same note it ends up pressed again.
    setKeyDown (heldNote, false);
    setKeyDown (midiNoteNumber, true);
    heldNote = midiNoteNumber;
    return true;
}

void ImgKeyboard::mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent&)
{
    // A release over another key than the held one releases both.
    if (heldNote != midiNoteNumber)
        setKeyDown (heldNote, false);

    setKeyDown (midiNoteNumber, false);
    heldNote = -1;
}

void ImgKeyboard::followKeyboardState()
{
    const int channels = getMidiChannelsToDisplay();

    for (int i = getRangeStart(); i <= getRangeEnd(); ++i)
    {
        const bool on = i < 128 && keyboardState.isNoteOnForChannels (channels, i);

        // setKeyDown() repaints even when nothing changed, so it is called just for the keys whose
        // flag differs from the MIDI state.
        if (on != keys[(size_t) i]->down)
            setKeyDown (i, on);
    }
}

void ImgKeyboard::timerCallback()
{
    // The base still needs its own tick, as it tracks separately which notes it has drawn as down.
    followKeyboardState();
    juce::MidiKeyboardComponent::timerCallback();
}
