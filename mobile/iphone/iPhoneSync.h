#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "mobile/iphone/iPhoneKindMerge.h"
#include "mobile/iphone/iPhoneServerExt.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/ItemTypeSet.h"
#include "model/items/SyncType.h"
#include "model/items/SyncItems.h"

class TCategory;
class TCategoryList;
class TDB;
class TTask;
class TPassEntry;
class TPassEntryList;
class TPassGroup;
class TPassGroupList;
class TPhoneListenerEntry;
class TSyncInfoList;
class TSynchrThread;
class TThreadParam;

// The desktop side of an iPhone sync profile: it owns the iPhone server, waits for the paired
// phone and, each time the phone has announced itself, merges the phone's kinds with the vault
// through the profile's sync records (type 20, one kind code each), in a chain: contacts and
// contact groups, calendars (or categories) and events, to-do lists and to-dos, then password
// entries (kind -6) and password groups (kind -5: titles and members both ways, the parent from
// the phone only). Each handler's changes are committed once the phone confirmed them. Everything
// runs on the thread that owns it: the sync thread's loop, or a test's.
//
// Password sync is opt-in per profile (ConfirmationKey): the phone cipher can be broken by
// anyone who records a sync, so a profile without the confirmation skips the kind.
class TiPhoneSync
{
public:
  static constexpr uint16_t DefaultPort = 21113;
  // Days before and after today whose events are exchanged, unless the profile says.
  static constexpr int DefaultDateRange = 9125;
  static constexpr int32_t PassEntriesKind = -6;
  static constexpr int32_t PassGroupsKind = -5;
  static constexpr int32_t CategoriesKind = -1;
  static constexpr int32_t EventsKind = -2;
  static constexpr int32_t ContactGroupsKind = -3;
  static constexpr int32_t ContactsKind = -4;
  static constexpr int32_t ToDoListsKind = -7;
  static constexpr int32_t ToDosKind = -8;
  static constexpr int32_t CalendarsKind = -9;
  // A phone change counts only when it is more than this after the record (days).
  static constexpr double PhoneChangeTolerance = iPhoneMerge::PhoneChangeTolerance;
  // Profile values.
  static constexpr const char* DeviceIDKey = PhoneProfile::DeviceIDKey;
  static constexpr const char* PortKey = PhoneProfile::PortKey;
  static constexpr const char* MasterPassKey = PhoneProfile::MasterPassKey;
  static constexpr const char* ConfirmationKey = PhoneProfile::ConfirmationKey;
  // What whoever sets the confirmation shows first.
  static constexpr int PasswordSyncWarningText = /*lang*/ 4256;

  // Thread may be nullptr (tests): no status display, the caller's event loop serves the waits.
  TiPhoneSync(TDB& DB, TThreadParam& Param, TSynchrThread* Thread);
  ~TiPhoneSync();

  TiPhoneServerExt& Server() { return *FiPhoneServer; }
  // The kinds exchanged, in the chain's order: contacts, calendars and events, to-dos,
  // passwords. This build offers only the password kinds; a test gives others here.
  TItemTypes SyncItems() const { return FSyncItems; }
  void SetSyncItems(TItemTypes Value) { FSyncItems = Value; }
  int32_t idDevice() const { return FidDevice; }
  // The content hash of a phone calendar: its title and colour.
  static int32_t GetCalendarHash(const TiPSCalendar& Calendar);
  // The device id of the records of a phone: the low 32 bits of the hash of its UUID.
  static int32_t DeviceID(const QString& UUID);
  // The profile's master password for the phone, kept machine-bound; a legacy clear value is
  // read once and stored protected.
  static QString LoadMasterPass(TThreadParam& Param);
  static void StoreMasterPass(TThreadParam& Param, const QString& Value);

