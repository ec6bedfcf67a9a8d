/*
 * Turns the bytes an IMAP server sends into structured responses and picks the fields of a FETCH
 * out of them. TIMAPResponseReader::Read gathers the lines and literals of one response, checks
 * announced sizes before reading them, and hands both lists to Parse. Parse takes tag, number and
 * name off the front and lets a TCursor read the other values recursively; a status response has
 * its code and text cut from the first line instead. Lines[i] and Literals[i] must stay paired, as
 * the cursor uses one index for both. Fetch works on a parsed response alone.
 */
#include "mail/imap/IMAPResponse.h"

#include "foundation/settings/Params.h"

namespace
{
// Deeper lists than any response needs are a hostile server's, and would exhaust the stack.
constexpr int MaxDepth = 64;
// Lines a broken FETCH line may be joined from.
constexpr int MaxJoins = 16;
// Literals one response may carry.
constexpr int MaxPieces = 10000;

bool IsStatusName(const QByteArray& Name)
{
  return Name == "OK" || Name == "NO" || Name == "BAD" || Name == "BYE" || Name == "PREAUTH";
}

// At most Count words from the front; what follows them is dropped. Two spaces in a row give an
// empty word, and a short text gives fewer words than asked for, so callers check the size or use
// value().
QList<QByteArray> Words(const QByteArray& Text, int Count)
{
  QList<QByteArray> Result;
  qsizetype Pos = 0;
  while (Result.size() < Count && Pos < Text.size())
  {
    qsizetype End = Text.indexOf(' ', Pos);
    if (End < 0)
      End = Text.size();
    Result << Text.mid(Pos, End - Pos);
    Pos = End + 1;
  }
  return Result;
}

// The name of an untagged response ("FETCH" of "* 3 FETCH (…)"), upper-case; empty for others.
QByteArray UntaggedName(const QByteArray& Line)
{
  const QList<QByteArray> W = Words(Line, 3);
  if (W.size() < 2 || W[0] != "*")
    return {};
  bool Number = false;
  W[1].toLongLong(&Number);
  // A number counts as a message number only if a word follows: "* 3 FETCH" gives FETCH, "* 3"
  // gives "3".
  return (Number && W.size() > 2 ? W[2] : W[1]).toUpper();
}

// The count of the literal the line ends with, or -1. A count that is negative, not a number,
// or larger than Room is refused here, before anything is read or allocated for it.
qint64 LiteralCount(const QByteArray& Line, qint64 Room)
{
  if (!Line.endsWith('}'))
    return -1;
  const qsizetype Open = Line.lastIndexOf('{');
  if (Open < 0)
    return -1;
  // Both braces are left out: "{42}" gives "42". The '+' of a non-synchronising literal, "{42+}",
  // is dropped next.
  QByteArray Digits = Line.mid(Open + 1, Line.size() - Open - 2);
  if (Digits.endsWith('+'))
    Digits.chop(1);
  // The sign is split off so that "{-5}" is refused as a negative size, while "{-}" or "{x}" is no
  // literal at all and stays ordinary text.
  const bool Negative = Digits.startsWith('-');
  const QByteArray Rest = Negative ? Digits.mid(1) : Digits;
  if (Rest.isEmpty())
    return -1;
  for (const char C : Rest)
    if (C < '0' || C > '9')
      return -1;
  if (Negative)
    throw EMailProtocolError(
      QStringLiteral("The server announced a literal of a negative size (%1)").arg(QString::fromLatin1(Digits)));
  // Eighteen digits cannot overflow 64 bits; longer counts are beyond any cap anyway.
  const qint64 Count = Rest.size() > 18 ? -1 : Rest.toLongLong();
  if (Count < 0 || Count > Room)
    throw EMailProtocolError(QStringLiteral("The server announced %1 bytes, more than the %2 MB a message may have")
                               .arg(QString::fromLatin1(Rest.left(40)))
                               .arg(Room / (1024 * 1024)));
  return Count;
}

// The nesting of parentheses after Line, starting at Depth; quoted strings do not count.
int OpenDepth(const QByteArray& Line, int Depth)
{
  // Quoting starts afresh with each call, while the depth is carried in by the caller. A ')' too
  // many leaves the depth at 0 rather than below it.
  bool Quoted = false;
  for (qsizetype I = 0; I < Line.size(); ++I)
  {
    const char C = Line[I];
    if (Quoted)
    {
      if (C == '\\')
        ++I;
      else if (C == '"')
        Quoted = false;
    }
    else if (C == '"')
      Quoted = true;
    else if (C == '(')
      ++Depth;
    else if (C == ')' && Depth > 0)
      --Depth;
  }
  return Depth;
}

// Walks the lines of a response, taking each literal where its count stands.
class TCursor
{
public:
  // Both lists are held by reference and must outlive the cursor.
  TCursor(const QList<QByteArray>& Lines, const QList<QByteArray>& Literals) : FLines(Lines), FLiterals(Literals) {}

