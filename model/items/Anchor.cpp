/*
 * Keeps the named anchors of note tabs and moves them between database, memory and stream. A
 * TAnchorList owns its anchors; edits mark it modified, and Store then replaces the rows of its
 * tab as a whole. An anchor reaches the database and the shared note index through its pointer to
 * the list, so its link, path, tree and stored state can be asked only while it has one. After a
 * rename, CheckLinks carries the new name into the captions of links in other items.
 */
#include "model/items/Anchor.h"

#include <QHash>
#include <QStringList>
#include <map>

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/TagText.h"
#include "model/items/ItemType.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/items/LinkCaptions.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"

namespace
{
constexpr int AnchorNameTooLongText = /*lang*/ 3423;
// An id, an empty name and a position.
constexpr qint64 MinAnchorStreamSize = 3 * sizeof(int32_t);
// A deeper chain of parents is a cycle.
constexpr int MaxNoteLevel = 1000;

// Ends in "where", so the user must add a condition. LoadRows reads the columns by position and
// depends on this order.
const QString SelectAnchors = QStringLiteral("select idAnchor,idParent,Name,ItemNo from AnchorFullView where ");

int64_t NoteOfTab(TDB& DB, int64_t idTab)
{
  return DB.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), idTab);
}

}

// ---------------------------------------------------------------------------------------------
// The live notes and their tabs, as far as anchor paths need them.

struct TAnchorList::TNoteIndex
{
  struct TNote
  {
    int64_t idParent;
    QString Subject;
    int64_t idTree;
  };
  struct TTab
  {
    int64_t idNote;
    QString Name;
  };
  QHash<int64_t, TNote> Notes;
  QHash<int64_t, TTab> Tabs;

  // Notes come first, because a tab is kept only when its note is among them. The inner block
  // closes the first statement before the second query runs.
  void Load(TDB& DB)
  {
    {
      TSQL& SQL =
        DB.ExecReadSQL(QStringLiteral("select idNote,idParent,Title,idNoteTree from NoteEditView where Status=0"));
      TStatementCloser Closer(SQL);
      for (; !SQL.Eof(); SQL.Next())
        Notes.insert(SQL.Fields(0).AsInt64(), {SQL.Fields(1).AsInt64(), TagTextToText(SQL.Fields(2).AsUTF8String()),
                                               SQL.Fields(3).AsInt64()});
    }
    TSQL& SQL = DB.ExecReadSQL(QStringLiteral("select idNoteTab,idNote,Name from NoteTabEditView"));
    TStatementCloser Closer(SQL);
    for (; !SQL.Eof(); SQL.Next())
      if (Notes.contains(SQL.Fields(1).AsInt64()))
        Tabs.insert(SQL.Fields(0).AsInt64(), {SQL.Fields(1).AsInt64(), SQL.Fields(2).AsUTF8String()});
  }

  // "\" for a top note, then each ancestor's title and "\"; empty when an ancestor is not
  // among the live notes.
  QString NotePath(int64_t idNote) const
  {
    // The walk goes upwards, so each title is put in front: for a note under B, itself under the
    // top note A, the result is "\A\B\". The note's own title is not part of it.
    QString Path;
    int64_t Current = Notes.value(idNote).idParent;
    for (int Level = 0; Current != 0; ++Level)
    {
      const auto Parent = Notes.constFind(Current);
      if (Parent == Notes.constEnd() || Level >= MaxNoteLevel)
        return QString();
      Path.prepend(Parent->Subject + u'\\');
      Current = Parent->idParent;
    }
    return u'\\' + Path;
  }
};

// ---------------------------------------------------------------------------------------------
// TAnchor

TAnchor::TAnchor(TAnchorList* List)
  : FList(List), FidAnchor(static_cast<int32_t>(CreateID(itAnchor))), FidParent(List ? List->FidParent : 0)
{
}

// Without FullCopy the anchor keeps the id it was created with and takes just name and position.
// The parent is not copied, so the anchor stays with its own tab.
void TAnchor::Assign(const TAnchor& Source, bool FullCopy)
{
  if (FullCopy)
    SetidAnchor(Source.FidAnchor);
  SetName(Source.FName);
  FItemNo = Source.FItemNo;
}

void TAnchor::SetidAnchor(int32_t Value)
{
  if (Value == FidAnchor)
    return;
  FidAnchor = Value;
  // What was known about the old id says nothing about the new one, so GetIsStored must ask the
  // database again.
  FIsStored = false;
}

void TAnchor::SetName(const QString& Value)
{
  if (Value == FName)
    return;
  FName = Value;
  if (FList)
    FList->FModified = true;
}

QString TAnchor::GetLink() const
{
  return GetItemLink(FList->FDB, itAnchor, FidAnchor, FidParent);
}

