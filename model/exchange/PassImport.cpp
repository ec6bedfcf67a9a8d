#include "model/exchange/PassImport.h"

#include <QBuffer>
#include <algorithm>
#include <map>
#include <QHash>
#include <QSet>

#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/BulkWrite.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "model/items/Attachment.h"
#include "model/items/WriteTransaction.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

int TPassImport::AddGroup(const QString& Name, int Parent)
{
  for (int I = static_cast<int>(FGroups.size()) - 1; I >= 0; --I)
    if (FGroups[I].Parent == Parent && FGroups[I].Name == Name)
      return I;
  FGroups.push_back({Name, Parent});
  return static_cast<int>(FGroups.size()) - 1;
}

TPassImport::TEntry& TPassImport::AddEntry(int Group)
{
  FEntries.emplace_back();
  FEntries.back().Group = Group;
  return FEntries.back();
}

namespace
{
// Notes the names of the entry's fields not seen yet, in order, and those it keeps secret.
void NoteFieldNames(const TPassImport::TEntry& Entry, QStringList& Names, QSet<QString>& Seen, QSet<QString>& Secret)
{
  for (const auto& [Name, Value] : Entry.NamedValues)
    if (!Seen.contains(Name))
    {
      Seen.insert(Name);
      Names << Name;
    }
  for (const QString& Name : Entry.MaskedNames)
    Secret.insert(Name);
}
}

QString ImportChangedMessage()
{
  return QStringLiteral("The file changed while it was imported; nothing was stored.");
}

void TPassImport::OutlineEntry(const TEntry& Entry)
{
  ++FOutlined;
  NoteFieldNames(Entry, FOutlinedNames, FOutlinedSeen, FOutlinedSecret);
}

namespace
{
// Entries made into vault items and stored together: each share's items with their values and
// links are in memory at once (about 4 MB for 1,000 realistic entries); fewer at a time cost
// no measurable time.
constexpr size_t StoreShare = 250;

// Cancel pressed while a stream gives the entries: it ends the stream.
struct TStoreCancelled
{
};

// More new fields than this in one import are added only when the user agrees: each caption
// of a file becomes a field of the vault for good.
constexpr int FewNewFields = 10;
constexpr int ManyNewFieldsText = /*lang*/ 3337;
constexpr int ImportingText = /*lang*/ 1714;
// Entries stored between two reports to the progress window: often enough that it stays
// painted and its Cancel answers, seldom enough to cost nothing.
constexpr size_t ProgressShare = 100;

// The progress window of the store, with its bar and Cancel, closed on every path out.
class TStoreProgress
{
public:
  TStoreProgress()
  {
    ShowStatus(QString(), 1, true);
    StatusText(GetLangStr(ImportingText));
  }
  ~TStoreProgress() { HideStatus(); }
  TStoreProgress(const TStoreProgress&) = delete;
  TStoreProgress& operator=(const TStoreProgress&) = delete;

  // The last moment a Cancel can undo the store: the bar at its end reads what the window was
  // given meanwhile (a click lands in the window's queue and is seen at the next report), and
  // true means the user cancelled. The commit after it cannot be undone, so the window shows
  // it without a Cancel: a click there would promise what no longer holds.
  bool CancelledAtTheEnd(size_t Count)
  {
    StatusProgress(static_cast<int>(Count), static_cast<int>(Count));
    if (StatusCancelled())
      return true;
    HideStatus();
    ShowStatusText(QString(), GetLangStr(ImportingText), false);
    return false;
  }
};

// The definitions by the name they are shown under, each name's first: a file may name tens
// of thousands of fields, and a search of the list for each would take minutes.
class TFieldsByName
{
public:
  explicit TFieldsByName(TPassEntryFieldList& Fields) : FFields(Fields)
  {
    for (int I = Fields.Count() - 1; I >= 0; --I)
      FKnown.insert(Fields.Items(I)->GetName(), Fields.Items(I));
  }
  bool Knows(const QString& Name) const { return FKnown.contains(Name); }
  // The id of the definition shown under exactly that name, added or put in use when needed;
  // 0 when that needs the right to edit definitions and the user lacks it. A definition in
  // use takes values without any right: filling a field changes no definition.
  int32_t FieldNamed(const QString& Name, bool Masked)
  {
    TBaseField* Field = FKnown.value(Name);
    if (Field && Field->GetEnabled())
      return Field->GetidField();
    const int Position = Field ? FFields.AddField(Name, Field->GetidField()) : FFields.AddNewField(Name);
    if (Position < 0)
      return 0;
    auto* Added = static_cast<TPassEntryField*>(FFields.Items(Position));
    if (Masked)
      Added->SetMasked(true);
    // Its stored place follows the fields in use: a definition without one is read back
    // before them all, above the title.
    int32_t Last = -1;
    for (int I = 0; I < FFields.EnabledCount(); ++I)
      if (FFields.Items(I) != Added && FFields.Items(I)->GetidField() != FFields.idNoteField())
        Last = std::max(Last, FFields.Items(I)->GetIndex());
    Added->SetIndex(Last + 1);
    FKnown.insert(Name, Added);
    return Added->GetidField();
  }

private:
  TPassEntryFieldList& FFields;
  QHash<QString, TBaseField*> FKnown;
};

// The entries that join each group, added to it together once they are all made: a group's
// members are kept sorted, and thousands sorted into place one at a time took time by the
// square of them.
class TGroupJoins
{
public:
  void Add(TPassGroup& Group, const TPassEntry& Entry) { FJoins[&Group] << QString::number(Entry.GetidItem()); }
  // The members are written as a whole: a vault group's present members are read first.
  void Apply()
  {
    for (auto& [Group, IDs] : FJoins)
      Group->AddPassEntryIDs(IDs);
    FJoins.clear();
  }

private:
  std::map<TPassGroup*, QStringList> FJoins;
};
}

