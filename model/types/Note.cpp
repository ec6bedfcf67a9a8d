/*
 * Keeps notes, their tabs and their place in a tree of notes, and moves them between memory,
 * database and stream. A list fills itself with rows through its loaders, and each note owns a tab
 * list that is loaded separately, by LoadTabs. Setters only change fields and raise flags; Store
 * later writes the note's row and, apart from it, the user's view state such as expansion,
 * selected tab and favorite mark. The list also remembers the default tree and the access of the
 * tree asked for last, which notes use when they change trees. Streams carry tab positions instead
 * of tab ids, because tabs get new ids on reading.
 */
#include "model/types/Note.h"

#include <QIODevice>
#include <QSet>
#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/Attachment.h"
#include "model/items/ItemType.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/TreeInfo.h"

// Read once for each new note, so a change affects only the notes made afterwards.
int32_t NoteDefaultIcon = 0;

namespace
{
constexpr int NewNoteText = /*lang*/ 410;
constexpr int LocationText = /*lang*/ 1966;
constexpr int StoringNotesText = /*lang*/ 1001;
// Index of ReadAccess among the loaded columns. It must stay equal to the field that
// TNote::LoadFromSQL reads into FReadAccess.
constexpr int ReadAccessColumn = 11;
const QLatin1String ContentIDPrefix("cid:");

// The tab id a content id "cid:<id>" names; 0 when it names none.
int64_t ContentIDTab(const QString& CID)
{
  if (!CID.startsWith(ContentIDPrefix))
    return 0;
  // The whole rest must be a number: "cid:77" gives 77, while "cid:logo" fails to convert and
  // gives 0, so content ids of other origin are left alone by the callers.
  bool Ok = false;
  const int64_t ID = CID.mid(ContentIDPrefix.size()).toLongLong(&Ok);
  return Ok ? ID : 0;
}

QString TabContentID(int64_t idTab)
{
  return ContentIDPrefix + QString::number(idTab);
}

// The tab columns of a select, without the formatted text unless it is wanted.
QString TabColumns(bool LoadFormatedText)
{
  // The column is replaced by null instead of being dropped, so the number and order of the
  // columns stay the same for code that reads them by index.
  QString Columns = QLatin1String(GetItemTypeInfo(itNoteTab).LoadFields);
  if (!LoadFormatedText)
    Columns.replace(QLatin1String("FormatedText"), QLatin1String("null"));
  return Columns;
}
}

// ---------------------------------------------------------------------------------------------
// TNote

TNote::TNote(TNoteList* List) : TZELKItem(List, itNote), FTabs(MakeTabs())
{
  // No event yet: the note is being made.
  const QString Title = GetLangStr(NewNoteText);
  FSubject = Title;
  FSubjectHTML = TextToHTML(Title);
  FSubjectHTMLLinksLoaded = false;
  const int32_t Icon = NoteDefaultIcon;
  // Values below -1 are folded back: -5 becomes 2, -3 becomes 0 and -2 becomes -1. From -1 upwards
  // the value is taken as it is.
  FIconIndex = Icon < -1 ? -Icon - 3 : Icon;
  FExpanded = true;
  // Makes Store write the user data of a new note even if no setter is called on it.
  FUserDataModified = true;
}

// Leaves the note's own fields to LoadFromSQL. The tabs can be made in the initializer because the
// base class, which supplies FList and the database, is constructed first.
TNote::TNote(TNoteList* List, TFromRow Row) : TZELKItem(List, Row), FTabs(MakeTabs()) {}

std::unique_ptr<TNoteTabList> TNote::MakeTabs()
{
  // The tabs' changes reach whoever listens to the notes.
  auto Tabs = std::make_unique<TNoteTabList>(GetDB(), this);
  // The handlers are copied when the note is made. Handlers set on the list later do not reach the
  // tabs of notes it already holds.
  Tabs->OnBeforeChange = FList->OnBeforeChange;
  Tabs->OnStore = FList->OnStore;
  Tabs->OnDelete = FList->OnDelete;
  return Tabs;
}