QString TAnchor::GetPath() const
{
  const TAnchorList::TNoteIndex& Notes = FList->GetNotes();
  const auto Tab = Notes.Tabs.constFind(FidParent);
  if (Tab == Notes.Tabs.constEnd())
    return QString();
  // A tab T of note N under the top note A gives "\A\N\T\".
  return Notes.NotePath(Tab->idNote) + Notes.Notes.value(Tab->idNote).Subject + u'\\' + Tab->Name + u'\\';
}

int64_t TAnchor::GetidTree() const
{
  const TAnchorList::TNoteIndex& Notes = FList->GetNotes();
  const auto Tab = Notes.Tabs.constFind(FidParent);
  return Tab == Notes.Tabs.constEnd() ? 0 : Notes.Notes.value(Tab->idNote).idTree;
}

// Only a positive answer is remembered; an anchor without a row is looked up again at each call,
// since it may have been stored meanwhile.
bool TAnchor::GetIsStored()
{
  if (!FIsStored)
    FIsStored = FList->FDB.ReadFieldAsInt64(QStringLiteral("select idAnchor from AnchorFullView where idAnchor=:P0"),
                                            FidAnchor) != -1;
  return FIsStored;
}

// Reads in the order StoreToStream writes. The stream holds no parent, so the anchor keeps the one
// it got from its list, and the name is set directly so that reading does not mark the list
// modified.
void TAnchor::LoadFromStream(QIODevice& Stream)
{
  SetidAnchor(LoadValueFromStream<int32_t>(Stream));
  FName = LoadStrFromStream(Stream);
  FItemNo = LoadValueFromStream<int32_t>(Stream);
}

void TAnchor::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int32_t>(Stream, FidAnchor);
  StoreStrToStream(Stream, FName);
  StoreValueToStream<int32_t>(Stream, FItemNo);
}

// Call it after the rename with the former name, as FName must already hold the new one. An empty
// old name means there are no captions to replace.
void TAnchor::CheckLinks(const QString& OldName)
{
  if (OldName.isEmpty() || OldName == FName)
    return;
  TDB& DB = FList->FDB;
  // Every item with a text link into the anchor's note.
  std::map<int, QStringList> ByType;
  const int64_t idNote = NoteOfTab(DB, FidParent);
  const QString NoteLinks = u'/' + QString::fromLatin1(GetItemTypeInfo(itNote).URLWord) + u'/' + QString::number(idNote);
  ForEachLinkStartingWith(DB, NoteLinks, true, [&](int64_t ID, bool, const QString& Link) {
    // The search goes by the start of the link, so note 12 also finds links to note 123; comparing
    // the whole id drops those.
    if (URLExtactItemID(Link) != idNote)
      return;
    QStringList& IDs = ByType[GetItemType(ID)];
    // An item with several links into the note is listed once, so it is rewritten once.
    if (!IDs.contains(QString::number(ID)))
      IDs << QString::number(ID);
  });
  const TLinkCaptionRename Rename(GetLink(), OldName, FName);
  for (TItemType Type : {itTask, itToDo, itNote, itNoteTab, itContact, itContGroup, itPassEntry})
  {
    const auto IDs = ByType.find(Type);
    // Items of a type that has no rewriter are passed over.
    const TLinkCaptionRewriter& Rewriter = GetLinkCaptionRewriter(Type);
    if (IDs != ByType.end() && Rewriter)
      Rewriter(DB, IDs->second, Rename);
  }
}

// ---------------------------------------------------------------------------------------------
// TAnchorList

TAnchorList::TAnchorList(TDB& DB, int64_t idParent) : FDB(DB), FidParent(idParent) {}

// Defined here because FNotes needs the complete TNoteIndex to delete it.
TAnchorList::~TAnchorList() = default;

const TAnchorList::TNoteIndex& TAnchorList::GetNotes() const
{
  // Loaded on first use and then reused by the list's anchors. FNotes is set only after Load
  // succeeds, so a failed load leaves no half-filled index and the next call tries again.
  if (!FNotes)
  {
    auto Notes = std::make_unique<TNoteIndex>();
    Notes->Load(FDB);
    FNotes = std::move(Notes);
  }
  return *FNotes;
}

// Leaves FModified alone, which LoadRows relies on; AddNew sets it for real additions.
TAnchor* TAnchorList::Append(std::unique_ptr<TAnchor> Anchor)
{
  Anchor->FList = this;
  return TObjectList::Append(std::move(Anchor));
}

TAnchor* TAnchorList::AddNew()
{
  FModified = true;
  return Append(std::make_unique<TAnchor>(this));
}

// Removes the anchors from memory only; their rows stay until Store. Clearing an empty list does
// not count as a change.
void TAnchorList::Clear()
{
  if (FItems.empty())
    return;
  FModified = true;
  FItems.clear();
}

