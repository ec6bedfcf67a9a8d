#pragma once

#include "sync/cloud/OwnCloudSyncThread.h"

// The questions of a cloud run as the program's dialogs ask them: the login dialog, the
// password dialog and the message box.
class TCloudSyncDialogs : public ICloudSyncPrompts
{
public:
  bool InputLogin(const QString& Title, QString& Login, QString& Password, bool& Remember) override;
  bool InputOldEncrPass(QString& Password) override;
  bool WrongPassword() override;
  bool ConfirmDeletions(const QString& Noun, int Count, int Total) override;
  bool ConfirmFolderDeletion(const QString& Name, int Count, bool InCloud) override;
  bool ConfirmPlainHttp(const QString& Address) override;
  void ShowConflicts(const QString& Title, const std::vector<TCloudChange>& Conflicts) override;
};
