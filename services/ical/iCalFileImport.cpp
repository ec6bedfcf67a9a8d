/*
 * Reads an iCalendar stream and puts its events and to-dos into the database. The count of items
 * decides the path: several are imported in bulk after one question, while a single one is matched
 * to an earlier import, stored, and then shown in the installed editor, whose refusal undoes the
 * import. The single path finds earlier imports through sync records keyed by a hash of the item's
 * identity, so importing the same item again updates it instead of adding a copy. The editor is
 * state shared by all imports and has to be installed beforehand if the user is to confirm.
 */
#include "services/ical/iCalFileImport.h"

#include <QBuffer>

#include "platform/core/Exception.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/crypto/ContentHash.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "model/items/SyncInfo.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Category.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"
#include "services/ical/Calendar.h"
#include "services/ical/ExclusiveCheck.h"
#include "services/ical/iCalCodecs.h"
#include "services/ical/iCalImport.h"

namespace
{
constexpr int QuestionCaptionText = /*lang*/ 82;
constexpr int InformationCaptionText = /*lang*/ 83;
constexpr int UnreadableText = /*lang*/ 1106;
constexpr int ImportAllText = /*lang*/ 1103;
constexpr int NothingToImportText = /*lang*/ 6699;
constexpr int ImportCancelledText = /*lang*/ 1738;
constexpr int ImportedText = /*lang*/ 1704;
constexpr int ImportedItemsText = /*lang*/ 1706;

// Being local to the function, the editor is constructed on first use, so it can be installed
// during static initialisation too.
TImportEditor& Editor()
{
  static TImportEditor Installed;
  return Installed;
}

// Without an installed editor the answer is true and the stored item stays as imported.
bool OpenEditor(TBaseTask& Item, bool Invitation)
{
  return Editor() ? Editor()(Item, Invitation) : true;
}

// The invitee among the participants (the last of that address), added as optional when
// missing, answers as Accepted says.
void SetInviteeAnswer(TBaseTask& Item, bool Accepted, const QString& EMail, const QString& Name)
{
  // An empty address means a plain import with no invitee to answer for, so the participants stay
  // as they were copied.
  if (EMail.isEmpty())
    return;
  TParticipantList& Participants = Item.GetParticipants();
  TParticipant* Invitee = nullptr;
  for (int I = Participants.Count() - 1; I >= 0 && !Invitee; --I)
    if (Participants.Items(I)->FEmail.compare(EMail, Qt::CaseInsensitive) == 0)
      Invitee = Participants.Items(I);
  if (!Invitee)
  {
    Invitee = Participants.AddNew();
    Invitee->SetName(Name);
    Invitee->SetEmail(EMail);
    Invitee->SetOptional(true);
  }
  // A false Accepted gives a tentative answer; declining is not expressed here.
  Invitee->SetStatus(Accepted ? tpsAccepted : tpsTentative);
}

// The item the record of Key names when it still exists, else a new one of the list.
template <typename TItem, typename TList>
TItem* MatchItem(TList& List, TSyncInfoList& SyncInfos, int64_t Key, TSyncInfo*& Record)
{
  // The result is an entry of List, so the caller must keep List alive while using it. Null tells
  // the caller to add a new item.
  const int Index = SyncInfos.IndexOfSyncInfo(false, Key);
  Record = Index >= 0 ? SyncInfos.Get(Index) : nullptr;
  if (Record)
  {
    List.Load(QString::number(Record->FidLocalRecord));
    if (List.Count() > 0)
      return static_cast<TItem*>(List.Items(0));
  }
  return nullptr;
}

// The copy, its records and the editor: a cancelled editor gives an updated item its state
// back and deletes a new one.
template <typename TItem, typename FCopy, typename FDelete>
int ImportOne(TDB& DB, TItem& Item, bool Existing, TSyncInfoList& SyncInfos, TCategoryList& Categories, int64_t Key,
              const QString& Text, bool Accepted, const QString& EMail, const QString& Name, FCopy Copy, FDelete Delete)
{
  // The old state has to be saved before Copy overwrites the fields, as a cancelled editor
  // restores from it.
  QBuffer Saved;
  Saved.open(QIODevice::ReadWrite);
  if (Existing)
    Item.StoreToStream(Saved);
  {
    // The inner block ends the transaction before the editor opens, so none stays open while the
    // user decides. When Copy returns false, nothing below is stored and no editor appears.
    TWriteTransaction Transaction(DB, false);
    if (!Copy())
      return 0;
    SetInviteeAnswer(Item, Accepted, EMail, Name);
    Item.Store(true);
    Categories.Store(true);
    // An updated item was found through its record, so only a new one needs it. Item and record
    // are committed together.
    if (!Existing)
    {
      SyncInfos.Add(Key, Item.GetidItem(), Text);
      SyncInfos.Store(false, true);
    }
    Transaction.Commit();
  }
  if (OpenEditor(Item, !EMail.isEmpty()))
    return 1;
  // The import is already committed here, so cancelling takes a second write instead of a
  // rollback.
  if (Existing)
  {
    Saved.seek(0);
    Item.LoadFromStream(Saved);
    Item.Store(false);
  }
  else
    Delete();
  return 0;
}

// The key covers the RECURRENCE-ID as well as the UID, so a series and one changed occurrence of
// it, which share a UID, are matched to separate local items. The lambdas capture locals by
// reference, which is sound because ImportOne runs them before it returns.
int ImportEvent(TDB& DB, iCalObj::TCalendarEvent& Event, TSyncInfoList& SyncInfos, bool Accepted, const QString& EMail,
                const QString& Name)
{
  TTaskList List(DB);
  TCategoryList Categories(DB);
  Categories.Load(CategoryTypeBit(ctCategory));
  const int32_t idCalendar = List.GetDefaultidCalendar();
  TTaskList Busy(DB);
  Busy.LoadExclusive(idCalendar);
  const int64_t Key = iCalObj::EventRemoteKey(Event.FRecurrenceID, Event.FUID);
  TSyncInfo* Record = nullptr;
  TTask* Task = MatchItem<TTask>(List, SyncInfos, Key, Record);
  const bool Existing = Task != nullptr;
  if (!Task)
  {
    Task = List.AddNew();
    Task->SetidCalendar(idCalendar);
  }
  int Conflict = erNoConflict;
  return ImportOne(
    DB, *Task, Existing, SyncInfos, Categories, Key, iCalObj::EventRemoteText(Event.FRecurrenceID, Event.FUID),
    Accepted, EMail, Name,
    [&] { return CopyTask(Event, *Task, DB, Categories, Busy, Conflict, {}, {}, false, nullptr); },
    [&] { DeleteTask(Task, true, false, false); });
}

// A to-do is keyed by its UID alone. Its copy step always reports success, so only a cancelled
// editor makes the result 0.
int ImportToDo(TDB& DB, iCalObj::TCalendarToDo& Source, TSyncInfoList& SyncInfos, bool Accepted, const QString& EMail,
               const QString& Name)
{
  TToDoList List(DB);
  TCategoryList Categories(DB);
  Categories.Load(CategoryTypeBit(ctCategory));
  const int64_t Key = GetStrHashInt64(Source.FUID);
  TSyncInfo* Record = nullptr;
  TToDo* ToDo = MatchItem<TToDo>(List, SyncInfos, Key, Record);
  const bool Existing = ToDo != nullptr;
  if (!ToDo)
  {
    ToDo = List.AddNew();
    ToDo->SetidList(List.GetDefaultidList());
  }
  return ImportOne(
    DB, *ToDo, Existing, SyncInfos, Categories, Key, Source.FUID, Accepted, EMail, Name,
    [&] {
      CopyToDo(Source, *ToDo, DB, &SyncInfos, nullptr, false, Categories);
      return true;
    },
    [&] { DeleteToDos(DB, QString::number(ToDo->GetidItem()), false); });
}
}

