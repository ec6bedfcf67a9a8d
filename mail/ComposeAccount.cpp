#include "mail/ComposeAccount.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

namespace
{
// The account's Outbox folder is not set.
constexpr int NoOutboxText = /*lang*/ 6066;
constexpr int InformationCaptionText = /*lang*/ 83;
constexpr int8_t IMAPProtocol = 1;
}

bool CheckAccount(TDB& DB, int32_t idAccount)
{
  TMailAccountList Accounts(DB);
  Accounts.Load(idAccount, true);
  TMailAccount* Account = Accounts.FindAccount(idAccount);
  if (!Account || Account->GetInProtocol() != IMAPProtocol)
    return true;
  Account->LoadFolders();
  // A slot naming a folder that is gone is no Outbox either: a message stored there would
  // never be sent.
  const int32_t idOutbox = Account->GetSpecialFolders(mftOutbox);
  if (idOutbox != 0 && Account->FindFolder(idOutbox))
    return true;
  PromptMessageBox(GetLangStr(NoOutboxText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
  return false;
}
