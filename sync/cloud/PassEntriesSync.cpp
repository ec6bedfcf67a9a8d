/*
 * Merges the vault's password entries with the rows of a CSV file in the cloud store.
 * SyncPassEntries reads the file and loads the local entries, wraps both in a TPassEntriesKind and
 * passes that to CloudMerge, whose overrides compare, copy, add and delete on either side. Own
 * field ids and icons are translated through the pairs in TPassEntriesPairs, so those must be in
 * place before the merge starts. Links and the ids of entries that took cloud texts collect in
 * lists owned by the caller, still naming the side they came from.
 */
#include "sync/cloud/PassEntriesSync.h"

#include <QMap>
#include <limits>

#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/text/BackslashEscapes.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemAccess.h"
#include "model/items/SyncInfo.h"
#include "model/items/TagStore.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/LinksSync.h"
#include "model/items/Link.h"

namespace
{
using namespace CloudFiles;
using namespace CloudPassEntries;

// Field ids below this are the same on both sides and pass unchanged; from here on they differ and
// go through Partner, where 0 means the field has no counterpart.
constexpr int32_t FirstOwnField = 1000;

using CloudRows::Flag;
using CloudRows::Partner;

// The values must stand in the order of the columns in Header, since nothing but the position ties
// a value to its column.
QString RowText(const TWDPassEntry& Row)
{
  return CSVRow({QString::number(Row.ID), DateText(Row.LastChanged), Flag(Row.IsPrivate), QuotedStr(Row.Fields),
                 Flag(Row.ReadOnly), QuotedStr(Row.Tags), QuotedStr(Row.FieldsHTML), QString::number(Row.IconIndex)});
}

class TPassEntriesKind : public TCloudItemsKind<TWDPassEntry, TPassEntry>
{
public:
  // The list, pairs, links and id list are held by reference and must outlive this object. FItems
  // holds the same entry pointers as FLocal, so an entry added to one has to be added to the
  // other, as AddLocal does.
  TPassEntriesKind(TPassEntryList& Local, const TPassEntriesPairs& Pairs, TWDLinkList& Links, QStringList& SyncIDs)
    : TCloudItemsKind(0), FLocal(Local), FPairs(Pairs), FLinks(Links), FSyncIDs(SyncIDs)
  {
    for (int I = 0; I < Local.Count(); ++I)
      FItems.push_back(Local.Items(I));
  }

  QString Noun() const override { return QStringLiteral("PassEntry"); }
  QString Title(TLocal Item) const override { return FieldText(Entry(Item), PassField::Title); }
  bool RemoteDirty() const override { return Rewrite; }
  bool Rewrite = false;
  TPairing Pairing() const override { return pmWithin5Seconds; }
  // Title and user name joined by a tab, for example "Mail", tab, "ann". LocalName builds the same
  // form, because Pairs compares the two strings exactly, including case.
  QString RemoteName(TRemote Record) const override { return Key(Record).join(u'\t'); }
  QString LocalName(TLocal Item) const override
  {
    return QStringList{FieldText(Entry(Item), PassField::Title), FieldText(Entry(Item), PassField::UserName)}.join(
      u'\t');
  }
  // The same title and user name.
  bool Pairs(TRemote Record, TLocal Item) const override { return RemoteName(Record) == LocalName(Item); }
  TRemote AddRemote() override { return AddRow64(); }

  int64_t LocalID(TLocal Item) const override { return Entry(Item)->FidItem; }
  TDateTime LocalLastChanged(TLocal Item) const override { return Entry(Item)->FLastChanged; }
  TLocal AddLocal() override
  {
    TPassEntry* Item = FLocal.AddNew();
    FItems.push_back(Item);
    return Item;
  }
  // To the trash, where the user can still take it back.
  void DeleteLocal(TLocal Item) override
  {
    DropLocal(Item);
    FLocal.MoveToTrash(Entry(Item), true);
  }

