/*
 * Keeps the installed prompt in an atomic pointer, so it can be set and read from any thread, and
 * supplies the answers that stand when nobody can be asked.
 */
#include "foundation/core/Prompt.h"

#include <atomic>

namespace
{
std::atomic<IPrompt*> InstalledPrompt{nullptr};
}

bool IPrompt::InputPassword(const QString&, QString&, const QString&)
{
  return false;
}

bool IPrompt::InputLogin(const QString&, QString&, QString&, bool&)
{
  return false;
}

bool IPrompt::ShowMessage(const QString&, const QString&, bool&)
{
  return false;
}

bool IPrompt::ChooseOne(const QString&, const QString&, const QString&, bool, int&)
{
  return false;
}

void SetPrompt(IPrompt* prompt)
{
  InstalledPrompt = prompt;
}

IPrompt* GetPrompt()
{
  return InstalledPrompt;
}

int PromptMessageBox(const QString& text, const QString& caption, int flags)
{
  if (IPrompt* prompt = InstalledPrompt.load())
    return prompt->MessageBox(text, caption, flags);
  // The low four bits choose the buttons: MB_YESNO | MB_ICONERROR is 0x14, leaving 0x04 and so
  // IDNO.
  switch (flags & 0x0F)
  {
  case MB_OK:
    return IDOK;
  case MB_YESNO:
    return IDNO;
  default:
    return IDCANCEL;
  }
}
