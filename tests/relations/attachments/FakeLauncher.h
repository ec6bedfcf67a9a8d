#pragma once

#include "relations/attachments/FileLauncher.h"
#include "relations/attachments/FileRunThread.h"

#include <QStringList>

namespace ZelkTest
{
// Notes what the desktop was asked to open and starts nothing; installed for its lifetime.
// The copies opened meanwhile are watched until the vault closes, which a test's vault never
// announces: they end with the launcher, without a question, so no watcher of a vault that is
// gone reaches the next test.
class TFakeLauncher : public IFileLauncher
{
public:
  TFakeLauncher() { SetFileLauncher(this); }
  ~TFakeLauncher() override
  {
    SetFileLauncher(nullptr);
    TFileRunThread::PauseAttachments();
    TFileRunThread::DoneAttachments();
  }
  TFakeLauncher(const TFakeLauncher&) = delete;
  TFakeLauncher& operator=(const TFakeLauncher&) = delete;
  bool Launch(const QString& fileName) override
  {
    Launched << fileName;
    return true;
  }
  QStringList Launched;
};
}
