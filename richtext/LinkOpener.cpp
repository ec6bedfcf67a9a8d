#include "richtext/LinkOpener.h"

#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/URLScan.h"
#include "richtext/Links.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace
{
// A link names a local file that is not there: remove the link?
constexpr int MissingFileText = /*lang*/ 2321;

// Schemes whose links the program or the desktop opens as documents, addresses or mail.
const char* const KnownSchemes[] = {"http", "https", "ftp", "ftps", "mailto", "file", "zelk"};

// Endings of files that a desktop may run rather than show.
const char* const ProgramSuffixes[] = {"desktop", "sh", "bash", "csh", "zsh", "run", "bin", "appimage", "jar", "py",
                                       "pl",      "rb", "exe",  "com", "bat", "cmd", "msi", "ps1",      "vbs", "scr"};

bool IsProgram(const QFileInfo& file)
{
  if (!file.isFile())
    return false;
  if (file.isExecutable())
    return true;
  const QString suffix = file.suffix().toLower();
  for (const char* program : ProgramSuffixes)
    if (suffix == QLatin1String(program))
      return true;
  return false;
}

// The scheme a target names, empty for addresses written without one ("www.x.org").
QString SchemeOf(const QString& target)
{
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
  const QRegularExpressionMatch match = scheme.match(target);
  if (!match.hasMatch())
    return QString();
  const QString name = match.captured(1).toLower();
  // "host:port/…" is an address without a scheme.
  const QStringView rest = QStringView(target).mid(match.capturedLength());
  if (!rest.isEmpty() && rest.front().isDigit())
    return QString();
  return name;
}

bool Confirmed(int text, const QString& target)
{
  return PromptMessageBox(GetLangStr(text).replace(QLatin1String("%s"), target), GetLangStr(WarningCaptionText),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// A file picked in the program's folder is linked by its bare name: the file of that name
// there, empty for any other target.
QString ProgramFolderFile(const QString& target)
{
  if (Params::ProgramFolder.isEmpty() || target.contains(u'/') || target.contains(u'\\') || target.contains(u':'))
    return QString();
  const QString path = Params::ProgramFolder + target;
  return QFileInfo::exists(path) ? path : QString();
}

// What is handed to the desktop, after the user agreed where that is needed; empty when
// nothing opens.
QString TargetToOpen(const QString& target)
{
  if (IsLocalLink(target))
  {
    QString path = LocalLinkPath(target);
    // A stored command line ("program parameters") opens its program's file, never with
    // the parameters. A name that is neither stays whole.
    const QString program = ExtractFullFileName(path);
    if (!QFileInfo::exists(path) && program != path && QFileInfo(program).isFile())
      path = program;
    if (IsProgram(QFileInfo(path)) && !Confirmed(/*lang*/ 3430, path))
      return QString();
    return path;
  }
  const QString scheme = SchemeOf(target);
  if (!scheme.isEmpty())
  {
    bool known = false;
    for (const char* name : KnownSchemes)
      known = known || scheme == QLatin1String(name);
    if (!known && !Confirmed(/*lang*/ 3431, target))
      return QString();
  }
  return target;
}
}

void rvJump(QTextDocument& document, int position)
{
  const TLinkRun link = LinkAt(document, position);
  QString target = link.Target;
  if (link.Start < 0)
  {
    // Plain text: the address its run of one format names.
    const QTextBlock block = document.findBlock(position);
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().contains(position))
      {
        target = ConvertToURL(it.fragment().text(), false);
        break;
      }
  }
  if (target.isEmpty())
    return;
  if (IsMissingFileLink(target))
  {
    if (PromptMessageBox(GetLangStr(MissingFileText).replace(QLatin1String("%s"), target), GetLangStr(ErrorCaptionText),
                         MB_YESNO | MB_ICONERROR) != IDYES)
      return;
    if (link.Start >= 0)
    {
      QTextCursor cursor(&document);
      cursor.setPosition(link.Start);
      cursor.setPosition(link.End, QTextCursor::KeepAnchor);
      RVInsertLink(cursor, link.Text, QString());
    }
    // Handed over all the same: the opener tells what it cannot open.
  }
  OpenLinkTarget(target);
}

void OpenLinkTarget(const QString& target)
{
  if (target.trimmed().isEmpty())
    return;
  const QString inProgramFolder = ProgramFolderFile(target.trimmed());
  const QString name = TargetToOpen(inProgramFolder.isEmpty() ? target.trimmed() : inProgramFolder);
  if (!name.isEmpty())
    ShellOpen(name);
}
