#include "CloudSyncPrompts.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LoginDialog.h"
#include "foundation/ui/PasswordDialog.h"

namespace
{
constexpr int OldPasswordText = /*lang*/ 4284;
constexpr int OldPasswordHintText = /*lang*/ 4285;
constexpr int StillWrongText = /*lang*/ 4271;
}

bool TCloudSyncDialogs::InputLogin(const QString& Title, QString& Login, QString& Password, bool& Remember)
{
  return ::InputLogin(Title, QString(), Login, Password, Remember);
}

bool TCloudSyncDialogs::InputOldEncrPass(QString& Password)
{
  Password.clear();
  return InputPassword(GetLangStr(OldPasswordText), Password, QString(), 0, true, GetLangStr(OldPasswordHintText));
}

bool TCloudSyncDialogs::WrongPassword()
{
  return PromptMessageBox(GetLangStr(StillWrongText), GetLangStr(ErrorCaptionText), MB_OKCANCEL | MB_ICONERROR) == IDOK;
}
