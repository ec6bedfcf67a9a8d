// Building an account's folder tree from a server's folder list: finding folders by path and
// by name, recognising the server's system folders, creating the special folders an account
// lacks, and ordering the folders.
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"

#include <QStringList>
#include <algorithm>

namespace
{
// The words of server folder attributes (IMAP SPECIAL-USE) per type; Templates has none.
const char* const AttributeWords[] = {"inbox", "outbox", "sent", "trash", "drafts", nullptr, "junk", "archive"};

// Names servers give their system folders, in several languages, per type.
const char* const KnownNames[] = {
  "inbox,posteingang,входящие,posta in arrivo,recibidos,boîte de réception",
  "outbox,postausgang,ausgang,исходящие,posta in uscita,salida,boîte d'envoi",
  "sent items,sent,sent mail,gesendete objekte,gesendet,отправленные,posta inviata,enviados,messages envoyés",
  "deleted items,trash,gelöschte objekte,papierkorb,корзина,удаленные,cestino,papelera,corbeille",
  "drafts,entwürfe,черновики,borradores,brouillons",
  "",
  "spam,junk,junk mail,junk email,спам,correo no deseado",
  "archive,archiv,архив,archivo,archivio"};

const char* const ExchangeSystemFolders[] = {"Calendar", "Contacts",    "Journal",          "Notes",
                                             "Tasks",    "Sync Issues", "RSS Subscriptions"};

bool IsMicrosoft(const TMailAccount& Account)
{
  return Account.GetOAuthService() == mosOutlook || Account.GetOAuthService() == mosOffice365;
}

bool SameName(const QString& A, const QString& B)
{
  return QString::localeAwareCompare(A.toLower(), B.toLower()) == 0;
}

// Creates the special folder of Type on the account when it has none, and stores it.
void AddFolderToAccount(TMailAccount& Account, TMailFolderType Type, int32_t SyncType)
{
  if (Account.GetSpecialFolders(Type) != 0)
    return;
  // An empty list is taken as not loaded yet; searched in that state, it would hide an existing
  // folder and a second one would be added.
  if (Account.GetFolders().Count() == 0)
    Account.LoadFolders();
  // The null separator makes the whole name one top-level folder. One that already fits there is
  // used before a new one is added.
  TMailFolder* Folder = Account.FindFolder(MailFolderTypeName(Type), QChar(0), true, QString(), nullptr);
  if (!Folder)
    return;
  Account.SetSpecialFolders(Type, int32_t(Folder->GetidItem()));
  // Set after the search because FindFolder may have chosen another value: a newly added Spam
  // folder gets 1 there and ends with the 2 passed in here.
  Folder->SetSyncType(SyncType);
  Folder->SetAutoArchive(Type != mftSpam);
  Folder->Store(false);
  Account.Store(false);
}

// Puts Templates directly after Drafts without looking for a folder of that name. No name is set,
// as the slot makes the folder show the translated one.
void AddToAccount(TMailAccount& Account)
{
  if (Account.GetSpecialFolders(mftTemplates) != 0)
    return;
  TMailFolderList& Folders = Account.GetFolders();
  if (Folders.Count() == 0)
    Account.LoadFolders();
  const TMailFolder* Drafts = Folders.FindFolder(Account.GetSpecialFolders(mftDrafts));
  const int32_t DraftsIndex = Drafts ? Drafts->FIndex : -1;
  // The gap is opened before the new folder joins the list, so that one is not shifted. With
  // Drafts at 4, indexes 5 and 6 become 6 and 7 and Templates takes 5; without Drafts it takes 0.
  for (int I = 0; I < Folders.Count(); ++I)
    if (Folders.Get(I)->FIndex > DraftsIndex)
      Folders.Get(I)->SetIndex(Folders.Get(I)->FIndex + 1);
  TMailFolder* Templates = Folders.AddNew();
  Account.SetSpecialFolders(mftTemplates, int32_t(Templates->GetidItem()));
  Templates->SetSyncType(3);
  Templates->SetIndex(DraftsIndex + 1);
  Account.StoreFolders(false);
  Account.Store(false);
}

// Level, then special folders (Gmail's first, then in slot order) before ordinary ones, which
// go by name.
bool FolderBefore(TMailFolder* A, TMailFolder* B)
{
  const int LevelA = A->GetLevel(), LevelB = B->GetLevel();
  if (LevelA != LevelB)
    return LevelA < LevelB;
  const int TypeA = A->GetType(), TypeB = B->GetType();
  if ((TypeA == -1) != (TypeB == -1))
    return TypeB == -1;
  if (TypeA == -1)
    return QString::localeAwareCompare(A->GetName().toLower(), B->GetName().toLower()) < 0;
  return TypeA < TypeB;
}
}

