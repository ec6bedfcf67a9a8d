#include "platform/desktop/XErrors.h"

#ifdef ZELK_HAVE_XTST
namespace
{
// The error the requests met, read after XSync; one run at a time on the main thread.
int ErrorMet = 0;
int NoteError(Display*, XErrorEvent* Event)
{
  ErrorMet = Event->error_code;
  return 0;
}
}

int XErrorOf(Display* Connection, const std::function<void()>& Requests)
{
  XSync(Connection, False);
  ErrorMet = 0;
  auto* Previous = XSetErrorHandler(NoteError);
  Requests();
  XSync(Connection, False);
  XSetErrorHandler(Previous);
  return ErrorMet;
}
#endif
