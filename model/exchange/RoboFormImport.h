#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "model/exchange/PassImport.h"

class TDB;

// Whether a form field's name looks like that of a login: it holds "user", "name", "log",
// "mail" or "uid", or is "n", "e", "l" or "u" (letter case ignored).
bool FieldPossiblyUsername(const QString& Name);
// Whether it looks like that of a password: it holds "pass", "pwd" or "psw", or is "p".
bool FieldPossiblyPassword(const QString& Name);

// Reads the HTML print-out of logins: each "class=caption" line starts an entry (its title),
// "class=subcaption" gives its URL, and "class=field" / "class=wordbreakfield" lines give
// field names and values; the first login-like field fills the user name and the first
// password-like field the password. "<WBR>" and "&shy;" are removed first; the texts taken
// have their character references decoded. The text's encoding follows its byte-order mark,
// else the "ANSI" character set.
TPassImport ReadRoboFormHTML(const QByteArray& Bytes);

// Imports a print-out into the vault; the new entries join the group idGroup when it exists. A
// file without a single login raises EImportFormat.
TPassImport::TResult PassImportRoboformHTML(TDB& DB, const QString& FileName, int64_t idGroup);