TPassImport::TResult TPassImport::Store(TDB& DB, int64_t idTargetGroup) const
{
  TResult Result;
  TPassEntryList Entries(DB);
  TPassGroupList Groups(DB);

  // Vault groups by parent and title; a later group of the same key wins, as the search runs
  // from the last group to the first.
  std::vector<TPassGroup*> Resolved;
  if (!FGroups.empty())
  {
    Groups.LoadAll();
    QHash<std::pair<int64_t, QString>, TPassGroup*> ByKey;
    for (int I = 0; I < Groups.Count(); ++I)
      ByKey.insert({Groups.Items(I)->GetidParent(), Groups.Items(I)->FSubject}, Groups.Items(I));
    for (const TGroup& Group : FGroups)
    {
      const int64_t idParent = Group.Parent >= 0 ? Resolved[Group.Parent]->GetidItem() : 0;
      TPassGroup*& Found = ByKey[{idParent, Group.Name}];
      if (!Found)
      {
        Found = Groups.AddNew();
        Found->SetTitle(Group.Name);
        Found->SetidParent(idParent);
      }
      Resolved.push_back(Found);
    }
  }

  const size_t Count = FStream ? FOutlined : FEntries.size();
  // The fields' names in first-seen order, and those some entry keeps secret.
  QStringList Names = FOutlinedNames;
  QSet<QString> Secret = FOutlinedSecret;
  if (!FStream)
  {
    QSet<QString> Seen;
    for (const TEntry& Source : FEntries)
      NoteFieldNames(Source, Names, Seen, Secret);
  }

  TPassGroupList Target(DB);
  if (idTargetGroup != 0 && Count > 0)
    Target.Load(QString::number(idTargetGroup));
  TPassGroup* TargetGroup = Target.Count() > 0 ? Target.Items(0) : nullptr;

  TPassEntryFieldList& Fields = Entries.GetFields();
  TFieldsByName ByName(Fields);
  if (TBaseField::EditingAllowed())
  {
    QStringList New;
    for (const QString& Name : Names)
      if (!ByName.Knows(Name))
        New << Name;
    if (New.size() > FewNewFields)
    {
      QStringList Shown = New.mid(0, FewNewFields);
      Shown << QStringLiteral("…");
      const QString Question =
        FormatText(GetLangStr(ManyNewFieldsText), {QString::number(New.size()), Shown.join(", ")});
      if (Data::MessageBox(Question, GetLangStr(WarningCaptionText), MB_YESNO | MB_ICONQUESTION) != IDYES)
      {
        Result.Cancelled = true;
        return Result;
      }
    }
  }

  TStoreProgress Progress;
  // Every entry is new: its pages go to the disk together at the end. They are appended and
  // never read back, so the engine's cache need not keep them all.
  TBulkWrite Bulk(DB, AppendCachePages);
  // A row per entry and one per group it joins: into a vault that holds fewer, their indexes are
  // built once at the end instead of growing row by row (a third of each insert).
  Bulk.SetIndexesAside(QStringLiteral("PASSENTRIES"), static_cast<int64_t>(Count));
  Bulk.SetIndexesAside(QStringLiteral("ASSIGNEES"), static_cast<int64_t>(Count));
  // The insert trigger's work (the creator, the change event) is done once, not for every entry.
  Bulk.SetInsertTriggerAside(QStringLiteral("PASSENTRIES"), static_cast<int64_t>(Count));
  TWriteTransaction Transaction(DB, false);
  QHash<QString, int32_t> FieldIDs;  // 0: dropped
  // The named fields of the entry before by their places, with their ids: a file's entries
  // mostly name the same fields in the same order, and a compare costs less than a look-up.
  std::vector<std::pair<QString, int32_t>> NamedBefore;
  TGroupJoins Joins;
  // The vault's entries are made and stored a share at a time, all in the one transaction: a
  // large file never has all of them in memory at once.
  const auto Add = [&](const TEntry& Source) {
    TPassEntry* Entry = Entries.AddNew();
    for (const auto& [idField, Value] : Source.Values)
      Entry->SetFieldByID(idField, Value);
    for (size_t Place = 0; Place < Source.NamedValues.size(); ++Place)
    {
      const auto& [Name, Value] = Source.NamedValues[Place];
      if (Place == NamedBefore.size())
        NamedBefore.emplace_back();
      if (NamedBefore[Place].first != Name || NamedBefore[Place].first.isNull())
      {
        auto Known = FieldIDs.constFind(Name);
        if (Known == FieldIDs.constEnd())
        {
          const int32_t idField = ByName.FieldNamed(Name, Secret.contains(Name));
          if (idField == 0)
            Result.DroppedFields << Name;
          Known = FieldIDs.insert(Name, idField);
        }
        NamedBefore[Place] = {Name, *Known};
      }
      if (NamedBefore[Place].second != 0)
        Entry->SetFieldByID(NamedBefore[Place].second, Value);
    }
    if (!Source.Tags.isEmpty())
      Entry->SetTags(Source.Tags);
    if (!Source.Created.IsNone())
      Entry->FCreated = Source.Created;
    for (const TAttachment& File : Source.Attachments)
    {
      ::TAttachment* Attachment = Entry->GetAttachments().AddNew();
      // A name from outside never becomes a path: a full path would make it a linked file.
      Attachment->SetFileName(SafeAttachmentFileName(File.FileName));
      QByteArray Data = File.Data;
      QBuffer Buffer(&Data);
      Buffer.open(QIODevice::ReadOnly);
      Attachment->LoadDataFromStream(Buffer);
    }
    if (Source.Group >= 0)
      Joins.Add(*Resolved[Source.Group], *Entry);
    for (const int Group : Source.OtherGroups)
      Joins.Add(*Resolved[Group], *Entry);
    if (TargetGroup)
      Joins.Add(*TargetGroup, *Entry);
  };
  // Stores the share made; false when Cancel was pressed.
  const auto StoreMade = [&] {
    if (Entries.Count() == 0)
      return true;
    const size_t Start = static_cast<size_t>(Result.Entries);
    bool Cancelled = false;
    // Every entry here was made by AddNew with an id of its own: none is looked for in the vault
    // (a read of the edit view per 200 entries).
    const TZELKItemList::TStoreBatch Fresh(Entries, TZELKItemList::TStoreBatch::FreshItems);
    Entries.Store(true, [&](int Index) {
      const size_t Done = Start + static_cast<size_t>(Index) + 1;
      if (Done % ProgressShare != 0 || Cancelled)
        return;
      StatusProgress(static_cast<int>(Done), static_cast<int>(Count));
      Cancelled = StatusCancelled();
    });
    Result.Entries += Entries.Count();
    Entries.Clear();
    return !Cancelled;
  };
  bool Stored = true;
  if (FStream)
    try
    {
      size_t Streamed = 0;
      const auto Known = [&](int Group) { return Group >= 0 && Group < static_cast<int>(Resolved.size()); };
      FStream([&](TEntry&& Source) {
        if (++Streamed > Count || (Source.Group != -1 && !Known(Source.Group)) ||
            !std::all_of(Source.OtherGroups.begin(), Source.OtherGroups.end(), Known))
          throw EImportChanged(ImportChangedMessage());
        Add(Source);
        if (static_cast<size_t>(Entries.Count()) >= StoreShare && !StoreMade())
          throw TStoreCancelled();
      });
      Stored = StoreMade();
    }
    catch (const TStoreCancelled&)
    {
      Stored = false;
    }
  else
    for (size_t I = 0; I < FEntries.size() && Stored; ++I)
    {
      Add(FEntries[I]);
      if (static_cast<size_t>(Entries.Count()) >= StoreShare || I + 1 == FEntries.size())
        Stored = StoreMade();
    }
  if (Stored)
  {
    Joins.Apply();
    Groups.Store(true);
    if (TargetGroup)
      TargetGroup->StorePassEntries(true);
    Stored = !Progress.CancelledAtTheEnd(Count);
  }
  // Cancel leaves the vault as it was: the transaction is not committed.
  if (!Stored)
  {
    Result = TResult();
    Result.Cancelled = true;
    return Result;
  }
  Transaction.Commit();
  Bulk.Finish();
  return Result;
}
