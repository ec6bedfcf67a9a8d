#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/MailSMTPServer.h"

class TMailAccountList;
class TSyncInfoList;

// A mail account: the incoming server and its credentials, checking and spam settings, its
// folders, identities and outgoing server, and its eight special-folder slots. Account 1 holds
// the shared local folders; account 2 stands for all inboxes and lives in memory only.
class TMailAccount
{
public:
  static constexpr int32_t GlobalFoldersID = 1;
  static constexpr int32_t AllInboxesID = 2;

  // A new account: POP3 on port 110, timeout 300, messages left 7 days, checked at start,
  // receiving with all, spam filter on (30 days), IDLE on, expanded; a random id of at least 100.
  explicit TMailAccount(TMailAccountList* List);
  ~TMailAccount();

  TMailAccountList* GetList() const { return FList; }
  TDB& GetDB() const;
  int32_t GetidAccount() const { return FidAccount; }
  // Only for the reserved accounts 1 and 2 and tests.
  void SetidAccount(int32_t Value) { FidAccount = Value; }
  TDateTime GetLastChanged() const { return FLastChanged; }
  // The time of the version this one copies: a merge's copy is no change of its own. Flags
  // the record modified.
  void SetLastChanged(TDateTime Value)
  {
    FLastChanged = Value;
    FModified = true;
  }
  // The name; the shared local folders and all inboxes show their language texts when unnamed.
  QString GetName() const;
  int32_t GetidIdentity() const { return FidIdentity; }
  int8_t GetInProtocol() const { return FInProtocol; }
  const QString& GetInServer() const { return FInServer; }
  uint16_t GetInPort() const { return FInPort; }
  int8_t GetInSSL() const { return FInSSL; }
  const QString& GetInLogin() const { return FInLogin; }
  const QString& GetInPass() const { return FInPass; }
  int32_t GetidOutServer() const { return FidOutServer; }
  int32_t GetTimeout() const { return FTimeout; }
  bool GetCheckStartup() const { return FCheckStartup; }
  int32_t GetCheckEvery() const { return FCheckEvery; }
  int32_t GetLeaveMsg() const { return FLeaveMsg; }
  bool GetUseGlobalFolders() const { return FUseGlobalFolders; }
  bool GetInReceivingAll() const { return FInReceivingAll; }
  bool GetExpanded() const { return FExpanded; }
  bool GetExpandedInFav() const { return FExpandedInFav; }
  int32_t GetIndex() const { return FIndex; }
  bool GetEmptyTrashOnExit() const { return FEmptyTrashOnExit; }
  bool GetSpamFilter() const { return FSpamFilter; }
  int32_t GetSpamDeleteDays() const { return FSpamDeleteDays; }
  bool GetUseIdle() const { return FUseIdle; }
  bool GetModified() const { return FModified; }
  TMailOAuthService GetOAuthService() const { return GetOAuthServiceOfHost(FInServer); }
  int32_t GetSpecialFolders(int Type) const { return FSpecialFolders[size_t(Type)]; }
  TMailFolderList& GetFolders() { return FFolders; }

  void SetName(const QString& Value);
  void SetidIdentity(int32_t Value);
  void SetInProtocol(int8_t Value);
  void SetInServer(const QString& Value);
  void SetInPort(uint16_t Value);
  void SetInSSL(int8_t Value);
  // Raises EMailLoginError for a login with "|".
  void SetInLogin(const QString& Value);
  void SetInPass(const QString& Value);
  void SetidOutServer(int32_t Value);
  void SetCheckStartup(bool Value);
  void SetCheckEvery(int32_t Value);
  void SetLeaveMsg(int32_t Value);
  void SetUseGlobalFolders(bool Value);
  void SetInReceivingAll(bool Value);
  void SetEmptyTrashOnExit(bool Value);
  void SetIndex(int32_t Value);
  void SetSpamFilter(bool Value);
  void SetSpamDeleteDays(int32_t Value);
  void SetUseIdle(bool Value);
  void SetSpecialFolders(int Type, int32_t idFolder);
  // Modified, without a new time stamp.
  void SetExpanded(bool Value);
  void SetExpandedInFav(bool Value);

  // The outgoing server, loaded on first use; a new one (its id noted, unmodified account) for
  // none; null when the id names no stored server.
  TMailSMTPServer* GetOutServer();
  TMailIdentityList& GetIdentities();
  // The default identity; a new one when there is none, its id noted and the account marked
  // changed, so that storing the account keeps it.
  TMailIdentity* GetDefIdentity();
  int32_t FindIdentityID(const QString& EmailAddresses);

