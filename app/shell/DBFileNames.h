#pragma once

#include <QString>

// Names of vault files as the main window keeps them: short in the settings and the recent
// list, full for opening. File names on this system are case-sensitive: two names are the same
// file only when they lead to the same file, never because they differ in case alone.
namespace DBFileNames
{
// A server name stays whole; a file in the program folder or the data folder is reduced to
// its file name; any other path stays whole.
QString ShortDBName(const QString& name);
// A server name or an absolute path stays; a bare file name becomes the program folder's
// file of that name when it exists, else the data folder's when that exists, else stays.
QString FullDBName(const QString& name);
// Both are local names of one file: the same file once links are followed (or, for a file
// that does not exist, the same absolute path).
bool SameLocalFile(const QString& a, const QString& b);
// Another open file description holds the file locked, as the database engine holds every
// file it has open, in this process or another.
bool IsFileInUse(const QString& fileName);
// A new temporary vault name in the data folder: "temp." and eight hexadecimal digits.
QString NewTempDBName();
}
