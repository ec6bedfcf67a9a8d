#include "mail/AddressCompletion.h"

namespace
{
bool IsWordLead(QChar C)
{
  return C == u' ' || C == u'"' || C == u'\'' || C == u'(' || C == u')' || C == u'<' || C == u'>';
}

class TCompletionList
{
public:
  explicit TCompletionList(const QString& Typed) : FPattern(Typed.toUpper()) {}

  void Add(const QString& Text, bool WordBegin)
  {
    const bool Matches = WordBegin ? FindInWordBegin(FPattern, Text) : Text.toUpper().contains(FPattern);
    if (Matches && !FListed.contains(Text))
    {
      FListed.insert(Text);
      FEntries << Text;
    }
  }
  bool Full() const { return FEntries.size() > MaxCompletionEntries; }
  const QStringList& Entries() const { return FEntries; }

private:
  QString FPattern;
  QStringList FEntries;
  QSet<QString> FListed;
};
}

bool FindInWordBegin(const QString& Pattern, const QString& Candidate)
{
  const QString Upper = Candidate.toUpper();
  qsizetype Pos = 0;
  while (Pos < Upper.size())
  {
    while (Pos < Upper.size() && IsWordLead(Upper[Pos]))
      ++Pos;
    if (QStringView(Upper).mid(Pos).startsWith(Pattern))
      return true;
    Pos = Upper.indexOf(u' ', Pos);
    if (Pos < 0)
      return false;
  }
  return false;
}

QStringList CompletionEntries(const QString& Typed, const QList<TCollectedEntry>& Collected,
                              const QSet<int64_t>& GroupMembers, const QStringList& ContactEntries)
{
  TCompletionList List(Typed);
  for (const bool WordBegin : {true, false})
  {
    if (List.Full())
      break;
    for (const TCollectedEntry& Entry : Collected)
      if (GroupMembers.contains(Entry.idContact))
        List.Add(Entry.Text, WordBegin);
    if (WordBegin && List.Full())
      break;
    for (const TCollectedEntry& Entry : Collected)
      List.Add(Entry.Text, WordBegin);
    if (!WordBegin && List.Full())
      break;
    for (const QString& Entry : ContactEntries)
      List.Add(Entry, WordBegin);
  }
  return List.Entries();
}