  void SkipSpaces()
  {
    while (FPiece < FLines.size())
    {
      const QByteArray& Line = FLines[FPiece];
      while (FPos < Line.size() && Line[FPos] == ' ')
        ++FPos;
      // On the last line the cursor stays put even when nothing is left, so FPiece remains a valid
      // index and AtEnd sees FPos at the line's size.
      if (FPos < Line.size() || FPiece + 1 >= FLines.size())
        return;
      ++FPiece;
      FPos = 0;
    }
  }
  bool AtEnd()
  {
    SkipSpaces();
    return FPiece >= FLines.size() || FPos >= FLines[FPiece].size();
  }
  char Peek() { return AtEnd() ? '\0' : FLines[FPiece][FPos]; }

  TIMAPValue Value(int Depth)
  {
    if (Depth > MaxDepth)
      throw EMailProtocolError(QStringLiteral("The server nested lists deeper than %1").arg(MaxDepth));
    if (AtEnd())
      throw EMailProtocolError(QStringLiteral("The server's response ended early"));
    const char C = Peek();
    // Taken only after AtEnd, which may have moved FPiece on to the next line.
    const QByteArray& Line = FLines[FPiece];
    TIMAPValue Result;
    if (C == '(')
    {
      Result.Kind = TIMAPValue::ivList;
      ++FPos;
      // At the end of the input Peek gives '\0', which is not ')', so an unclosed list enters the
      // loop and is refused there.
      while (Peek() != ')')
      {
        if (AtEnd())
          throw EMailProtocolError(QStringLiteral("The server left a list open"));
        Result.Items.append(Value(Depth + 1));
      }
      ++FPos;
    }
    else if (C == '"')
    {
      Result.Kind = TIMAPValue::ivString;
      for (++FPos;; ++FPos)
      {
        if (FPos >= Line.size())
          throw EMailProtocolError(QStringLiteral("The server left a quoted string open"));
        if (Line[FPos] == '"')
          break;
        // A backslash makes the next character plain text: "a\"b" in quotes yields a"b, and the
        // escaped quote does not end the string.
        if (Line[FPos] == '\\' && FPos + 1 < Line.size())
          ++FPos;
        Result.Text += Line[FPos];
      }
      ++FPos;
    }
    else if (C == '{' && FPiece < FLiterals.size() && Line.endsWith('}') && Line.lastIndexOf('{') == FPos)
    {
      Result.Kind = TIMAPValue::ivString;
      // The literal at FPiece follows the line at FPiece, so the response goes on at the start of
      // the next line.
      Result.Text = FLiterals[FPiece];
      ++FPiece;
      FPos = 0;
    }
    else
    {
      const qsizetype Start = FPos;
      // Spaces and parentheses within brackets belong to the atom, so BODY[HEADER.FIELDS (FROM
      // TO)] is read as one name.
      int Brackets = 0;
      for (; FPos < Line.size(); ++FPos)
      {
        const char A = Line[FPos];
        if (A == '[')
          ++Brackets;
        else if (A == ']' && Brackets > 0)
          --Brackets;
        else if (Brackets == 0 && (A == ' ' || A == '(' || A == ')'))
          break;
      }
      // Spaces are skipped and '(' is handled above, so only a ')' with no list to close gets
      // here. Returning an empty atom would leave FPos where it was, and Parse's loop over the
      // values would never end.
      if (FPos == Start)
        throw EMailProtocolError(QStringLiteral("The server sent a stray \"%1\"").arg(QChar::fromLatin1(C)));
      Result.Text = Line.mid(Start, FPos - Start);
      // Only the bare word is NIL; a quoted "NIL" was read as a string above.
      if (Result.Text.toUpper() == "NIL")
      {
        Result.Kind = TIMAPValue::ivNil;
        Result.Text.clear();
      }
    }
    return Result;
  }

private:
  const QList<QByteArray>& FLines;
  const QList<QByteArray>& FLiterals;
  qsizetype FPiece = 0;
  qsizetype FPos = 0;
};

// The value of an all-digit atom, or -1 for anything else. Up to 18 digits are taken, which fit 64
// bits.
qint64 Number(const TIMAPValue& Value)
{
  if (Value.Kind != TIMAPValue::ivAtom || Value.Text.isEmpty() || Value.Text.size() > 18)
    return -1;
  for (const char C : Value.Text)
    if (C < '0' || C > '9')
      return -1;
  return Value.Text.toLongLong();
}
}

