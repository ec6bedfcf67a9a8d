// The Graph client's calendars, contact folders and contacts, To Do lists and tasks, and the
// master categories.
#include "services/graph/OutlookCom.h"

#include "services/graph/OCLists.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using OCLists::Drop;
using OCLists::DropID;
using OCLists::FindByID;

namespace
{
const QByteArray JSONType = "application/json; charset=UTF-8";
}

void TOutlookCom::LoadCategories()
{
  // Destroys the listed objects, so pointers handed out earlier by GetCategory or NewCategory end
  // here. The empty delta token below asks for a plain load, which leaves token unused.
  FCategories.clear();
  QString token;
  InternalLoad(oclkCategories, QString(), token, QString(), QString());
}

TOCCategory* TOutlookCom::NewCategory(const QString& DisplayName, TOCColorPreset Color)
{
  FCategories.push_back(std::make_unique<TOCCategory>(*this));
  TOCCategory* category = FCategories.back().get();
  category->SetDisplayName(DisplayName);
  category->SetColor(Color);
  return category;
}

void TOutlookCom::DeleteCategory(TOCCategory* Category, bool LocalItemOnly)
{
  if (!Category)
    return;
  // The service comes first: when DeleteItem throws, the category stays listed. One without an id
  // was never stored, so it is only dropped locally.
  if (!LocalItemOnly && !Category->ID().isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/outlook/masterCategories/") + Category->ID()));
  Drop(FCategories, Category);
}

namespace
{
// Shared by the create, reread and change requests, so that ParseJSON gets the same set of fields
// from each of them.
const QString CalendarSelect = QStringLiteral("$select=id,name,canEdit,changeKey,color,hexColor");
}

TOCCalendar* TOutlookCom::GetCalendar(const QString& ID) const
{
  return FindByID(FCalendars, ID);
}

void TOutlookCom::LoadCalendars()
{
  FCalendars.clear();
  QString token;
  InternalLoad(oclkCalendars, QString(), token, QString(), QString());
}

TOCCalendar* TOutlookCom::CreateCalendar(const QString& Name, TOCCalendarColor Color)
{
  // The inner braces form a key and value pair, which makes this an object with one member rather
  // than an array of two strings.
  json body{{"name", Name.toStdString()}};
  if (Color != occcNoColor && !OCCalendarColorName(Color).isEmpty())
    body["color"] = OCCalendarColorName(Color).toStdString();
  // Call does not reset the cancel state as Send does. Resetting it once for both requests keeps a
  // cancel made between them from being wiped out before the second.
  FCancel = false;
  FHTTP.ResetCancel();
  const TOAuthAnswer created = Call("POST", GraphURL(QStringLiteral("/me/calendars?") + CalendarSelect),
                                    QByteArray::fromStdString(body.dump(2, ' ', true)), JSONType);
  if (created.Status != 200 && created.Status != 201)
    return nullptr;
  FCalendars.push_back(std::make_unique<TOCCalendar>(*this));
  TOCCalendar* calendar = FCalendars.back().get();
  calendar->ParseJSON(created.Body);
  // The calendar is already listed at this point. If the reread throws, it stays in the list with
  // the values of the create reply.
  const TOAuthAnswer again =
    Call("GET", GraphURL(QStringLiteral("/me/calendars/") + calendar->ID() + QLatin1Char('?') + CalendarSelect));
  if (again.Status == 200 || again.Status == 201)
    calendar->ParseJSON(again.Body);
  return calendar;
}

void TOutlookCom::ChangeCalendar(TOCCalendar* Calendar, const QString& Name, TOCCalendarColor Color)
{
  if (!Calendar)
    return;
  const bool nameChanged = Name != Calendar->Name();
  // A colour without a service name cannot be sent, so it counts as unchanged. With the same name
  // and such a colour, nothing is sent at all.
  const bool colorChanged = Color != occcNoColor && Color != Calendar->Color() && !OCCalendarColorName(Color).isEmpty();
  if (!nameChanged && !colorChanged)
    return;
  json body = json::object();
  if (nameChanged)
    body["name"] = Name.toStdString();
  if (colorChanged)
    body["color"] = OCCalendarColorName(Color).toStdString();
  const QByteArray reply =
    StoreItem("PATCH", GraphURL(QStringLiteral("/me/calendars/") + Calendar->ID() + QLatin1Char('?') + CalendarSelect),
              QByteArray::fromStdString(body.dump(2, ' ', true)));
  // The listed object takes its new values only from the reply, so after an empty reply it still
  // shows the old name and colour. It is updated in place, and pointers to it stay valid.
  if (!reply.isEmpty())
    Calendar->ParseJSON(reply);
}

void TOutlookCom::DeleteCalendar(TOCCalendar* Calendar, bool LocalItemOnly)
{
  if (!Calendar)
    return;
  if (!LocalItemOnly && !Calendar->ID().isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/calendars/") + Calendar->ID()));
  Drop(FCalendars, Calendar);
}

void TOutlookCom::DeleteCalendarByID(const QString& ID)
{
  // Works from the id alone, so the calendar need not be listed. An error of the service leaves
  // the list untouched.
  DeleteItem(GraphURL(QStringLiteral("/me/calendars/") + ID));
  DropID(FCalendars, ID);
}

TOCContactFolder* TOutlookCom::GetContactFolder(const QString& ID) const
{
  return FindByID(FContactFolders, ID);
}

void TOutlookCom::LoadContactFolders()
{
  FContactFolders.clear();
  QString token;
  InternalLoad(oclkContactFolders, QString(), token, QString(), QString());
}

TOCTaskFolder* TOutlookCom::GetTaskFolder(const QString& ID) const
{
  return FindByID(FTaskFolders, ID);
}

void TOutlookCom::LoadTaskFolders()
{
  FTaskFolders.clear();
  QString token;
  InternalLoad(oclkTaskFolders, QString(), token, QString(), QString());
}

TOCTaskFolder* TOutlookCom::CreateTaskFolder(const QString& AName)
{
  const QByteArray reply =
    StoreItem("POST", GraphURL(QStringLiteral("/me/todo/lists")),
              QByteArray::fromStdString(json{{"displayName", AName.toStdString()}}.dump(2, ' ', true)));
  // The list object is made only after a reply came, so a cancelled request leaves no blank entry
  // behind.
  if (reply.isEmpty())
    return nullptr;
  FTaskFolders.push_back(std::make_unique<TOCTaskFolder>(*this));
  FTaskFolders.back()->ParseJSON(reply);
  return FTaskFolders.back().get();
}

void TOutlookCom::RenameTaskFolder(TOCTaskFolder* TaskFolder, const QString& NewName)
{
  // An unchanged name sends nothing. Otherwise the new name shows locally once the reply has been
  // parsed.
  if (!TaskFolder || NewName == TaskFolder->Name())
    return;
  const QByteArray reply =
    StoreItem("PATCH", GraphURL(QStringLiteral("/me/todo/lists/") + TaskFolder->ID()),
              QByteArray::fromStdString(json{{"displayName", NewName.toStdString()}}.dump(2, ' ', true)));
  if (!reply.isEmpty())
    TaskFolder->ParseJSON(reply);
}

void TOutlookCom::DeleteTaskFolder(TOCTaskFolder* TaskFolder, bool LocalItemOnly)
{
  if (!TaskFolder)
    return;
  if (!LocalItemOnly && !TaskFolder->ID().isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/todo/lists/") + TaskFolder->ID()));
  Drop(FTaskFolders, TaskFolder);
}

void TOutlookCom::DeleteTaskFolderByID(const QString& ID)
{
  DeleteItem(GraphURL(QStringLiteral("/me/todo/lists/") + ID));
  DropID(FTaskFolders, ID);
}

TOCTask* TOutlookCom::GetTask(const QString& ID) const
{
  return FindByID(FTasks, ID);
}

void TOutlookCom::LoadTasks(const QString& FolderID)
{
  FTasks.clear();
  QString token;
  InternalLoad(oclkTasks, FolderID, token, QString(), QString());
}

QString TOutlookCom::LoadTasksSync(const QString& FolderID, const QString& DeltaToken)
{
  QString token;
  // An empty token would mean a plain load without a next token, so it becomes "empty", which
  // starts a first delta run. For example, "" is passed on as "empty", while a token from an
  // earlier run goes through as it is.
  InternalLoad(oclkTasks, FolderID, token, QString(), DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken);
  // Still empty when the run did not reach its end; the caller should then keep its earlier token.
  return token;
}

TOCTask* TOutlookCom::NewTask(const QString& FolderID)
{
  // Nothing is sent here: the task has no id yet, so its Store will post it into the list
  // FolderID. The vector holds pointers, so tasks handed out earlier stay valid when it grows.
  FTasks.push_back(std::make_unique<TOCTask>(*this, FolderID));
  return FTasks.back().get();
}

void TOutlookCom::DeleteTask(TOCTask* Task, bool LocalItemOnly)
{
  if (!Task)
    return;
  // The address needs both ids, and the list's id comes from the task itself.
  if (!LocalItemOnly && !Task->ID().isEmpty())
    DeleteItem(
      GraphURL(QStringLiteral("/me/todo/lists/") + Task->ParentFolderID() + QStringLiteral("/tasks/") + Task->ID()));
  Drop(FTasks, Task);
}

TOCTask* TOutlookCom::LoadTask(const QString& FolderID, const QString& TaskID)
{
  TOCTask* task = GetTask(TaskID);
  const QByteArray reply =
    GetItem(GraphURL(QStringLiteral("/me/todo/lists/") + FolderID + QStringLiteral("/tasks/") + TaskID));
  // A task that was already listed is returned unchanged here, so a result that is not null does
  // not prove a fresh read. Null comes back only when the task was not listed either.
  if (reply.isEmpty())
    return task;
  if (!task)
    task = NewTask(FolderID);
  task->ParseJSON(reply);
  return task;
}

void TOutlookCom::DeleteTaskByID(const QString& FolderID, const QString& ID)
{
  // Without the list's id no address can be formed, so the task is then dropped locally and stays
  // on the service.
  if (!FolderID.isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/todo/lists/") + FolderID + QStringLiteral("/tasks/") + ID));
  DropID(FTasks, ID);
}

void TOutlookCom::DeleteEventByID(const QString& ID)
{
  DeleteItem(GraphURL(QStringLiteral("/me/events/") + ID));
  // The event is addressed by its id without a calendar, so every listed calendar is asked to drop
  // it.
  for (const auto& calendar : FCalendars)
    calendar->DropEvents(ID);
}

TOCContact* TOutlookCom::GetContact(const QString& ID) const
{
  return FindByID(FContacts, ID);
}

void TOutlookCom::LoadContacts(const QString& FolderID)
{
  FContacts.clear();
  QString token;
  InternalLoad(oclkContacts, FolderID, token, QString(), QString());
}

QString TOutlookCom::LoadContactsSync(const QString& FolderID, const QString& DeltaToken)
{
  QString token;
  // FContacts is not cleared first, unlike in LoadContacts, because a delta run brings only the
  // changes since its token.
  InternalLoad(oclkContacts, FolderID, token, QString(), DeltaToken.isEmpty() ? QStringLiteral("empty") : DeltaToken);
  return token;
}

TOCContact* TOutlookCom::LoadContact(const QString& ContactID)
{
  TOCContact* contact = GetContact(ContactID);
  const QByteArray reply = GetItem(GraphURL(QStringLiteral("/me/contacts/") + ContactID));
  if (reply.isEmpty())
    return contact;
  // A new entry is added only once there is something to parse. A listed contact is refilled in
  // place, so pointers to it stay valid.
  if (!contact)
    contact = NewContact();
  contact->ParseJSON(reply);
  return contact;
}

TOCContact* TOutlookCom::NewContact()
{
  FContacts.push_back(std::make_unique<TOCContact>(*this));
  return FContacts.back().get();
}

void TOutlookCom::DeleteContact(TOCContact* Contact, bool LocalItemOnly)
{
  if (!Contact)
    return;
  // A contact from NewContact that was never stored has no id, and there is nothing to delete on
  // the service.
  if (!LocalItemOnly && !Contact->ID().isEmpty())
    DeleteItem(GraphURL(QStringLiteral("/me/contacts/") + Contact->ID()));
  Drop(FContacts, Contact);
}

void TOutlookCom::DeleteContactByID(const QString& ID)
{
  // If this throws, for instance because the service no longer knows the id, the line below is not
  // reached and a listed contact stays.
  DeleteItem(GraphURL(QStringLiteral("/me/contacts/") + ID));
  DropID(FContacts, ID);
}
