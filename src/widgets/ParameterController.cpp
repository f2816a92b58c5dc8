// GCC 12 takes juce::ListenerList's self-unlinking walk iterator for a dangling pointer.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wpragmas"
    #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

#include "widgets/ParameterController.h"

#include "parameters/ParameterManager.h"

ParameterController::~ParameterController()
{
    // The array holds raw pointers, so bound parameters must outlive this object. Unregistering
    // here keeps them from calling a destroyed listener.
    removeAllParameters();
    listeners.clear();
}

void ParameterController::parameterChanged (Parameter* parameter)
{
    // Only bound parameters reach here; the async list calls once per burst of changes and the
    // widget reads the current (latest) value.
    if (parameter != nullptr && parameters.contains (parameter))
        refreshFrom (parameter);
}

bool ParameterController::acceptsParameter (Parameter*) { return true; }
void ParameterController::updateFromParameter (Parameter*) {}
void ParameterController::parameterAdded (Parameter*) {}
void ParameterController::parameterRejected (Parameter*) {}

void ParameterController::refreshFrom (Parameter* parameter)
{
    // A counter rather than a flag: if a widget's update triggers another refresh, the depth goes
    // 0, 1, 2, 1, 0 and isUpdatingFromParameter() stays true until the outermost one returns.
    ++updatingDepth;
    updateFromParameter (parameter);
    --updatingDepth;
}

bool ParameterController::addParameter (Parameter* parameter)
{
    // Null is tested first, so acceptsParameter is not called with it, but an override of
    // parameterRejected must cope with null. A duplicate is refused too, which keeps one entry and
    // one registration per parameter.
    if (parameter == nullptr || ! acceptsParameter (parameter) || parameters.contains (parameter))
    {
        parameterRejected (parameter);
        return false;
    }

    // parameterAdded comes before the refresh so that range or items are in place when the value
    // is shown, and it can already find the parameter in the list.
    parameters.add (parameter);
    parameterAdded (parameter);
    refreshFrom (parameter);
    parameter->addAsyncListener (this);
    return true;
}

void ParameterController::removeAllParameters()
{
    for (auto* p : parameters)
        p->removeAsyncListener (this);

    // Once the list is empty, parameterChanged ignores a late call, as its contains test fails.
    parameters.clear();
}

bool ParameterController::bindFromSkin (const juce::ValueTree& element, ParameterManager* manager)
{
    static const juce::Identifier paramId ("param");

    if (! element.hasProperty (paramId))
        return false;

    // Without a manager this stays null and addParameter reports the refusal; a missing attribute
    // returned above without parameterRejected.
    Parameter* parameter = nullptr;
    if (manager != nullptr)
        parameter = manager->getParameterByName (element.getProperty (paramId).toString());

    return addParameter (parameter);
}

void ParameterController::bindListFromSkin (const juce::ValueTree& parametersElement, ParameterManager* manager)
{
    static const juce::Identifier parametersType ("parameters");
    static const juce::Identifier paramType ("param");
    static const juce::Identifier nameId ("name");

    if (! parametersElement.isValid() || ! parametersElement.hasType (parametersType))
        return;

    for (const auto& child : parametersElement)
    {
        if (! child.hasType (paramType))
            continue;

        // A refused entry does not stop the loop or leave a gap: if the second of three is
        // refused, the third becomes getParameter (1).
        Parameter* parameter = nullptr;
        if (manager != nullptr)
            parameter = manager->getParameterByName (child.getProperty (nameId).toString());

        addParameter (parameter);
    }
}

void ParameterController::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void ParameterController::removeListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.remove (listener);
}

void ParameterController::notifyListeners()
{
    listeners.call ([this] (Listener& l) { l.parameterControllerChanged (this); });
}