// Type must be 0 to 7, as it indexes the table unchecked. The word may stand anywhere, so
// "\HasNoChildren \Sent" matches Sent Items; empty attributes match nothing.
bool IsSystemFolderAttrubutes(const QString& Attributes, int Type)
{
  const char* Word = AttributeWords[Type];
  return Word && Attributes.toLower().contains(QLatin1String(Word));
}

// The whole name has to match, apart from case: "Papierkorb" is Deleted Items, "Papierkorb alt" is
// not. Templates can match by its translated name alone.
bool IsSystemFolderName(const QString& Name, int Type)
{
  const QString Lower = Name.toLower();
  const QString Translated = MailFolderTypeName(Type).toLower();
  if (!Translated.isEmpty() && Lower == Translated)
    return true;
  for (const QString& Known : QString::fromUtf8(KnownNames[Type]).split(u',', Qt::SkipEmptyParts))
    if (Lower == Known.trimmed())
      return true;
  return false;
}

// Takes the first fitting folder under ParentID in list order. Folders in a slot can also fit by
// attributes or known names, others by their shown name alone. If SyncInfo lists Deleted Items as
// taken by "Trash", a server's "Papierkorb" beside it gets an ordinary folder, as the slot is
// filled.
TMailFolder* TMailAccount::FindFolder(const QString& FolderName, int64_t ParentID, bool AllowAdd,
                                      const QString& FolderAttributes, bool SearchInSystemFolders,
                                      TSyncInfoList* SyncInfo)
{
  for (int I = 0; I < FFolders.Count(); ++I)
  {
    TMailFolder* Folder = FFolders.Get(I);
    if (Folder->GetidParent() != ParentID)
      continue;
    const int Type = Folder->GetType();
    bool Matches = SameName(Folder->GetName(), FolderName);
    if (!Matches && Type >= 0)
      Matches = IsSystemFolderAttrubutes(FolderAttributes, Type) ||
                (SearchInSystemFolders && IsSystemFolderName(FolderName, Type));
    if (!Matches)
      continue;
    // One local folder serves one server folder.
    if (SyncInfo && SyncInfo->IndexOfSyncInfo(true, Folder->GetidItem()) >= 0)
      continue;
    if (Type >= 0 && Folder->GetName() != FolderName)
      Folder->SetName(FolderName);
    return Folder;
  }
  if (!AllowAdd)
    return nullptr;
  TMailFolder* Folder = FFolders.AddNew();
  Folder->SetNoInferiors(FolderAttributes.toLower().contains(QLatin1String("noinferiors")));
  Folder->SetidParent(ParentID);
  Folder->FSubject = FolderName;
  // The first empty slot that fits wins, and the break keeps the folder to one slot. With both
  // slots empty, "Archive" with the attribute \Junk becomes Spam, as slot 6 is tried before 7.
  if (SearchInSystemFolders)
    for (int Type = 0; Type < MailFolderTypeCount; ++Type)
      if (FSpecialFolders[size_t(Type)] == 0 &&
          (IsSystemFolderAttrubutes(FolderAttributes, Type) || IsSystemFolderName(FolderName, Type)))
      {
        SetSpecialFolders(Type, int32_t(Folder->GetidItem()));
        Folder->SetInToday(Type == mftInbox);
        if (Type == mftOutbox && IsMicrosoft(*this))
          Folder->SetSyncType(3);
        else if (Type == mftOutbox || Type == mftDeletedItems || Type == mftSpam)
          Folder->SetSyncType(1);
        Folder->SetAutoArchive(Type != mftSpam);
        break;
      }
  // Runs after the slot step so that -1 has the last word. The search starts at the end, where
  // AddNew put the new folder, so a new "Calendar" finds itself and is flagged; a folder added
  // below it is switched off but not flagged.
  if (IsMicrosoft(*this))
    for (const char* Name : ExchangeSystemFolders)
    {
      TMailFolder* System = nullptr;
      for (int I = FFolders.Count() - 1; I >= 0 && !System; --I)
        if (FFolders.Get(I)->FSubject == QLatin1String(Name))
          System = FFolders.Get(I);
      if (System == Folder)
      {
        Folder->SetSystemFolder(true);
        Folder->SetSyncType(-1);
      }
      else if (System && Folder->HasParent(System->GetidItem()))
        Folder->SetSyncType(-1);
    }
  return Folder;
}