bool TIMAPResponse::IsStatus() const
{
  return Kind == irTagged || (Kind == irUntagged && IsStatusName(Name));
}

QByteArray TIMAPResponse::CodeName() const
{
  return Code.left(Code.indexOf(' ') < 0 ? Code.size() : Code.indexOf(' ')).toUpper();
}

QList<QByteArray> TIMAPResponse::CodeArguments() const
{
  QList<QByteArray> Result = Code.split(' ');
  // split() gives at least one element, even for an empty Code, so there is a first one to remove.
  Result.removeFirst();
  Result.removeAll(QByteArray());
  return Result;
}

bool TIMAPFetch::Deleted() const
{
  for (const QByteArray& Flag : Flags)
    if (Flag.compare("\\Deleted", Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

qint64 MaxMessageBytes()
{
  // Widened before multiplying: 2048 MB is already 2^31 bytes, too many for a 32-bit int.
  return qint64(Params::Mail.MaxMessageMB) * 1024 * 1024;
}

TIMAPResponseReader::TIMAPResponseReader(IMailStream& Stream, qint64 MaxLiteralBytes)
  : FStream(Stream), FMaxLiteralBytes(MaxLiteralBytes)
{
}

void TIMAPResponseReader::Spend(const QByteArray& Line)
{
  if (FBudget < 0)
    return;
  // The line end counts too, so that empty lines cannot go on for ever.
  FBudget -= Line.size() + 2;
  // A budget of exactly 0 is still allowed: with 10 left, a line of 8 bytes passes, and the next
  // line fails even if it is empty.
  if (FBudget < 0)
    throw EMailProtocolError(QStringLiteral("The server's answer went on past the size of what was asked for"));
}

TIMAPResponse TIMAPResponseReader::Read()
{
  QList<QByteArray> Lines;
  QList<QByteArray> Literals;
  QByteArray Line = FStream.ReadLine();
  Spend(Line);
  const QByteArray Name = UntaggedName(Line);
  // Only untagged data carries literals: the text of a status line is the server's prose.
  const bool Data = !Name.isEmpty() && !IsStatusName(Name);
  const bool Fetch = Name == "FETCH";
  qint64 Total = 0;
  int Depth = 0;
  int Joins = 0;
  for (;;)
  {
    // Room shrinks as the response grows. With a cap of 1000, a 40-byte line and its 600-byte
    // literal leave 360 for the next literal.
    const qint64 Count = Data ? LiteralCount(Line, FMaxLiteralBytes - Total) : -1;
    if (Count >= 0)
    {
      if (FBudget >= 0 && Count > FBudget)
        throw EMailProtocolError(QStringLiteral("The server announced %1 bytes where %2 were left of what was asked for")
                                   .arg(Count)
                                   .arg(FBudget));
      if (Lines.size() >= MaxPieces)
        throw EMailProtocolError(
          QStringLiteral("The server sent more than %1 literals in one response").arg(MaxPieces));
      // Depth covers only the lines already stored; parentheses inside a literal's bytes are never
      // counted.
      Depth = OpenDepth(Line, Depth);
      Total += Count + Line.size();
      Lines << Line;
      Literals << FStream.ReadBytes(Count);
      // Count is at most FBudget here, so the budget cannot fall below 0 and turn into the
      // negative value that means no limit.
      if (FBudget >= 0)
        FBudget -= Count;
      Line = FStream.ReadLine();
      Spend(Line);
      continue;
    }
    // The joined line goes round the loop again, so "* 3 FETCH (BODY[]" followed by "{42}" is then
    // seen to end in a literal. Depth is left alone, because the whole joined line is scanned
    // anew. After MaxJoins the line is passed to Parse as it is.
    if (Fetch && OpenDepth(Line, Depth) > 0 && Joins < MaxJoins)
    {
      ++Joins;
      const QByteArray More = FStream.ReadLine();
      Spend(More);
      Line += ' ' + More;
      continue;
    }
    Lines << Line;
    break;
  }
  return Parse(Lines, Literals);
}

TIMAPResponse TIMAPResponseReader::Parse(const QList<QByteArray>& Lines, const QList<QByteArray>& Literals)
{
  TIMAPResponse Response;
  // An empty list gives an empty First, which is refused below for its missing tag before Rest[0]
  // is touched.
  const QByteArray First = Lines.value(0);
  if (First.startsWith('+'))
  {
    Response.Kind = TIMAPResponse::irContinuation;
    Response.Text = First.mid(1).trimmed();
    return Response;
  }
  const qsizetype TagEnd = First.indexOf(' ');
  const QByteArray Tag = First.left(TagEnd < 0 ? First.size() : TagEnd);
  if (Tag.isEmpty())
    throw EMailProtocolError(QStringLiteral("The server sent a line without a tag"));
  Response.Kind = Tag == "*" ? TIMAPResponse::irUntagged : TIMAPResponse::irTagged;
  if (Response.Kind == TIMAPResponse::irTagged)
    Response.Tag = Tag;

  // Only the first line is shortened; the number of lines stays the same, so they still match
  // Literals.
  QList<QByteArray> Rest = Lines;
  Rest[0] = TagEnd < 0 ? QByteArray() : First.mid(TagEnd + 1);
  TCursor Cursor(Rest, Literals);
  if (Cursor.AtEnd())
    throw EMailProtocolError(QStringLiteral("The server sent an empty response"));
  TIMAPValue Word = Cursor.Value(0);
  if (Response.Kind == TIMAPResponse::irUntagged)
  {
    const qint64 N = Number(Word);
    // A number with nothing after it is kept as the name instead.
    if (N >= 0 && !Cursor.AtEnd())
    {
      Response.Number = N;
      Word = Cursor.Value(0);
    }
  }
  Response.Name = Word.Bytes().toUpper();
  if (Response.Name.isEmpty())
    throw EMailProtocolError(QStringLiteral("The server sent a response without a name"));

  if (Response.IsStatus())
  {
    // Code and text stand on the first line alone.
    const QList<QByteArray> W = Words(Rest[0], 1);
    // The text is cut out by hand, since prose with a stray quote or parenthesis would make the
    // cursor throw. "OK [UIDVALIDITY 5] Selected" gives the code "UIDVALIDITY 5" and the text
    // "Selected".
    QByteArray Text = Rest[0].mid(W.value(0).size()).trimmed();
    if (Text.startsWith('['))
    {
      const qsizetype Close = Text.indexOf(']');
      if (Close < 0)
        throw EMailProtocolError(QStringLiteral("The server left a response code open"));
      Response.Code = Text.mid(1, Close - 1).trimmed();
      Text = Text.mid(Close + 1).trimmed();
    }
    Response.Text = Text;
    return Response;
  }
  while (!Cursor.AtEnd())
    Response.Data.append(Cursor.Value(0));
  return Response;
}

TIMAPFetch TIMAPResponseReader::Fetch(const TIMAPResponse& Response)
{
  TIMAPFetch Result;
  Result.Number = Response.Number;
  if (Response.Name != "FETCH" || Response.Data.isEmpty() || !Response.Data[0].IsList())
    return Result;
  const QList<TIMAPValue>& Items = Response.Data[0].Items;
  // Items come as name and value in turn; a last name without a value is ignored.
  for (qsizetype I = 0; I + 1 < Items.size(); I += 2)
  {
    const QByteArray Name = Items[I].Bytes().toUpper();
    const TIMAPValue& Value = Items[I + 1];
    // UIDs are 32-bit in IMAP, so 4294967296 becomes -1, the same as a value that is no number.
    if (Name == "UID")
      Result.UID = Number(Value) <= 0xFFFFFFFFLL ? Number(Value) : -1;
    else if (Name == "RFC822.SIZE")
      Result.Size = Number(Value);
    else if (Name == "FLAGS" && Value.IsList())
    {
      // Set for an empty list too, which tells a message without flags from a response that did
      // not mention them.
      Result.HasFlags = true;
      for (const TIMAPValue& Flag : Value.Items)
        if (Flag.Kind == TIMAPValue::ivAtom)
          Result.Flags << Flag.Text;
    }
    else if ((Name == "RFC822.HEADER" || Name == "BODY[HEADER]") && Value.Kind != TIMAPValue::ivList)
    {
      Result.HasHeader = true;
      Result.Header = Value.Bytes();
    }
    else if ((Name == "BODY[]" || Name == "RFC822") && Value.Kind != TIMAPValue::ivList)
    {
      // NIL counts as a body that is present but empty, as it does for the header above.
      Result.HasBody = true;
      Result.Body = Value.Bytes();
    }
  }
  return Result;
}