  // Makes the local entry take over the whole row: an enabled field with a counterpart but no line
  // in the row is emptied, while a field or icon without a counterpart keeps its local value.
  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDPassEntry* From = Row(Record);
    TPassEntry* To = Entry(Item);
    // Only a private entry is turned public here; a status that is neither of the two survives a
    // row that is not private.
    if (From->IsPrivate)
      To->SetStatus(isPrivate);
    else if (To->GetStatus() == isPrivate)
      To->SetStatus(isPublic);
    const bool Formatted = !From->FieldsHTML.trimmed().isEmpty();
    const QMap<int32_t, QString> Lines = ReadFieldText(Formatted ? From->FieldsHTML : From->Fields);
    TPassEntryFieldList& Defs = To->GetFieldDefs();
    for (int I = 0; I < Defs.EnabledCount(); ++I)
    {
      const int32_t id = Defs.Items(I)->GetidField();
      const int64_t Remote = id >= FirstOwnField ? Partner(FPairs.Fields, id, true) : id;
      if (Remote == 0)
        continue;  // a field the cloud does not know
      const QString Value = Lines.value(static_cast<int32_t>(Remote));
      // Text from the plain Fields column is set as plain text, except for the notes, which go
      // through SetFieldHTML in either case. That path also turns the row's stored links back into
      // URLs, looked up under the row's ID.
      if (!Formatted && id != PassField::Notes)
        To->SetField(I, Value);
      else
        To->SetFieldHTML(I, FLinks.LoadLinksToURL(QString::number(From->ID), Value));
    }
    To->SetStatusReadOnly(From->ReadOnly);
    To->SetTags(From->Tags);
    if (int32_t Icon; CloudRows::Icon(FPairs.Icons, From->IconIndex, false, Icon))
      To->SetIconIndex(Icon);
    TLinkList& Related = To->GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(FLinks, QString::number(From->ID), Related);
    // Its links name the cloud's ids until the item-links pass maps them.
    FSyncIDs << QString::number(To->FidItem);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    TPassEntry* From = Entry(Item);
    TWDPassEntry* To = Row(Record);
    // The row's old links go first, because the loop below and CopyNonTextLink add the current
    // ones under the same ID. Deleting later would take the new links away too.
    FLinks.DeleteLinks(QString::number(To->ID));
    To->IsPrivate = From->GetStatus() == isPrivate;
    QString Text;
    TPassEntryFieldList& Defs = From->GetFieldDefs();
    for (int I = 0; I < Defs.EnabledCount(); ++I)
    {
      const QString Value = FLinks.StoreURLToLinks(QString::number(To->ID), From->GetFieldHTML(I));
      // An empty field gets no line at all. CopyToLocal reads a missing line as an empty value, so
      // clearing a field still reaches the other side.
      if (Value.isEmpty())
        continue;
      const int32_t id = Defs.Items(I)->GetidField();
      const int64_t Remote = id >= FirstOwnField ? Partner(FPairs.Fields, id, true) : id;
      if (Remote != 0)
        Text += FieldTextLine(static_cast<int32_t>(Remote), Value);
    }
    // The texts now live in FieldsHTML only. Key prefers a filled Fields column, so an old plain
    // text left there would go on naming the row by outdated values.
    To->Fields.clear();
    To->FieldsHTML = Text;
    To->ReadOnly = From->GetStatusReadOnly();
    To->Tags = From->GetTags();
    // Without a counterpart for the local icon the row keeps the index it had, which is -1 for a
    // default row.
    if (int32_t Icon; CloudRows::Icon(FPairs.Icons, From->GetIconIndex(), true, Icon))
      To->IconIndex = Icon;
    To->LastChanged = From->FLastChanged;
    TLinkList& Related = From->GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(Related, QString::number(To->ID), FLinks);
  }
  // Each field by its remote id, the flags, the icon and each tag. Link targets are left out:
  // they name the other side's ids until the links pass maps them.
  bool HasValues() const override { return true; }
  // A field by its name here, a tag by itself.
  QString ValueName(const QString& Key) const override
  {
    if (Key.startsWith(QLatin1String("+tag:")))
      return Key.mid(5);
    // Field names come from the first local entry's definitions, so with no entries the raw key is
    // returned. A key such as "f1002" gives the remote id 1002, which Partner translates to the
    // local id before the lookup; an unknown field also falls back to its key.
    if (!Key.startsWith(u'f') || FLocal.Count() == 0)
      return Key;
    const int32_t Remote = Key.mid(1).toInt();
    const int64_t id = Remote >= FirstOwnField ? Partner(FPairs.Fields, Remote, false) : Remote;
    TPassEntryFieldList& Defs = FLocal.Items(0)->GetFieldDefs();
    const int I = id == 0 ? -1 : Defs.IndexOfField(static_cast<int32_t>(id));
    return I < 0 ? Key : Defs.Items(I)->GetName();
  }
  // The keys use remote field ids and the tags in lower case, the same as in RemoteValues, so the
  // two maps can be compared key by key. Empty fields are left out on both sides, which makes a
  // cleared field a missing key.
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override
  {
    TPassEntry* From = Entry(Item);
    TSyncFingerprint::TValues Values;
    TPassEntryFieldList& Defs = From->GetFieldDefs();
    for (int I = 0; I < Defs.EnabledCount(); ++I)
    {
      const int32_t id = Defs.Items(I)->GetidField();
      const int64_t Remote = id >= FirstOwnField ? Partner(FPairs.Fields, id, true) : id;
      const QString Value = From->GetFieldHTML(I);
      if (Remote != 0 && !Value.isEmpty())
        Values.insert(FieldKey(Remote), WithoutTargets(Value));
    }
    Values.insert(QStringLiteral("private"), Flag(From->GetStatus() == isPrivate));
    Values.insert(QStringLiteral("readonly"), Flag(From->GetStatusReadOnly()));
    int32_t Icon = 0;
    CloudRows::Icon(FPairs.Icons, From->GetIconIndex(), true, Icon);
    Values.insert(QStringLiteral("icon"), QString::number(Icon));
    for (const QString& Tag : From->GetTagList())
      Values.insert(TagKey(Tag), QStringLiteral("1"));
    return Values;
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override
  {
    const TWDPassEntry* From = Row(Record);
    TSyncFingerprint::TValues Values;
    const QMap<int32_t, QString> Lines = ReadFieldText(Formatted(From) ? From->FieldsHTML : From->Fields);
    for (auto It = Lines.cbegin(); It != Lines.cend(); ++It)
      if (!It.value().isEmpty())
        Values.insert(FieldKey(It.key()), WithoutTargets(It.value()));
    Values.insert(QStringLiteral("private"), Flag(From->IsPrivate));
    Values.insert(QStringLiteral("readonly"), Flag(From->ReadOnly));
    Values.insert(QStringLiteral("icon"), QString::number(From->IconIndex));
    for (const QString& Tag : ReadTagsText(From->Tags))
      Values.insert(TagKey(Tag), QStringLiteral("1"));
    return Values;
  }
  // Value only tells whether the cloud has the key: null clears the field or removes the tag. The
  // content is read again from the record, because the compared values have lost their link
  // targets and the tag keys their capitals. Field keys are recognised by their leading "f", so no
  // other kind of key may begin with that letter.
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString* Value) override
  {
    const TWDPassEntry* From = Row(Record);
    TPassEntry* To = Entry(Item);
    if (Key.startsWith(u'f'))
    {
      const int32_t Remote = Key.mid(1).toInt();
      const int64_t id = Remote >= FirstOwnField ? Partner(FPairs.Fields, Remote, false) : Remote;
      const int I = id == 0 ? -1 : To->GetFieldDefs().IndexOfField(static_cast<int32_t>(id), true);
      if (I < 0)
        return;  // a field this vault does not know
      const QString Text =
        Value ? ReadFieldText(Formatted(From) ? From->FieldsHTML : From->Fields).value(Remote) : QString();
      if (!Formatted(From) && id != PassField::Notes)
        To->SetField(I, Text);
      else
        To->SetFieldHTML(I, FLinks.LoadLinksToURL(QString::number(From->ID), Text));
      // Runs once per field, so an entry that takes several fields stands in the list several
      // times.
      FSyncIDs << QString::number(To->FidItem);
    }
    else if (Key == QLatin1String("private"))
      To->SetStatus(From->IsPrivate ? isPrivate : isPublic);
    else if (Key == QLatin1String("readonly"))
      To->SetStatusReadOnly(From->ReadOnly);
    else if (Key == QLatin1String("icon"))
    {
      if (int32_t Icon; CloudRows::Icon(FPairs.Icons, From->IconIndex, false, Icon))
        To->SetIconIndex(Icon);
    }
    else if (Key.startsWith(QLatin1String("+tag:")))
    {
      if (!Value)
      {
        // Tags are matched by their lower-case key, so "Work" here is removed for the key
        // "+tag:work". When adding, the cloud's own spelling is used.
        for (const QString& Tag : To->GetTagList())
          if (TagKey(Tag) == Key)
            To->RemoveTag(Tag);
      }
      else
        for (const QString& Tag : ReadTagsText(From->Tags))
          if (TagKey(Tag) == Key)
            To->AddTag(Tag);
    }
  }