void TAnchorList::Assign(const TAnchorList& Source, bool FullCopy)
{
  // Assigning a list to itself would clear the source before it is copied.
  if (&Source == this)
    return;
  Clear();
  // The ids are copied in either case, while the new anchors take this list's parent. FullCopy
  // decides only whether the source's modified flag replaces the one set by adding.
  for (const auto& Anchor : Source.FItems)
    AddNew()->Assign(*Anchor, true);
  if (FullCopy)
    FModified = Source.FModified;
}

int TAnchorList::IndexOfAnchor(int32_t idAnchor) const
{
  return LastIndexOf([&](const TAnchor& Anchor) { return Anchor.FidAnchor == idAnchor; });
}

int TAnchorList::IndexOfAnchor(const QString& Name) const
{
  return LastIndexOf([&](const TAnchor& Anchor) { return Anchor.FName == Name; });
}

// The row goes at once, not with the next Store, and before the anchor itself, so a failing
// statement leaves the list unchanged.
void TAnchorList::Delete(int Index, bool InTransaction)
{
  FDB.ExecWriteSQL(1, QStringLiteral("delete from AnchorEditView where idAnchor=:P0"), Get(Index)->FidAnchor,
                   InTransaction);
  Erase(Index);
}

void TAnchorList::DeleteAnchor(int32_t idAnchor, bool InTransaction)
{
  const int Index = IndexOfAnchor(idAnchor);
  if (Index >= 0)
    Delete(Index, InTransaction);
}

void TAnchorList::LoadRows(const QString& SQLText, bool ByParent)
{
  FItems.clear();
  TSQL& SQL = FDB.PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  if (ByParent)
    SQL.Params(0).SetAsInt64(FidParent);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
  {
    TAnchor* Anchor = Append(std::make_unique<TAnchor>(this));
    // The fields are filled directly, since the setters would mark the list modified and drop the
    // stored state. The parent comes from the row because LoadAll reads anchors of many tabs.
    Anchor->FidAnchor = SQL.Fields(0).AsInteger();
    Anchor->FidParent = SQL.Fields(1).AsInt64();
    Anchor->FName = SQL.Fields(2).AsUTF8String();
    Anchor->FItemNo = SQL.Fields(3).AsInteger();
    Anchor->FIsStored = true;
  }
  FModified = false;
}

void TAnchorList::Load()
{
  LoadRows(SelectAnchors + QStringLiteral("idParent=:P0"), true);
}

void TAnchorList::LoadAll()
{
  LoadRows(SelectAnchors + QStringLiteral("Status=0"), false);
}

// Deletes the tab's rows and inserts the current ones, so renamed, moved and removed anchors need
// no tracking. Both run in write transaction 1, which the caller must have open for the delete.
void TAnchorList::Store(bool NewTab)
{
  if (!FModified)
    return;
  // Names are checked before the delete, so one that is too long raises while the stored rows are
  // still intact. The limit counts UTF-8 bytes: "ä" takes two.
  for (const auto& Anchor : FItems)
    if (Anchor->FName.toUtf8().size() > Anchors::NameColumnBytes)
      throw EAnchorError(GetLangStr(AnchorNameTooLongText));
  if (!NewTab)
    FDB.ExecWriteSQL(1, QStringLiteral("delete from AnchorEditView where idParent=:P0"), FidParent, true);
  if (FItems.empty())
    return;
  TSQL& SQL = FDB.PrepareWriteSQL(
    1, QStringLiteral("insert into AnchorEditView (idAnchor,idParent,Name,ItemNo) values(:P0,:P1,:P2,:P3)"));
  for (const auto& Anchor : FItems)
  {
    SQL.Params(0).SetAsInteger(Anchor->FidAnchor);
    SQL.Params(1).SetAsInt64(Anchor->FidParent);
    SQL.Params(2).SetAsUTF8String(Anchor->FName);
    SQL.Params(3).SetAsInteger(Anchor->FItemNo);
    SQL.ExecQuery();
    Anchor->FIsStored = true;
  }
}

void TAnchorList::LoadFromStream(QIODevice& Stream)
{
  const int32_t AnchorCount = LoadCountFromStream(Stream, MinAnchorStreamSize);
  // Everything is read before Clear, so an exception on the way leaves the present anchors in
  // place.
  std::vector<std::unique_ptr<TAnchor>> Read;
  for (int32_t i = 0; i < AnchorCount; ++i)
  {
    auto Anchor = std::make_unique<TAnchor>(this);
    Anchor->LoadFromStream(Stream);
    Read.push_back(std::move(Anchor));
  }
  Clear();
  // An id that already has a row stays with that row and the pasted anchor gets a new one, which
  // avoids duplicates. An id without a row is kept, so links to it still fit.
  for (const auto& Pasted : Read)
    AddNew()->Assign(*Pasted, !Pasted->GetIsStored());
}

void TAnchorList::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int32_t>(Stream, Count());
  for (const auto& Anchor : FItems)
    Anchor->StoreToStream(Stream);
}
