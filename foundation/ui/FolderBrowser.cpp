/*
 * Wraps Qt's folder dialog so that a cancelled choice, which Qt reports as an empty string, leaves
 * the caller's folder untouched.
 */
#include "foundation/ui/FolderBrowser.h"

#include "foundation/core/FileUtils.h"

#include <QFileDialog>

bool FolderBrowserExecute(QWidget* owner, const QString& title, QString& folder, const QString& root)
{
  const QString chosen =
    QFileDialog::getExistingDirectory(owner, title, root.isEmpty() ? folder : root, QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty())
    return false;
  folder = IncludeTrailingPathDelimiter(chosen);
  return true;
}