  // The item's row is written once with the cloud's values, so that the vault's history keeps
  // them as it keeps every replaced version, and the local store writes the merged item over it.
  // When the merge kept this vault's values whole, the version the first write replaced is the
  // item itself and leaves the history again.
  void KeepLosingVersion(TRemote Record, TLocal Item) override
  {
    TPassEntry* Merged = Entry(Item);
    TPassEntryList Stored(FLocal.GetDB());
    // Loads the entry afresh from the database, where it still has its values from before the
    // merge; this must therefore run before StoreLocal. An entry with no stored row has no earlier
    // version to keep.
    Stored.Load(QString::number(Merged->FidItem));
    if (Stored.Count() == 0)
      return;
    TPassEntry* Cloud = Stored.Items(0);
    // Has to be worked out before the loops below overwrite Cloud with the row's values.
    const bool Kept = LocalValues(Cloud) == LocalValues(Merged);
    const TSyncFingerprint::TValues Values = RemoteValues(Record);
    const TSyncFingerprint::TValues Old = LocalValues(Cloud);
    // First clears what the cloud lacks, then sets what it has. Old is a snapshot, so changing
    // Cloud does not disturb the loop. With fields f1 and f2 stored here and only f1 in the row,
    // f2 is emptied and f1 takes the cloud's text.
    for (auto It = Old.cbegin(); It != Old.cend(); ++It)
      if (!Values.contains(It.key()))
        SetLocalValue(Cloud, Record, It.key(), nullptr);
    for (auto It = Values.cbegin(); It != Values.cend(); ++It)
      SetLocalValue(Cloud, Record, It.key(), &It.value());
    // The row alone: the item's links stay as the local store leaves them.
    TDB& DB = FLocal.GetDB();
    Cloud->StoreToSQL(DB.PrepareWriteSQL(1, Stored.FStoreUpdSQL));
    if (Kept)
      DB.ExecWriteSQL(1,
                      QStringLiteral("delete from HistPassEntryView where idHistory=(select max(idHistory) from "
                                     "HistPassEntryView where idPassEntry=%1)")
                        .arg(Merged->FidItem),
                      true);
    // The database row now holds the cloud's values, so the merged entry has to count as changed
    // for StoreLocal to write it back over them.
    Merged->FModified = true;
  }

