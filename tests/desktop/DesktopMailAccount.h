#pragma once

#include "foundation/db/DB.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

// A mail account as the mail scenarios need it: folders of its own, one identity ("Ann Home"),
// and a collected address of it ("John Example").
inline void AddDesktopMailAccount(TDB& DB)
{
  TMailAccountList Accounts(DB);
  TMailAccount* Account = Accounts.AddNew();
  Account->SetName("Home");
  Account->SetUseGlobalFolders(false);
  Account->Store(false);
  Account->CreateDefaultFolders();
  Account->StoreFolders(false);
  TMailIdentity* Identity = Account->GetDefIdentity();
  Identity->SetUserName("Ann Home");
  Identity->SetEmail("ann@home.example");
  Account->GetIdentities().Store(false);
  Account->Store(false);

  TContactList Collected(DB, 0, true, false);
  TContact* John = Collected.AddNew();
  John->SetFullName("John Example");
  John->SetFieldByID(5, "john@x.example");
  John->Store(false);
  TContactList Groups(DB, 0, true, true);
  auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
  Group->SetidAccount(Account->GetidAccount());
  Group->Store(false);
  Group->AddContact(QString::number(John->GetidItem()));
  Group->StoreContacts(false);
}

// The subjects of a folder's messages as the vault holds them, sorted.
inline QStringList FolderSubjects(TDB& DB, int32_t idFolder)
{
  TMessageList List(DB);
  List.LoadFromFolder(idFolder, false);
  QStringList Result;
  for (int I = 0; I < List.Count(); ++I)
    Result << List.Get(I)->GetSubject();
  Result.sort();
  return Result;
}
