#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

#include "model/types/PassEntryList.h"

namespace ZelkTest
{
// One password entry per tag text, titled with it and stored the way the program stores entries;
// their ids in order.
inline QStringList AddTaggedEntries(TDB& DB, std::initializer_list<const char*> TagTexts)
{
  TPassEntryList Entries(DB);
  QStringList IDs;
  for (const char* Tags : TagTexts)
  {
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, Tags);
    Entry->SetTags(Tags);
    Entry->Store(false);
    IDs << QString::number(Entry->FidItem);
  }
  return IDs;
}

// The tag texts of those entries as loaded back, in the order of IDs.
inline QStringList LoadedTags(TDB& DB, const QStringList& IDs)
{
  TPassEntryList Entries(DB);
  Entries.Load(IDs.join(u','));
  QStringList Tags;
  for (const QString& ID : IDs)
    Tags << Entries.FindItem(ID.toLongLong())->GetTags();
  return Tags;
}
}
