#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QIODevice;

// File and folder helpers shared by the settings, logs, database, attachment and export
// code. They work on any thread. Folder names end in "/".

// Replaces the file through a temporary file in the same folder, flushed to disk and
// renamed over the old one: a crash or a full disk leaves the old content in place.
// The file is created readable and writable by its owner only. Throws Exception.
void WriteFileAtomically(const QString& fileName, const QByteArray& bytes);

// Puts from in the place of to with one rename(2), replacing a file of that name, and waits
// until the folder's change is on the disk: at no moment is there no file under to. False
// (errno set) when the rename failed; nothing changed then.
bool RenameDurably(const QString& from, const QString& to);

// Reads the device to its end, but never more than limit + 1 bytes, so that the caller
// tells an oversized input by the size; memory grows with what is read, not with the limit.
QByteArray ReadAtMost(QIODevice& device, qint64 limit);

QString IncludeTrailingPathDelimiter(const QString& folder);

// A name like fileName that no file has yet: "report.txt" → "report-1.txt",
// "report-2.txt" …; a "-n" counter already in the name is replaced ("report-5.txt" →
// "report-1.txt"), any other "-" is kept ("my-file.txt" → "my-file-1.txt").
// taken tells whether a name is in use (by default: a file or folder of that name exists).
QString GetNewFileName(const QString& fileName, const std::function<bool(const QString&)>& taken = {});

// The first 150 characters of a text with control characters, unpaired surrogates and
// " * / : < > ? \ | replaced by "_", for a file name made from an item text. A character
// of two UTF-16 units is never cut in half (the name is one unit shorter then), and "." and
// ".." become "_" and "__".
QString ConvertToFileName(const QString& text);

// A temporary database: a local file named "temp." + 13 characters.
bool IsTempFileName(const QString& fileName);

// Creates a new empty file "tmp<random><extension>" in the private temporary folder
// (Params::TempFolder) exclusively, so no other process can take or plant the name,
// and returns its full name. Throws Exception when no file can be created.
QString GetTempFileName(const QString& extension);

// folder + name of every regular file of the folder whose name matches the wildcard
// mask ("*", "?"), sorted by name.
QStringList FindFiles(const QString& folder, const QString& mask);
// Deletes the regular files of the folder that match the mask; failures are ignored.
void DeleteFiles(const QString& folder, const QString& mask);
// Empties a folder of its files and subfolders; failures are ignored. A folder that is a
// link is left alone, and links inside it are removed, not followed.
void EmptyFolder(const QString& folder);

// Keeps only the newest keep files of the mask in Params::LogsFolder (created when
// missing); keep 0 means 4 in a beta build and 2 otherwise. Log names hold their
// start time, so the name order is the age order; a "-n" counter sorts after the
// uncounted name of the same second and by its number.
void DeleteOldLogs(const QString& mask, int keep = 0);

// Stores the file as the only entry of a new zip archive fileName-without-extension
// + ".zip" (deflate) and deletes the file. False, with the file left alone, when the
// archive cannot be written (an archive of that name is never overwritten).
bool ZipFile(const QString& fileName);
QString ZipFileName(const QString& fileName);

// -1 when there is no such file.
int64_t GetFileSize(const QString& fileName);
// "1023 B", "1.0 KB", "1.5 GB" (one decimal with the current locale's separator).
QString FileSizeToString(int64_t size);

// True when the volume of the path has at least needed bytes free for this user (or
// when that cannot be measured). Otherwise asks through the installed prompt (text
// 2618, OK and Cancel): OK measures again, Cancel answers false.
bool CheckFreeSpace(const QString& path, int64_t needed);

// A database name that a server resolves ("host:path", "inet://…") rather than a local file.
bool OnDatabaseServer(const QString& name);

// The folder of a database file, absolute (a bare or relative name follows the working folder
// now, not later), ending in "/"; a server's file keeps its server.
QString DatabaseFolder(const QString& databaseFileName);

// The folders of the shell special-folder ids the program asks for, on XDG terms.
enum TSpecialFolder : int
{
  CSIDL_DESKTOP = 0x00,
  CSIDL_PERSONAL = 0x05,  // documents
  CSIDL_APPDATA = 0x1A,   // the user's application data: $XDG_DATA_HOME
  CSIDL_LOCAL_APPDATA = 0x1C,
  CSIDL_MYPICTURES = 0x27,
};
// The folder without its trailing "/"; empty for an unknown id. Creates nothing.
QString GetFolderPath(int specialFolder);

// A text resource compiled into the program (":/<name>"), decoded from UTF-8.
// Throws Exception when there is none.
QString LoadTextFromResource(const QString& name);