void SetImportEditor(TImportEditor Value)
{
  Editor() = std::move(Value);
}

// Removes the records whose local id is neither an event nor a to-do any more, for instance after
// a cancelled import deleted its new item. Device 1 and database 1 are the pair ImportiCal loads
// its records with.
void DeleteStaleImportRecords(TDB& DB)
{
  DB.ExecWriteSQL(1,
                  QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=1 and idDatabase=1 and "
                                 "idLocalRecord not in(select idTask from TaskEditView)  and idLocalRecord not "
                                 "in(select idToDo from ToDoEditView)")
                    .arg(int(stImpiCal)),
                  false);
}

// Returns 1 when something was imported and kept, 0 when the input was unreadable or empty or the
// user refused. Accepted, EMail and Name take effect only for a single item.
int ImportiCal(TDB& DB, QIODevice& Stream, bool Accepted, const QString& EMail, const QString& Name)
{
  Stream.seek(0);
  // Runs before the records are loaded, so that matching does not start from stale ones.
  DeleteStaleImportRecords(DB);
  iCalObj::TCalendar Document;
  try
  {
    Document.Load(Stream);
  }
  catch (const Exception&)
  {
    PromptMessageBox(GetLangStr(UnreadableText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return 0;
  }
  TSyncInfoList SyncInfos(DB, stImpiCal);
  SyncInfos.Load(1, 1);
  const int Events = static_cast<int>(Document.FEvents.size());
  const int ToDos = static_cast<int>(Document.FToDos.size());
  if (Events + ToDos == 0)
  {
    PromptMessageBox(GetLangStr(NothingToImportText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  if (Events + ToDos > 1)
  {
    if (PromptMessageBox(FormatText(GetLangStr(ImportAllText), {QString::number(Events), QString::number(ToDos)}),
                         GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return 0;
    const int EventsDone = ImportTasks(DB, Document, nullptr, {}, {}, nullptr, 0);
    const int ToDosDone = ImportToDos(DB, Document, nullptr, {}, {}, nullptr, 0);
    // A negative count marks a kind that was not imported; only when both are negative does the
    // whole import count as cancelled. With -1 events and 4 to-dos, the message reports 0 and 4
    // and the result is 1.
    if (EventsDone < 0 && ToDosDone < 0)
    {
      PromptMessageBox(GetLangStr(ImportCancelledText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
      return 0;
    }
    PromptMessageBox(GetLangStr(ImportedText) + QStringLiteral("\r\n") + GetLangStr(ImportedItemsText) +
                       QStringLiteral("\r\n") + FormatItemCount(std::max(EventsDone, 0), itTask) +
                       QStringLiteral("\r\n") + FormatItemCount(std::max(ToDosDone, 0), itToDo),
                     GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
    return 1;
  }
  // Exactly one item is left at this point, so without an event the first to-do must exist.
  if (Events == 1)
    return ImportEvent(DB, *Document.FEvents[0], SyncInfos, Accepted, EMail, Name);
  return ImportToDo(DB, *Document.FToDos[0], SyncInfos, Accepted, EMail, Name);
}
