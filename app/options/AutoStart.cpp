#include "app/options/AutoStart.h"

#include "foundation/core/FileUtils.h"
#include "foundation/settings/Params.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
QString ConfigHome()
{
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The base directory rules ignore a relative value.
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
    return xdg;
  return QDir::homePath() + "/.config";
}

// The value of a key of the [Desktop Entry] group, empty when absent.
QString EntryValue(const QByteArray& file, const QByteArray& key)
{
  bool inEntry = false;
  for (const QByteArray& rawLine : file.split('\n'))
  {
    const QByteArray line = rawLine.trimmed();
    if (line.startsWith('['))
      inEntry = line == "[Desktop Entry]";
    else if (inEntry && line.startsWith(key))
    {
      const QByteArray rest = line.mid(key.size()).trimmed();
      if (rest.startsWith('='))
        return QString::fromUtf8(rest.mid(1).trimmed());
    }
  }
  return {};
}
}

QString AutoStartFileName()
{
  return ConfigHome() + "/autostart/zelkvault.desktop";
}

bool AutoStartEnabled()
{
  QFile file(AutoStartFileName());
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = ReadAtMost(file, 64 * 1024);
  return !EntryValue(bytes, "Exec").isEmpty() && EntryValue(bytes, "Hidden").compare("true", Qt::CaseInsensitive) != 0;
}

QString AutoStartExec(const QString& programFile)
{
  // Inside double quotes the Exec rules want ", `, $ and \ escaped with a backslash; "%"
  // starts a field code anywhere, so a literal one is doubled.
  QString quoted;
  for (const QChar c : programFile)
  {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  quoted.replace('%', "%%");
  return '"' + quoted + "\" /autorun";
}

void SetAutoStart(bool enabled, const QString& programFile)
{
  const QString fileName = AutoStartFileName();
  if (!enabled)
  {
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
      throw Exception(QStringLiteral("%1 cannot be removed.").arg(fileName));
    return;
  }
  if (!QDir().mkpath(QFileInfo(fileName).path()))
    throw Exception(QStringLiteral("%1 cannot be created.").arg(QFileInfo(fileName).path()));
  // A string value escapes its backslashes once more.
  QString exec = AutoStartExec(programFile);
  exec.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r");
  const QString name = Params::ProductInfo[Params::piProductName];
  const QString text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=" +
                       name +
                       "\n"
                       "Exec=" +
                       exec +
                       "\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n";
  WriteFileAtomically(fileName, text.toUtf8());
}
