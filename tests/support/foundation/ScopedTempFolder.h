#pragma once

#include <QDir>
#include <QString>

#include "TestSupport.h"
#include "foundation/core/ProgramFolders.h"

namespace ZelkTest
{
// Points the program's private temporary folder at a fresh folder for as long as it lives (the
// files that hold an attachment's bytes go there, as they do in the running program), and back
// afterwards.
class TScopedTempFolder
{
public:
  TScopedTempFolder() : FBefore(Params::TempFolder)
  {
    Params::TempFolder = FDir.Path() + "/";
  }
  ~TScopedTempFolder() { Params::TempFolder = FBefore; }
  TScopedTempFolder(const TScopedTempFolder&) = delete;
  TScopedTempFolder& operator=(const TScopedTempFolder&) = delete;

  // The files left in the folder.
  QStringList Files() const { return QDir(FDir.Path()).entryList(QDir::Files); }

private:
  TempDir FDir;
  QString FBefore;
};
}