  std::function<void(const QString& Line)> OnLog;

private:
  void Log(const QString& Line);
  void OnClientConnect();
  void OnClientDisconnect();
  void OnInfoReceived();
  // The options unpaired the profile: no phone is accepted and the server closes.
  void Unpair();
  void OnPasswordsReceived();
  // Requests the first kind of the chain after the given position (0: from the start) that
  // the profile exchanges; ends the exchange when none is left.
  void RequestNextKind(int After);
  void RequestPasswords();
  // A phone that has not shown the check text of the password kind proves itself before the
  // kind after the given position: the pull is read for its check text alone, nothing of it is
  // merged, and the chain goes on from that position once the phone is verified.
  void ProvePhone(int After);
  // One handler's merge in write transaction 1: committed when Body returns true, rolled back
  // when it returns false (cancelled, the phone left) or raises. False unless committed.
  bool RunInTransaction(const std::function<bool()>& Body);
  // The contacts and contact groups (iPhoneSyncContacts.cpp).
  void OnContactsReceived();
  // The merge of the contacts, then of the groups whose members Records pair; false when
  // cancelled or the phone left.
  bool SyncContacts(TSyncInfoList& Records);
  bool SyncContactGroups(TSyncInfoList& ContactRecords);
  // The to-do lists and to-dos (iPhoneSyncToDos.cpp).
  void OnTasksReceived();
  // The merge of the lists, then of the to-dos whose lists ListRecords pair; false when cancelled
  // or the phone left.
  bool SyncToDoLists(TSyncInfoList& ListRecords);
  bool SyncToDos(TSyncInfoList& ListRecords);
  // The calendars or categories, then the events (iPhoneSyncCalendars.cpp).
  void OnCalendarsReceived();
  bool AutoSyncCalendars(TSyncInfoList& Records, const std::vector<TiPSCalendar*>& Taking,
                         const iPhoneMerge::TContext& Context);
  bool AutoSyncCategories(TSyncInfoList& Records, const std::vector<TiPSCalendar*>& Taking);
  // The passes of the categories' merge: over the records (drops or deletes the pairs of items
  // gone, and gives the categories without a pair), over the phone calendars left, then the
  // categories still new, sent as calendars with "CreateCal"; the passes are false when cancelled.
  bool CategoryRecordsPass(TSyncInfoList& Records, TCategoryList& Categories,
                           std::vector<iPhoneMerge::TItemInfo<TiPSCalendar>>& Infos,
                           std::vector<TCategory*>& NewCategories);
  bool CategoryCalendarsPass(TSyncInfoList& Records, TCategoryList& Categories,
                             const std::vector<iPhoneMerge::TItemInfo<TiPSCalendar>>& Infos,
                             std::vector<TCategory*>& NewCategories);
  void SendNewCategories(TSyncInfoList& Records, TCategoryList& Categories,
                         const std::vector<TCategory*>& NewCategories, std::map<TiPSCalendar*, int64_t>& Pending);
  // Sends the calendars and records the pairs of those sent as new; false when cancelled.
  bool StoreCalendarPairs(const std::map<TiPSCalendar*, int64_t>& Pending, TSyncInfoList& Records);
  void CopyEventToLocal(const TiPSEvent& Phone, TTask& Task);
  void CopyEventToPhone(TTask& Task, TiPSEvent& Phone);
  void OnWrongMasterPassword();
  void EndExchange();
  bool Cancelled() const;
  // The rules of the merges: the profile's direction and delete flag, conflicts, the cancel.
  iPhoneMerge::TContext MergeContext();
  // The merge of the entries; false when cancelled or the phone left.
  bool AutoSyncPassEntries(TPassEntryList& Entries, TSyncInfoList& Records, std::vector<TSyncItems>& NotSynced);
  // Applies the reviewer's choices of the entries changed on both sides.
  void SyncPassEntries(TSyncInfoList& Records, std::vector<TSyncItems>& NotSynced);
  // The merge of the groups, after the entries' pairs are complete (Records of the entries).
  bool AutoSyncPassGroup(TPassGroupList& Groups, TSyncInfoList& GrRecords, TSyncInfoList& PassRecords);
  void CopyGroupToLocal(const TiPSPassGroup& Phone, TPassGroup& Group, TSyncInfoList& GrRecords,
                        TSyncInfoList& PassRecords);
  void CopyGroupToPhone(TPassGroup& Group, TiPSPassGroup& Phone, TSyncInfoList& PassRecords);
  void CopyToLocal(const TiPSPassword& Phone, TPassEntry& Entry);
  void CopyToPhone(TPassEntry& Entry, TiPSPassword& Phone);
  // Pairs of desktop items sent as new whose phone ids the batch store gives; a pair whose
  // item got none is dropped and logged.
  void CompletePendingPairs(TSyncInfoList& Records, TPassEntryList& Entries);

  TDB& FDB;
  TThreadParam& FThreadParam;
  TSynchrThread* FThread;
  std::unique_ptr<TiPhoneServerExt> FiPhoneServer;
  std::unique_ptr<TPhoneListenerEntry> FListener;
  int32_t FidDevice;
  TSyncDirection FDirection;
  bool FDeleteItems;
  bool FConflictReplace = false;
  TItemTypes FSyncItems = 0;
  TDateTime FDateRangeFrom;
  TDateTime FDateRangeTo;
  QString FMasterPass;
  bool FFirstMasterPass = true;
  // A password pull that only proves the phone, and the chain's position to go on from.
  bool FProving = false;
  int FProvedAfter = 0;
  // Set by a disconnect while a handler runs; the handler treats it as a cancel after every
  // wait and rolls back once it has unwound.
  bool FDisconnected = false;
  // The entries before the merge and those the phone's side deleted: a mass deletion is asked.
  int FEntriesBefore = 0;
  int FEntriesDeleted = 0;
  std::map<TiPSPassword*, int64_t> FPendingPairs;
  std::map<TiPSPassGroup*, int64_t> FPendingGroupPairs;
};

// Installs the engine as the sync thread's entry of iPhone profiles.
void InstalliPhoneSync();
