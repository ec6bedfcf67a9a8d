/*
 * Helpers for writing, naming, finding, deleting and zipping files, and for sizes, free space and
 * standard folders. Writing, temporary names and resources throw an Exception on failure;
 * RenameDurably and ZipFile return false, and the deleting functions ignore files they cannot
 * remove. SystemError words a failure from errno, so errno must survive any cleanup done before it
 * is called. Temporary files and logs live in the folders named by Params, to which file names are
 * appended directly, so those texts must end in a slash.
 */
#include "foundation/core/FileUtils.h"

#include "foundation/core/Prompt.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/ProgramFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace
{
// A file could not be written for want of space: free some and try again, or give up.
constexpr int NoFreeSpaceText = /*lang*/ 2618;

QString SystemError(const QString& what, const QString& fileName)
{
  return QString("%1 %2: %3").arg(what, fileName, QString::fromLocal8Bit(std::strerror(errno)));
}

bool WriteAll(int fd, const QByteArray& bytes)
{
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0)
  {
    // One call may write only part of the bytes; the loop goes on from there, and a call
    // interrupted by a signal is repeated. On false, errno still tells why.
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0)
    {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

// Waits until the folder's entries (a file renamed into it) are on the disk.
void SyncFolder(const QString& folder)
{
  const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0)
  {
    ::fsync(dir);
    ::close(dir);
  }
}

// The mask must match the whole name, regardless of case. The result holds bare names in name
// order, hidden files included, and is complete before a caller deletes anything.
QStringList MatchingFileNames(const QString& folder, const QString& mask)
{
  const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(mask),
                                   QRegularExpression::CaseInsensitiveOption);
  QStringList names;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    if (pattern.match(name).hasMatch())
      names << name;
  return names;
}

// A positive decimal number without sign: the "-n" counter of GetNewFileName.
bool IsCounter(QStringView text)
{
  if (text.isEmpty())
    return false;
  for (QChar c : text)
    if (!c.isDigit() || c.unicode() > 0x7F)
      return false;
  bool ok = false;
  return text.toLongLong(&ok) > 0 && ok;
}

// Splits a log file name into its name with time stamp and its counter (0 for none).
std::pair<QString, int64_t> LogSortKey(const QString& fileName)
{
  // The counter is kept as a number: "app-10.log" gives ("app", 10) and sorts after "app-2.log",
  // where plain text order would put it before.
  const QString stem = QFileInfo(fileName).completeBaseName();
  const qsizetype dash = stem.lastIndexOf(u'-');
  if (dash >= 0 && IsCounter(QStringView(stem).mid(dash + 1)))
    return {stem.left(dash), stem.mid(dash + 1).toLongLong()};
  return {stem, 0};
}
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes)
{
  const QFileInfo info(fileName);
  // The temporary file lies in the same folder because rename replaces a file in one step only
  // within one file system. The result has the mode 0600, whatever the replaced file had.
  QByteArray temp = QFile::encodeName(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0)
    throw Exception(SystemError("Cannot create a file beside", fileName));
  // The bytes must be on the disk before the rename, or a power loss could leave the final name on
  // an empty or partial file.
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!written)
  {
    ::unlink(temp.constData());
    errno = savedErrno;
    throw Exception(SystemError("Cannot write", fileName));
  }
  if (::rename(temp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0)
  {
    const int renameErrno = errno;
    ::unlink(temp.constData());
    errno = renameErrno;
    throw Exception(SystemError("Cannot replace", fileName));
  }
  // The rename itself must reach the disk too.
  SyncFolder(info.absolutePath());
}

bool RenameDurably(const QString& from, const QString& to)
{
  // An existing file at the target is replaced. On false nothing was renamed, and errno is the one
  // rename left.
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    return false;
  SyncFolder(QFileInfo(to).absolutePath());
  return true;
}

QByteArray ReadAtMost(QIODevice& device, qint64 limit)
{
  // Reads into the growing result itself: a device that delivers a few bytes a call must not
  // cost a fresh chunk-sized buffer per call.
  constexpr qint64 Chunk = 64 * 1024;
  QByteArray bytes;
  while (bytes.size() <= limit)
  {
    const qsizetype had = bytes.size();
    // Asks for at most one byte beyond the limit, so a result longer than limit tells the caller
    // that there was too much data. With limit 100000 and full reads, the requests are 65536 and
    // then 34465 bytes.
    bytes.resize(had + std::min(Chunk, limit + 1 - had));
    const qint64 got = device.read(bytes.data() + had, bytes.size() - had);
    bytes.resize(had + std::max<qint64>(got, 0));
    if (got <= 0)
      break;
  }
  return bytes;
}

