/*
 * Holds one account's calendars for the collections merge. The constructor loads them into
 * FCalendars, the merge adds and edits entries there through folder handles that Cal casts back,
 * and Store announces and then writes the list. Delete updates the event rows directly in the
 * database before it trashes the calendar.
 */
#include "sync/cloud/CalendarFolders.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/Notifier.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"

TCalendarFolders::TCalendarFolders(TDB& DB, int32_t idAccount) : FDB(DB), FidAccount(idAccount), FCalendars(DB)
{
  FCalendars.LoadAccount(idAccount);
}

TCalendarFolders::TFolder TCalendarFolders::Add()
{
  TCalendar* Calendar = FCalendars.AddNew();
  Calendar->SetidAccount(FidAccount);
  return Calendar;
}

int TCalendarFolders::ItemCount(TFolder Folder) const
{
  // A series counts once: only tasks with no parent, or that are their own parent, match. Delete
  // has no such filter, so it can trash more rows than this number.
  return FDB.ReadFieldAsInteger(
    QStringLiteral("select count(*) from TaskEditView where Status=0 and Calendar=:P0 and (idParent=0 or idParent=idTask)"),
    Cal(Folder)->GetidItem());
}

void TCalendarFolders::Delete(TFolder Folder)
{
  TCalendar* Calendar = Cal(Folder);
  // Its events first, every row of their series with them, where the trash can give them back.
  TSQL& SQL =
    FDB.PrepareWriteSQL(1, QStringLiteral("update TaskEditView set Status=1,Deleted=:P0 where Status=0 and Calendar=:P1"));
  SetAsDateTime(SQL.Params(0), Clock::Now());
  SQL.Params(1).SetAsInteger(static_cast<int32_t>(Calendar->GetidItem()));
  SQL.ExecQuery();
  TChangedItems::Note(FDB, itTask, 0, icDeleted);
  // A read-only calendar (the server's birthdays) goes too once its collection is gone.
  Calendar->FReadOnly = false;
  FCalendars.MoveToTrash(Calendar, true);
}

void TCalendarFolders::Store()
{
  // Announced before the list is stored, as the choice between added and changed rests on the
  // flags as they stand now.
  for (int I = 0; I < FCalendars.Count(); ++I)
    if (TCalendar* Calendar = FCalendars.Items(I); Calendar->FModified || !Calendar->FIsStored)
      TChangedItems::Note(FDB, itCalendar, Calendar->GetidItem(), Calendar->FIsStored ? icChanged : icAdded);
  FCalendars.Store(true);
}