  void RemoveRemote(TRemote Record) override
  {
    // The links are found by the row's ID, so they go while the row still exists.
    FLinks.DeleteLinks(QString::number(Row(Record)->ID));
    TCloudItemsKind::RemoveRemote(Record);
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  QString RowText(const TWDPassEntry& Row) const override { return ::RowText(Row); }

private:
  static TPassEntry* Entry(TLocal Item) { return static_cast<TPassEntry*>(Item); }
  // A column of nothing but white space counts as empty, and the row is then read from its plain
  // Fields.
  static bool Formatted(const TWDPassEntry* Row) { return !Row->FieldsHTML.trimmed().isEmpty(); }
  static QString FieldKey(int64_t RemoteField) { return u'f' + QString::number(RemoteField); }
  static QString TagKey(const QString& Tag) { return QStringLiteral("+tag:") + Tag.toLower(); }
  // Blanks the target of each link so that two texts differing only in their targets compare as
  // equal.
  static QString WithoutTargets(const QString& Text)
  {
    if (!Text.contains(QLatin1String("<a href="), Qt::CaseInsensitive))
      return Text;
    return CloudLinks::ReplaceLinkTargets(Text, [](const QString&) { return QString(); });
  }
  static QString FieldText(TPassEntry* Item, int32_t id)
  {
    return Item->GetField(Item->GetFieldDefs().IndexOfField(id, true));
  }
  // The plain texts of the title and the user name: from Fields as they stand, else from the
  // formatted values.
  static QStringList Key(TRemote Record)
  {
    // Prefers Fields, whereas the value methods prefer FieldsHTML: a name needs plain text, and
    // only formatted values must have their tags stripped. The two field constants are used
    // directly as remote ids, which holds only while they lie below FirstOwnField.
    const TWDPassEntry* From = Row(Record);
    const bool Plain = !From->Fields.isEmpty();
    const QMap<int32_t, QString> Lines = ReadFieldText(Plain ? From->Fields : From->FieldsHTML);
    QStringList Texts;
    for (const int32_t id : {PassField::Title, PassField::UserName})
    {
      const QString Value = Lines.value(id);
      Texts << (Plain ? Value : TagTextToText(Value));
    }
    return Texts;
  }

  TPassEntryList& FLocal;
  const TPassEntriesPairs& FPairs;
  TWDLinkList& FLinks;
  QStringList& FSyncIDs;
};
}  // namespace

