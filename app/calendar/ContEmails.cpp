#include "app/calendar/ContEmails.h"

#include "foundation/text/URLScan.h"
#include "model/types/ContactList.h"

#include <QSet>
#include <algorithm>
#include <numeric>

bool FindInWordBegin(const QString& typedUpper, const QString& entry)
{
  const QString upper = entry.toUpper();
  const auto skipped = [](QChar c) {
    return c == u' ' || c == u'"' || c == u'\'' || c == u'(' || c == u')' || c == u'<' || c == u'>';
  };
  int at = 0;
  while (at < upper.size())
  {
    while (at < upper.size() && skipped(upper[at]))
      ++at;
    if (QStringView(upper).mid(at).startsWith(typedUpper))
      return true;
    at = upper.indexOf(u' ', at);
    if (at < 0)
      return false;
  }
  return false;
}

void TContEmails::Add(const QString& text, int64_t id)
{
  FEntries << text;
  FIDs << id;
}

void TContEmails::Build(TDB& DB)
{
  FEntries.clear();
  FIDs.clear();
  // Each address once: a contact's address wins over the same collected one, whatever their
  // names, so that the list does not offer one recipient twice.
  QSet<QString> addresses;
  const auto addFields = [&](TContactList& list, bool needsSubject) {
    for (int i = 0; i < list.Count(); ++i)
    {
      TContact* contact = list.Items(i);
      if (needsSubject && contact->FSubject.isEmpty())
        continue;
      const int enabled = std::min(contact->GetFieldDefs().EnabledCount(), contact->FieldCount());
      for (int field = 0; field < enabled; ++field)
      {
        const QString raw = contact->GetField(field);
        if (raw.isEmpty())
          continue;
        const QString value = raw.trimmed();
        if (!IsEmail(value) || addresses.contains(value.toLower()))
          continue;
        addresses.insert(value.toLower());
        Add(QStringLiteral("%1 <%2>").arg(contact->FSubject, value).trimmed(), contact->GetidItem());
      }
    }
  };
  TContactList contacts(DB);
  contacts.LoadAll();
  addFields(contacts, true);
  TContactList collected(DB, 0, true);
  collected.LoadAll();
  addFields(collected, false);

  // Sorted without regard to case (by the upper-case texts the search reads too); the same
  // text twice stays once.
  QStringList upper;
  upper.reserve(FEntries.size());
  for (const QString& entry : FEntries)
    upper << entry.toUpper();
  QList<int> order(FEntries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&upper](int a, int b) { return upper[a] < upper[b]; });
  QStringList entries;
  QList<int64_t> ids;
  FUpper.clear();
  for (int index : order)
  {
    if (!FUpper.isEmpty() && FUpper.last() == upper[index])
      continue;
    entries << FEntries[index];
    ids << FIDs[index];
    FUpper << upper[index];
  }
  FEntries = std::move(entries);
  FIDs = std::move(ids);
  FBuilt = true;
}

void TContEmails::Fill(const QString& typed, QStringList& list, QList<int64_t>& ids) const
{
  const QString upper = typed.toUpper();
  QList<bool> taken(FEntries.size(), false);
  const auto pass = [&](auto matches) {
    for (int i = 0; i < FEntries.size() && list.size() < MaxOffered; ++i)
      if (!taken[i] && matches(i))
      {
        taken[i] = true;
        list << FEntries[i];
        ids << FIDs[i];
      }
  };
  pass([&](int i) { return FindInWordBegin(upper, FUpper[i]); });
  pass([&](int i) { return FUpper[i].contains(upper); });
}