// Resolves the parents first by recursion: "INBOX/Work" splits at 5, finds or adds "INBOX" at the
// top level, then "Work" under it. Parents are searched without SyncInfo, so one already matched
// to a server folder still serves. Each name is checked before recursing, so "A//B" returns null
// with nothing added.
TMailFolder* TMailAccount::FindFolder(const QString& FullName, QChar Separator, bool AllowAdd,
                                      const QString& FolderAttributes, TSyncInfoList* SyncInfo)
{
  const qsizetype Split = Separator.isNull() ? -1 : FullName.lastIndexOf(Separator);
  const QString Name = Split < 0 ? FullName : FullName.mid(Split + 1);
  if (Name.isEmpty())
    return nullptr;
  int64_t ParentID = 0;
  if (Split >= 0)
  {
    TMailFolder* Parent = FindFolder(FullName.left(Split), Separator, AllowAdd, QString(), nullptr);
    if (!Parent)
      return nullptr;
    ParentID = Parent->GetidItem();
  }
  return FindFolder(Name, ParentID, AllowAdd, FolderAttributes, true, SyncInfo);
}

// Fills the empty slots from Inbox to Drafts; later slots have their own methods below. With
// global folders the slot takes the global account's folder id and no folder is added.
void TMailAccount::CreateDefaultFolders()
{
  for (int Type = mftInbox; Type <= mftDrafts; ++Type)
  {
    if (FSpecialFolders[size_t(Type)] != 0)
      continue;
    if (FUseGlobalFolders)
    {
      SetSpecialFolders(Type, FList->GetGlobalFolders()->GetSpecialFolders(Type));
      continue;
    }
    TMailFolder* Folder = FFolders.AddNew();
    Folder->SetInToday(Type == mftInbox);
    SetSpecialFolders(Type, int32_t(Folder->GetidItem()));
  }
}

// With global folders, the folder is made in the global account and this account takes over its
// id, replacing what its slot held.
void TMailAccount::CreateTemplatesFolder()
{
  if (!FUseGlobalFolders)
  {
    AddToAccount(*this);
    return;
  }
  TMailAccount* Global = FList->GetGlobalFolders();
  AddToAccount(*Global);
  SetSpecialFolders(mftTemplates, Global->GetSpecialFolders(mftTemplates));
  Store(false);
}

void TMailAccount::CreateSpamFolder()
{
  if (!FUseGlobalFolders)
  {
    AddFolderToAccount(*this, mftSpam, 2);
    return;
  }
  TMailAccount* Global = FList->GetGlobalFolders();
  AddFolderToAccount(*Global, mftSpam, 2);
  SetSpecialFolders(mftSpam, Global->GetSpecialFolders(mftSpam));
  Store(false);
}

void TMailAccount::CreateArchiveFolder()
{
  if (!FUseGlobalFolders)
  {
    AddFolderToAccount(*this, mftArchive, 3);
    return;
  }
  TMailAccount* Global = FList->GetGlobalFolders();
  AddFolderToAccount(*Global, mftArchive, 3);
  SetSpecialFolders(mftArchive, Global->GetSpecialFolders(mftArchive));
  Store(false);
}

void TMailAccount::SortFolders()
{
  std::vector<TMailFolder*> Order;
  for (int I = 0; I < FFolders.Count(); ++I)
    Order.push_back(FFolders.Get(I));
  std::stable_sort(Order.begin(), Order.end(), FolderBefore);
  for (size_t I = 0; I < Order.size(); ++I)
  {
    Order[I]->SetIndex(int32_t(I));
    FFolders.Exchange(FFolders.IndexOf(Order[I]), int(I));
  }
  StoreFolders(false);
}
