#pragma once

#include "relations/attachments/FileLauncher.h"

#include <QStringList>

namespace ZelkTest
{
// Notes what the desktop was asked to open and starts nothing; installed for its lifetime.
class TFakeLauncher : public IFileLauncher
{
public:
  TFakeLauncher() { SetFileLauncher(this); }
  ~TFakeLauncher() override { SetFileLauncher(nullptr); }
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