QString IncludeTrailingPathDelimiter(const QString& folder)
{
  return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString GetNewFileName(const QString& fileName, const std::function<bool(const QString&)>& taken)
{
  const auto isTaken = taken ? taken : [](const QString& name) { return QFileInfo::exists(name); };
  const QFileInfo info(fileName);
  const QString folder = fileName.left(fileName.size() - info.fileName().size());
  const QString name = info.fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  // A leading dot starts a hidden name, not an extension, so ".profile" stays whole; "a.tar.gz"
  // splits into "a.tar" and ".gz".
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  QString base = dot > 0 ? name.left(dot) : name;
  // An old counter is dropped before new ones are tried, so a taken "a-2.txt" leads to "a-1.txt"
  // and not "a-2-1.txt". The digits must reach the end of the base: "a-3-b" stays whole.
  for (qsizetype dash = base.indexOf(u'-'); dash >= 0; dash = base.indexOf(u'-', dash + 1))
    if (IsCounter(QStringView(base).mid(dash + 1)))
    {
      base.truncate(dash);
      break;
    }
  QString result = fileName;
  for (int n = 1; isTaken(result); ++n)
    result = folder + base + "-" + QString::number(n) + extension;
  return result;
}

QString ConvertToFileName(const QString& text)
{
  static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
  constexpr int MaxLength = 150;
  // The limit never splits a character made of two UTF-16 units.
  const bool splitsPair = text.size() > MaxLength && text[MaxLength].isLowSurrogate() && text[MaxLength - 1].isHighSurrogate();
  QString result = text.left(splitsPair ? MaxLength - 1 : MaxLength);
  for (int i = 0; i < result.size(); ++i)
  {
    QChar& c = result[i];
    // A whole pair is kept, and its second half is stepped over so that the next round does not
    // take it for a lone one.
    if (c.isHighSurrogate() && i + 1 < result.size() && result[i + 1].isLowSurrogate())
      ++i;
    else if (c.unicode() < 32 || forbidden.contains(c) || c.isSurrogate())  // a lone half has no file-name form
      c = u'_';
  }
  // "." and ".." name a folder, never a new file in it.
  if (result == u"." || result == u"..")
    result.fill(u'_');
  return result;
}

bool OnDatabaseServer(const QString& name)
{
  return (name.startsWith("inet", Qt::CaseInsensitive) && name.contains("://"))
         || (!name.startsWith(u'/') && name.indexOf(u':') > 0);
}

bool IsTempFileName(const QString& fileName)
{
  // A database on a server is never one of our temporary files.
  if (OnDatabaseServer(fileName))
    return false;
  const QString name = QFileInfo(fileName).fileName().toLower();
  return name.startsWith("temp.") && name.size() == 18;
}

QString GetTempFileName(const QString& extension)
{
  if (Params::TempFolder.isEmpty())
    throw Exception("There is no temporary folder.");
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    const QString name = Params::TempFolder + "tmp" + QString::number(QRandomGenerator::global()->bounded(1073741823)) + extension;
    // O_EXCL makes checking and reserving the name one step: an empty file, open to its owner
    // only, exists when the name is returned. Only a name already taken leads to another attempt;
    // other errors throw at once.
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST)
      throw Exception(SystemError("Cannot create", name));
  }
  throw Exception("Cannot create a temporary file in " + Params::TempFolder);
}

QStringList FindFiles(const QString& folder, const QString& mask)
{
  QStringList files;
  const QString prefix = IncludeTrailingPathDelimiter(folder);
  for (const QString& name : MatchingFileNames(folder, mask))
    files << prefix + name;
  return files;
}

void DeleteFiles(const QString& folder, const QString& mask)
{
  for (const QString& file : FindFiles(folder, mask))
    QFile::remove(file);
}

void EmptyFolder(const QString& folder)
{
  QDir dir(folder);
  // Never through a link: its target is someone else's folder.
  if (folder.isEmpty() || !dir.exists() || QFileInfo(QDir::cleanPath(folder)).isSymLink())
    return;
  for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
  {
    // A link to a folder is removed as a link; descending into it would delete files outside this
    // folder.
    if (entry.isDir() && !entry.isSymLink())
      QDir(entry.absoluteFilePath()).removeRecursively();
    else
      QFile::remove(entry.absoluteFilePath());
  }
}

void DeleteOldLogs(const QString& mask, int keep)
{
  if (keep <= 0)
    keep = Params::IsBeta ? 4 : 2;
  QDir().mkpath(Params::LogsFolder);
  QStringList names = MatchingFileNames(Params::LogsFolder, mask);
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return LogSortKey(a) < LogSortKey(b); });
  // The oldest come first by name and counter, not by file time: with 5 logs and keep at 2, the
  // first 3 go.
  for (qsizetype i = 0; i + keep < names.size(); ++i)
    QFile::remove(Params::LogsFolder + names[i]);
}

