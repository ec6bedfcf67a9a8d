#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class TDB;

// The SQL rights of the server accounts of a shared vault and the removal of a user's data.
// Each user of a vault on a Firebird server logs in with an account of their own and sees the
// items through views that filter by access masks; these routines keep an account's rights in
// step with the user's row.
namespace Data
{
// The objects every account is granted, one "GRANT <entry> TO <account>" each, in order.
const QStringList& GrantScript();
// The statements that remove a user's private rows and hand the user's items to user 1, each
// completed with the user's number.
const QStringList& DelUserScript();
// The statements that take a user's bit out of the access masks of every table that has them;
// :P0 is the bit. Rows whose mask is -1 (everyone) keep it.
const QStringList& ClearAccessScript();

// True for a name a server account can have: not blank, at most 31 bytes, no control characters.
bool IsAccountName(const QString& UserName);
// The account name as a quoted SQL identifier: enclosed in double quotes, inner ones doubled.
// Raises for any other name, which then never reaches a statement.
QString QuotedAccountName(const QString& UserName);

// Grants the account every object of GrantScript (a failing grant is skipped) and, for each
// edit right given, all rights on CATEGORIES, CONTACTFIELDS or NOTEICONS (these raise). Write
// transaction 1, started and committed here unless InTransaction.
void Grant(TDB& DB, const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon,
           bool InTransaction);
// Removes the user's private data and row and, when UserMask is not 0, clears the user's bit
// from every stored access mask, so a user later given the freed bit inherits nothing. Runs in
// the caller's write transaction 1; any failure passes to the caller.
void DeleteUser(TDB& DB, int32_t idUser, int64_t UserMask);

// The account names the security service of a server (ServerName empty: the embedded engine)
// lists, for a login given as "user_name=…" and "password=…" lines. Raises when the service
// refuses.
QStringList GetServerUserNames(const QString& ServerName, const QStringList& Login);
}
