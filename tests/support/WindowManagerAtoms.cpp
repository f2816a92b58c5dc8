#include "support/WindowManagerAtoms.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace testing_support
{
// A bare X server (Xvfb without a window manager) knows none of the window-manager atoms
// until some client names them, and JUCE looks several of them up only "if they exist" when
// it connects, then sets window properties with them regardless (an X BadAtom error). So
// the atoms are made before JUCE connects, on a connection kept open so that the server
// does not reset and forget them. libX11 is the library JUCE itself loads.
void makeWindowManagerAtoms()
{
    static void* connection = nullptr;

    if (connection != nullptr || std::getenv ("DISPLAY") == nullptr)
        return;

    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return;

    // Like JUCE's own applications, the tests outlive X errors: Xlib's default handler ends
    // the process, and a window another process just closed (found while JUCE looks for the
    // window under the pointer) is enough to raise one.
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto setErrorHandler = (SetErrorHandler) dlsym (x11, "XSetErrorHandler"))
        setErrorHandler ([] (void*, void*) { return 0; });

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using Flush = int (*) (void*);
    auto openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
    auto internAtom = (InternAtom) dlsym (x11, "XInternAtom");
    auto flush = (Flush) dlsym (x11, "XFlush");
    if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
        return;

    connection = openDisplay (nullptr);
    if (connection == nullptr)
        return;

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_SKIP_TASKBAR",
                        "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        internAtom (connection, name, 0);

    flush (connection);
}
} // namespace testing_support
