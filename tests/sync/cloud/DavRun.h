#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <vector>

#include "sync/cloud/CloudMerge.h"

namespace ZelkTest
{
// What one cloud run of a CalDAV or CardDAV kind did, as its settings recorded it.
struct TDavRun
{
  bool Ended = false;
  bool Raised = false;  // ended with an error
  QString Error;
  int Asked = 0;  // the deletions the run asked about
  std::vector<TCloudChange> Changes;
  QStringList Log;
  int Count(TCloudChange::TWhat What) const
  {
    return static_cast<int>(std::count_if(Changes.begin(), Changes.end(), [&](const auto& C) { return C.What == What; }));
  }

  // Settings that record into this run: many deletions answered with Confirm, every log line
  // also handed to OnLog.
  TCloudMergeSettings Settings(bool DeleteItems, bool Confirm, std::function<void(const QString&)> OnLog = {})
  {
    TCloudMergeSettings Result;
    Result.DeleteItems = DeleteItems;
    Result.OnChange = [this](const TCloudChange& Change) { Changes.push_back(Change); };
    Result.Log = [this, OnLog = std::move(OnLog)](const QString& Line) {
      Log << Line;
      if (OnLog)
        OnLog(Line);
    };
    Result.ConfirmDeletions = [this, Confirm](const QString&, int Count, int) {
      Asked = Count;
      return Confirm;
    };
    return Result;
  }
  // Runs Sync, noting how it ended.
  void Take(const std::function<bool()>& Sync)
  {
    try
    {
      Ended = Sync();
    }
    catch (const std::exception& E)
    {
      Raised = true;
      Error = QString::fromUtf8(E.what());
    }
  }
};
}
