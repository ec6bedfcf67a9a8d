#pragma once

#include <QString>

// Hands a file or folder to the program the desktop associates with it. The program installs
// nothing: the desktop's handler is the default; tests put their own in its place, so that no
// program is started.
class IFileLauncher
{
public:
  virtual ~IFileLauncher() = default;
  // False when the desktop refused the file.
  virtual bool Launch(const QString& fileName) = 0;
};

// Installs the launcher (not owned); nullptr goes back to the desktop's handler.
void SetFileLauncher(IFileLauncher* launcher);
IFileLauncher& FileLauncher();
