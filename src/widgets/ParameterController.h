#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "parameters/Parameter.h"

class ParameterManager;

// Mixin that ties a widget to one or more engine parameters. The widget hears every change of
// a bound parameter on the message thread (once per burst of changes) through
// updateFromParameter, and tells its own listeners when the user operated it.
//
// Message thread only, except binding, which may run on the skin-loading thread while that
// thread holds the message-manager lock.
class ParameterController : public Parameter::Listener
{
public:
    // Follows the user's actions on a bound widget (the editor registers itself).
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterControllerChanged (ParameterController* controller) = 0;
    };

    ParameterController() = default;
    ~ParameterController() override;

    // Parameter::Listener
    void parameterChanged (Parameter* parameter) override;
    void gestureBegan (Parameter*) override {}
    void gestureEnded (Parameter*) override {}

    // Whether this widget can bind the parameter's kind.
    virtual bool acceptsParameter (Parameter* parameter);
    // Refreshes the widget from the parameter's current value.
    virtual void updateFromParameter (Parameter* parameter);
    // Adapts the widget to a newly bound parameter (range, items).
    virtual void parameterAdded (Parameter* parameter);
    // Told when addParameter refused a parameter (also a null one).
    virtual void parameterRejected (Parameter* parameter);

    // Binds one parameter: false (and parameterRejected) for null, an unaccepted kind or a
    // parameter that is already bound.
    bool addParameter (Parameter* parameter);
    void removeAllParameters();

    // Binds the parameter named by the element's "param"; false when there is none or the
    // manager does not know the name.
    bool bindFromSkin (const juce::ValueTree& element, ParameterManager* manager);
    // Binds every "param" child (attribute "name") of a "parameters" element, in order.
    void bindListFromSkin (const juce::ValueTree& parametersElement, ParameterManager* manager);

    // A null listener and a second registration of the same listener are ignored.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    // Calls parameterControllerChanged on every listener, last registered first.
    void notifyListeners();

    const juce::Array<Parameter*>& getParameters() const noexcept { return parameters; }
    Parameter* getParameter (int i = 0) const noexcept { return parameters[i]; }
    int getNumParameters() const noexcept { return parameters.size(); }
    bool isBound() const noexcept { return ! parameters.isEmpty(); }
    int getNumListeners() const noexcept { return listeners.size(); }

    // True while updateFromParameter runs from a parameter change or a new binding: a widget
    // whose own value setter reports back (a slider or button with notification) checks it
    // so that showing the parameter's value never writes the value back to the parameter.
    bool isUpdatingFromParameter() const noexcept { return updatingDepth > 0; }

    // The editor's double-click reset acts only when this is true.
    bool resetOnDoubleClick = true;

protected:
    juce::Array<Parameter*> parameters;
    juce::ListenerList<Listener> listeners;

private:
    void refreshFrom (Parameter* parameter);

    int updatingDepth = 0;

    JUCE_DECLARE_NON_COPYABLE (ParameterController)
};