QString ZipFileName(const QString& fileName)
{
  const QFileInfo info(fileName);
  return IncludeTrailingPathDelimiter(info.path()) + info.completeBaseName() + ".zip";
}

// Replaces the file by an archive beside it. On false the file has not been removed, and an
// archive begun here is deleted again.
bool ZipFile(const QString& fileName)
{
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
    return false;
  const QString zipName = ZipFileName(fileName);
  // The archive holds a log, as private as the log itself. It is made here for its owner alone:
  // the library then writes its new contents with the mode of the file it replaces.
  const int fd = ::open(QFile::encodeName(zipName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // This is also the way out when an archive of that name exists already, which is then left as it
  // is.
  if (fd < 0)
    return false;
  ::close(fd);
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_TRUNCATE, &error);
  if (!archive)
  {
    QFile::remove(zipName);
    return false;
  }
  zip_source_t* source = zip_source_file(archive, QFile::encodeName(fileName).constData(), 0, -1);
  const zip_int64_t index =
    source ? zip_file_add(archive, QFileInfo(fileName).fileName().toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
  if (index < 0)
  {
    // zip_file_add takes over the source only when it succeeds, so after a failure it is freed
    // here.
    if (source)
      zip_source_free(source);
    zip_discard(archive);
    QFile::remove(zipName);
    return false;
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  // The file is read and the archive written only in zip_close, so the original may go only after
  // it succeeds. A failed close leaves the archive open, hence the discard.
  if (zip_close(archive) != 0)
  {
    zip_discard(archive);
    QFile::remove(zipName);
    return false;
  }
  QFile::remove(fileName);
  return true;
}

int64_t GetFileSize(const QString& fileName)
{
  const QFileInfo info(fileName);
  return info.exists() && !info.isDir() ? info.size() : -1;
}

QString FileSizeToString(int64_t size)
{
  constexpr int64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB;
  if (size < KB)
    return QString::number(size) + " B";
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  const auto scaled = [&](int64_t unit, const char* suffix) {
    return locale.toString(static_cast<double>(size) / static_cast<double>(unit), 'f', 1) + suffix;
  };
  // The unit is chosen before rounding: 1536 bytes give 1.5 KB, and 1048575 bytes still 1024.0 KB.
  // The decimal sign follows the locale.
  if (size < MB)
    return scaled(KB, " KB");
  if (size < GB)
    return scaled(MB, " MB");
  return scaled(GB, " GB");
}

bool CheckFreeSpace(const QString& path, int64_t needed)
{
  // The volume of the nearest folder that exists: the file itself is often still to come.
  QFileInfo existing(path);
  // For "/a/b/base.fdb" with only "/a" there, the climb ends at "/a"; it goes no higher than the
  // root.
  while (!existing.exists() && !existing.absolutePath().isEmpty() && existing.absoluteFilePath() != "/")
    existing = QFileInfo(existing.absolutePath());
  for (;;)
  {
    const QStorageInfo storage(existing.absoluteFilePath());
    // A volume that cannot be measured counts as having room. Otherwise the space is measured anew
    // after each OK, and only another answer gives false.
    if (!storage.isValid() || storage.bytesAvailable() < 0 || storage.bytesAvailable() >= needed)
      return true;
    const int answer = PromptMessageBox(GetLangStr(NoFreeSpaceText).replace("%s", path), GetLangStr(WarningCaptionText),
                                        MB_OKCANCEL | MB_ICONERROR);
    if (answer != IDOK)
      return false;
  }
}

QString DatabaseFolder(const QString& databaseFileName)
{
  const QFileInfo file(databaseFileName);
  // For a server's name absolutePath would put the current folder in front; path keeps the
  // "host:/data" of "host:/data/base.fdb".
  return IncludeTrailingPathDelimiter(OnDatabaseServer(databaseFileName) ? file.path() : file.absolutePath());
}

QString GetFolderPath(int specialFolder)
{
  switch (specialFolder)
  {
  case CSIDL_DESKTOP:
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  case CSIDL_PERSONAL:
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  case CSIDL_APPDATA:
  // Both kinds of application data share one folder here; a number not listed gives an empty text.
  case CSIDL_LOCAL_APPDATA:
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  case CSIDL_MYPICTURES:
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  default:
    return {};
  }
}

QString LoadTextFromResource(const QString& name)
{
  // The ":/" prefix looks the name up among the program's Qt resources, not on the disk.
  QFile file(":/" + name);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception("The program lacks its resource " + name + ".");
  return QString::fromUtf8(file.readAll());
}
