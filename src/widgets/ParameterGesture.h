#pragma once

#include "parameters/Parameter.h"

#include <utility>

// The change gesture a widget opened on one parameter, so the host sees every touch as one
// begin/end pair. Ends the gesture it still holds when it goes; a widget whose teardown order
// matters still calls end() itself at the right point.
//
// Message thread only.
class ParameterGesture
{
public:
    ParameterGesture() = default;
    ~ParameterGesture() { end(); }

    // Opens a gesture on p unless one is already open (or p is null); false if nothing opened.
    bool beginIfIdle (Parameter* p)
    {
        if (parameter != nullptr || p == nullptr)
            return false;

        parameter = p;
        p->beginChangeGesture();
        return true;
    }

    // Keeps an open gesture on p as it is; otherwise ends the open one and opens one on p.
    void switchTo (Parameter* p)
    {
        if (p == parameter)
            return;

        end();
        beginIfIdle (p);
    }

    // Ends the gesture this object opened, at most once.
    void end()
    {
        if (auto* p = std::exchange (parameter, nullptr))
            p->endChangeGesture();
    }

    bool isOpen() const noexcept { return parameter != nullptr; }
    Parameter* get() const noexcept { return parameter; }

private:
    Parameter* parameter = nullptr;

    ParameterGesture (const ParameterGesture&) = delete;
    ParameterGesture& operator= (const ParameterGesture&) = delete;
};
