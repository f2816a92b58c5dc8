/*
 * Routes MIDI control changes to parameters through one atomic pointer per controller.
 * handleController first settles any learning, which may move the learn target onto the incoming
 * controller, and then sets the parameter found in that slot. beginLearn and endLearn change only
 * the learn target; the slots wait for the next controller message. A parameter belongs in one
 * slot at most, which findSlot relies on when it returns the first match. Maps are stored as XML
 * by parameter name, so a renamed parameter loses its saved controller.
 */
#include "parameters/MidiControlMap.h"
#include "parameters/CheckedWriter.h"
#include "parameters/BoundedXml.h"

MidiControlMap::MidiControlMap (ParameterManager* manager) : parameterManager (manager)
{
    // Before C++20 a default-constructed atomic holds no defined value, so the slots are cleared
    // before any search reads them.
    for (auto& slot : slots)
        slot.store (nullptr);
}

bool MidiControlMap::isControllable (const Parameter* p)
{
    if (p == nullptr)
        return false;
    return dynamic_cast<const FloatParameter*> (p) != nullptr || dynamic_cast<const IntParameter*> (p) != nullptr
           || dynamic_cast<const BoolParameter*> (p) != nullptr;
}

juce::String MidiControlMap::fileExtensionFor (const juce::String& productShortCode)
{
    return "." + productShortCode.toLowerCase() + "ccmap";
}

int MidiControlMap::findSlot (const Parameter* p) const noexcept
{
    if (p == nullptr)
        return -1;
    for (int cc = 0; cc < numControllers; ++cc)
        if (slots[(size_t) cc].load() == p)
            return cc;
    return -1;
}

int MidiControlMap::getControllerFor (const Parameter* p) const noexcept { return findSlot (p); }

Parameter* MidiControlMap::getParameterFor (int controller) const noexcept
{
    return juce::isPositiveAndBelow (controller, numControllers) ? slots[(size_t) controller].load() : nullptr;
}

int MidiControlMap::assign (Parameter* p, int controller)
{
    // A refused request returns the current controller as well, so the result does not tell
    // whether the assignment took place.
    const int previous = findSlot (p);
    if (p == nullptr || previous == controller)
        return previous;

    // -1 asks to clear the assignment and skips both the range and the kind check.
    if (controller != -1 && (! juce::isPositiveAndBelow (controller, numControllers) || ! isControllable (p)))
        return previous;

    // Emptying the old slot first keeps this call from ever holding the parameter in two slots. A
    // parameter that held the new slot loses its controller.
    if (previous >= 0)
        slots[(size_t) previous].exchange (nullptr);
    if (controller != -1)
        slots[(size_t) controller].exchange (p);
    return previous;
}

void MidiControlMap::handleController (const juce::MidiMessage& message) noexcept
{
    // A control change has three bytes: status, controller, value. The status is not checked here,
    // so callers must pass control changes only.
    if (message.getRawDataSize() < 3)
        return;
    const auto* data = message.getRawData();
    handleController ((int) data[1], (int) data[2]);
}

void MidiControlMap::handleController (int controller, int value) noexcept
{
    if (! juce::isPositiveAndBelow (controller, numControllers))
        return;

    // Raised before the slot is looked at, so controllers without a parameter count as activity
    // too.
    controllerActivity.store (1);

    auto* target = learnTarget.load();

    // The learn state follows the learn target lazily, at each controller message. A message
    // while nothing learns ends the earlier learning: its displaced parameter stays without the
    // controller, and learning the same parameter again starts over. Learning it again with no
    // message in between goes on where it stopped, unless its controller was changed meanwhile
    // (cleared, taken back, another map read): what it learnt then no longer stands.
    const bool stale = target != nullptr
                       && (learntController >= 0 ? slots[(size_t) learntController].load() != target
                                                 : findSlot (target) >= 0);

    if (target != lastLearnTarget || stale)
    {
        lastLearnTarget = target;
        learntController = findSlot (target);
        displacedParameter = nullptr;
    }

    // Example: P has no controller and learns while 7 moves, then 10. The first message puts P in
    // slot 7 and remembers its former parameter Q; the second gives slot 7 back to Q and puts P in
    // slot 10. Brushing a wrong controller thus does not cost Q its assignment.
    if (target != nullptr && learntController != controller)
    {
        if (learntController != -1)
        {
            // A parameter holds one controller at most: one that has another by now stays there.
            auto* back = displacedParameter != nullptr && findSlot (displacedParameter) < 0 ? displacedParameter : nullptr;
            slots[(size_t) learntController].exchange (back);
        }

        displacedParameter = slots[(size_t) controller].exchange (target);
        learntController = controller;
    }

    // Coming after the learn step, this lets the message that teaches a controller also set the
    // parameter. A value of 64 gives about 0.504.
    if (auto* p = slots[(size_t) controller].load())
        p->setNormalisedValue ((float) juce::jlimit (0, 127, value) * (1.0f / 127.0f), true);
}

