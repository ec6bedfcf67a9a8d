/*
 * Holds the table that tells for each item type which views, id field and column lists belong to
 * it, and builds SQL from it. GetItemTypeInfo is the checked way in: it refuses a number past the
 * end and returns a reference to the constant row. EditViewSQL goes through it, so that one
 * statement pattern serves many types, as the access functions use it for their selects and
 * updates.
 */
#include "model/items/ItemType.h"

#include "foundation/settings/LangStr.h"

namespace
{
constexpr int UnknownItemTypeText = /*lang*/ 3440;

// A row's place is its type's number, so rows and enumeration must keep the same order. The first
// two strings are the edit view and the id field. Where a row has both a load list and a history
// list, the last two strings, these match position by position, with a constant or another column
// for what the history list does not read: for contacts, LastChanged stands in for Created and 0
// for idAccount. A column put into the middle of one list needs a counterpart at the same place in
// the other. For tasks and to-dos the history list stops before idReminder.
const TItemTypeInfo ItemTypeInfos[ItemTypeCount] = {
  {"ContactEditView", "idContact", "ContactEditView C", "HistContactView", "contacts",
   "C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,idAccount,"
   "char_length(Picture),AvaColor",
   "idContact,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,0,"
   "char_length(Picture),0"},
  {"GroupEditView", "idContact", "GroupFullView C", "HistGroupView", "contacts",
   "C.idContact,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,idAccount,"
   "idParent,GroupIndex,Expanded",
   "idContact,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,0,0,0,0"},
  {"NoteEditView", "idNote", "NoteFullView", "HistNoteView", "notes",
   "idNote,idParent,idNoteTree,Created,LastChanged,Title,Expanded,IconIndex,SelectedTab,NoteIndex,idEditor,"
   "ReadAccess,WriteAccess,Tags,Favorite,LastViewed",
   "idNote,0,0,LastChanged,LastChanged,Title,0,IconIndex,0,0,idEditor,ReadAccess,WriteAccess,Tags,0,LastChanged"},
  {"TaskEditView", "idTask", "TaskFullView", "HistTaskView", "tasks",
   "idTask,idParent,Created,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,"
   "Repeating,AllDay,Completed,Category,idContact,idField,idEditor,ReadAccess,WriteAccess,Text2,Tags,TaskIndex,"
   "Calendar,GoogleMeeting,FieldsData,FieldsData2,RepeatRule,idReminder,ShowTime,SoundType,SoundFile,MessageType,"
   "MessageText,RunProgram",
   "idTask,0,LastChanged,LastChanged,StartTime,EndTime,Title,Location,Text,Priority,Completion,Exclusive,Repeating,"
   "AllDay,Completed,Category,0,0,idEditor,ReadAccess,WriteAccess,Text2,Tags,0,Calendar,null,null,null,null"},
  {"ToDoEditView", "idToDo", "ToDoFullView", "HistToDoView", "todos",
   "idToDo,idParent,idList,Created,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,Completion,Completed,"
   "Category,Expanded,ToDoIndex,ShowInSch,idEditor,ReadAccess,WriteAccess,Text2,Tags,FieldsData,FieldsData2,"
   "Floating,FollowUpID,idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram",
   "idToDo,0,0,LastChanged,LastChanged,Title,Text,StartTime,EndTime,Location,Priority,Completion,Completed,Category,"
   "0,0,ShowInSch,idEditor,ReadAccess,WriteAccess,Text2,Tags,FieldsData,FieldsData2,Floating,0"},
  {"AttachmentEditView", "idAttachment", "", "", "", "", ""},
  {"NoteTabEditView", "idNoteTab", "NoteTabFullView", "HistNoteTabView", "",
   "idNoteTab,LastChanged,Name,Text,FormatedText,CarPos,Color,TabIndex,idEditor,ReadAccess,WriteAccess,Text2,"
   "BackColor,ResizedImages,Margins",
   "idNoteTab,LastChanged,Name,Text,FormatedText,0,Color,0,idEditor,ReadAccess,WriteAccess,Text2,BackColor,null,null"},
  {"MessageView", "idMessage", "MessageView M", "", "mails",
   "idMessage,M.idParent,idFolder,idAccount,M.Created,Subject,M.LastChanged,Sent,Received,M.Status,Unread,MsgSize,"
   "CharSet,char_length(Body),Flagged,M.Tags,PGPFlags,MDNSent,idMessageStr,idThread,M.Category,"
   "(select first 1 1 from AttachmentNameView A where A.idParent=idMessage)",
   ""},
  {"MailFolderView", "idFolder", "MailFolderView", "", "",
   "idFolder,idParent,LastChanged,Name,FolderIndex,Expanded,SyncType,InToday,NoInferiors,DeleteDays", ""},
  {"MailAccountView", "idAccount", "", "", "", "", ""},
  // The entries' load fields are all the edit view's own: the full view's join to the user's
  // data adds nothing the list reads, and costs the engine a look-up per row.
  {"PassEntryEditView", "idPassEntry", "PassEntryEditView", "HistPassEntryView", "passwords",
   "idPassEntry,Created,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,IconIndex,"
   "LastUsed",
   // History rows keep no last-used time; the constant holds its position.
   "idPassEntry,LastChanged,LastChanged,Subject,FieldsData,idEditor,ReadAccess,WriteAccess,FieldsData2,Tags,IconIndex,"
   "null"},
  {"PassGroupEditView", "idPassGroup", "PassGroupFullView", "", "passwords",
   "idPassGroup,idParent,Created,LastChanged,Subject,IconIndex,Expanded,GroupIndex,idEditor,ReadAccess,WriteAccess",
   ""},
  {"NoteTreeEditView", "idNoteTree", "NoteTreeFullView", "", "",
   "idNoteTree,LastChanged,Name,Color,SelectedNote,TreeIndex,idEditor,ReadAccess,WriteAccess,idAccount", ""},
  {"ToDoListEditView", "idToDoList", "ToDoListFullView", "", "",
   "idToDoList,LastChanged,Name,Color,SelectedToDo,ListIndex,idEditor,ReadAccess,WriteAccess,idAccount", ""},
  {"MailIdentityView", "idIdentity", "MailIdentityView", "", "",
   "idIdentity,idAccount,LastChanged,UserName,Organization,Email,Reply,Signature,SignatureHTML", ""},
  {"MailSMTPServerView", "idServer", "MailSMTPServerView", "", "", "idServer,LastChanged,Server,Port,SSL,Login", ""},
  {"AnchorEditView", "idAnchor", "AnchorFullView", "", "", "idAnchor,idParent,Name,ItemNo", ""},
  {"CalendarEditView", "idCalendar", "CalendarFullView", "", "",
   "idCalendar,idAccount,LastChanged,Name,Color,ReadOnly,CalendarIndex,Selected,idEditor,ReadAccess,WriteAccess,"
   "Reminder,DisableReminders",
   ""},
};
}

const TItemTypeInfo& GetItemTypeInfo(TItemType ItemType)
{
  // Throws rather than reading past the table's end. The number replaces a %d in the language
  // text, hence replace and not arg, which looks for %1.
  if (ItemType >= ItemTypeCount)
    throw EItemTypeError(GetLangStr(UnknownItemTypeText).replace(QLatin1String("%d"), QString::number(ItemType)));
  // The table is static, so the reference stays valid after the call and callers need no copy.
  return ItemTypeInfos[ItemType];
}

QString EditViewSQL(TItemType ItemType, const char* Format)
{
  // An unknown type throws here, before any SQL is built.
  const TItemTypeInfo& Info = GetItemTypeInfo(ItemType);
  // Both names go in with one arg call, which fills %1 and %2 and leaves higher numbers for the
  // caller. For notes, "select %3 from %1 where %2=:P0" becomes "select %3 from NoteEditView where
  // idNote=:P0", and a further arg call then puts in %3. A pattern without %3 is complete as
  // returned.
  return QString::fromLatin1(Format).arg(QLatin1String(Info.EditView), QLatin1String(Info.IDField));
}
