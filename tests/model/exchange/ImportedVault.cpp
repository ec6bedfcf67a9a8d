/*
 * Loads a vault's entries and groups once, on construction, and answers a test's questions by
 * scanning those two lists. Groups are told apart by their path from the top of the tree, entries
 * by title or item id, and the ids held by each group link the two. Attachments are instead loaded
 * from the database on each call.
 */
#include "ImportedVault.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/items/Attachment.h"

TImportedVault::TImportedVault(TDB& DB) : FDB(DB), FEntries(DB), FGroups(DB)
{
  FEntries.LoadAll();
  FGroups.LoadAll();
}

QString TImportedVault::Path(const TPassGroup& Group) const
{
  QString Result = Group.FSubject;
  const TZELKItem* Parent = Group.GetParent();
  // Prepends one ancestor per step, so "Mail" becomes "Internet/Mail"; the limit of 100 ends the
  // walk if parents form a cycle.
  for (int Guard = 0; Parent && Guard < 100; ++Guard, Parent = Parent->GetParent())
    Result = Parent->FSubject + u'/' + Result;
  return Result;
}

QStringList TImportedVault::GroupPaths() const
{
  QStringList Paths;
  for (int I = 0; I < FGroups.Count(); ++I)
    Paths << Path(*FGroups.Items(I));
  Paths.sort();
  return Paths;
}

int TImportedVault::CountTitled(const QString& Title) const
{
  int Count = 0;
  for (int I = 0; I < FEntries.Count(); ++I)
    if (FEntries.Items(I)->FSubject == Title)
      ++Count;
  return Count;
}

TPassEntry& TImportedVault::Entry(const QString& Title) const
{
  for (int I = 0; I < FEntries.Count(); ++I)
    if (FEntries.Items(I)->FSubject == Title)
      return *FEntries.Items(I);
  ADD_FAILURE() << "no entry titled " << Title.toStdString();
  // ADD_FAILURE only records the failure and carries on, so the throw is what leaves when there is
  // no entry to refer to.
  throw std::runtime_error("missing entry");
}

QStringList TImportedVault::GroupsOf(const TPassEntry& Entry) const
{
  QStringList Paths;
  // Groups hold their members' ids as text, so the number is converted before the lookup.
  const QString ID = QString::number(Entry.GetidItem());
  for (int I = 0; I < FGroups.Count(); ++I)
    if (FGroups.Items(I)->GetLoadedPassEntries().contains(ID))
      Paths << Path(*FGroups.Items(I));
  Paths.sort();
  return Paths;
}

int TImportedVault::MemberCount(const QString& GroupPath) const
{
  for (int I = 0; I < FGroups.Count(); ++I)
    if (Path(*FGroups.Items(I)) == GroupPath)
      return static_cast<int>(FGroups.Items(I)->GetLoadedPassEntries().size());
  // Tells a missing group from an empty one, which gives 0.
  return -1;
}

QString TImportedVault::Field(TPassEntry& Entry, const QString& Name) const
{
  const TPassEntryFieldList& Fields = FEntries.GetFields();
  const int Index = Fields.IndexOfFieldByName(Name);
  return Index < 0 ? QString() : Entry.GetFieldByID(Fields.Items(Index)->GetidField());
}

std::map<QString, QByteArray> TImportedVault::Attachments(const TPassEntry& Entry) const
{
  TAttachmentList List(FDB, Entry.GetidItem());
  List.Load(true);
  std::map<QString, QByteArray> Files;
  // Attachments sharing a file name collapse into one, the last loaded.
  for (int I = 0; I < List.Count(); ++I)
    Files[List.Get(I)->GetFileName()] = List.Get(I)->GetDataStream().data();
  return Files;
}

QStringList TImportedVault::Rows() const
{
  const TPassEntryFieldList& Fields = FEntries.GetFields();
  QStringList Rows;
  for (int I = 0; I < FEntries.Count(); ++I)
  {
    TPassEntry& Entry = *FEntries.Items(I);
    QStringList Row;
    // Empty values are left out and no ids are written, so vaults that number their items
    // differently can still give equal rows.
    for (int F = 0; F < Fields.Count(); ++F)
      if (const QString Value = Entry.GetFieldByID(Fields.Items(F)->GetidField()); !Value.isEmpty())
        Row << Fields.Items(F)->GetName() + u'=' + Value;
    Row << Entry.GetTags() << QString::number(Entry.FCreated.Value(), 'f', 8) << GroupsOf(Entry).join(u'|');
    for (const auto& [Name, Data] : Attachments(Entry))
      Row << Name + u'=' + QString::fromLatin1(Data.toBase64());
    Rows << Row.join(u'\t');
  }
  Rows.sort();
  return Rows;
}
