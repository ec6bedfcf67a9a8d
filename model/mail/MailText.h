#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "foundation/core/DateTime.h"
#include "model/mail/mime/MailAddress.h"

class TDB;

// The mail text routines that messages, their lists and windows share: reply subjects,
// header parameters, internet dates, message ids, addresses as HTML, image types and the
// wrapping of body text. No state; nothing here raises on bad input (the database routine
// passes on what the database raises).

// The subject without its leading reply and forward prefixes ("Re:", "Res:", "AW:", "Re[2]:",
// "Fw:", "Fwd:"); unless StripOnly, with "Re: " (and "Fw: " where the subject was forwarded)
// in front.
QString ReplySubject(const QString& Subject, bool StripOnly);
// The first non-empty address of an address list, or empty.
QString GetEMail(const QString& AddressList);
// A "Date" text as local time: read with its own zone offset, then turned into local time by
// the zone rules of that date. 0 when the text holds no date.
TDateTime StrInternetToLocalDateTime(const QString& Text);
// The local time of a "Received" value (the date after its last ";"). 0 when none.
TDateTime HeaderStrToDateTime(const QString& Text);
// The value of the parameter Name in a header value ("text/plain; charset="koi8-r"" gives
// koi8-r for charset): found anywhere, without regard to case, up to the next quote or ";".
QString GetSubValue(const QString& Value, const QString& Name);
// The item id of the stored message with that Message-ID in the account, outside every deleted
// items folder: 0 for a blank id (nothing is read), -1 when none is stored.
int64_t GetIdMessage(TDB& DB, const QString& MessageID, int32_t idAccount);
// The default mail account: the stored choice, else the first account (the second when the
// first is the shared local folders 1), stored as the choice. 0 when messages are not offered
// (MessagesEnabled, the edition's item-type switch), the vault is closed or has no account.
int32_t GetDefMailAccount(TDB& DB);
int32_t GetDefMailAccount(TDB& DB, bool MessagesEnabled);
// A usable default account exists; ForSending: it can send (POP3, or it has an Outbox).
bool IsMailAccountPresent(TDB& DB, bool ForSending);
bool IsMailAccountPresent(TDB& DB, bool ForSending, bool MessagesEnabled);
// The account's Outbox holds no message from one of its identities; false for no account.
bool IsOutboxEmpty(TDB& DB, int32_t idAccount);
// An address as HTML: "Name <mailto link>", the name and the address escaped.
QString ToHTML(const TMailAddress& Address);
QString ToHTML(const QList<TMailAddress>& Addresses);
// "image/jpeg", "image/png", "image/gif" or "image/bmp" for such an extension (".png"), else
// empty.
QString GetMIMEType(const QString& Extension);
// Blanks inside quoted face="…" attribute values become the character 1 (line breaks and
// 1 are dropped), so wrapping never splits a font name; with Restore the reverse.
QString FontFaceNamesProtect(const QString& Text, bool Restore);
// Line breaks inside face="…" values removed.
QString FontFaceNamesRestore(const QString& Text);
// Text (or HTML source with Html) wrapped at blanks into CR LF lines of at most MaxLength
// characters; a word longer than a line stays whole; empty lines at the start are dropped.
QString FormatLinesMaxLength(const QString& Text, bool Html, int MaxLength);
