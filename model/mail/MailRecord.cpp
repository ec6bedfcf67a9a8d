/*
 * Storage rules shared by the rows of the mail settings: writing with a redraw of colliding ids,
 * packing logins into one column, and deleting by id. Write relies on its caller for the
 * transaction and the binding, while DeleteRow opens a transaction itself. StoredLogin and
 * ReadLogin are a pair: the prefix the first one writes tells the second to decrypt.
 */
#include "model/mail/MailRecord.h"

#include "foundation/crypto/ProtectedValues.h"
#include "model/items/WriteTransaction.h"
#include "platform/firebird/FbError.h"

namespace
{
// The client's codes of a duplicate primary or unique key.
constexpr intptr_t UniqueKeyViolation = 335544665;
constexpr intptr_t DuplicateValue = 335544349;
// Protected values are hexadecimal, so a prefix of other letters tells them from plain ones.
const QString ProtectedPrefix = QStringLiteral("PV:");
// The twentieth collision in a row is rethrown to the caller.
constexpr int MaxIdAttempts = 20;
}

namespace MailRecord
{
void Write(TDB& DB, bool& Stored, const QString& UpdateSQL, const QString& InsertSQL,
           const std::function<void(TSQL&)>& Bind, const std::function<void()>& NewID)
{
  if (Stored)
  {
    TSQL& Update = DB.PrepareWriteSQL(1, UpdateSQL);
    Bind(Update);
    if (Update.RowsAffected() > 0)
      return;
  }
  for (int Attempt = 1;; ++Attempt)
    try
    {
      Bind(DB.PrepareWriteSQL(1, InsertSQL));
      // Should the caller's transaction be rolled back later, the next Write finds no row to
      // update and inserts again.
      Stored = true;
      return;
    }
    catch (const EFbError& Error)
    {
      // Other errors leave at once, since a new id would not cure them.
      if (Attempt == MaxIdAttempts || !(Error.HasCode(UniqueKeyViolation) || Error.HasCode(DuplicateValue)))
        throw;
      // Bind has to read the id afresh each time, or the next attempt would collide again.
      NewID();
    }
}

QString StoredLogin(TDB& DB, const QString& Login, const QString& Password)
{
  const QString Joined = Login + u'|' + Password;
  if (!DB.Password().isEmpty() || (Login.isEmpty() && Password.isEmpty()))
    return Joined;
  const QString Protected = CryptString(Joined);
  // No machine secret to be had: the value stays as the layer writes it.
  return Protected.isEmpty() ? Joined : ProtectedPrefix + Protected;
}

void ReadLogin(const QString& Column, QString& Login, QString& Password, bool ClearWithoutBar)
{
  const QString Value = Column.startsWith(ProtectedPrefix) ? DecryptString(Column.mid(ProtectedPrefix.size())) : Column;
  const qsizetype Bar = Value.indexOf(u'|');
  if (Bar < 0)
  {
    if (ClearWithoutBar)
    {
      Login.clear();
      Password.clear();
    }
    return;
  }
  // A password may hold bars: "user|a|b" gives the login "user" and the password "a|b". A bar in
  // the login would shift the split, hence CheckLogin.
  Login = Value.left(Bar);
  Password = Value.mid(Bar + 1);
}

void DeleteRow(TDB& DB, const QString& SQLText, int64_t id)
{
  TWriteTransaction Transaction(DB, false);
  DB.ExecWriteSQL(1, SQLText, id, true);
  Transaction.Commit();
}

void CheckLogin(const QString& Login)
{
  if (Login.contains(u'|'))
    throw EMailLoginError(QStringLiteral("A login cannot contain \"|\"."));
}
}
