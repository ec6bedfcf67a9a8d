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
  while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= ' ')
    ++Begin;
  while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= ' ')
    --End;
  return Text.mid(Begin, End - Begin);
}

// One entry of an address list without comments; the part in angle brackets when it has one.
QByteArray AddressOf(const QByteArray& Entry)
{
  QByteArray Plain;
  QByteArray Bracketed;
  bool InQuotes = false, InBrackets = false, HasBrackets = false;
  int CommentDepth = 0;
  for (qsizetype I = 0; I < Entry.size(); ++I)
  {
    const char C = Entry[I];
    if (InBrackets)
    {
      if (C == '>')
        InBrackets = false;
      else
        Bracketed += C;
      continue;
    }
    if (C == '\\' && (InQuotes || CommentDepth > 0) && I + 1 < Entry.size())
    {
      ++I;
      continue;
    }
    if (CommentDepth > 0)
    {
      CommentDepth += C == '(' ? 1 : C == ')' ? -1 : 0;
      continue;
    }
    if (InQuotes)
    {
      InQuotes = C != '"';
      continue;
    }
    if (C == '"')
      InQuotes = true;
    else if (C == '(')
      CommentDepth = 1;
    else if (C == '<' && !HasBrackets)
      InBrackets = HasBrackets = true;
    else
      Plain += C;
  }
  return TrimValue(HasBrackets ? Bracketed : Plain);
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
  if (Start < Headers.size())
    Lines << Headers.mid(Start);
  return Lines;
}

QByteArray GetHeaderValue(const QByteArray& Name, const QList<QByteArray>& Lines, int StartIndex)
{
  const QByteArray Key = Name + ':';
  for (qsizetype I = qMax(0, StartIndex); I < Lines.size(); ++I)
  {
    const QByteArray& Line = Lines[I];
    if (Line.isEmpty())
      break;
    if (Line.size() < Key.size() || qstrnicmp(Line.constData(), Key.constData(), Key.size()) != 0)
      continue;
    QByteArray Value = TrimValue(Line.mid(Key.size()));
    for (qsizetype J = I + 1; J < Lines.size() && !Lines[J].isEmpty() && IsBlank(Lines[J][0]); ++J)
      Value += ' ' + TrimValue(Lines[J]);
    return Value;
  }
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

QList<QByteArray> ParseAddressList(const QByteArray& Value)
{
  QList<QByteArray> Addresses;
  QByteArray Entry;
  bool InQuotes = false, InBrackets = false;
  int CommentDepth = 0;
  const auto Flush = [&] {
    const QByteArray Address = AddressOf(Entry);
    if (!Address.isEmpty())
      Addresses << Address;
    Entry.clear();
  };
  for (qsizetype I = 0; I < Value.size(); ++I)
  {
    const char C = Value[I];
    if (InBrackets)
    {
      InBrackets = C != '>';
      Entry += C;
      continue;
    }
    if (C == '\\' && (InQuotes || CommentDepth > 0) && I + 1 < Value.size())
    {
      Entry += C;
      Entry += Value[++I];
      continue;
    }
    if (CommentDepth > 0)
      CommentDepth += C == '(' ? 1 : C == ')' ? -1 : 0;
    else if (InQuotes)
      InQuotes = C != '"';
    else if (C == '"')
      InQuotes = true;
    else if (C == '(')
      CommentDepth = 1;
    else if (C == '<')
      InBrackets = true;
    else if (C == ',' || C == ';')
    {
      Flush();
      continue;
    }
    else if (C == ':')
    {
      // "team: a@x, b@y;" names a group; its name is no address.
      Entry.clear();
      continue;
    }
    Entry += C;
  }
  Flush();
  return Addresses;
}
}
