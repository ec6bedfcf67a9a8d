#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class TDB;

// Bringing a vault's schema up to the version this program writes. Version numbers are the
// stored DBVERSION values, major × 16 + minor; the sub-version counts the steps within a
// version. Opening a vault runs TDatabase::CheckVersion, which for the administrator (user 1)
// makes a safety copy of the file and runs the steps the vault lacks; a step that fails puts
// the copy's bytes back, so the vault stays as it was.
namespace Data
{
constexpr int SchemaVersion = 193;  // 12.1
constexpr int SchemaSubVersion = 6;

// "12.1" for 193.
QString VersionText(int DBVersion);
// The safety copy beside a vault: the name without its extension, ".backup_convert_", the time
// as yyyymmdd_hhnn, ".zelk.bak".
QString SafetyCopyName(const QString& FileName, const QDateTime& Now);
// Copies Source to a new file Target (its owner's alone) a piece at a time, telling Progress the
// whole megabytes copied and in all before each piece; Progress answers false to stop. False
// when stopped, with the partial copy removed. Raises when a file cannot be read or written.
bool CopyWithProgress(const QString& Source, const QString& Target, const std::function<bool(int, int)>& Progress);
// Writes the bytes of Source over the existing file Target, which keeps its owner and rights.
void CopyOver(const QString& Source, const QString& Target);

// The rebuild of every stored mail message's Message-ID, thread id, parent and address rows
// belongs to the mail model above the database (Data::UpdateMessages,
// model/mail/UpdateMessagesThread.h); the program installs it, and an upgrade step runs it
// through RunUpdateMessages, which raises when none is installed.
void SetUpdateMessages(std::function<void(TDB&)> rebuild);
void RunUpdateMessages(TDB& DB);
}
