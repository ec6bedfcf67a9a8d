/*
 * Opens files through the installed launcher or, while none is set, as local-file URLs through
 * QDesktopServices. An installed launcher must outlive its use here.
 */
#include "relations/attachments/FileLauncher.h"

#include <QDesktopServices>
#include <QUrl>

namespace
{
class TDesktopLauncher : public IFileLauncher
{
public:
  bool Launch(const QString& fileName) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); }
};

TDesktopLauncher DesktopLauncher;
IFileLauncher* Installed = nullptr;
}  // namespace

void SetFileLauncher(IFileLauncher* launcher)
{
  Installed = launcher;
}

IFileLauncher& FileLauncher()
{
  return Installed ? *Installed : DesktopLauncher;
}
