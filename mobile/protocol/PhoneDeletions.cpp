/*
 * Decides whether a number of deletions is large enough to ask about, and asks the user if so.
 */
#include "PhoneDeletions.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"

namespace
{
constexpr int MassDeletionText = /*lang*/ 4241;
}

bool PhoneDeletions::IsMass(int Deleted, int Total)
{
  // Multiplying avoids a rounded quarter: 5 of 20 pass quietly, 6 of 20 do not, and neither does 1
  // of 3.
  return Deleted > MaxQuiet || (Deleted > 0 && Deleted * 4 > Total);
}

bool PhoneDeletions::Confirmed(int Deleted, int Total, const QString& Profile)
{
  if (!IsMass(Deleted, Total))
    return true;
  bool yes = false;
  MainThreadCall::Synchronize([&] {
    yes = PromptMessageBox(FormatText(GetLangStr(MassDeletionText), {QString::number(Deleted), QString::number(Total), Profile}),
                           GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING) == IDYES;
  });
  return yes;
}
