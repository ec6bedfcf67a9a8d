#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "model/items/SyncFingerprint.h"
#include "sync/cloud/EventCopy.h"

class TCDTask;
class TSyncInfoList;
class TToDo;

// How a to-do of the vault and a VTODO resource of the cloud's CalDAV collection stand for each
// other. What events and to-dos share travels as for events; the rest is the to-do's own:
// start and due of one value type, completion, priority, absolute reminders, the rule, the list
// and the parent, the custom field values and the assignees. A resource is edited in place, so
// that what other clients wrote (and field values this vault does not know) stays.
namespace CloudToDos
{
// The sync records' partitions of to-do lists and of to-dos.
inline constexpr int32_t ListsSyncInfoDatabase = -2;
inline constexpr int32_t SyncInfoDatabase = -4;

inline constexpr const char* ListProp = "X-ZELK-IDLIST";
inline constexpr const char* ParentProp = "X-ZELK-IDPARENT";
inline constexpr const char* ExpandedProp = "X-ZELK-EXPANDED";
inline constexpr const char* IndexProp = "X-ZELK-INDEX";
inline constexpr const char* ShowInCalendarProp = "X-ZELK-SHOWINCALENDAR";
inline constexpr const char* FloatProp = "X-ZELK-FLOAT";
inline constexpr const char* AssigneesProp = "X-ZELK-ASSIGNEES";
// Followed by a remote field id: a text field's formatted value ("X-ZELK-" and the id: another
// field's value).
inline constexpr const char* FieldHTMLProp = "X-ZELK-HTML-";
// Written in this letter case; read in any.
inline constexpr const char* TagsProp = "X-ZELK-Tags";
// A to-do carries at most this many reminders each way.
inline constexpr int MaxReminders = 5;

// What a to-do names through the pairs of other kinds and of its own.
struct TToDoPairs
{
  CloudEvents::TEventCategories Categories;
  // The to-do lists' records, and the remote id of the default list (0: none), which a resource
  // without a list property belongs to.
  const TSyncInfoList* Lists = nullptr;
  int32_t DefaultRemoteList = 0;
  // When each list has a collection of its own: the list of the collection at hand, which every
  // to-do that comes from it belongs to, whatever list property it carries (0: the one
  // collection of every list, where the property names the list).
  int32_t CollectionList = 0;
  // The to-do field definitions' records: a value travels only for a field that has one.
  const TSyncInfoList* Fields = nullptr;
  // The contacts' records; none: the assignees are not carried.
  const TSyncInfoList* Contacts = nullptr;
  // The resource's UID of the to-do with that local id ("" when it has no resource), and the
  // local id of the to-do of the resource with that UID (0 when there is none).
  std::function<QString(int64_t idLocal)> UIDOf;
  std::function<int64_t(const QString& UID)> LocalOf;
  // Reminders go out as e-mail alarms when the collection's address holds this host (a
  // service whose clients show no pop-up alarms); empty: never.
  QString EmailReminderHost;
};

// The vault's priority (-2 … 3) as iCalendar's (1 highest … 9 lowest, 0 none), and back.
int PriorityToICal(int Local);
int PriorityFromICal(int Remote);

// The to-do into the resource. Start and due are written as dates when neither has a time of
// day, else both as date-times (a day without time as its floating midnight, so that it stays
// that day in every zone). Of the field properties only those of fields this vault's records
// show as no longer in use are removed: another vault's fields stay as they are.
void CopyToDo(TToDo& ToDo, TCDTask& Task, const TToDoPairs& Pairs);

// What a copy into the vault leaves to the store: the to-do's rule is stored with it, or, when
// the resource has none while the to-do had one, removed.
enum class TRuleChange
{
  None,
  Remove,
};

// The resource into the to-do, limited to Keys (names of ToDoValues; empty: all). A completed
// resource arrives at 100 %; another client's PERCENT-COMPLETE counts while the vault's own
// completion property is absent. A parent that cannot be found leaves the to-do at the top.
TRuleChange CopyToDo(const TCDTask& Task, TToDo& ToDo, const TToDoPairs& Pairs, const QStringList& Keys = {});

// The values the mapping carries, read off a resource, in one form for both sides; a to-do's
// are those of a resource it was copied into.
TSyncFingerprint::TValues ToDoValues(const TCDTask& Task, const TToDoPairs& Pairs);
TSyncFingerprint::TValues LocalToDoValues(TToDo& ToDo, const TToDoPairs& Pairs);

// The value the to-do's assignees (their local contact ids) go up as, in the form of
// ToDoValues ("Assignees"): the paired contacts' remote ids, sorted.
QString AssigneesValue(const QStringList& Assignees, const TToDoPairs& Pairs);

// Whether the vault takes in the resource's property Name: not the value of a field this vault's
// records do not pair (another vault's field), which stays as that vault wrote it.
bool KnownProperty(const QString& Name, const TToDoPairs& Pairs);

// A resource and a to-do that met without a sync record are one: same start, due and title,
// in lists and under parents that are pairs.
bool IsEqual(const TCDTask& Task, TToDo& ToDo, const TToDoPairs& Pairs);

// The completion a resource stands for: 100 when completed, else the vault's own property, else
// another client's PERCENT-COMPLETE, else -1 (none).
int RemoteCompletion(const TCDTask& Task);
// The UID of the resource's parent (RELATED-TO, else the vault's own property), "" for none.
QString RemoteParentUID(const TCDTask& Task);
}
