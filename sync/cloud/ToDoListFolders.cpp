/*
 * Loads one account's to-do lists into FLists at construction and hands out its entries as folder
 * handles. New and edited lists wait there until Store writes them, so Store has to follow Add and
 * the setters.
 */
#include "sync/cloud/ToDoListFolders.h"

#include <QStringList>
#include <utility>

#include "foundation/core/ItemType.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/types/ToDo.h"

TToDoListFolders::TToDoListFolders(TDB& DB, int32_t idAccount) : FDB(DB), FidAccount(idAccount), FLists(DB)
{
  FLists.LoadAccount(idAccount);
}

TToDoListFolders::TFolder TToDoListFolders::Add()
{
  TTreeInfo* New = FLists.AddNew();
  New->SetidAccount(FidAccount);
  return New;
}

int TToDoListFolders::ItemCount(TFolder Folder) const
{
  // Counts under the same condition Delete selects by, so to-dos with another Status are in
  // neither.
  return FDB.ReadFieldAsInteger(QStringLiteral("select count(*) from ToDoEditView where Status=0 and idList=:P0"),
                                List(Folder)->GetidItem());
}

void TToDoListFolders::Delete(TFolder Folder)
{
  TTreeInfo* Gone = List(Folder);
  // Its to-dos first, where the trash can give them back.
  QStringList IDs;
  {
    // The ids are gathered first and the statement is closed at the end of this block, before any
    // to-do is moved.
    TSQL& SQL = FDB.PrepareWriteSQL(1, QStringLiteral("select idToDo from ToDoEditView where Status=0 and idList=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInteger(static_cast<int32_t>(Gone->GetidItem()));
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      IDs << QString::number(SQL.Fields(0).AsInt64());
  }
  if (!IDs.isEmpty())
  {
    TToDoList ToDos(FDB);
    ToDos.Load(IDs.join(u','));
    for (const QString& ID : std::as_const(IDs))
      if (TZELKItem* ToDo = ToDos.FindItem(ID.toLongLong()))
        ToDos.MoveToTrash(ToDo, true);
  }
  FLists.MoveToTrash(Gone, true);
}

void TToDoListFolders::Store()
{
  // Runs before the store, while the flags still tell: a list never stored is noted as added even
  // if also modified, an untouched stored one not at all.
  for (int I = 0; I < FLists.Count(); ++I)
    if (TTreeInfo* List = FLists.Items(I); List->FModified || !List->FIsStored)
      TChangedItems::Note(FDB, itToDoList, List->GetidItem(), List->FIsStored ? icChanged : icAdded);
  FLists.Store(true);
}
