#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

#include "mail/net/MailSocket.h"
#include "mail/net/MailStream.h"

// A server that breaks the protocol: a literal beyond the message cap, a negative or
// overflowing count, lists nested without end. Nothing of the announced size is allocated.
ZELK_DECLARE_EXCEPTION(EMailProtocolError, EMailSocketError)

// The largest message, literal or reply a mail client accepts unless told: [Mail] MaxMessageMB
// in bytes.
qint64 MaxMessageBytes();

// One value of a server response: an atom (numbers and flags are atoms), a string (quoted or
// a literal, its bytes as sent), NIL or a parenthesised list.
struct TIMAPValue
{
  enum TKind : uint8_t
  {
    ivAtom,
    ivString,
    ivNil,
    ivList,
  };
  TKind Kind = ivAtom;
  QByteArray Text;
  QList<TIMAPValue> Items;

  bool IsList() const { return Kind == ivList; }
  // The atom or string bytes; empty for NIL and lists.
  QByteArray Bytes() const { return Kind == ivAtom || Kind == ivString ? Text : QByteArray(); }
};

// One whole response: its lines and the literals between them.
struct TIMAPResponse
{
  enum TKind : uint8_t
  {
    irUntagged,
    irContinuation,
    irTagged,
  };
  TKind Kind = irUntagged;
  // The tag of a completion.
  QByteArray Tag;
  // "* 12 FETCH …": 12; -1 without a number.
  qint64 Number = -1;
  // Upper-case: OK, NO, BAD, BYE, PREAUTH, CAPABILITY, LIST, FETCH, EXISTS, SEARCH …
  QByteArray Name;
  // The response code of a status response without its brackets, "UIDVALIDITY 5".
  QByteArray Code;
  // The human text of a status response or a continuation.
  QByteArray Text;
  // The values after Name (a FETCH: one list).
  QList<TIMAPValue> Data;

  bool IsStatus() const;
  bool IsOK() const { return Name == "OK"; }
  // The code's first word, upper-case, and the words after it.
  QByteArray CodeName() const;
  QList<QByteArray> CodeArguments() const;
};

// The items of a FETCH response by their names.
struct TIMAPFetch
{
  qint64 Number = -1;
  qint64 UID = -1;
  bool HasFlags = false;
  QList<QByteArray> Flags;
  qint64 Size = -1;
  bool HasHeader = false;
  QByteArray Header;
  bool HasBody = false;
  QByteArray Body;

  // The flags as one text, "\Seen \Flagged".
  QByteArray FlagsText() const { return Flags.join(' '); }
  bool Deleted() const;
};

// Reads responses as the server sends them: a line, and after a line that ends in a literal's
// count that many bytes and the line that goes on. A count beyond MaxLiteralBytes, negative
// or too long to be a number is refused before anything is read for it; a response's literals
// together stay under the same cap. A FETCH response whose list is still open at the end of
// its line, with no literal announced, goes on on the next line (servers that break the line
// before a literal).
class TIMAPResponseReader
{
public:
  TIMAPResponseReader(IMailStream& Stream, qint64 MaxLiteralBytes = MaxMessageBytes());

  TIMAPResponse Read();
  // Bytes the responses read from now on may take together, lines and literals (a command's
  // answer whose size the caller knows); a literal past what is left is refused before it is
  // read, a line past it after. Negative: no limit, as at the start.
  void SetBudget(qint64 Bytes) { FBudget = Bytes; }

  // The response of lines already read, Lines[i] followed by Literals[i]. Throws
  // EMailProtocolError.
  static TIMAPResponse Parse(const QList<QByteArray>& Lines, const QList<QByteArray>& Literals);
  // The items of a FETCH response; a value of the wrong kind is left out.
  static TIMAPFetch Fetch(const TIMAPResponse& Response);

private:
  // Counts a line read against the budget.
  void Spend(const QByteArray& Line);

  IMailStream& FStream;
  qint64 FMaxLiteralBytes;
  qint64 FBudget = -1;
};
