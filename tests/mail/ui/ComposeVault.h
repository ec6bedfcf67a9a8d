#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "ModelTestVault.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/items/Template.h"
#include "model/mail/MessageList.h"
#include "model/types/Contact.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

// A vault with mail accounts for the compose window's tests.
namespace ZelkTest
{
struct TComposeIdentity
{
  TComposeIdentity(const QString& Name, const QString& Email, const QString& SignatureHTML = {},
                   bool AlwaysReceipt = false)
    : Name(Name), Email(Email), SignatureHTML(SignatureHTML), AlwaysReceipt(AlwaysReceipt)
  {
  }
  QString Name;
  QString Email;
  QString SignatureHTML;
  bool AlwaysReceipt;
};

struct TComposeAccount
{
  int32_t idAccount = 0;
  QList<int32_t> Identities;
  int32_t Drafts = 0;
  int32_t Templates = 0;
  int32_t Inbox = 0;
  int32_t Outbox = 0;
};

// An account with its default folders and the identities, the first its default. IMAP
// accounts without Outbox are made with NoOutbox.
inline TComposeAccount AddComposeAccount(TDB& DB, const QString& Name, const QList<TComposeIdentity>& Identities,
                                         bool Imap = false, bool NoOutbox = false)
{
  TMailAccountList Accounts(DB);
  TMailAccount* Account = Accounts.AddNew();
  Account->SetName(Name);
  Account->SetInProtocol(Imap ? 1 : 0);
  // Folders of its own, so that a message moves between accounts' folders.
  Account->SetUseGlobalFolders(false);
  Account->Store(false);
  Account->CreateDefaultFolders();
  Account->CreateTemplatesFolder();
  Account->StoreFolders(false);
  if (NoOutbox)
    Account->SetSpecialFolders(mftOutbox, 0);
  TComposeAccount Result;
  Result.idAccount = Account->GetidAccount();
  for (const TComposeIdentity& Wanted : Identities)
  {
    TMailIdentity* Identity = Result.Identities.isEmpty() ? Account->GetDefIdentity() : Account->GetIdentities().AddNew();
    Identity->SetUserName(Wanted.Name);
    Identity->SetEmail(Wanted.Email);
    Identity->SetSignature(!Wanted.SignatureHTML.isEmpty());
    Identity->SetSignatureHTML(Wanted.SignatureHTML);
    Identity->SetAlwaysRequest(Wanted.AlwaysReceipt);
    Result.Identities << Identity->GetidIdentity();
  }
  Account->GetIdentities().Store(false);
  Account->Store(false);
  Result.Drafts = Account->GetSpecialFolders(mftDrafts);
  Result.Templates = Account->GetSpecialFolders(mftTemplates);
  Result.Inbox = Account->GetSpecialFolders(mftInbox);
  Result.Outbox = Account->GetSpecialFolders(mftOutbox);
  return Result;
}

// A stored message in the folder from its source.
inline int64_t StoreComposeMessage(TDB& DB, int32_t idAccount, int32_t idFolder, const QByteArray& Source)
{
  TMessageList List(DB);
  TMessage* Message = List.AddNew();
  Message->SetSourceText(Source);
  Message->SetidAccount(idAccount);
  Message->SetidFolder(idFolder);
  Message->Store(false, true, true);
  return Message->GetidItem();
}

// The messages stored in a folder.
inline int StoredInFolder(TDB& DB, int32_t idFolder)
{
  TMessageList List(DB);
  List.LoadFromFolder(idFolder, false);
  return List.Count();
}

// A contact (Collected: a collected address) with its name and e-mail address; its id.
inline int64_t AddComposeContact(TDB& DB, const QString& Name, const QString& Email, bool Collected)
{
  TContactList Contacts(DB, 0, Collected, false);
  TContact* Contact = Contacts.AddNew();
  Contact->SetFullName(Name);
  Contact->SetFieldByID(5, Email);
  Contact->Store(false);
  return Contact->GetidItem();
}

// The account's collected-address group with these members.
inline void AddCollectedGroup(TDB& DB, int32_t idAccount, const QList<int64_t>& Members)
{
  TContactList Groups(DB, 0, true, true);
  auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
  Group->SetidAccount(idAccount);
  Group->Store(false);
  for (int64_t Member : Members)
    Group->AddContact(QString::number(Member));
  Group->StoreContacts(false);
}
// A stored canned response of that name and HTML; its id.
inline int32_t AddCannedResponse(TDB& DB, const QString& Name, const QString& Html)
{
  TTemplateList Responses(DB);
  TTemplate* Response = Responses.AddNew();
  Response->SetType(ttCannedResponse);
  Response->SetName(Name);
  Response->FText.Add(Html);
  Responses.Store(false);
  return Response->FidTemplate;
}
}
