/*
 * Collects the items whose links point at one anchor and returns them sorted for display. The key
 * from AnchorLinkKey is matched against the links table, which gives item ids; AnchorReferences
 * then splits these into notes and others. A linking tab is replaced by its live note, and its id
 * is remembered so that FirstTab can pick the one to open. Notes are loaded together, other items
 * one by one.
 */
#include "model/items/AnchorReferences.h"

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/ItemType.h"
#include "model/items/Link.h"
#include "model/types/DeletedItem.h"
#include "model/types/Note.h"

#include <QMap>
#include <QSet>
#include <algorithm>

QString AnchorLinkKey(int64_t idNote, int64_t idTab, int32_t idAnchor)
{
  return QStringLiteral("/%1/%2/%3/%4")
    .arg(QLatin1String(GetItemTypeInfo(itNote).URLWord))
    .arg(idNote)
    .arg(idTab)
    .arg(idAnchor);
}

namespace
{
// The items whose links are exactly the key (links are stored encrypted on a vault with a
// password: they are found through their start).
QList<int64_t> LinkingItems(TDB& DB, const QString& Key)
{
  // The search is by prefix, so the key "/notes/1/2/3" also meets "/notes/1/2/34"; the exact
  // comparison drops such links. An item with several links to the anchor is taken once.
  QList<int64_t> Ids;
  ForEachLinkStartingWith(DB, Key, false, [&](int64_t idItem, bool, const QString& Link) {
    if (Link == Key && !Ids.contains(idItem))
      Ids << idItem;
  });
  return Ids;
}

// The live note of a tab; 0 when the tab is gone or in the trash.
int64_t LiveNoteOfTab(TDB& DB, int64_t idTab)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0 and Status=0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idTab);
  SQL.ExecQuery();
  return SQL.Eof() ? 0 : SQL.Fields(0).AsInt64();
}

// The first of the tabs in the note's tab order.
int64_t FirstTab(TDB& DB, int64_t idNote, const QList<int64_t>& Tabs)
{
  // A single tab needs no query. An empty list, from a note that links only by itself, matches no
  // row and gives 0.
  if (Tabs.size() == 1)
    return Tabs.first();
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idNoteTab from NoteTabFullView where idNote=:P0 order by TabIndex"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idNote);
  for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
    if (Tabs.contains(SQL.Fields(0).AsInt64()))
      return SQL.Fields(0).AsInt64();
  return 0;
}
}  // namespace

QList<TAnchorReference> AnchorReferences(TDB& DB, const QString& Key)
{
  const QList<int64_t> Ids = LinkingItems(DB, Key);
  // Notes in the order first met, with the tabs that link.
  QList<int64_t> Notes;
  // Has entries only for notes reached through a tab; for the others value() below gives an empty
  // list without adding one.
  QMap<int64_t, QList<int64_t>> TabsOf;
  QList<int64_t> Others;
  for (const int64_t Id : Ids)
  {
    if (GetItemType(Id) == itNoteTab)
    {
      const int64_t idNote = LiveNoteOfTab(DB, Id);
      if (idNote == 0)
        continue;
      if (!Notes.contains(idNote))
        Notes << idNote;
      TabsOf[idNote] << Id;
    }
    else if (GetItemType(Id) == itNote)
    {
      if (!Notes.contains(Id))
        Notes << Id;
    }
    else
      Others << Id;
  }
  QList<TAnchorReference> References;
  if (!Notes.isEmpty())
  {
    QStringList NoteIds;
    for (const int64_t Id : Notes)
      NoteIds << QString::number(Id);
    TNoteList List(DB);
    List.Load(NoteIds.join(u','));
    for (int I = 0; I < List.Count(); ++I)
    {
      const TNote* Note = List.Items(I);
      References << TAnchorReference{Note->GetidItem(), itNote, Note->FSubject,
                                     FirstTab(DB, Note->GetidItem(), TabsOf.value(Note->GetidItem()))};
    }
  }
  TAllItemList Items(DB);
  for (const int64_t Id : Others)
    Items.LoadByID(false, Id);
  for (int I = 0; I < Items.Count(); ++I)
    References << TAnchorReference{Items.Get(I)->FidItem, Items.Get(I)->FItemType, Items.Get(I)->FSubject, 0};
  // Stable, so that entries with equal subjects stay in the order built above, notes before other
  // items.
  std::stable_sort(References.begin(), References.end(), [](const TAnchorReference& A, const TAnchorReference& B) {
    return QString::localeAwareCompare(A.Subject.toLower(), B.Subject.toLower()) < 0;
  });
  return References;
}