  TMailFolder* FindFolder(int64_t idFolder) { return FFolders.FindFolder(idFolder); }
  // The folder for a server path; missing parents are made when AllowAdd.
  TMailFolder* FindFolder(const QString& FullName, QChar Separator, bool AllowAdd, const QString& FolderAttributes,
                          TSyncInfoList* SyncInfo);
  // The folder of that name under the parent; a new one (maybe a special one) when AllowAdd.
  TMailFolder* FindFolder(const QString& FolderName, int64_t ParentID, bool AllowAdd, const QString& FolderAttributes,
                          bool SearchInSystemFolders, TSyncInfoList* SyncInfo);
  // Fills the empty Inbox, Outbox, Sent Items, Deleted Items and Drafts slots; stores nothing.
  void CreateDefaultFolders();
  void CreateTemplatesFolder();
  void CreateSpamFolder();
  void CreateArchiveFolder();
  // Orders the folders (level, special before ordinary, names), renumbers and stores them.
  void SortFolders();
  int FavoritesCount();
  void LoadFolders() { FFolders.Load(FidAccount); }
  void StoreFolders(bool InTransaction) { FFolders.Store(InTransaction); }
  // True unless a message of the Outbox is from one of this account's identities.
  bool IsOutboxEmpty();
  // Unread and total counts of one folder, or of all (0).
  void UpdateUnreadCount(int32_t idFolder);

  void LoadFromSQL(TFbSQL& Row);
  // Inserted when not stored yet (a colliding random id is drawn again), else updated.
  void Store(bool InTransaction);

private:
  friend class TMailAccountList;
  template <typename T>
  void Set(T& Field, const T& Value);

  TMailAccountList* FList;
  int32_t FidAccount;
  TDateTime FLastChanged;
  QString FName;
  int32_t FidIdentity = 0;
  int8_t FInProtocol = 0;
  QString FInServer;
  uint16_t FInPort = 110;
  int8_t FInSSL = 0;
  QString FInLogin;
  QString FInPass;
  int32_t FidOutServer = 0;
  int32_t FTimeout = 300;
  bool FCheckStartup = true;
  int32_t FCheckEvery = 0;
  int32_t FLeaveMsg = 7;
  bool FUseGlobalFolders = false;
  std::array<int32_t, MailFolderTypeCount> FSpecialFolders{};
  TMailFolderList FFolders;
  bool FModified = true;
  bool FExpanded = true;
  bool FExpandedInFav = false;
  int32_t FIndex = 0;
  bool FInReceivingAll = true;
  bool FSpecialFoldersModified = false;
  std::unique_ptr<TMailSMTPServerList> FSMTPServers;
  std::unique_ptr<TMailIdentityList> FIdentities;
  bool FEmptyTrashOnExit = false;
  bool FSpamFilter = true;
  int32_t FSpamDeleteDays = 30;
  bool FUseIdle = true;
  bool FStored = false;
};

// Whether server folder attributes (IMAP SPECIAL-USE and the like) or a folder name mark the
// special folder of Type (Templates is recognised by its translated name only).
bool IsSystemFolderAttrubutes(const QString& Attributes, int Type);
bool IsSystemFolderName(const QString& Name, int Type);

class TMailAccountList : public TObjectList<TMailAccount>
{
public:
  explicit TMailAccountList(TDB& DB) : FDB(DB) {}

  TDB& GetDB() const { return FDB; }
  int IndexOfAccount(int32_t idAccount) const;
  TMailAccount* FindAccount(int32_t idAccount) const;
  // The first account holding the folder.
  TMailFolder* FindFolder(int64_t idFolder) const;
  TMailAccount* AddNew();
  // Account 1, loaded, or made with its own five folders and stored.
  TMailAccount* GetGlobalFolders();
  // The stored default, else the first account above 2, else the last.
  TMailAccount* GetDefAccount();
  // The pseudo account 2 at the front.
  TMailAccount* AddAllInboxes();
  int32_t AllInboxesTotalCount() const;
  int32_t AllInboxesUnreadCount() const;
  QString GetPartEMails();
  void DeleteAccount(int32_t idAccount);
  void LoadAll();
  void Load(int32_t idAccount, bool ClearList);
  void LoadFolders();
  void Store();
  void StoreFolders();

private:
  void LoadRows(TSQL& SQL);

  TDB& FDB;
};