namespace CloudPassEntries
{
// Lines are split before unescaping, so an escaped line break inside a value cannot end its line.
// Only the first "=" separates: "5=a=b" gives field 5 the value "a=b", and "5=" gives it an empty
// value.
QMap<int32_t, QString> ReadFieldText(const QString& Text)
{
  QMap<int32_t, QString> Values;
  for (const QString& Line : Text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
  {
    const qsizetype Equals = Line.indexOf(u'=');
    bool Number = false;
    const int32_t id = Line.left(Equals).toInt(&Number);
    if (Equals > 0 && Number)
      Values.insert(id, BSUnescape(Line.mid(Equals + 1)));
  }
  return Values;
}

QString FieldTextLine(int32_t id, const QString& Value)
{
  return QString::number(id) + u'=' + BSEscape(Value) + QStringLiteral("\r\n");
}

std::vector<TWDPassEntry> ReadWDPassEntries(const QByteArray& File)
{
  std::vector<TWDPassEntry> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    // Columns looked up with FindField may be missing, and each then has a default: not read-only,
    // no tags, no formatted text, icon -1.
    TextDB::TField* ReadOnly = Table.FindField("ReadOnly");
    TextDB::TField* Tags = Table.FindField("Tags");
    TextDB::TField* FieldsHTML = Table.FindField("FieldsHTML");
    TextDB::TField* IconIndex = Table.FindField("IconIndex");
    TWDPassEntry Row;
    Row.ID = CloudRows::RowID(Table, "ID");
    Row.LastChanged = ParseDateText(Table.FieldByName("LastChanged")->AsString());
    Row.IsPrivate = Table.FieldByName("IsPrivate")->GetAsInteger() == 1;
    Row.Fields = Table.FieldByName("Fields")->AsString();
    Row.ReadOnly = ReadOnly && ReadOnly->GetAsInteger() == 1;
    Row.Tags = Tags ? Tags->AsString() : QString();
    Row.FieldsHTML = FieldsHTML ? FieldsHTML->AsString() : QString();
    Row.IconIndex = IconIndex ? IconIndex->GetAsInteger() : -1;
    Rows.push_back(Row);
  });
  return Rows;
}

