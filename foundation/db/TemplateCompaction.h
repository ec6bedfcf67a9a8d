#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class TFbDatabase;
class TFbTransaction;
class TFbVar;
class TFbSQL;

// The compaction of a local vault whose schema is the very schema of the template of new vaults:
// a fresh copy of the template receives the vault's rows and sequence values, so no page of the
// old file, with whatever old values it still holds, comes along. It makes the same file a
// backup and a restore would make, without the restore's rebuilding of every table, index,
// trigger and view (about half a second for the vault's schema, also when it holds no rows).
namespace TemplateCompaction
{
// Copies the template into a file that must not exist yet, readable by its owner alone from the
// start, and waits until its bytes are on the disk. False, with nothing left behind, when the
// file cannot be made.
bool CopyVaultTemplate(const QString& Template, const QString& Name);

// Copies a read column into a parameter of the same type: text and blobs as their bytes,
// anything else as its value.
void CopyValue(const TFbVar& From, TFbVar& To);

// A query naming, one row each, those of Tables (plain identifiers) that hold at least one row;
// empty for no tables.
QString TablesWithRowsQuery(const QStringList& Tables);

// Makes Target (a name no file has) the compacted copy of the closed vault Vault: every row of
// every table and every sequence's value, the triggers of the template as they stand, forced
// writes on, the file on the disk. The template's own rows (the defaults every new vault starts
// with, the same in every copy of the program) are deleted in the copy before the vault's rows
// go in; the triggers those deletes and inserts would fire are off meanwhile. False, with Target gone and Why telling, when the vault's
// schema differs from the template's in anything, holds a value the copy cannot carry exactly,
// or the copy fails: the caller then compacts through a backup and its restore. Login holds the
// connection's "user_name=" and "password=" lines.
// What a compaction that sets a new master password does on the way: the values are decrypted
// as the old file gives them and encrypted as the copy takes them, so the copy never holds one
// of the old form.
struct TRecoding
{
  // The value hooks of the old file's connection (the old key) and of the copy's (the new key),
  // in use while the rows of a table outside PlainTables are copied.
  std::function<void(TFbSQL&)> AfterSQLRead;
  std::function<void(unsigned char*, int)> AfterBufferRead;
  std::function<void(TFbSQL&)> BeforeSQLWrite;
  std::function<void(unsigned char*, int)> BeforeBufferWrite;
  QStringList PlainTables;
  // Runs in the copy's transaction once the rows are in (the new check value goes in there).
  std::function<void(TFbDatabase& Copy, TFbTransaction& Transaction)> Finish;
  // Called after each table with the number of tables done; false stops the copy (Rebuild
  // answers false, Cancelled set). It may be called on a thread that shows no window.
  std::function<bool(int Done)> TableDone;
  bool Cancelled = false;
};

bool Rebuild(const QString& Vault, const QString& Template, const QString& Target, const QStringList& Login,
             QString& Why,
             TRecoding* Recoding = nullptr);
}