void MidiControlMap::beginLearn (Parameter* p)
{
    // A text parameter would be rewritten by a number: it never learns a controller.
    if (p != nullptr && ! isControllable (p))
        return;

    // A new target replaces a running one without a call to onLearnEnded.
    learnTarget.exchange (p);
    if (onLearnStarted)
        onLearnStarted();
}

void MidiControlMap::endLearn()
{
    // Ending twice calls onLearnEnded once only.
    if (learnTarget.load() == nullptr)
        return;
    learnTarget.exchange (nullptr);
    if (onLearnEnded)
        onLearnEnded();
}

std::unique_ptr<juce::XmlElement> MidiControlMap::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("MidiControlMap");
    xml->setAttribute ("name", name);
    for (int cc = 0; cc < numControllers; ++cc)
    {
        // Empty slots are not written; reading clears the whole map first, so a missing entry
        // means unassigned.
        if (auto* p = slots[(size_t) cc].load())
        {
            auto* child = xml->createNewChildElement ("assign");
            child->setAttribute ("CC", juce::String (cc));
            child->setAttribute ("param", p->getName());
        }
    }
    return xml;
}

bool MidiControlMap::accepts (const Parameter* p) const
{
    return p != nullptr && isControllable (p) && (parameterManager == nullptr || parameterManager->isOrdinaryParameter (p));
}

bool MidiControlMap::readFromXml (const juce::XmlElement* element)
{
    if (element == nullptr)
        return false;
    if (! element->getTagName().equalsIgnoreCase ("MidiControlMap") && ! element->getTagName().equalsIgnoreCase ("MidiCCMap"))
        return false;

    // Only a map that has a name insists on it; either attribute may carry it.
    if (name.isNotEmpty())
    {
        if (! element->getStringAttribute ("name").equalsIgnoreCase (name)
            && ! element->getStringAttribute ("application").equalsIgnoreCase (name))
            return false;
    }

    // Clearing comes after the last refusal, so a rejected element leaves the map as it was.
    // Entries skipped below do not fail the read: an element without usable entries empties the
    // map and returns true.
    for (auto& slot : slots)
        slot.exchange (nullptr);

    for (auto* child : element->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("assign") || parameterManager == nullptr)
            continue;

        auto* p = parameterManager->getParameterByName (child->getStringAttribute ("param"));
        if (! accepts (p))
            continue;

        // A missing number counts as controller 0. When two entries name the same controller, the
        // later one takes it; when two name the same parameter, it moves to the later controller.
        const int cc = child->getIntAttribute ("CC", 0);
        if (juce::isPositiveAndBelow (cc, numControllers))
            assign (p, cc);
    }

    return true;
}

bool MidiControlMap::loadFromFile (const juce::File& file)
{
    const auto root = BoundedXml::parseFile (file, BoundedXml::maxSettingsBytes);
    // A null root is refused before anything is cleared.
    return readFromXml (root.get());
}

bool MidiControlMap::saveToFile (const juce::File& file) const
{
    // An extension already there is replaced: "live.xml" is written as "live.bvccmap".
    const auto target = file.withFileExtension (getDefaultFileExtension());
    const auto xml = createXml();
    return xml != nullptr && CheckedWriter::replaceWithText (target, xml->toString());
}
