#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "foundation/db/DB.h"

// The vault table by table, for tests that rewrite every encrypted value (a master password
// change, hardening the key) and compare what is stored before and after.
namespace ZelkTest
{
struct TColumn
{
  QString Name;
  int Type;    // the engine's field type: 7, 8, 16 integers, 35 time stamp, 14/37 text, 261 blob
  int Length;  // bytes of a text column
};
using TSchema = std::map<QString, std::vector<TColumn>>;
// Table → its rows, each the hex of its encrypted columns joined with "|", sorted.
using TDump = std::map<QString, QStringList>;

bool IsEncryptable(int Type);
// Every table of the vault with its columns, read from the engine's own catalogue, leaving out
// the tables the program writes plain.
TSchema ReadSchema(TDB& DB);
// Two rows in every table that holds encrypted columns, every column filled, and a second
// user's parameter with the same name as the first user's.
void FillEveryTable(TDB& DB);
// Every encrypted column of every row, as read through DB (raw bytes when DB has no
// password), one sorted text line per row and table.
TDump Dump(TDB& DB);
// The tables whose rows differ between two dumps (a short failure message for large dumps).
QStringList Differing(const TDump& A, const TDump& B);
// What the cipher of the vault open in DB is keyed with for Password: the derived key of a
// hardened vault, the password's bytes in a legacy one.
QByteArray KeyOf(TDB& DB, const QString& Password);
// Dump of a vault file read with Password (raw bytes without one).
TDump DumpOf(const QString& Vault, const QString& Password = {}, int CryptoAlg = 0);
}
