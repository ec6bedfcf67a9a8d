/*
 * Looks up icon theme pictures as PNG files directly in the theme folders, and lists the folders
 * to search.
 */
#include "foundation/core/ThemeIcon.h"

#include <QDir>
#include <QImageReader>
#include <QStandardPaths>

QIcon ThemeIcon(const QStringList& searchPaths, const QString& theme, const QString& context, const QString& name,
                const QList<int>& sizes)
{
  for (const QString& path : searchPaths)
  {
    const QDir folder(QDir(path).filePath(theme));
    QIcon icon;
    for (int size : sizes)
    {
      // Size 16, context "actions" and name "edit" give "16x16/actions/edit.png".
      const QString file = folder.filePath(QStringLiteral("%1x%1/%2/%3.png").arg(size).arg(context, name));
      // A picture that is there but cannot be read counts as missing.
      if (QImageReader(file).canRead())
        icon.addFile(file, QSize(size, size));
    }
    // Stays empty when no size was readable, and the next path is tried.
    if (!icon.availableSizes().isEmpty())
      return icon;
  }
  return QIcon();
}

QStringList IconThemeFolders()
{
  QStringList folders{QDir::home().filePath(QStringLiteral(".icons"))};
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << QDir(data).filePath(QStringLiteral("icons"));
  // Qt's folders come last and only when not listed yet, so the order above decides which picture
  // wins.
  for (const QString& path : QIcon::themeSearchPaths())
    if (!folders.contains(path))
      folders << path;
  return folders;
}
