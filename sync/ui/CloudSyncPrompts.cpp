/*
 * Answers the questions of a cloud run with modal dialogs and message boxes, and gives each answer
 * back as a bool. The class keeps no state, so every call depends on its arguments alone. The
 * questions hold up the caller until the user has answered, while ShowConflicts only opens its
 * list and returns.
 */
#include "CloudSyncPrompts.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/LoginDialog.h"
#include "foundation/ui/PasswordDialog.h"
#include "sync/ui/CloudConflictsDialog.h"

namespace
{
constexpr int OldPasswordText = /*lang*/ 4284;
constexpr int OldPasswordHintText = /*lang*/ 4285;
constexpr int StillWrongText = /*lang*/ 4271;
constexpr int ConfirmDeletionsText = /*lang*/ 4349;
constexpr int PlainHttpText = /*lang*/ 4352;
constexpr int DeletedInCloudText = /*lang*/ 4365;
constexpr int DeletedHereText = /*lang*/ 4366;
}

bool TCloudSyncDialogs::InputLogin(const QString& Title, QString& Login, QString& Password, bool& Remember)
{
  // The leading colons are needed: without them the name would find this method, not the dialog
  // function of the same name.
  return ::InputLogin(Title, QString(), Login, Password, Remember);
}

bool TCloudSyncDialogs::InputOldEncrPass(QString& Password)
{
  // The field starts out blank, and whatever the caller had in the string is gone even if the user
  // cancels.
  Password.clear();
  return InputPassword(GetLangStr(OldPasswordText), Password, QString(), 0, true, GetLangStr(OldPasswordHintText));
}

bool TCloudSyncDialogs::ConfirmDeletions(const QString&, int Count, int Total)
{
  // With a Count of 30 and a Total of 40, "%d" in the text becomes 30 and "%t" becomes 40. The
  // noun is not used.
  const QString Text = GetLangStr(ConfirmDeletionsText)
                         .replace(QLatin1String("%d"), QString::number(Count))
                         .replace(QLatin1String("%t"), QString::number(Total));
  // The second button, No, is the default, so pressing Enter without reading deletes nothing;
  // closing the box without a Yes counts as a no too.
  return PromptMessageBox(Text, GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool TCloudSyncDialogs::ConfirmFolderDeletion(const QString& Name, int Count, bool InCloud)
{
  // InCloud and the text name opposite sides: true takes DeletedHereText, false takes
  // DeletedInCloudText.
  const QString Text = GetLangStr(InCloud ? DeletedHereText : DeletedInCloudText)
                         .replace(QLatin1String("%s"), Name)
                         .replace(QLatin1String("%d"), QString::number(Count));
  return PromptMessageBox(Text, GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

bool TCloudSyncDialogs::ConfirmPlainHttp(const QString& Address)
{
  return PromptMessageBox(GetLangStr(PlainHttpText).replace(QLatin1String("%s"), Address),
                          GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void TCloudSyncDialogs::ShowConflicts(const QString& Title, const std::vector<TCloudChange>& Conflicts)
{
  ShowCloudConflicts(Title, Conflicts);
}

bool TCloudSyncDialogs::WrongPassword()
{
  // True means that the user chose OK; Cancel gives false.
  return PromptMessageBox(GetLangStr(StillWrongText), GetLangStr(ErrorCaptionText), MB_OKCANCEL | MB_ICONERROR) == IDOK;
}
