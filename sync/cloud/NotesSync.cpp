/*
 * Merges the notes of one account with the CSV index of a cloud store, in both directions.
 * SyncNotes parses the file into rows, loads the local notes and hands both to TNotesKind, the
 * adapter through which the shared merge compares, copies, adds and deletes. The two sides number
 * their items differently, so trees, parents and icons are translated through sync records, and
 * the trees have to be synced before the notes. Rows of trees unknown here are held out of the
 * merge yet written back with the file. Note bodies are not touched, but a changed tab makes its
 * note count as changed.
 */
#include "sync/cloud/NotesSync.h"

#include <QHash>
#include <limits>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"

#include "foundation/core/ItemID.h"
#include "model/items/ItemAccess.h"
#include "model/items/Link.h"
#include "model/items/SyncInfo.h"
#include "model/items/TagStore.h"
#include "model/items/ThreadParam.h"
#include "model/types/Note.h"
#include "model/types/TreeInfo.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"
#include "sync/cloud/LinksSync.h"
#include "sync/cloud/NoteTabsSync.h"
#include "sync/cloud/TreeInfosSync.h"

namespace
{
using namespace CloudFiles;
using namespace CloudNotes;

using CloudRows::Flag;
using CloudRows::Partner;

// Has to equal the default of TWDNote::IconIndex, so that a new row that never gets an icon is
// written with an empty column and not as a real index.
constexpr int32_t NoIcon = -2;

// The values must stand in the order of the columns in Header: reading goes by column name, so a
// value out of place would come back as another field. An IconIndex of 5 is written as "5", one of
// -2 as an empty column.
QString RowText(const TWDNote& Row)
{
  return CSVRow({QString::number(Row.ID), QString::number(Row.idParent), DateText(Row.LastChanged),
                 QuotedStr(Row.Title), Flag(Row.IsPrivate),
                 Row.IconIndex == NoIcon ? QString() : QString::number(Row.IconIndex), QString::number(Row.idTree),
                 Flag(Row.Expanded), QString::number(Row.Index), Flag(Row.ReadOnly), QuotedStr(Row.Tags)});
}

// A TLocal is a TNote of FLocal and a TRemote is a TWDNote row. Wherever Partner is called, true
// as its last argument turns a local id into the cloud's and false a cloud id into the local one;
// 0 means there is no pair.
class TNotesKind : public TCloudItemsKind<TWDNote, TNote>
{
public:
  TNotesKind(TNoteList& Local, const TSyncInfoList& Records, const TNotesPairs& Pairs, TWDLinkList& Links,
             QStringList& SyncIDs)
    : TCloudItemsKind(0), FLocal(Local), FRecords(Records), FPairs(Pairs), FLinks(Links), FSyncIDs(SyncIDs)
  {
    // The items take the order Local has at this moment, so the list has to be sorted before the
    // kind is built.
    for (int I = 0; I < Local.Count(); ++I)
      FItems.push_back(Local.Items(I));
  }

  // The rows of trees this vault has no pair of, that no record names, wait aside: they are
  // other vaults' notes, and the file keeps them.
  void SetRemote(std::vector<TWDNote> Rows)
  {
    // Both conditions are needed: a row that a record names stays in the merge even when its tree
    // has no pair, since otherwise the merge would miss the row of a note it already knows.
    SetRowsAside(std::move(Rows), [this](const TWDNote& Row) {
      return Partner(FPairs.Trees, Row.idTree, false) == 0 && FRecords.IndexOfSyncInfo(false, Row.ID) < 0;
    });
  }

