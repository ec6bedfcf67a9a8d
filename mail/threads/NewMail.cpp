#include "NewMail.h"

#include <QFileInfo>
#include <QMetaObject>
#include <atomic>

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/DB.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"

namespace
{
std::atomic<TNewMail*> GNewMail{nullptr};

// Posted, never sent: the receiving thread does not wait for the windows.
void PostFolderChanged(int32_t idFolder)
{
  QMetaObject::invokeMethod(&Notifier(), [idFolder] { emit Notifier().MailFolderChanged(idFolder); }, Qt::QueuedConnection);
}

std::vector<int64_t> IDs(const QString& Text)
{
  std::vector<int64_t> Result;
  for (QStringView Part : QStringView(Text).split(u',', Qt::SkipEmptyParts))
  {
    bool Ok = false;
    const int64_t ID = Part.trimmed().toLongLong(&Ok);
    if (Ok)
      Result.push_back(ID);
  }
  return Result;
}
}

void SetNewMail(TNewMail* NewMail)
{
  GNewMail = NewMail;
}

TNewMail* GetNewMail()
{
  return GNewMail;
}

TNewMail::TNewMail(TDB& DB) : FMainDB(DB) {}

TNewMail::~TNewMail() = default;

void TNewMail::Changed()
{
  QMetaObject::invokeMethod(&Notifier(), [] { emit Notifier().NewMailChanged(); }, Qt::QueuedConnection);
}

void TNewMail::OnNewMessage(TMessage& Message)
{
  const int32_t idFolder = Message.GetidFolder();
  PostFolderChanged(idFolder);
  if (!Message.GetUnread())
    return;
  bool First = false;
  {
    std::lock_guard lock(FLock);
    if (!FDB)
      FDB = CreateDB(FMainDB);
    if (!FAccounts)
    {
      FAccounts = std::make_unique<TMailAccountList>(*FDB);
      FAccounts->LoadAll();
      FAccounts->LoadFolders();
    }
    TMailFolder* Folder = FAccounts->FindFolder(idFolder);
    if (!Folder)
    {
      // A folder made since the accounts were read.
      FAccounts->LoadAll();
      FAccounts->LoadFolders();
      Folder = FAccounts->FindFolder(idFolder);
    }
    if (!Folder || !Folder->GetShowUnread())
      return;
    Changed();
    const int High = Folder->GetHighFolderType();
    if (High == mftDeletedItems || High == mftSpam || Message.FDoNotNotify)
      return;
    First = FItems.empty();
    TMailAccount* Account = Folder->GetAccount();
    FItems.push_back({Account ? Account->GetidAccount() : Message.GetidAccount(), idFolder, Folder->GetType(), High,
                      Message.GetidItem(), false});
  }
  // One sound per batch of new mail, played on the main thread once the lock is free.
  if (First && PlaySound && !Quiet && !SoundFile.isEmpty() && QFileInfo::exists(SoundFile) && OnPlaySound)
  {
    const QString File = SoundFile;
    MainThreadCall::Synchronize([this, File] { OnPlaySound(File); });
  }
}

void TNewMail::Delete(const QString& ID)
{
  Changed();
  std::lock_guard lock(FLock);
  if (ID.isEmpty() || FItems.empty())
    return;
  for (int64_t idMessage : IDs(ID))
    for (size_t i = FItems.size(); i-- > 0;)
      if (FItems[i].idMessage == idMessage)
      {
        FItems.erase(FItems.begin() + ptrdiff_t(i));
        break;
      }
}

void TNewMail::OnMessage(const QString& ID)
{
  Changed();
  if (ID.isEmpty())
    return;
  std::vector<int32_t> Accounts;
  {
    std::lock_guard lock(FLock);
    for (int64_t idMessage : IDs(ID))
      for (const TNewMailData& Item : FItems)
        if (Item.idMessage == idMessage)
          Accounts.push_back(Item.idAccount);
  }
  for (int32_t idAccount : Accounts)
    ClearAccount(idAccount);
}

void TNewMail::ClearAccount(int32_t idAccount)
{
  std::lock_guard lock(FLock);
  for (TNewMailData& Item : FItems)
    if (Item.idAccount == idAccount)
      Item.NotForTray = true;
  if (TrayCountLocked() == 0)
    Changed();
}

void TNewMail::ClearFolder(int64_t idFolder, int32_t idAccount)
{
  std::lock_guard lock(FLock);
  std::erase_if(FItems, [&](const TNewMailData& Item) { return Item.idAccount == idAccount && Item.idFolder == idFolder; });
  if (TrayCountLocked() == 0)
    Changed();
}

void TNewMail::DeleteFolder(int32_t idFolder)
{
  {
    std::lock_guard lock(FLock);
    std::erase_if(FItems, [&](const TNewMailData& Item) { return Item.idFolder == idFolder; });
  }
  Changed();
}

void TNewMail::Clear()
{
  std::lock_guard lock(FLock);
  FItems.clear();
  FAccounts.reset();
  FDB.reset();
}

int TNewMail::GetCount() const
{
  std::lock_guard lock(FLock);
  return int(FItems.size());
}

TNewMailData TNewMail::GetItem(int Index) const
{
  std::lock_guard lock(FLock);
  return FItems.at(size_t(Index));
}

int TNewMail::TrayCountLocked() const
{
  return int(std::count_if(FItems.begin(), FItems.end(), [](const TNewMailData& Item) { return !Item.NotForTray; }));
}

int TNewMail::GetTrayCount() const
{
  std::lock_guard lock(FLock);
  return TrayCountLocked();
}

bool TNewMail::HasFolder(int32_t idFolder) const
{
  std::lock_guard lock(FLock);
  return std::any_of(FItems.begin(), FItems.end(), [&](const TNewMailData& Item) { return Item.idFolder == idFolder; });
}

bool TNewMail::HasMessage(int64_t idMessage) const
{
  std::lock_guard lock(FLock);
  return std::any_of(FItems.begin(), FItems.end(), [&](const TNewMailData& Item) { return Item.idMessage == idMessage; });
}

int32_t TNewMail::GetNewMailFolder() const
{
  std::lock_guard lock(FLock);
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It)
    if (It->FolderType == mftInbox)
      return It->idFolder;
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It)
    if (It->HighFolderType == mftInbox)
      return It->idFolder;
  return FItems.empty() ? 0 : FItems.back().idFolder;
}