TNote::~TNote() = default;

TNoteList* TNote::GetNoteList() const
{
  return static_cast<TNoteList*>(FList);
}

void TNote::SetTitle(const QString& Text)
{
  if (GetReadOnly())
    return;
  // Cleaned before the comparison, so a text that differs from the title only in what CheckChar
  // alters is no change and raises no event.
  const QString Title = CheckChar(Text);
  if (Title == FSubject)
    return;
  DoBeforeChange();
  FSubject = Title;
  FSubjectHTML = TextToHTML(Title);
  Changed();
  FSubjectHTMLLinksLoaded = true;
}

void TNote::SetTitleHTML(const QString& HTML)
{
  if (GetReadOnly() || HTML == GetSubjectHTML())
    return;
  DoBeforeChange();
  FSubjectHTML = HTML;
  // The plain subject is derived from the formatted one, so the two must be set together; SetTitle
  // goes the opposite way.
  FSubject = TagTextToText(HTML);
  Changed();
  FSubjectHTMLLinksLoaded = true;
}

void TNote::SetidTree(int32_t idTree)
{
  // Asks for the network's read-only state, not for GetReadOnly as the title does, so the status
  // flag alone does not keep a note from being moved.
  if (GetNetworkReadOnly() || idTree == FidTree)
    return;
  DoBeforeChange();
  FidTree = idTree;
  Changed();
  // The note takes over the read access of its new tree, which replaces the one it had.
  SetAccess(GetNoteList()->TreeAccess(idTree));
  SetStatusReadOnly(false);
}

void TNote::SetidParent(int64_t Value)
{
  TZELKItem::SetidParent(Value);
  // The base class may decline the new parent. The tree follows only when the parent was really
  // taken.
  if (FidParent != Value)
    return;
  // A child lies in the tree of its parent. Without a parent, as at the top level, the note stays
  // in the tree it is in.
  if (const TZELKItem* Parent = GetParent())
    SetidTree(static_cast<const TNote*>(Parent)->FidTree);
}

void TNote::SetStatusReadOnly(bool Value)
{
  TZELKItem::SetStatusReadOnly(Value);
  // Tabs keep a flag of their own, so it is passed on to those loaded at this moment.
  for (int I = 0; I < FTabs->Count(); ++I)
    FTabs->Items(I)->SetStatusReadOnly(Value);
}

void TNote::SetIconIndex(int32_t Value)
{
  if (GetReadOnly() || Value == FIconIndex)
    return;
  DoBeforeChange();
  FIconIndex = Value;
  Changed();
}

void TNote::SetExpanded(bool Value)
{
  if (Value == FExpanded)
    return;
  FExpanded = Value;
  // View state raises only this flag and reports no change of the note. Selected tab and last
  // viewed time work the same way.
  FUserDataModified = true;
}

void TNote::SetSelectedTab(int64_t idTab)
{
  if (idTab == FSelectedTab)
    return;
  FSelectedTab = idTab;
  FUserDataModified = true;
}

void TNote::SetLastViewed(TDateTime Value)
{
  if (Value == FLastViewed)
    return;
  FLastViewed = Value;
  FUserDataModified = true;
}

void TNote::SetFavorite(bool Value)
{
  if (Value == FFavorite)
    return;
  DoBeforeChange();
  FFavorite = Value;
  // The favorite mark is stored with the user data, but unlike the expansion it is also reported
  // as a change of the note.
  FUserDataModified = true;
  Changed();
}

bool TNote::IsSticky()
{
  return GetDB().ReadFieldAsInteger(QStringLiteral("select Sticky from NoteUserDataView where idNote=:P0"), FidItem) >=
         0;
}

