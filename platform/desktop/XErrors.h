#pragma once

#ifdef ZELK_HAVE_XTST
#include <X11/Xlib.h>

#include <functional>

// Runs Requests on the connection and answers the code of the X error they met, 0 for none:
// the requests are waited for (XSync), and their errors noted instead of ending the program as
// Xlib's own handler does. On the main thread only.
int XErrorOf(Display* Connection, const std::function<void()>& Requests);
#endif
