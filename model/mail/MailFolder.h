#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"

class TMailAccount;
class TMailFolderList;

// The special folders an account names, in this order (the account's slots).
enum TMailFolderType : int8_t
{
  mftInbox,
  mftOutbox,
  mftSentItems,
  mftDeletedItems,
  mftDrafts,
  mftTemplates,
  mftSpam,
  mftArchive
};
constexpr int MailFolderTypeCount = 8;

// The translated name of a special folder (a piece of language text 6000).
QString MailFolderTypeName(int Type);

// A mail folder of an account. It is special (Inbox, Sent …) only by being named in one of the
// account's slots; its own row keeps its name, place in the tree and flags.
class TMailFolder : public TZELKItem
{
public:
  // SyncType: -1 not synchronised (nor anything below), 0 a parent switched back on, 1 a
  // server's Outbox, Deleted Items or Spam, 2 a local Spam folder, 3 Templates, Archive and
  // the Outbox of Microsoft's services, 4 any other.
  explicit TMailFolder(TMailFolderList* List);
  TMailFolder(TMailFolderList* List, TFromRow);

  TMailFolderList* GetFolderList() const;
  TMailAccount* GetAccount() const;

  // A special folder shows its translated name, any other its own.
  QString GetName();
  // Stored only when it differs from both the shown and the own name.
  void SetName(const QString& Value);
  // -2 a Gmail system folder, 0..7 a special folder (the first slot naming it), else -1.
  int GetType();
  // The first special type met from here up; else the topmost folder's type.
  int GetHighFolderType();
  bool IsGmailFolder();
  TMailFolder* GetParentFolder();
  bool HasFavSubFolder();
  bool HasSysSubFolder();

  int GetLevel() override;
  QString GetPath() override;
  QString GetFullText() override { return GetName(); }

  bool GetExpanded() const { return FExpanded; }
  int32_t GetSyncType() const { return FSyncType; }
  bool GetInToday() const { return FInToday; }
  bool GetNoInferiors() const { return FNoInferiors; }
  int32_t GetDeleteDays();
  bool GetShowUnread() const { return FShowUnread; }
  bool GetAutoArchive() const { return FAutoArchive; }
  bool GetFavorite() const { return FFavorite; }
  bool GetSystemFolder() const { return FSystemFolder; }

  void SetExpanded(bool Value);
  void SetFavorite(bool Value);
  void SetInToday(bool Value);
  void SetAutoArchive(bool Value);
  void SetSystemFolder(bool Value);
  void SetNoInferiors(bool Value);
  // Switching off (-1) switches off the subtree; switching on switches on the switched-off
  // ancestors with 0.
  void SetSyncType(int32_t Value);
  // Also for every folder below.
  void SetShowUnread(bool Value);
  // For the Spam folder also the account's days.
  void SetDeleteDays(int32_t Value);

  void LoadFromSQL(TFbSQL& Row) override;
  // Inserted when not stored yet (a colliding random id is drawn again), else updated.
  void Store(bool InTransaction) override;

  int32_t FUnreadCount = 0;
  int32_t FTotalCount = 0;
  int64_t FQuotaUsage = 0;
  int64_t FQuotaLimit = 0;

private:
  template <typename T>
  void Set(T& Field, const T& Value);
  std::vector<TMailFolder*> Children() const;

  bool FExpanded = true;
  int32_t FSyncType = 4;
  bool FInToday = false;
  bool FNoInferiors = false;
  int32_t FDeleteDays = 0;
  bool FShowUnread = true;
  bool FAutoArchive = true;
  bool FFavorite = false;
  bool FSystemFolder = false;
};

// The folders of one account.
class TMailFolderList : public TZELKItemList
{
public:
  TMailFolderList(TDB& DB, TMailAccount* Account);

  TMailAccount* GetAccount() const { return FAccount; }
  TMailFolder* Get(int Index) const { return static_cast<TMailFolder*>(TZELKItemList::Get(Index)); }
  TMailFolder* FindFolder(int64_t idFolder) const { return static_cast<TMailFolder*>(FindItem(idFolder)); }
  // A new folder at the end, its index the count before.
  TMailFolder* AddNew();
  // The folders of the account.
  void Load(int32_t idAccount);
  void Load(const QString& IDs) override;
  void LoadFromSQL(TFbSQL& SQL) override;
  void Store(bool InTransaction);
  // A folder inside Deleted Items goes for good, with everything below it; any other folder
  // moves into Deleted Items (Templates and Archive leave their slots and keep their
  // translated names).
  void DeleteFolder(int64_t idFolder);

private:
  TMailAccount* FAccount;
};

// Single answers straight from the vault.
bool IsTempalte(TDB& DB, int64_t idMessage);
bool IsFolderEmpty(TDB& DB, int32_t idFolder);
// The special folder of the account; 0 when the account has no row.
int32_t GetidFolder(TDB& DB, int32_t idAccount, TMailFolderType Type);
// The folder of a message; -1 when none.
int32_t GetidFolder(TDB& DB, int64_t idMessage);
// -1 when none.
int32_t GetidAccount(TDB& DB, int32_t idFolder);
// The last IMAP UID seen (unsigned 32 bits); -1 when the folder has no row.
int64_t FolderGetLastUID(TDB& DB, int32_t idFolder);
void FolderSetLastUID(TDB& DB, int32_t idFolder, uint32_t UID);

// A message a POP3 account fetched and left on the server: its server id and when.
struct TRetrievedMessageInfo
{
  QString ID;
  TDateTime Date;
};
using TRetrievedMessageInfoList = std::vector<std::unique_ptr<TRetrievedMessageInfo>>;
void LoadRetrievedMessageInfo(TDB& DB, int32_t idAccount, TRetrievedMessageInfoList& List);
void StoreRetrievedMessageInfo(TDB& DB, int32_t idAccount, const QString& idMessage, TDateTime Date);
// The account's record of that server id goes; another account's record of the same id stays,
// as server ids are only unique on their own server.
void DeleteRetrievedMessageInfo(TDB& DB, int32_t idAccount, const QString& idMessage);
// The account has a message stored: a download is not its first.
bool AccountHasMessages(TDB& DB, int32_t idAccount);
void ClearRetrievedMessageInfo(TRetrievedMessageInfoList& List);