QString TNote::GetFullText()
{
  QString Text = FSubject;
  const QString Path = GetPath();
  // The location line is left out for a note without a path, so no empty label appears in the
  // text.
  if (!Path.isEmpty())
    Text += QLatin1String("\r\n") + GetLangStr(LocationText) + QLatin1String(": ") + Path;
  for (int I = 0; I < FTabs->Count(); ++I)
    Text += QLatin1String("\r\n") + FTabs->Items(I)->GetFullText();
  return (Text + QLatin1String("\r\n") + GetTags()).trimmed();
}

QString TNote::AllTabsText()
{
  QStringList Texts;
  for (int I = 0; I < FTabs->Count(); ++I)
    Texts << FTabs->Items(I)->GetFullText();
  return Texts.join(QLatin1String("\r\n\r\n"));
}

void TNote::LoadTabs(bool LoadFormatedText)
{
  // The tabs held so far are destroyed first, so pointers to them do not survive this call.
  FTabs->Clear();
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select %1 from NoteTabFullView where idNote=:P0 and %2 order by "
                                                    "TabIndex")
                                       .arg(TabColumns(LoadFormatedText), FList->FSelectStr));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  FTabs->LoadFromSQL(SQL);
}

int TNote::TabPosition(int64_t idTab) const
{
  for (int I = 0; I < FTabs->Count(); ++I)
    if (FTabs->Items(I)->FidItem == idTab)
      return I;
  return -1;
}

void TNote::Assign(const TZELKItem& Item, bool FullCopy)
{
  const auto* Source = dynamic_cast<const TNote*>(&Item);
  // Another item type, the note itself, or a partial copy onto a note that is read-only over the
  // network gets only what the base class copies. For the note itself this also matters because
  // the code below clears the tabs it would then copy from.
  if (!Source || Source == this || (GetNetworkReadOnly() && !FullCopy))
  {
    TZELKItem::Assign(Item, FullCopy);
    return;
  }
  // Needed because the source is read through getters that are not const, such as GetSubjectHTML.
  TNote& From = const_cast<TNote&>(*Source);
  FidTree = From.FidTree;
  FSubject = From.FSubject;
  FSubjectHTML = From.GetSubjectHTML();
  FSubjectHTMLLinksLoaded = true;
  SetExpanded(From.FExpanded);
  SetIconIndex(From.FIconIndex);
  SetFavorite(From.FFavorite);
  SetLastViewed(From.FLastViewed);
  // An id of the source's tabs is taken over only in a full copy; otherwise the selection here
  // stays as it was.
  if (FullCopy)
    SetSelectedTab(From.FSelectedTab);
  FTabs->Clear();
  for (int I = 0; I < From.FTabs->Count(); ++I)
    FTabs->AddNew()->Assign(*From.FTabs->Items(I), FullCopy);
  TZELKItem::Assign(Item, FullCopy);
  // Inline images of a tab name it by id: they follow to the tab at the same position.
  if (HasAttachmentList())
  {
    // Done after the tabs and the base class are copied, as it needs both. With source tabs 40 and
    // 41 and copies 90 and 91, "cid:41" is found at position 1 and becomes "cid:91". A content id
    // that names none of the source's tabs is kept.
    TAttachmentList& Attachments = GetAttachments();
    for (int I = 0; I < Attachments.Count(); ++I)
    {
      TAttachment* Attachment = Attachments[I];
      const int Position = From.TabPosition(ContentIDTab(Attachment->FCID));
      if (Position >= 0 && Position < FTabs->Count())
        Attachment->FCID = TabContentID(FTabs->Items(Position)->FidItem);
    }
  }
}