QByteArray WriteWDPassEntries(const std::vector<TWDPassEntry>& Entries)
{
  return CloudRows::WriteIndex(Header, Entries, ::RowText);
}

bool SyncPassEntries(TDB& DB, ICloudStore& Store, TSyncInfoList& SyncInfo, const TPassEntriesPairs& Pairs,
                     const TCloudMergeSettings& Settings, TWDLinkList& Links, QStringList& SyncIDs)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncPassEntries"));
  const QByteArray File = Store.Load(PassEntriesFile, true);
  // Asked only after the load, which is what settles the answer. Returning true lets the caller's
  // run go on, and Pairs.Gone is left untouched.
  if (Pairs.Unreadable && Pairs.Unreadable())
  {
    Log(QStringLiteral("SyncPassEntries skipped"));
    return true;
  }
  std::vector<TWDPassEntry> Rows = CloudRows::ReadIndex(PassEntriesFile, [&] { return ReadWDPassEntries(File); });
  if (Pairs.Overwrite && Pairs.Overwrite())
  {
    // Drops the pairs both in the database and in the loaded list; Known below is then empty, so
    // no entry is reported as gone.
    SyncInfo.DeleteAll(SyncInfo.idDevice(), SyncInfo.idDatabase());
    SyncInfo.Clear();
  }
  Log(QStringLiteral("WDPassEntries.Count %1").arg(Rows.size()));
  if (Settings.ShowProgress)
    StatusNextStep();
  TPassEntryList Local(DB);
  Local.LoadAll();
  Log(QStringLiteral("PassEntriesCount=%1").arg(Local.Count()));
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  if (Settings.ShowProgress)
    StatusNextStep();
  if (Settings.Cancelled && Settings.Cancelled())
    return false;
  // Kind keeps pointers into Local, which is declared earlier and so is destroyed after it.
  TPassEntriesKind Kind(Local, Pairs, Links, SyncIDs);
  Kind.SetRows(std::move(Rows));
  Kind.Rewrite = Pairs.Rewrite && Pairs.Rewrite();
  Kind.BindIndex(Store, PassEntriesFile, true, WriteWDPassEntries);
  // The remote ids are copied before the merge, which works on SyncInfo itself and may change its
  // records.
  QSet<int64_t> Known;
  for (int I = 0; I < SyncInfo.Count(); ++I)
    Known.insert(SyncInfo.Get(I)->FidRecord);
  // Cleared up front so that a cancelled merge leaves an empty set and not the result of an
  // earlier run.
  if (Pairs.Gone)
    Pairs.Gone->clear();
  // With nothing on either side the merge is skipped, but the caller is still told that the local
  // side is stored, and each id known before counts as gone.
  if (Kind.RemoteCount() == 0 && Kind.LocalCount() == 0)
  {
    if (Settings.OnLocalStored)
      Settings.OnLocalStored();
    if (Pairs.Gone)
      *Pairs.Gone = Known;
    return true;
  }
  if (!CloudMerge(DB, Kind, SyncInfo, Settings))
    return false;
  // What remains of the known ids after taking out those still in the rows is gone: known 3, 5 and
  // 8 with rows 3, 8 and 9 leaves 5.
  if (Pairs.Gone)
  {
    for (int I = 0; I < Kind.RemoteCount(); ++I)
      Known.remove(Kind.RemoteID(Kind.Remote(I)));
    *Pairs.Gone = Known;
  }
  return true;
}
}
