#pragma once

#include <exception>

#include "platform/core/Exception.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"

// Runs a step of a window's command; a failure is shown to the user as an error, as the window
// edge does with every failure, instead of leaving through the event loop.
template <typename F>
void Reported(F&& Step)
{
  try
  {
    Step();
  }
  catch (const std::exception& e)
  {
    const auto* Own = dynamic_cast<const Exception*>(&e);
    PromptMessageBox(Own ? Own->Message() : QString::fromUtf8(e.what()), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
  }
}
