/*
 * Reads a raw header block: cuts it into lines, finds a header by name and joins its folded lines,
 * and takes address lists apart. Address parsing makes two passes. ParseAddressEntries looks only
 * for separators outside quotes, comments and angle brackets and keeps the raw text of each piece,
 * then AddEntry scans that piece again to part name from address. Both passes have to treat
 * quotes, escapes and nesting alike, or a piece is cut in the wrong place.
 */
#include "foundation/text/MailHeaders.h"

namespace
{
bool IsBlank(char C)
{
  return C == ' ' || C == '\t';
}

// Trims blanks and control characters at both ends.
QByteArray TrimValue(const QByteArray& Text)
{
  qsizetype Begin = 0, End = Text.size();
  // Compared as unsigned, since bytes from 0x80 up are negative where char is signed and would be
  // trimmed as control characters.
  while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= ' ')
    ++Begin;
  while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= ' ')
    --End;
  return Text.mid(Begin, End - Begin);
}

// One mailbox's raw text: a phrase and <address>, or an address with comments.
void AddEntry(const QByteArray& Entry, QList<MailHeaders::TAddressEntry>& Out)
{
  QByteArray Phrase, Bracketed, Comment;
  bool HasBrackets = false, InQuotes = false, InBrackets = false;
  int Depth = 0;
  for (qsizetype I = 0; I < Entry.size(); ++I)
  {
    const char C = Entry[I];
    if (InBrackets)
    {
      if (C == '>')
        InBrackets = false;
      else
        Bracketed += C;
    }
    else if (Depth > 0)
    {
      // The test itself lowers Depth, so an inner ")" is counted and kept while the outermost is
      // dropped: "(a (b) c)" gives "a (b) c".
      if (C == '\\' && I + 1 < Entry.size())
        Comment += Entry[++I];
      else if (C == ')' && --Depth == 0)
        continue;
      else
      {
        Depth += C == '(' ? 1 : 0;
        Comment += C;
      }
    }
    else if (InQuotes)
    {
      if (C == '\\' && I + 1 < Entry.size())
        Phrase += Entry[++I];
      else if (C == '"')
        InQuotes = false;
      else
        Phrase += C;
    }
    else if (C == '"')
      InQuotes = true;
    else if (C == '(')
    {
      Depth = 1;
      if (!Comment.isEmpty())
        Comment += ' ';
    }
    else if (C == '<' && !HasBrackets)
      InBrackets = HasBrackets = true;
    else
      Phrase += C;
  }
  MailHeaders::TAddressEntry Result;
  // Without brackets the text outside comments is the address, and the comment is left to serve as
  // the name.
  Result.Address = TrimValue(HasBrackets ? Bracketed : Phrase);
  Result.Address.replace(' ', QByteArray()).replace('\t', QByteArray());
  // A source route ("<@a,@b:user@x>") ends in the address itself.
  const qsizetype Colon = Result.Address.lastIndexOf(':');
  if (Result.Address.startsWith('@') && Colon > 0)
    Result.Address = Result.Address.mid(Colon + 1);
  Result.Name = (HasBrackets ? Phrase : Comment).simplified();
  // Empty pieces, as between two commas or after a closing ";", add no entry.
  if (!Result.Address.isEmpty() || !Result.Name.isEmpty())
    Out << Result;
}
}

namespace MailHeaders
{
QList<QByteArray> SplitHeaderLines(const QByteArray& Headers)
{
  QList<QByteArray> Lines;
  qsizetype Start = 0;
  for (qsizetype I = 0; I < Headers.size(); ++I)
  {
    if (Headers[I] != '\r' && Headers[I] != '\n')
      continue;
    Lines << Headers.mid(Start, I - Start);
    if (Headers[I] == '\r' && I + 1 < Headers.size() && Headers[I + 1] == '\n')
      ++I;
    Start = I + 1;
  }
  // A final line break adds no empty line after it.
  if (Start < Headers.size())
    Lines << Headers.mid(Start);
  return Lines;
}

QByteArray GetHeaderValue(const QByteArray& Name, const QList<QByteArray>& Lines, int StartIndex)
{
  // With the colon in the key, "To" does not match a line "Topic: x".
  const QByteArray Key = Name + ':';
  for (qsizetype I = qMax(0, StartIndex); I < Lines.size(); ++I)
  {
    const QByteArray& Line = Lines[I];
    // An empty line ends the header block, so body text is not searched.
    if (Line.isEmpty())
      break;
    if (Line.size() < Key.size() || qstrnicmp(Line.constData(), Key.constData(), Key.size()) != 0)
      continue;
    QByteArray Value = TrimValue(Line.mid(Key.size()));
    for (qsizetype J = I + 1; J < Lines.size() && !Lines[J].isEmpty() && IsBlank(Lines[J][0]); ++J)
      Value += ' ' + TrimValue(Lines[J]);
    return Value;
  }
  // A header that is present but blank also gives an empty value, so callers cannot tell the two
  // apart.
  return {};
}

QByteArray RemoveBrackets(const QByteArray& Text)
{
  QByteArray Result = Text;
  if (Result.startsWith('<'))
    Result.remove(0, 1);
  if (Result.endsWith('>'))
    Result.chop(1);
  return Result;
}

QByteArray GetHeaderValue(const QByteArray& Name, const QByteArray& Headers)
{
  return GetHeaderValue(Name, SplitHeaderLines(Headers), 0);
}

QList<TAddressEntry> ParseAddressEntries(const QByteArray& Value)
{
  QList<TAddressEntry> Entries;
  QByteArray Entry;
  bool InQuotes = false, InBrackets = false;
  int Depth = 0;
  for (qsizetype I = 0; I < Value.size(); ++I)
  {
    const char C = Value[I];
    // Line breaks are dropped wherever they stand, so a still folded value can be passed in.
    if (C == '\r' || C == '\n')
      continue;
    // The backslash stays in the piece because AddEntry removes it. Skipping the escaped character
    // here keeps an escaped quote from ending the quoted name early.
    if ((InQuotes || Depth > 0) && C == '\\' && I + 1 < Value.size())
    {
      Entry += C;
      Entry += Value[++I];
      continue;
    }
    if (InBrackets)
      InBrackets = C != '>';
    else if (Depth > 0)
      Depth += C == '(' ? 1 : C == ')' ? -1 : 0;
    else if (InQuotes)
      InQuotes = C != '"';
    else if (C == '"')
      InQuotes = true;
    else if (C == '(')
      Depth = 1;
    else if (C == '<')
      InBrackets = true;
    else if (C == ',' || C == ';')
    {
      // In "team: a@x, b@y;" the colon discards "team", the comma adds a@x and the semicolon adds
      // b@y.
      AddEntry(Entry, Entries);
      Entry.clear();
      continue;
    }
    else if (C == ':')
    {
      // "team: a@x, b@y;" names a group; its name is no mailbox.
      Entry.clear();
      continue;
    }
    Entry += C;
  }
  // The last mailbox usually has no separator after it.
  AddEntry(Entry, Entries);
  return Entries;
}

QList<QByteArray> ParseAddressList(const QByteArray& Value)
{
  QList<QByteArray> Addresses;
  // An entry such as "Bob <>" has a name but no address and is passed over.
  for (const TAddressEntry& Entry : ParseAddressEntries(Value))
    if (!Entry.Address.isEmpty())
      Addresses << Entry.Address;
  return Addresses;
}
}
