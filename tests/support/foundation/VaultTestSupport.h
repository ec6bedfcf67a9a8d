#pragma once

#include <QString>
#include <cstdint>

#include "TestSupport.h"

class TDatabase;
class TDB;

// Helpers of the tests that create and open vaults.
namespace ZelkTest
{
// An alert listener only reports what is posted after the engine's first answer to it, which
// comes at a moment of the engine's choosing: posts "TAGCOLORS" through Writer until one comes
// back. Call it after the test's own handlers are added (adding names restarts the listener).
void ArmEventAlerts(TDatabase& Database, TDB& Writer);

// A new vault made by TDatabase::CreateDatabase once per build of the test program, copied for
// each test (CopyOfTemplate).
QString CopyOfNewVault(const QString& Target);

// A new vault "vault.zelk" in the folder, handed to the test Firebird server, and the
// statements (may be empty) run on it as SYSDBA; its server name ("localhost:<file>"). Throws
// when the statements fail.
QString ServedNewVault(const TempDir& Folder, const QString& Statements = {});

// Opens a connection of the test's own to a closed vault, with the embedded engine's login.
void OpenVault(TDB& DB, const QString& Vault);

// The rows of Table the connection has read so far, through the table and, with Indexed, by
// an index too: the engine's counters as they stand when a transaction begins, so each count
// takes write transaction 2 of its own.
int64_t TableReads(TDB& DB, const QString& Table, bool Indexed);

// Stores Megabytes attachments of 1 MB each, belonging to no item, in a closed vault through
// isql, and deletes them again when Deleted (the file keeps their pages then). What isql said,
// empty when all went well.
QString AddBigAttachments(const QString& Vault, int Megabytes, bool Deleted);

// Sets a master password on a closed vault the way a password change leaves it (check value,
// cipher choice, every value encrypted) and stores one password entry whose packed field data
// is "000003210005hello" in plain text.
void SetMasterPassword(const QString& Vault, const QString& Password, int CryptoAlg);
}
