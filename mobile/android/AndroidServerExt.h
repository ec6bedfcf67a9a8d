#pragma once

#include <memory>
#include <vector>

#include "mobile/android/AnSFieldType.h"
#include "mobile/android/AnSPasswords.h"
#include "mobile/android/AndroidServer.h"
#include "mobile/protocol/PushBatch.h"

// The Android server of the extended protocol. This build offers its password kind (types 11,
// 12 and 13): requests by id list, 50 ids a message, info requests, the master-password check,
// batches of at most 50 operations with one container each, and the statuses that close them.
// Messages of the kinds this build does not offer are acknowledged in the log and ignored.
class TAndroidServerExt : public TAndroidServer
{
public:
  static constexpr int PasswordsData = 11;
  static constexpr int PasswordsRequest = 12;
  static constexpr int PasswordsBatch = 13;
  static constexpr int InfoRequestId = 2;

  TAndroidServerExt();
  ~TAndroidServerExt() override;

  void Start(const QString& SyncDeviceUUID) override;
  bool ParseData(const QString& Data) override;
  void SendServerInfo() override;

  // The phone's check text, enciphered with its master password.
  static QString CheckText();

  // Asks for the entries of a comma-separated id list, 50 a message ("none": a bare request that
  // empties the kind first; "next": the ids still to ask for).
  void GetPasswords(const QString& PassIDs);
  // Asks for item information only; empties the kind first.
  void GetPasswordsInfo();
  // Raises when the master password cannot key the cipher.
  void BatchStorePasswords(bool ClearErrors);

  // Raises EPhonePasswordTooLong for a password the cipher cannot key alike both ways.
  void SetMasterPassword(const QString& Value);
  QString MasterPassword() const { return FMasterPassword; }
  bool MasterPasswordChecked() const { return FMasterPasswordChecked; }
  bool NotSetMasterPass() const { return FNotSetMasterPass; }
  QString ZELKWinVersion() const { return FZELKWinVersion; }
  void SetZELKWinVersion(const QString& Value) { FZELKWinVersion = Value; }
  bool DontSyncAttachments() const { return FDontSyncAttachments; }
  void SetDontSyncAttachments(bool Value) { FDontSyncAttachments = Value; }
  bool OnlyInfoRequested() const { return FOnlyInfoRequested; }

  int PassFieldTypesCount() const { return static_cast<int>(FPassFieldTypes.size()); }
  TAnSPassFieldType* GetPassFieldTypes(int Index) const { return FPassFieldTypes.at(Index).get(); }
  TAnSPassFieldType* NewPassFieldType();
  int PassGroupsCount() const { return static_cast<int>(FPassGroups.size()); }
  TAnSPassGroup* GetPassGroup(int Index) const { return FPassGroups.at(Index).get(); }
  TAnSPassGroup* NewPassGroup();
  int PasswordsCount() const { return static_cast<int>(FPasswords.size()); }
  TAnSPassword* GetPassword(int Index) const { return FPasswords.at(Index).get(); }
  TAnSPassword* NewPassword();
  TAnSPassword* PasswordWithID(int64_t ID) const;
  // Frees an item; no pending operation keeps it.
  void RemovePasswordsItem(TAnSZELKBaseItem* Item);

  const TTransferCounts& PasswordsCounts() const { return FPasswordsCounts; }
  int PendingPasswordsCount() const { return FPendingPasswordsOperations.Count(); }
  int RequestedIDsLeft() const { return static_cast<int>(FReqItemsList.size()); }

  TNotifyEvent OnPasswordsReceived;
  TNotifyEvent OnPasswordsStatusesReceived;
  TAnSOnItemsTransfered OnPasswordsReceivedCount;
  TAnSOnItemsTransfered OnPasswordsSentCount;
  // The check text did not match: the handler may set another master password; one it leaves
  // empty or unchanged gives up the message.
  TNotifyEvent OnWrongMasterPassword;

protected:
  void ClearPending() override;

private:
  struct TParse;
  bool ReadPasswordsMessage(TXMLNode& Command, TParse& Parse);
  bool CheckMasterPassword(const QString& Encrypted, TParse& Parse);
  void ProcessPasswordStatus(const QString& OpNum, int32_t Code);
  void ClearPasswords();

  std::vector<std::unique_ptr<TAnSPassFieldType>> FPassFieldTypes;
  std::vector<std::unique_ptr<TAnSPassGroup>> FPassGroups;
  std::vector<std::unique_ptr<TAnSPassword>> FPasswords;
  TPendingOperationsOf<TAnSZELKBaseItem> FPendingPasswordsOperations;
  TTransferCounts FPasswordsCounts;
  QStringList FReqItemsList;
  QString FMasterPassword;
  bool FMasterPasswordChecked = false;
  bool FNotSetMasterPass = false;
  QString FZELKWinVersion;
  bool FDontSyncAttachments = false;
  bool FOnlyInfoRequested = false;
};