  QString Noun() const override { return QStringLiteral("Note"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  QString Title(TLocal Item) const override { return Note(Item)->FSubject; }
  QString RemoteName(TRemote Record) const override { return Row(Record)->Title; }
  QString LocalName(TLocal Item) const override { return Note(Item)->GetSubjectHTML(); }
  int64_t RemoteParentID(TRemote Record) const override { return Row(Record)->idParent; }
  int64_t LocalParentID(TLocal Item) const override { return Note(Item)->FidParent; }
  // The same title under parents that are a pair, in trees that are a pair.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    const TWDNote* From = Row(Record);
    TNote* To = Note(Item);
    // The comparison is made in cloud ids: if local tree 7 is paired with cloud tree 3, a note in
    // tree 7 can only match a row whose idTree is 3.
    return From->Title == To->GetSubjectHTML() && From->idTree == Partner(FPairs.Trees, To->GetidTree(), true) &&
           From->idParent == Partner(&FRecords, To->FidParent, true);
  }
  TRemote AddRemote() override { return AddRow64(); }

  int64_t LocalID(TLocal Item) const override { return Note(Item)->FidItem; }
  // A note counts as changed when any of its tabs does.
  TDateTime LocalLastChanged(TLocal Item) const override
  {
    // With the note itself changed at 10:00 and one of its tabs at 10:05, the answer is 10:05.
    // This relies on LoadTabsChanged having run before the merge; without it only the note's own
    // time counts.
    const TDateTime Own = Note(Item)->FLastChanged;
    const TDateTime Tabs = FTabsChanged.value(Note(Item)->FidItem);
    return Tabs.Value() > Own.Value() ? Tabs : Own;
  }
  // The last change of each note's tabs that changed here since their own last sync. A tab a
  // run stored (one that came down) is stored after its note's record was written; were its
  // time counted, the note would look changed here at the next run, and a deletion of it in
  // another vault would be taken for a conflict and bring it back.
  void LoadTabsChanged(TDB& DB, const TSyncInfoList& Notes)
  {
    // The tabs' records are loaded for the same sync type and device as the notes' records, so the
    // times compared are those of this profile's own syncs.
    TSyncInfoList TabRecords(DB, Notes.SyncType());
    TabRecords.Load(Notes.idDevice(), CloudNoteTabs::SyncInfoDatabase);
    // By local id, the later record of two winning as a search from the end finds it.
    QHash<int64_t, double> Synced;
    for (int I = 0; I < TabRecords.Count(); ++I)
      Synced.insert(TabRecords[I]->FidLocalRecord, TabRecords[I]->FLastChanged.Value());
    TSQL& SQL = DB.ExecReadSQL(QStringLiteral("select idNote, idNoteTab, LastChanged from NoteTabEditView"));
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
    {
      const TDateTime Changed = AsDateTime(SQL.Fields(2));
      const auto Record = Synced.constFind(SQL.Fields(1).AsInt64());
      // A tab synced at 10:00 and still dated 10:00 is skipped, one dated 10:05 counts. A tab
      // without a record has never been synced and counts whatever its time.
      if (Record != Synced.constEnd() && Changed.Value() <= *Record)
        continue;
      // The first counted tab of a note creates its entry; later ones only raise it, so the newest
      // time remains whatever order the view returns.
      TDateTime& Latest = FTabsChanged[SQL.Fields(0).AsInt64()];
      if (Changed.Value() > Latest.Value())
        Latest = Changed;
    }
  }
  TLocal AddLocal() override
  {
    // The new note goes into both lists: FLocal is what StoreLocal stores, FItems is what the
    // merge works on.
    TNote* Item = FLocal.AddNew();
    FItems.push_back(Item);
    return Item;
  }
  // To the trash, where the user can still take it back; its tabs go with it.
  void DeleteLocal(TLocal Item) override
  {
    DropLocal(Item);
    FLocal.MoveToTrash(Note(Item), true);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDNote* From = Row(Record);
    TNote* To = Note(Item);
    // The flag is lifted while the other values are set and takes the row's value only at the end,
    // so a note that was read-only here can still receive the changes.
    To->SetStatusReadOnly(false);
    // Without a pair for the row's tree the note stays in the tree it is in, rather than being
    // given tree 0.
    if (const int64_t Tree = Partner(FPairs.Trees, From->idTree, false))
      To->SetidTree(static_cast<int32_t>(Tree));
    To->SetidParent(Partner(&FRecords, From->idParent, false));
    To->SetTitleHTML(From->Title);
    To->SetStatus(From->IsPrivate ? isPrivate : isPublic);
    SetIcon(To, From->IconIndex);
    To->SetExpanded(From->Expanded);
    To->SetIndex(From->Index);
    To->SetTags(From->Tags);
    To->SetStatusReadOnly(From->ReadOnly);
    TLinkList& Related = To->GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(FLinks, QString::number(From->ID), Related);
    FSyncIDs << QString::number(To->FidItem);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    TNote* From = Note(Item);
    TWDNote* To = Row(Record);
    // Links are keyed by To->ID further down, so the row must already have its id when this is
    // called.
    To->idTree = RemoteTree(From);
    To->idParent = Partner(&FRecords, From->FidParent, true);
    To->Title = From->GetSubjectHTML();
    To->IsPrivate = From->GetStatus() == isPrivate;
    // When the icon has no counterpart in the cloud the row keeps its value: the earlier index for
    // an existing row, an empty column for a new one.
    if (int32_t Icon; CloudRows::Icon(FPairs.Icons, From->GetIconIndex(), true, Icon))
      To->IconIndex = Icon;
    To->Expanded = From->GetExpanded();
    To->Index = From->FIndex;
    To->ReadOnly = From->GetStatusReadOnly();
    To->Tags = From->GetTags();
    // The note's own time, not the later one LocalLastChanged may answer: the tabs' rows carry
    // times of their own.
    To->LastChanged = From->FLastChanged;
    // The old links go first, so that items no longer related to the note do not linger in the
    // cloud and a repeated upload does not pile up duplicates.
    FLinks.DeleteLinks(QString::number(To->ID));
    TLinkList& Related = From->GetNonTextLinks();
    Related.Load();
    CloudLinks::CopyNonTextLink(Related, QString::number(To->ID), FLinks);
  }

  // The title, the flags, the icon, where the note stands (tree, parent, index) and each tag.
  bool HasValues() const override { return true; }
  // Tree, parent and icon are given as cloud ids, because RemoteValues gives them so and the two
  // sets are compared by key. A key added here also needs its counterpart there and a branch in
  // SetLocalValue.
  TSyncFingerprint::TValues LocalValues(TLocal Item) const override
  {
    TNote* From = Note(Item);
    int32_t Icon = 0;
    CloudRows::Icon(FPairs.Icons, From->GetIconIndex(), true, Icon);
    TSyncFingerprint::TValues Values{
      {QStringLiteral("title"), From->GetSubjectHTML()},
      {QStringLiteral("private"), Flag(From->GetStatus() == isPrivate)},
      {QStringLiteral("readonly"), Flag(From->GetStatusReadOnly())},
      {QStringLiteral("icon"), QString::number(Icon)},
      {QStringLiteral("tree"), QString::number(RemoteTree(From))},
      {QStringLiteral("parent"), QString::number(Partner(&FRecords, From->FidParent, true))},
      {QStringLiteral("index"), QString::number(From->FIndex)},
    };
    // Each tag is a key of its own, so a tag added or removed on one side can be told apart from
    // changes to the note's other tags.
    for (const QString& Tag : From->GetTagList())
      Values.insert(TagKey(Tag), QStringLiteral("1"));
    return Values;
  }
  TSyncFingerprint::TValues RemoteValues(TRemote Record) const override
  {
    const TWDNote* From = Row(Record);
    TSyncFingerprint::TValues Values{
      {QStringLiteral("title"), From->Title},
      {QStringLiteral("private"), Flag(From->IsPrivate)},
      {QStringLiteral("readonly"), Flag(From->ReadOnly)},
      {QStringLiteral("tree"), QString::number(From->idTree)},
      {QStringLiteral("parent"), QString::number(From->idParent)},
      {QStringLiteral("index"), QString::number(From->Index)},
    };
    // An empty icon column leaves the icon as it is on either side.
    if (From->IconIndex != NoIcon)
      Values.insert(QStringLiteral("icon"), QString::number(From->IconIndex));
    for (const QString& Tag : ReadTagsText(From->Tags))
      Values.insert(TagKey(Tag), QStringLiteral("1"));
    return Values;
  }
  // Takes over a single value of the row and leaves the rest of the note alone. Value matters only
  // for tags, where null means that the tag is to be removed.
  void SetLocalValue(TLocal Item, TRemote Record, const QString& Key, const QString* Value) override
  {
    const TWDNote* From = Row(Record);
    TNote* To = Note(Item);
    const bool ReadOnly = To->GetStatusReadOnly();
    To->SetStatusReadOnly(false);
    if (Key == QLatin1String("title"))
      To->SetTitleHTML(From->Title);
    else if (Key == QLatin1String("private"))
      To->SetStatus(From->IsPrivate ? isPrivate : isPublic);
    else if (Key == QLatin1String("icon"))
      SetIcon(To, From->IconIndex);
    else if (Key == QLatin1String("tree"))
    {
      if (const int64_t Tree = Partner(FPairs.Trees, From->idTree, false))
        To->SetidTree(static_cast<int32_t>(Tree));
    }
    else if (Key == QLatin1String("parent"))
      To->SetidParent(Partner(&FRecords, From->idParent, false));
    else if (Key == QLatin1String("index"))
      To->SetIndex(From->Index);
    else if (Key.startsWith(QLatin1String("+tag:")))
    {
      // An added tag is looked up in the row, which has its original spelling: the key "+tag:work"
      // adds "Work". A removed one is looked up in the note, since the row no longer lists it.
      for (const QString& Tag : Value ? ReadTagsText(From->Tags) : To->GetTagList())
        if (TagKey(Tag) == Key)
          Value ? To->AddTag(Tag) : To->RemoveTag(Tag);
    }
    // Every key but "readonly" puts back the flag the note had on entry.
    To->SetStatusReadOnly(Key == QLatin1String("readonly") ? From->ReadOnly : ReadOnly);
  }

  void RemoveRemote(TRemote Record) override
  {
    // The links are deleted while the row still exists, as its ID is needed to find them.
    FLinks.DeleteLinks(QString::number(Row(Record)->ID));
    TCloudItemsKind::RemoveRemote(Record);
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  // The qualifier is needed: inside the class the plain name finds this member, which would call
  // itself.
  QString RowText(const TWDNote& Row) const override { return ::RowText(Row); }

private:
  static TNote* Note(TLocal Item) { return static_cast<TNote*>(Item); }
  // Lower case makes "Work" and "work" the same tag on both sides.
  static QString TagKey(const QString& Tag) { return QStringLiteral("+tag:") + Tag.toLower(); }
  // Where the note stands in the cloud: its tree's pair, else the tree the cloud's notes of
  // unpaired trees go to.
  int64_t RemoteTree(const TNote* Item) const
  {
    // CopyToRemote and LocalValues both ask here, so a note of an unpaired tree compares equal to
    // the row it wrote under the default tree.
    const int64_t Tree = Partner(FPairs.Trees, Item->GetidTree(), true);
    return Tree != 0 ? Tree : FPairs.DefaultRemoteTree;
  }
  void SetIcon(TNote* To, int32_t Index) const
  {
    // NoIcon is tested first, so the lookup never sees it. If the lookup fails, the note keeps the
    // icon it has.
    if (int32_t Icon; Index != NoIcon && CloudRows::Icon(FPairs.Icons, Index, false, Icon))
      To->SetIconIndex(Icon);
  }

  TNoteList& FLocal;
  const TSyncInfoList& FRecords;
  const TNotesPairs& FPairs;
  TWDLinkList& FLinks;
  QStringList& FSyncIDs;
  // Keyed by local note id; a note none of whose tabs counted has no entry.
  QHash<int64_t, TDateTime> FTabsChanged;
};
}  // namespace

namespace CloudNotes
{
std::vector<TWDNote> ReadWDNotes(const QByteArray& File)
{
  std::vector<TWDNote> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    // Both columns may be absent, in which case the pointers are null; hence the checks below,
    // which read such a row as not read-only and without tags.
    TextDB::TField* ReadOnly = Table.FindField("ReadOnly");
    TextDB::TField* Tags = Table.FindField("Tags");
    TWDNote Row;
    Row.ID = CloudRows::RowID(Table, "ID");
    Row.idParent = CloudRows::RowID(Table, "idParent", true);
    Row.LastChanged = ParseDateText(Table.FieldByName("LastChanged")->AsString());
    Row.Title = Table.FieldByName("Title")->AsString();
    Row.IsPrivate = Table.FieldByName("IsPrivate")->GetAsInteger() == 1;
    const QString Icon = Table.FieldByName("IconIndex")->AsString().trimmed();
    // Blank text means no icon was given, while text that is not a number becomes 0, as
    // QString::toInt answers on failure.
    Row.IconIndex = Icon.isEmpty() ? NoIcon : Icon.toInt();
    Row.idTree = static_cast<int32_t>(CloudRows::RowID(Table, "idTree", true));
    Row.Expanded = Table.FieldByName("Expanded")->GetAsInteger() == 1;
    Row.Index = Table.FieldByName("Index")->GetAsInteger();
    Row.ReadOnly = ReadOnly && ReadOnly->GetAsInteger() == 1;
    Row.Tags = Tags ? Tags->AsString() : QString();
    Rows.push_back(Row);
  });
  return Rows;
}

QByteArray WriteWDNotes(const std::vector<TWDNote>& Notes)
{
  return CloudRows::WriteIndex(Header, Notes, ::RowText);
}

int32_t SyncedAccount(const TThreadParam& Profile)
{
  // Profile 7 with the value "1" syncs account 7; with any other value it syncs account 1.
  return Profile.FParams.Value(QStringLiteral("SyncCalendars")) == QLatin1String("1") ? Profile.FidThreadParam : 1;
}

// Has to run before SyncNotes, which needs both the pairs in Trees and DefaultRemoteTree to place
// notes.
bool SyncNoteTrees(TDB& DB, ICloudStore& Store, int32_t idAccount, TSyncInfoList& Trees, int32_t& DefaultRemoteTree,
                   const TCloudMergeSettings& Settings)
{
  TNoteTreeInfoList Local(DB);
  return CloudTreeInfos::SyncTreesOfAccount(DB, Local, idAccount, idAccount, Store, QString::fromLatin1(NoteTreesFile),
                                            Trees, DefaultRemoteTree, Settings);
}

bool SyncNotes(TDB& DB, ICloudStore& Store, int32_t idAccount, TSyncInfoList& SyncInfo, const TNotesPairs& Pairs,
               const TCloudMergeSettings& Settings, TWDLinkList& Links, QStringList& SyncIDs)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  Log(QStringLiteral("SyncNotes"));
  const QString FileName = QString::fromLatin1(NotesFile);
  const QByteArray File = Store.Load(FileName, false);
  std::vector<TWDNote> Rows = CloudRows::ReadIndex(FileName, [&] { return ReadWDNotes(File); });
  Log(QStringLiteral("WDNotes.Count %1").arg(Rows.size()));
  TNoteList Local(DB);
  Local.LoadAccount(idAccount);
  Local.SortByLevel(false);
  Log(QStringLiteral("NotesCount=%1").arg(Local.Count()));
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  // Kind keeps references to Local, SyncInfo, Pairs, Links and SyncIDs, so all of them must
  // outlive the merge.
  TNotesKind Kind(Local, SyncInfo, Pairs, Links, SyncIDs);
  Kind.LoadTabsChanged(DB, SyncInfo);
  // Rows is moved from here on, which is why its count is logged earlier. SyncInfo must already be
  // loaded, since it decides which rows are set aside.
  Kind.SetRemote(std::move(Rows));
  if (Kind.AsideCount() > 0)
    Log(QStringLiteral("WDNotesOfOtherTrees %1").arg(Kind.AsideCount()));
  // The rows set aside are joined to the merged ones whenever the index is written; writing Taken
  // alone would delete other vaults' notes from the shared file.
  Kind.BindIndex(Store, FileName, false,
                 [&Kind](const std::vector<TWDNote>& Taken) { return WriteWDNotes(Kind.WithAside(Taken)); });
  return CloudRows::MergeLoaded(DB, Kind, SyncInfo, Settings);
}
}
