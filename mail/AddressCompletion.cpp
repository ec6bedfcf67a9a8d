/*
 * Builds the ordered list of address suggestions for a typed text by running up to six passes over
 * its sources into one TCompletionList, which filters the entries and drops repeats.
 */
#include "mail/AddressCompletion.h"

namespace
{
class TCompletionList
{
public:
  explicit TCompletionList(const QString& Typed) : FPattern(Typed.toUpper()) {}

  void Add(const QString& Text, bool WordBegin)
  {
    const bool Matches = WordBegin ? FindInWordBegin(FPattern, Text) : Text.toUpper().contains(FPattern);
    // Group members come up again in the pass over all collected entries and are dropped here. The
    // comparison is exact, so spellings that differ in case are both listed.
    if (Matches && !FListed.contains(Text))
    {
      FListed.insert(Text);
      FEntries << Text;
    }
  }
  // Exactly 40 entries do not count as full; the 41st does.
  bool Full() const { return FEntries.size() > MaxCompletionEntries; }
  const QStringList& Entries() const { return FEntries; }

private:
  QString FPattern;
  QStringList FEntries;
  QSet<QString> FListed;
};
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
