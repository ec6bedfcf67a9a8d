#include "model/mail/mime/MailAddress.h"

#include "model/mail/mime/EncodedWords.h"

namespace
{
QByteArray Trimmed(const QByteArray& Text)
{
  return Text.trimmed();
}

// Display names join their words with single blanks.
QByteArray Simplified(const QByteArray& Text)
{
  return Text.simplified();
}

struct TEntryReader
{
  const QString& CharSet;
  QList<TMailAddress>& Out;

  // One mailbox's raw text: phrase and <address>, or addr-spec with comments.
  void Add(const QByteArray& Entry)
  {
    QByteArray Phrase;         // text outside brackets, quotes removed
    QByteArray Bracketed;      // between < and >
    QByteArray Comment;        // the first comment's text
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
        continue;
      }
      if (Depth > 0)
      {
        if (C == '\\' && I + 1 < Entry.size())
          Comment += Entry[++I];
        else if (C == '(')
          ++Depth, Comment += C;
        else if (C == ')')
        {
          if (--Depth > 0)
            Comment += C;
        }
        else
          Comment += C;
        continue;
      }
      if (InQuotes)
      {
        if (C == '\\' && I + 1 < Entry.size())
          Phrase += Entry[++I];
        else if (C == '"')
          InQuotes = false;
        else
          Phrase += C;
        continue;
      }
      if (C == '"')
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
    TMailAddress Address;
    if (HasBrackets)
    {
      Address.Address = QString::fromUtf8(Trimmed(Bracketed)).remove(u' ');
      Address.Name = EncodedWords::DecodeHeader(Simplified(Phrase), CharSet);
    }
    else
    {
      Address.Address = QString::fromUtf8(Trimmed(Phrase)).remove(u' ');
      Address.Name = EncodedWords::DecodeHeader(Simplified(Comment), CharSet);
    }
    // A route ("<@a,@b:user@x>") ends in the address itself.
    const qsizetype Colon = Address.Address.lastIndexOf(u':');
    if (Address.Address.startsWith(u'@') && Colon > 0)
      Address.Address = Address.Address.mid(Colon + 1);
    if (!Address.Address.isEmpty() || !Address.Name.isEmpty())
      Out << Address;
  }
};
}

QList<TMailAddress> ParseMailAddresses(const QByteArray& Raw, const QString& CharSet)
{
  QList<TMailAddress> Result;
  TEntryReader Reader{CharSet, Result};
  QByteArray Entry;
  bool InQuotes = false, InBrackets = false;
  int Depth = 0;
  for (qsizetype I = 0; I < Raw.size(); ++I)
  {
    const char C = Raw[I];
    if (C == '\r' || C == '\n')
      continue;
    if ((InQuotes || Depth > 0) && C == '\\' && I + 1 < Raw.size())
    {
      Entry += C;
      Entry += Raw[++I];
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
      Reader.Add(Entry);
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
  Reader.Add(Entry);
  return Result;
}

QList<TMailAddress> ParseMailAddresses(const QString& Text)
{
  return ParseMailAddresses(Text.toUtf8(), QStringLiteral("UTF-8"));
}

QByteArray FormatMailAddress(const TMailAddress& Address, const QString& CharSet)
{
  const QByteArray Mailbox = Address.Address.toUtf8();
  if (Address.Name.isEmpty())
    return Mailbox;
  QByteArray Name = EncodedWords::EncodeHeader(Address.Name, CharSet);
  if (Name.startsWith("=?") == false)
  {
    bool Special = false;
    for (const char C : Name)
      Special = Special || QByteArrayView("()<>[]:;@\\,.\"").contains(C);
    if (Special)
      Name = '"' + Name.replace('\\', "\\\\").replace('"', "\\\"") + '"';
  }
  return Name + " <" + Mailbox + '>';
}
