#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "sync/cloud/OwnCloudSyncThread.h"

namespace ZelkTest
{
// The user's answers to a run of a profile whose calendars or to-do lists are collections of
// their own, and the questions asked before a folder went with its items.
class TCollectionAnswers : public ICloudSyncPrompts
{
public:
  bool InputLogin(const QString&, QString&, QString&, bool&) override { return false; }
  bool InputOldEncrPass(QString&) override { return false; }
  bool WrongPassword() override { return false; }
  bool ConfirmDeletions(const QString&, int, int) override { return Yes; }
  // Each question as "<name> <count> <cloud|here>" (where the folder would go).
  bool ConfirmFolderDeletion(const QString& Name, int Count, bool InCloud) override
  {
    Asked << QStringLiteral("%1 %2 %3").arg(Name).arg(Count).arg(InCloud ? "cloud" : "here");
    return Yes;
  }
  bool ConfirmPlainHttp(const QString&) override { return true; }
  void ShowConflicts(const QString&, const std::vector<TCloudChange>&) override {}

  bool Yes = false;
  QStringList Asked;
};
}
