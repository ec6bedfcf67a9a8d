#pragma once

#include <memory>
#include <vector>

#include "mobile/iphone/iPSPasswords.h"
#include "mobile/iphone/iPSTasks.h"
#include "mobile/iphone/iPhoneServer.h"
#include "mobile/protocol/PushBatch.h"
#include "mobile/protocol/WireIndex.h"

// The iPhone server with the to-do and password kinds: their pulls and pushes (types 8 to
// 13), the master-password check of the password pull and the cipher of the password fields.
class TiPhoneServerExt : public TiPhoneServer
{
public:
  TiPhoneServerExt();
  ~TiPhoneServerExt() override;

  void Start() override;
  bool ParseData(const QString& Text) override;

  void GetTasks();
  // Raises EPhonePasswordTooLong for a password the cipher cannot key alike both ways.
  void GetPasswords(const QString& MasterPassword);
  void BatchStoreTasks(bool ClearErrors);
  void BatchStorePasswords(bool ClearErrors);

  QString MasterPassword() const { return FMasterPassword; }
  bool MasterPasswordChecked() const { return FMasterPasswordChecked; }

  int TaskListsCount() const { return static_cast<int>(FTaskLists.size()); }
  TiPSTaskList* GetTaskList(int Index) const { return FTaskLists.at(Index).get(); }
  TiPSTaskList* NewTaskList();
  TiPSTaskList* TaskListWithID(const QString& ListID) const;
  int TasksCount() const { return static_cast<int>(FTasks.size()); }
  TiPSTask* GetTask(int Index) const { return FTasks.at(Index).get(); }
  TiPSTask* NewTask();
  TiPSTask* TaskWithID(const QString& TaskID) const;
  int PassGroupsCount() const { return static_cast<int>(FPassGroups.size()); }
  TiPSPassGroup* GetPassGroup(int Index) const { return FPassGroups.at(Index).get(); }
  TiPSPassGroup* NewPassGroup();
  TiPSPassGroup* PassGroupWithID(const QString& GroupID) const;
  int PasswordsCount() const { return static_cast<int>(FPasswords.size()); }
  TiPSPassword* GetPassword(int Index) const { return FPasswords.at(Index).get(); }
  TiPSPassword* NewPassword();

  // Take an item out of its list and free it; nothing refers to it afterwards (children,
  // entries and pending operations let go of it).
  void RemoveTaskList(TiPSTaskList* List);
  void RemoveTask(TiPSTask* Task);
  void RemovePassGroup(TiPSPassGroup* Group);
  void RemovePassword(TiPSPassword* Password);

  const TTransferCounts& TasksCounts() const { return FTasksCounts; }
  const TTransferCounts& PasswordsCounts() const { return FPasswordsCounts; }
  int PendingTasksCount() const { return FPendingTasksOperations.Count(); }
  int PendingPasswordsCount() const { return FPendingPasswordsOperations.Count(); }

  TNotifyEvent OnTasksReceived;
  TiPSOnItemsTransfered OnTasksReceivedCount;
  TiPSOnItemsTransfered OnTasksSentCount;
  TNotifyEvent OnTasksStatusesReceived;
  TNotifyEvent OnPasswordsReceived;
  TiPSOnItemsTransfered OnPasswordsReceivedCount;
  TiPSOnItemsTransfered OnPasswordsSentCount;
  TNotifyEvent OnPasswordsStatusesReceived;
  // The phone's check text did not match: the owner asks for the password and calls
  // GetPasswords again, or gives up.
  TNotifyEvent OnWrongMasterPassword;

protected:
  void ClearPending() override;
  void ClearItems() override;
  qsizetype ItemsHeld() const override;
  bool AwaitsStatuses(int Type) const override;

private:
  struct TParse;
  void ReadCheckText(const QString& Encrypted, TParse& Parse);
  void HandleStatus(TXMLNode& Status, TPendingOperations& Pending);
  TPushList TaskListsPush();
  TPushList TasksPush();
  TPushList PassGroupsPush();
  TPushList PasswordsPush();
  void BatchStore(int Type, TPushList Containers, TPushList Items, TPendingOperations& Pending, TTransferCounts& Counts,
                  const TiPSOnItemsTransfered& OnSentCount, bool ClearErrors);

  std::vector<std::unique_ptr<TiPSTaskList>> FTaskLists;
  std::vector<std::unique_ptr<TiPSTask>> FTasks;
  std::vector<std::unique_ptr<TiPSPassGroup>> FPassGroups;
  std::vector<std::unique_ptr<TiPSPassword>> FPasswords;
  TPendingOperations FPendingTasksOperations;
  bool FMasterPasswordChecked = false;
  QString FMasterPassword;
  TPendingOperations FPendingPasswordsOperations;
  TTransferCounts FTasksCounts;
  TTransferCounts FPasswordsCounts;
  // Items left a list or an id changed: the indexes by id are built anew.
  void ListsChanged();
  mutable TWireIndex<TiPSTaskList, QString> FTaskListsIndex{true};
  mutable TWireIndex<TiPSTask, QString> FTasksIndex{true};
  mutable TWireIndex<TiPSPassGroup, QString> FPassGroupsIndex{true};
};
