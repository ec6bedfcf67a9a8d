/*
 * Hands names to the desktop, splits command lines, collects the output of helper programs and
 * fetches downloads. ShellOpen asks the installed hook first, then opens a local path when
 * LocalPath finds one, and leaves other names to QUrl::fromUserInput. The two Extract functions
 * share ParamsStart, so their halves fit together.
 */
#include "foundation/core/Shell.h"

#include "foundation/core/Prompt.h"
#include "foundation/core/LangTexts.h"
#include "platform/core/Exception.h"
#include "platform/http/HttpDownload.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <mutex>

namespace
{
// A link names a local file that is not there: remove the link?
constexpr int MissingFileText = /*lang*/ 2321;

std::mutex HookLock;
TShellOpenHook ShellOpenHook;

// The local path a link names, empty when it names no local file.
QString LocalPath(const QString& name)
{
  if (name.startsWith("file:", Qt::CaseInsensitive))
    return QUrl(name).toLocalFile();
  if (name.startsWith(u'/'))
    return name;
  // Only the tilde is cut off; the slash after it joins the rest to the home folder.
  if (name.startsWith("~/"))
    return QDir::homePath() + name.mid(1);
  return {};
}

bool IsLetter(QChar c)
{
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Where the parameters of a command line begin, -1 when it has none.
qsizetype ParamsStart(const QString& commandLine)
{
  // Looks for a dot, three letters and a blank, so folder names before the extension may contain
  // blanks. In "notepad.exe c:\a.txt" the dot is at 7 and the blank at 11, giving 12; "ls -l" has
  // no such dot and gives 3 by its first blank.
  for (qsizetype dot = commandLine.indexOf(u'.'); dot >= 0; dot = commandLine.indexOf(u'.', dot + 1))
    if (dot + 4 < commandLine.size() && commandLine[dot + 4] == u' ' && commandLine.indexOf(u' ', dot) == dot + 4 &&
        IsLetter(commandLine[dot + 1]) && IsLetter(commandLine[dot + 2]) && IsLetter(commandLine[dot + 3]))
      return dot + 5;
  const qsizetype blank = commandLine.indexOf(u' ');
  return blank < 0 ? -1 : blank + 1;
}
}

void SetShellOpenHook(TShellOpenHook hook)
{
  std::lock_guard lock(HookLock);
  ShellOpenHook = std::move(hook);
}

void ShellOpen(const QString& name, const QString& parameters, bool checkMissing)
{
  Q_UNUSED(parameters);
  if (name.isEmpty())
    return;
  TShellOpenHook hook;
  {
    // Copied under the lock but called outside it, so that a hook may itself open a name or change
    // the hook without a deadlock.
    std::lock_guard lock(HookLock);
    hook = ShellOpenHook;
  }
  if (hook && hook(name))
    return;
  const QString path = LocalPath(name);
  if (!path.isEmpty())
  {
    if (checkMissing && !QFileInfo::exists(path))
    {
      const int answer = PromptMessageBox(GetLangStr(MissingFileText).replace("%s", name), GetLangStr(ErrorCaptionText),
                                          MB_YESNO | MB_ICONERROR);
      // Both answers leave by exception, so a missing file never reaches the desktop. With no
      // prompt installed the answer is IDNO, hence "dontremove".
      throw Exception(answer == IDYES ? "remove" : "dontremove");
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return;
  }
  QDesktopServices::openUrl(QUrl::fromUserInput(name));
}

QString ExtractFileParams(const QString& commandLine)
{
  const qsizetype start = ParamsStart(commandLine);
  return start < 0 ? QString() : commandLine.mid(start);
}

QString ExtractFullFileName(const QString& commandLine)
{
  const qsizetype start = ParamsStart(commandLine);
  return start < 0 ? commandLine : commandLine.left(start - 1);
}

QByteArray GetDosOutput(const QString& program, const QStringList& arguments, const QString& workingFolder,
                        qsizetype maxBytes)
{
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // A program that reads its input meets the end at once instead of waiting for someone to type.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setWorkingDirectory(workingFolder);
  process.start(program, arguments, QIODevice::ReadOnly);
  if (!process.waitForStarted())
    return {};
  QByteArray output;
  while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0)
  {
    // The 1000 ms bound one turn of the loop, not the run: a silent program is simply waited for
    // again.
    if (process.bytesAvailable() == 0)
      process.waitForReadyRead(1000);
    output += process.read(maxBytes - output.size());
    if (output.size() >= maxBytes)
    {
      // Enough: a helper that floods its output is stopped rather than read on.
      process.kill();
      process.waitForFinished();
      break;
    }
  }
  process.waitForFinished(-1);
  return output;
}

bool HTTPLoadToStream(const QString& url, QByteArray& stream)
{
  if (WorkOffline)
    return false;
  THttpResult result = HttpGet(url);
  if (!result.Ok)
    return false;
  // Replaced only on success; after a failure the caller's bytes are as before.
  stream = std::move(result.Body);
  return true;
}
