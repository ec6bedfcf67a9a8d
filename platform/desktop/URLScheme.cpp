/*
 * Makes the program the desktop's handler for a URL scheme and undoes it. Registering writes a
 * desktop entry and then has xdg-mime make it the default; removing deletes the entry and takes
 * the scheme's line out of mimeapps.list. Both get the entry's name from AuthProtocolDesktopFile,
 * so removal finds what registration wrote.
 */
#include "platform/desktop/URLScheme.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace
{
QString ApplicationsFolder()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/");
}

QString MimeAppsList()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

// A scheme is letters, digits, "+", "-" and "." after a letter (RFC 3986).
bool IsScheme(const QString& Scheme)
{
  // isLetter also accepts letters outside ASCII; the loop, which tests the first character again,
  // refuses them.
  if (Scheme.isEmpty() || !Scheme[0].isLetter())
    return false;
  for (const QChar C : Scheme)
    if (!(C.isLetterOrNumber() && C.unicode() < 128) && C != u'+' && C != u'-' && C != u'.')
      return false;
  return true;
}
}

QString AuthProtocolDesktopFile(const QString& Scheme)
{
  return QStringLiteral("zelkvault-") + Scheme.toLower() + QStringLiteral(".desktop");
}

bool RegSetZELKAuthProtocol(const QString& Scheme, const QString& ProgramPath)
{
  if (!IsScheme(Scheme))
    return false;
  const QString Folder = ApplicationsFolder();
  QDir().mkpath(Folder);
  QSaveFile File(Folder + AuthProtocolDesktopFile(Scheme));
  if (!File.open(QIODevice::WriteOnly))
    return false;
  QString Path = ProgramPath;
  // Backslashes are doubled first, else those put before the quotes would be doubled too.
  Path.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  File.write(
    QStringLiteral("[Desktop Entry]\nType=Application\nName=ZELK Vault\nComment=URL:ZELK Authorizing protocol\n"
                   "Exec=\"%1\" %u\nNoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/%2;\n")
      .arg(Path, Scheme.toLower())
      .toUtf8());
  if (!File.commit())
    return false;
  // Waits for xdg-mime to end. When it fails, the result is false but the entry file stays.
  return QProcess::execute(QStringLiteral("xdg-mime"), {QStringLiteral("default"), AuthProtocolDesktopFile(Scheme),
                                                        QStringLiteral("x-scheme-handler/") + Scheme.toLower()}) == 0;
}

void RegDelZELKAuthProtocol(const QString& Scheme)
{
  if (!IsScheme(Scheme))
    return;
  QFile::remove(ApplicationsFolder() + AuthProtocolDesktopFile(Scheme));
  // xdg-mime cannot unset a default: the user's list loses the scheme's line.
  QFile List(MimeAppsList());
  if (!List.open(QIODevice::ReadOnly))
    return;
  // The "=" keeps a longer scheme that starts with this one from matching.
  const QByteArray Key = "x-scheme-handler/" + Scheme.toLower().toUtf8() + '=';
  QByteArray Kept;
  for (const QByteArray& Line : List.readAll().split('\n'))
    if (!Line.startsWith(Key))
      Kept += Line + '\n';
  List.close();
  // The split yields an empty last piece after a final line break, so the loop adds one break too
  // many: "a\nb\n" becomes "a\nb\n\n".
  Kept.chop(1);
  QSaveFile Out(MimeAppsList());
  if (Out.open(QIODevice::WriteOnly))
  {
    Out.write(Kept);
    Out.commit();
  }
}