void TNote::LoadFromSQL(TFbSQL& Row)
{
  // Fields are read by position, so this order must match the column list of the select. A new
  // column has to be added in both places.
  SetidItem(Row.Fields(0).AsInt64());
  FidParent = Row.Fields(1).AsInt64();
  FidTree = Row.Fields(2).AsInteger();
  FCreated = AsDateTime(Row.Fields(3));
  FLastChanged = AsDateTime(Row.Fields(4));
  FSubjectHTML = Row.Fields(5).AsUTF8String();
  FSubject = TagTextToText(FSubjectHTML);
  FSubjectHTMLLinksLoaded = false;
  FExpanded = Row.Fields(6).AsInteger() == 1;
  // A null icon is kept apart from icon 0 by becoming -1.
  FIconIndex = Row.Fields(7).IsNull() ? -1 : Row.Fields(7).AsInteger();
  FSelectedTab = Row.Fields(8).AsInt64();
  FIndex = Row.Fields(9).AsInteger();
  FidEditor = Row.Fields(10).AsInteger();
  FReadAccess = Row.Fields(11).AsInt64();
  FWriteAccess = Row.Fields(12).AsInt64();
  FTags = Row.Fields(13).AsUTF8String();
  FFavorite = Row.Fields(14).AsInteger() == 1;
  FLastViewed = AsDateTime(Row.Fields(15));
  // Fields were set directly, past the setters, and the flags are lowered here, so a note just
  // loaded is not written again by Store.
  FModified = false;
  FUserDataModified = false;
  FAttNamesLoaded = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

void TNote::Store(bool InTransaction)
{
  if (!FModified && !FUserDataModified)
    return;
  // A note may live without a tree until it is stored; only then is the default looked up. If
  // there is none, the note is stored with tree 0.
  if (FidTree == 0)
    if (const int32_t idTree = GetNoteList()->GetDefaultidTree())
      SetidTree(idTree);
  // Two writers are handed over: the first writes the note's row, the second the user data. New
  // chooses between insert and update.
  StoreItem(
    InTransaction,
    [this](bool New) {
      // The text links are made again from the title, once its link ids are URLs again.
      const QString Title = GetSubjectHTML();
      if (HasLinks())
        GetLinks().Clear();
      // Both statements number their parameters alike, with the note's id last, so one binding
      // serves insert and update. A parameter added to one must be added to the other at the same
      // place.
      TSQL& SQL = GetDB().PrepareWriteSQL(1, New ? FList->FStoreNewSQL : FList->FStoreUpdSQL);
      SQL.Params(0).SetAsInt64(FidParent);
      SQL.Params(1).SetAsInteger(FidTree);
      SetAsDateTime(SQL.Params(2), FCreated);
      SetAsDateTime(SQL.Params(3), FLastChanged);
      SQL.Params(4).SetAsUTF8String(StoreURLToLinks(Title));
      SQL.Params(5).SetAsInteger(FIconIndex);
      SQL.Params(6).SetAsInt64(FReadAccess);
      SQL.Params(7).SetAsInt64(FWriteAccess);
      SQL.Params(8).SetAsUTF8String(FTags);
      SQL.Params(9).SetAsInt64(FidItem);
      SQL.ExecQuery();
    },
    [this] {
      // The same binding is used for the update and the insert, which both end with the note's id.
      UpdateElseInsert(GetDB(), FList->FUserDataUpdSQL, FList->FUserDataNewSQL, [this](TSQL& SQL) {
        SQL.Params(0).SetAsInteger(FExpanded ? 1 : 0);
        SQL.Params(1).SetAsInt64(FSelectedTab);
        SQL.Params(2).SetAsInteger(FIndex);
        SQL.Params(3).SetAsInteger(FFavorite ? 1 : 0);
        SetAsDateTime(SQL.Params(4), FLastViewed);
        SQL.Params(5).SetAsInt64(FidItem);
        SQL.ExecQuery();
      });
    });
}

void TNote::StoreToStream(QIODevice& Stream)
{
  // Tabs get new ids when they are read: an inline image of a tab travels with the tab's
  // position, and gets its own content id back afterwards, also when writing fails.
  struct TSaved
  {
    TAttachment* Attachment;
    QString CID;
  };
  std::vector<TSaved> Saved;
  if (HasAttachmentList())
  {
    TAttachmentList& Attachments = GetAttachments();
    for (int I = 0; I < Attachments.Count(); ++I)
    {
      TAttachment* Attachment = Attachments[I];
      if (ContentIDTab(Attachment->FCID) == 0)
        continue;
      // With tabs 40 and 41, "cid:41" is written as "1". A content id whose tab is not among the
      // loaded ones is written empty, so load the tabs before streaming a note.
      const int Position = TabPosition(ContentIDTab(Attachment->FCID));
      Saved.push_back({Attachment, Attachment->FCID});
      Attachment->FCID = Position < 0 ? QString() : QString::number(Position);
    }
  }
  const auto Restore = [&Saved] {
    for (const TSaved& Entry : Saved)
      Entry.Attachment->FCID = Entry.CID;
  };
  try
  {
    TZELKItem::StoreToStream(Stream);
  }
  catch (...)
  {
    Restore();
    throw;
  }
  Restore();
  // From here on the order and widths must match LoadFromStream exactly, since the values carry no
  // names.
  StoreValueToStream<uint8_t>(Stream, FExpanded ? 1 : 0);
  StoreValueToStream<int32_t>(Stream, FIconIndex);
  // The qualified name calls the base class's version directly, past any override in the tab list.
  FTabs->TZELKItemList::StoreToStream(Stream);
  // The selected tab travels as a position too, -1 if it is not among the tabs.
  StoreValueToStream<int32_t>(Stream, TabPosition(FSelectedTab));
  StoreValueToStream<uint8_t>(Stream, FFavorite ? 1 : 0);
  StoreDateTimeToStream(Stream, FLastViewed.Value());
}

void TNote::LoadFromStream(QIODevice& Stream)
{
  // Everything is read into locals first. If the stream breaks off, the exception leaves before
  // the note has been touched.
  TStreamRows Rows = ReadStreamRows(Stream);
  const bool Expanded = LoadValueFromStream<uint8_t>(Stream) != 0;
  const int32_t Icon = LoadValueFromStream<int32_t>(Stream);
  std::unique_ptr<TNoteTabList> Tabs = MakeTabs();
  Tabs->LoadFromStream(Stream);
  const int32_t Selected = LoadValueFromStream<int32_t>(Stream);
  const bool Favorite = LoadValueFromStream<uint8_t>(Stream) != 0;
  const double LastViewed = LoadDateTimeFromStream(Stream);

  TakeStreamRows(Rows);
  // Must come before TabAt is used, which looks up positions in the new tabs.
  FTabs = std::move(Tabs);
  FExpanded = Expanded;
  FIconIndex = Icon;
  FFavorite = Favorite;
  FLastViewed = TDateTime(LastViewed);
  FUserDataModified = true;
  const auto TabAt = [this](int64_t Position) -> const TNoteTab* {
    return Position >= 0 && Position < FTabs->Count() ? FTabs->Items(static_cast<int>(Position)) : nullptr;
  };
  // A position that names none of the tabs selects none.
  FSelectedTab = TabAt(Selected) ? TabAt(Selected)->FidItem : 0;
  TAttachmentList& Attachments = GetAttachments();
  for (int I = 0; I < Attachments.Count(); ++I)
  {
    TAttachment* Attachment = Attachments[I];
    // Ids that still carry the prefix were never turned into positions, so they are kept.
    if (Attachment->FCID.isEmpty() || Attachment->FCID.startsWith(ContentIDPrefix))
      continue;
    // A position that names none of the tabs leaves an ordinary attachment.
    bool Ok = false;
    // Ok is checked as well because a failed conversion yields 0, which would otherwise name the
    // first tab. A valid "1" becomes the content id of the second tab.
    const TNoteTab* Tab = TabAt(Attachment->FCID.toLongLong(&Ok));
    Attachment->FCID = Ok && Tab ? TabContentID(Tab->FidItem) : QString();
  }
}

// ---------------------------------------------------------------------------------------------
// TNoteList

TNoteList::TNoteList(TDB& DB, bool Deleted) : TZELKItemList(DB, itNote)
{
  // Each list shows either the trash or the active notes. This condition goes into the selects for
  // notes and for tabs, so both keep to the same state.
  FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
  FOrderBy = QStringLiteral("NoteIndex");
  FStoreNewSQL =
    QStringLiteral("insert into NoteEditView (idParent,idNoteTree,Created,LastChanged,Title,IconIndex,ReadAccess,"
                   "WriteAccess,Tags,idNote) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9)");
  FStoreUpdSQL =
    QStringLiteral("update NoteEditView set idParent=:P0,idNoteTree=:P1,Created=:P2,LastChanged=:P3,Title=:P4,"
                   "IconIndex=:P5,ReadAccess=:P6,WriteAccess=:P7,Tags=:P8 where idNote=:P9");
  FUserDataUpdSQL =
    QStringLiteral("update NoteUserDataView set Expanded=:P0,SelectedTab=:P1,NoteIndex=:P2,Favorite=:P3,"
                   "LastViewed=:P4 where idNote=:P5");
  FUserDataNewSQL = QStringLiteral("insert into NoteUserDataView (Expanded,SelectedTab,NoteIndex,Favorite,LastViewed,"
                                   "idNote) values(:P0,:P1,:P2,:P3,:P4,:P5)");
}

TNoteList::~TNoteList()
{
  // Destroys the notes while the list is still a whole TNoteList. In the base destructor the
  // members declared here would already be gone.
  Clear();
}

TNote* TNoteList::AddNew()
{
  auto Note = std::make_unique<TNote>(this);
  // Uses the default tree only if it is already known and does not look it up; Store does that for
  // notes still without one.
  if (FDefaultidTree != 0)
    Note->SetidTree(FDefaultidTree);
  return static_cast<TNote*>(Add(std::move(Note)));
}

int32_t TNoteList::GetDefaultidTree()
{
  if (FDefaultidTree == 0)
    SetDefaultidTree(GetDefaultNoteTree(GetDB(), FDefaultidAccount, GetDB().InTransaction(1)));
  return FDefaultidTree;
}

void TNoteList::SetDefaultidTree(int32_t idTree)
{
  if (idTree == FDefaultidTree)
    return;
  FDefaultidTree = idTree;
  // The access is read along with the tree, so TreeAccess can answer for the default tree without
  // a query.
  FDefaultTreeAccess =
    GetDB().ReadFieldAsInt64(QStringLiteral("select ReadAccess from NoteTreeEditView where idNoteTree=:P0"), idTree);
}

void TNoteList::SetDefaultidAccount(int32_t idAccount)
{
  if (idAccount == FDefaultidAccount)
    return;
  FDefaultidAccount = idAccount;
  // The old default may belong to another account. Zero makes GetDefaultidTree look one up for the
  // new account when it is next needed.
  FDefaultidTree = 0;
  FDefaultTreeAccess = 0;
}

int64_t TNoteList::TreeAccess(int32_t idTree)
{
  // Two answers are remembered, one for the default tree and one for the tree asked for last, so
  // moving many notes into one tree costs one query. Tree 0 is asked for anew each time.
  if (idTree != 0 && idTree == FDefaultidTree)
    return FDefaultTreeAccess;
  if (idTree != FLastidTree || FLastidTree == 0)
  {
    FLastidTree = idTree;
    FLastTreeAccess =
      GetDB().ReadFieldAsInt64(QStringLiteral("select ReadAccess from NoteTreeEditView where idNoteTree=:P0"), idTree);
  }
  return FLastTreeAccess;
}

TNoteTab* TNoteList::FindTab(int64_t idTab) const
{
  // Finds only tabs that have been loaded; nothing is fetched from the database here.
  for (int I = 0; I < Count(); ++I)
    if (TZELKItem* Tab = Items(I)->GetTabs().FindItem(idTab))
      return static_cast<TNoteTab*>(Tab);
  return nullptr;
}

void TNoteList::LoadFromSQL(TFbSQL& SQL)
{
  Clear();
  AddRows<TNote>(SQL, ReadAccessColumn, this);
  SQL.Close();
}

void TNoteList::Load(const QString& IDs)
{
  const QString SQLText =
    QStringLiteral("select %1 from %2 where %3 and idNote=:P0").arg(FLoadFields, FLoadTable, FSelectStr);
  // Adds to the notes already in the list, unlike LoadFromSQL, which clears it first. An id
  // without a row in the list's state adds nothing.
  for (const QString& ID : SplitIDs(IDs))
  {
    TSQL& SQL = GetDB().PrepareReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    SQL.ExecQuery();
    AddRows<TNote>(SQL, ReadAccessColumn, this);
  }
}

void TNoteList::LoadAccount(int32_t idAccount)
{
  // Notes added afterwards then get their default tree from this account.
  SetDefaultidAccount(idAccount);
  TSQL& SQL = GetDB().ExecReadSQL(
    QStringLiteral("select %1 from %2 where %3 and idNoteTree in(select idNoteTree from NoteTreeEditView where "
                   "idAccount=%4)")
      .arg(FLoadFields, FLoadTable, FSelectStr, QString::number(idAccount)));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TNoteList::LoadTree(int32_t idTree)
{
  TSQL& SQL = GetDB().ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and idNoteTree=%4")
                                    .arg(FLoadFields, FLoadTable, FSelectStr, QString::number(idTree)));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TNoteList::LoadTabs(bool LoadFormatedText, int32_t MaxSize)
{
  if (Count() == 0)
    return;
  QString Filter = FSelectStr;
  // The limit counts characters of the formatted text and a null text counts as 0. With MaxSize
  // 1000 a tab of 1001 characters is missing from the note's tabs. The filter is added after
  // TabColumns has done its replacement, so it tests the real column even when the text itself is
  // not loaded.
  if (MaxSize > 0)
    Filter += QStringLiteral(" and coalesce(char_length(FormatedText),0)<=") + QString::number(MaxSize);
  // Prepared once for the whole list; only the note's id changes from one run to the next.
  TSQL& SQL =
    GetDB().PrepareReadSQL(QStringLiteral("select %1 from NoteTabFullView where idNote=:P0 and %2 order by TabIndex")
                             .arg(TabColumns(LoadFormatedText), Filter));
  TStatementCloser Closer(SQL);
  for (int I = 0; I < Count(); ++I)
  {
    TNote* Note = Items(I);
    Note->GetTabs().Clear();
    SQL.Params(0).SetAsInt64(Note->FidItem);
    SQL.ExecQuery();
    Note->GetTabs().LoadFromSQL(SQL);
  }
}

void TNoteList::Store(bool InTransaction)
{
  if (Count() == 0)
    return;
  TStatusText Status(QString(), GetLangStr(StoringNotesText), false);
  SortByLevel(false);
  // One transaction spans all notes and their tabs, and the calls below are told that it is open.
  // An exception from any of them leaves before Commit.
  TWriteTransaction Transaction(GetDB(), InTransaction);
  for (int I = 0; I < Count(); ++I)
  {
    // The note goes first, so its row is written before the rows of its tabs.
    Items(I)->Store(true);
    Items(I)->GetTabs().Store(true);
    StatusProgress(I, Count() - 1);
  }
  Transaction.Commit();
}

void TNoteList::LoadFromStream(QIODevice& Stream)
{
  Clear();
  const int32_t Number = LoadCountFromStream(Stream, 1);
  for (int32_t I = 0; I < Number; ++I)
    AddNew()->LoadFromStream(Stream);
  // Ids are renewed only after all notes are read, because a child may come before its parent in
  // the stream.
  for (int I = 0; I < Count(); ++I)
  {
    TNote* Note = Items(I);
    if (!Note->GetIsStored())
      continue;
    const int64_t OldID = Note->FidItem;
    const int64_t NewID = CreateID(itNote);
    // Children are redirected before the note gives up its old id. If note 5 becomes 900, a note
    // with parent 5 gets parent 900.
    for (int J = 0; J < Count(); ++J)
      if (Items(J)->FidParent == OldID)
        Items(J)->FidParent = NewID;
    Note->SetidItem(NewID);
    if (Note->HasNonTextLinks())
    {
      TLinkList& Links = Note->GetNonTextLinks();
      // The link ids are renewed too, so the links do not share them with those of the notes that
      // were streamed.
      for (int J = 0; J < Links.Count(); ++J)
        Links[J]->FidLink = GetRandInt64();
    }
  }
  QSet<int64_t> IDs;
  for (int I = 0; I < Count(); ++I)
    IDs.insert(Items(I)->FidItem);
  // A parent that did not come with the stream is dropped, and the note moves to the top level.
  for (int I = 0; I < Count(); ++I)
    if (Items(I)->FidParent > 0 && !IDs.contains(Items(I)->FidParent))
      Items(I)->FidParent = 0;
}

void TNoteList::LoadHistory(int32_t idHistory)
{
  TZELKItemList::LoadHistory(idHistory);
  // The tabs of the history entry belong to the one note it describes, the first in the list.
  if (Count() > 0)
    Items(0)->GetTabs().LoadHistory(idHistory);
}

// ---------------------------------------------------------------------------------------------
// Free routines

void UndeleteNotes(TDB& DB, const QString& IDs, int32_t idTree)
{
  const QStringList List = SplitIDs(IDs);
  if (List.isEmpty())
    return;
  if (idTree == 0)
    idTree = GetDefaultNoteTree(DB, 0, false);
  TWriteTransaction Transaction(DB, false);
  TSQL& Undelete = DB.PrepareWriteSQL(1, QStringLiteral("update NoteEditView set Status=0 where idNote=:P0"));
  // All notes are restored before the parents are checked below, so a parent and child restored
  // together stay connected.
  for (const QString& ID : List)
  {
    Undelete.Params(0).SetAsInt64(ID.trimmed().toLongLong());
    Undelete.ExecQuery();
  }
  NoteWrittenItems(DB, itNote, IDs, icRestored);
  // Notes whose tree can no longer be found move to idTree. Like the next statement, this covers
  // every active note the view gives, not just those in IDs.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update NoteEditView set idNoteTree=%1 where Status=0 and idNoteTree not in(select "
                                 "idNoteTree from NoteTreeEditView)")
                    .arg(idTree),
                  true);
  // A note whose parent is still in the trash, or gone, moves to the top level.
  DB.ExecWriteSQL(1,
                  QStringLiteral("update NoteEditView set idParent=0 where idParent<>0 and Status=0 and idParent not "
                                 "in(select idNote from NoteEditView where Status=0)"),
                  true);
  Transaction.Commit();
}

TNoteTab* LoadNoteTab(TNoteList& Notes, int64_t idTab, int64_t idNote)
{
  if (idNote == 0)
    idNote = Notes.GetDB().ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), idTab);
  // Load appends, so Notes must be empty on entry for the count below to tell whether this note
  // was found.
  Notes.Load(QString::number(idNote));
  if (Notes.Count() != 1)
    return nullptr;
  TNoteTabList& Tabs = Notes.Items(0)->GetTabs();
  Tabs.Load(idTab);
  // The tab belongs to the note in Notes, so the pointer is valid only as long as that list keeps
  // both.
  return Tabs.Count() == 1 ? Tabs.Items(0) : nullptr;
}
