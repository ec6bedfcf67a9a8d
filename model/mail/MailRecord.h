#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "platform/core/Exception.h"

// A login that cannot be stored as it stands ("|" separates login and password).
ZELK_DECLARE_EXCEPTION(EMailLoginError, Exception)

// How the rows of the mail settings (accounts, folders, identities, servers) reach the vault.
namespace MailRecord
{
// Writes a row inside the caller's write transaction 1. A row not yet stored is inserted, and
// when its random id meets a stored one (a key violation) NewID draws another and the insert
// runs again, so another row is never overwritten; a stored row is updated, and inserted when
// it has gone meanwhile. Bind binds the values to a statement and runs it.
void Write(TDB& DB, bool& Stored, const QString& UpdateSQL, const QString& InsertSQL,
           const std::function<void(TSQL&)>& Bind, const std::function<void()>& NewID);

// The column value of a login and its password ("login|password"). On a vault without a
// master password, where the value-encryption layer would leave it in clear, it is protected
// with the machine-bound key instead.
QString StoredLogin(TDB& DB, const QString& Login, const QString& Password);
// The reverse: split at the first "|"; a value without "|" gives both empty when Clear, else
// leaves them.
void ReadLogin(const QString& Column, QString& Login, QString& Password, bool ClearWithoutBar);
// Raises EMailLoginError for a login with "|".
void CheckLogin(const QString& Login);

// Runs a delete of one row by id in a write transaction of its own.
void DeleteRow(TDB& DB, const QString& SQLText, int64_t id);

// Runs the select and hands each row to Row; the statement is closed afterwards, also when
// Row raises.
template <typename F>
void ForEachRow(TSQL& SQL, F&& Row)
{
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    Row(SQL);
}
}
