/*
 * Syncs categories and calendar events with the phone, driven by the arrival of calendar data. The
 * first arrival runs the categories to their end in a transaction of their own, then opens a
 * second one, lists the events of both sides and runs the merge's first phase. If that phase asks
 * for whole events, the handler requests them and returns, and the next arrival goes on with phase
 * two; otherwise phase two follows at once. The lists, records and merge are members because they
 * must survive that wait. Events find their categories and series parents through the sync
 * records, so categories come before events and masters before their exceptions.
 */
#include "AndroidSync.h"
#include "AndroidSyncLog.h"
#include "AndroidSyncRecords.h"
#include "AndroidSyncPlanner.h"

#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "mobile/protocol/PhoneSyncStatus.h"
#include "model/items/ItemUtils.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "sync/threads/SynchrThread.h"

// The calendar events of the Android engine: the categories whole in one pass, then the events
// of the profile's calendar that lie in the date window, in two phases, series masters first.
namespace
{
using AndroidSyncRecords::LocalOf;
using AndroidSyncRecords::PhoneOf;
constexpr int EventsStatusText = /*lang*/ 1032;
// The categories, the events' information, the events needed whole, the send.
constexpr int EventsSteps = 4;
// Version 10 itself counts as new. Below it event notes are plain text, and a category's index
// from the phone is not taken over.
constexpr int32_t HTMLNotesVersion = 10;
// Days either side of today when the profile gives none.
constexpr int DefaultDateRange = 9125;
// Categories below this id are the built-in ones, kept under the same ids on both sides.
constexpr int64_t FirstUserCategory = 100;

using AndroidSyncLog::Pair;

// A master is its own parent. An event with id 7 and parent 7 is a master, id 8 with parent 7
// belongs to its series, and parent 0 means a single event.
bool IsMaster(const TTask& Event)
{
  return Event.FidParent != 0 && Event.FidParent == Event.FidItem;
}

// An unchanged occurrence of a series: the phone makes its own from the master's rule.
bool IsPlainOccurrence(const TTask& Event)
{
  // A member whose FRepeating is not 1 differs from the rule and does go to the merge.
  return Event.FidParent != 0 && !IsMaster(Event) && Event.FRepeating == 1;
}

// Sets the occurrence count or the end date only when the range calls for it; the other keeps the
// value it had. The caller loads the rule before this and stores it after.
void RuleToLocal(const TAnSZELKEvent& Phone, TTaskRepeatInfo& Rule)
{
  using Range = TAnSZELKEventRecurrenceRange;
  // A start date of 0 means that the phone gave none, and the series then starts with the event
  // itself.
  Rule.SetStartDate(Phone.RecurrenceStartDate().Value() != 0 ? Phone.RecurrenceStartDate() : Phone.StartTime());
  Rule.SetRepeatType(static_cast<TRepeatType>(Phone.RecurrenceType()));
  Rule.SetRepeatEndType(Phone.RecurrenceRange() == Range::errOcurrences ? retOccurrence
                        : Phone.RecurrenceRange() == Range::errByDate   ? retDate
                                                                        : retNoEnd);
  if (Phone.RecurrenceRange() == Range::errOcurrences)
    Rule.SetOccurCount(std::max(Phone.RecurrenceOcurrences(), 1));
  else if (Phone.RecurrenceRange() == Range::errByDate)
    Rule.SetEndDate(Phone.RecurrenceEndDate());
  // A number of 0 is raised to 1, as the occurrence count is above.
  Rule.SetNumber(std::max<uint8_t>(Phone.RecurrenceNumber(), 1));
  Rule.SetDay(Phone.RecurrenceDay());
  Rule.SetWeekMask(Phone.RecurrenceWeekMask());
  Rule.SetWeekNumber(Phone.RecurrenceWeekNumber());
  Rule.SetWeekDay(Phone.RecurrenceWeekDay());
  Rule.SetMonth(Phone.RecurrenceMonth());
  // Comes last, since it has to see all the parts of the rule set above.
  Rule.UpdateDates();
}

// Sends the count and the end date whatever the range is; the range tells which of them holds.
void RuleToPhone(const TTaskRepeatInfo& Rule, TAnSZELKEvent& Phone)
{
  using Range = TAnSZELKEventRecurrenceRange;
  Phone.SetRecurrenceStartDate(Rule.GetStartDate());
  Phone.SetRecurrenceType(static_cast<uint8_t>(Rule.GetRepeatType()));
  Phone.SetRecurrenceOcurrences(Rule.GetOccurCount());
  Phone.SetRecurrenceEndDate(Rule.GetEndDate());
  Phone.SetRecurrenceRange(Rule.GetRepeatEndType() == retOccurrence ? Range::errOcurrences
                           : Rule.GetRepeatEndType() == retDate     ? Range::errByDate
                                                                    : Range::errNoEnd);
  Phone.SetRecurrenceNumber(Rule.GetNumber());
  Phone.SetRecurrenceDay(Rule.GetDay());
  Phone.SetRecurrenceWeekMask(Rule.GetWeekMask());
  Phone.SetRecurrenceWeekNumber(Rule.GetWeekNumber());
  Phone.SetRecurrenceWeekDay(Rule.GetWeekDay());
  Phone.SetRecurrenceMonth(Rule.GetMonth());
}

int DateRange(const TThreadParam& Param, const char* Key)
{
  // A missing or unreadable value gives 9125 days, but a stored 0 is a valid number and stays 0.
  bool ok = false;
  const int days = Param.FParams.Value(QString::fromLatin1(Key)).toInt(&ok);
  return ok ? days : DefaultDateRange;
}

// The last of the phone's categories with an id; -1 when none has it.
int CategoryIndex(const std::vector<TAnSZELKCategory*>& Phones, int64_t ID)
{
  for (int i = static_cast<int>(Phones.size()) - 1; i >= 0; --i)
    if (Phones[i]->ID() == ID)
      return i;
  return -1;
}

// A built-in category pairs by its id, a user's by its name.
bool IsSameCategory(const TAnSZELKCategory& Phone, const TCategory& Category)
{
  // Phone category 5 pairs only with local 5, whatever the names. Phone category 140 named Work
  // pairs with local 230 named Work, but not with a built-in category of that name.
  return Phone.ID() < FirstUserCategory
           ? Category.FidCategory == Phone.ID()
           : Category.FidCategory >= FirstUserCategory && Category.GetName() == Phone.Title();
}
}

void TAndroidSync::StartEvents()
{
  EndPhases(itTask);
  // The status starts before the request, so that the NextStep calls in OnZELKCalendarReceived
  // have these four steps to count through.
  TPhoneSyncStatus::StartKind(GetLangStr(EventsStatusText), EventsSteps);
  FAndroidServer->GetZELKCalendarInfo();
}

bool TAndroidSync::InWindow(TDateTime Start, TDateTime End) const
{
  // The window is open at its end, and an event that merely ends at its start is outside. With a
  // window from day 100 to day 200, an event 99 to 100 is out, 100 to 100 (no length) is in, 199
  // to 201 is in and 200 to 201 is out.
  return (End > FDateRangeFrom || (End == FDateRangeFrom && End == Start)) && Start < FDateRangeTo;
}

void TAndroidSync::CopyCategoryToLocal(const TAnSZELKCategory& Phone, TCategory& Category)
{
  if (Access::NoEditCategory)
    return;
  Category.SetName(Phone.Title());
  Category.SetColor(static_cast<TColor>(Phone.Color()));
  if (FAndroidServer->SyncVersion() >= HTMLNotesVersion)
    Category.SetIndex(Phone.Index());
}

void TAndroidSync::CopyCategoryToPhone(TCategory& Category, TAnSZELKCategory& Phone)
{
  Phone.SetTitle(Category.GetName());
  Phone.SetColor(static_cast<uint32_t>(Category.FColor));
  Phone.SetIndex(Category.FIndex);
  Phone.Store(true);
}

// Works in three passes whose order matters. The records pass settles what either side deleted and
// collects the local categories without a record, the phones pass pairs these with the phone's or
// adds what is new there, and the last one handles those still unpaired. Returns false only on
// cancel and leaves the rollback to the caller.
bool TAndroidSync::AutoSyncCategories()
{
  TAndroidServerExt& server = *FAndroidServer;
  TCategoryList& categories = *FCategories;
  TSyncInfoList& records = *FCategSyncInfo;
  Log(QStringLiteral("CategoriesSync"));
  categories.Load(1 << ctCategory);
  Log(QStringLiteral("CategoriesCount=%1").arg(categories.Count()));
  records.Load(server.ClientID(), CategoriesKind);
  Log(QStringLiteral("CategSyncInfoCount=%1").arg(records.Count()));
  std::vector<TAnSZELKCategory*> phones;
  for (int i = 0; i < server.ZELKCategoriesCount(); ++i)
    phones.push_back(server.GetZELKCategory(i));
  Log(QStringLiteral("CategoriesCount=%1").arg(phones.size()));
  std::vector<TCategory*> news;
  if (!CategoryRecordsPass(phones, news))
    return false;
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  if (!CategoryPhonesPass(phones, news))
    return false;
  Log(QStringLiteral("NewItems.Count %1").arg(news.size()));
  if (!SendNewCategories(news))
    return false;
  Log(QStringLiteral("CategoriesStore"));
  // Categories added from the phone were stored when made; this one takes in the edits the passes
  // made to the others.
  categories.Store(true);
  Log(QStringLiteral("CategoriesSync OK"));
  return true;
}

// Goes through the stored pairs and acts where one side has gone. If both are gone the record goes
// too, and if both exist the pair is left to CategoryPhonesPass. Takes phone categories out of
// Phones and fills News, so both lists are ready for the next pass only after this one.
bool TAndroidSync::CategoryRecordsPass(std::vector<TAnSZELKCategory*>& Phones, std::vector<TCategory*>& News)
{
  TAndroidServerExt& server = *FAndroidServer;
  TCategoryList& categories = *FCategories;
  TSyncInfoList& records = *FCategSyncInfo;
  std::vector<int64_t> dropped;
  // Runs backwards, because Delete and DropFromList take the current record out of the list.
  for (int i = records.Count() - 1; i >= 0; --i)
  {
    const TSyncInfo& record = *records.Get(i);
    const int index = CategoryIndex(Phones, record.FidRecord);
    // A record of local id 0 never lost its category.
    TCategory* category = categories.FindCategory(static_cast<int32_t>(record.FidLocalRecord));
    const bool localGone = record.FidLocalRecord != 0 && !category;
    if (index < 0 && localGone)
      records.Delete(i, true);
    else if (index < 0)
    {
      // The local side rules here: without its record the category lands in News below and is sent
      // to the phone again.
      if (FDirection == sdFromZELK)
        records.Delete(i, true);
      else if (FDeleteItems && category && !Access::NoEditCategory)
      {
        Log(QStringLiteral("DeleteCategory ") + QString::number(record.FidLocalRecord));
        categories.DeleteCategory(static_cast<int32_t>(record.FidLocalRecord), true);
        records.Delete(i, true);
      }
      else
      {
        // The category stays here without a partner. Its id is remembered so that the loop below
        // does not take it for a new one and send it back to the phone.
        dropped.push_back(record.FidLocalRecord);
        records.DropFromList(i);
      }
    }
    else if (localGone)
    {
      // The phone rules here: its category stays in Phones without a record, so the next pass adds
      // it to the local side again.
      if (FDirection == sdToZELK)
        records.Delete(i, true);
      else
      {
        if (FDeleteItems)
        {
          server.LogOut(QStringLiteral("Category.Delete ") + QString::number(Phones[index]->ID()));
          Phones[index]->Delete(true);
          records.Delete(i, true);
        }
        else
          records.DropFromList(i);
        // Taken out whether it was deleted on the phone or not; left in, the next pass would add
        // it here as new and undo the local deletion.
        Phones.erase(Phones.begin() + index);
      }
    }
    if (Cancelled())
      return false;
  }
  for (int i = 0; i < categories.Count(); ++i)
  {
    TCategory* category = categories.Items(i);
    if (records.IndexOfSyncInfo(true, category->FidCategory) < 0 &&
        std::find(dropped.begin(), dropped.end(), category->FidCategory) == dropped.end())
      News.push_back(category);
  }
  return true;
}

namespace
{
// A record is stored by the time of the category version the run handled, so that a change made
// in the millisecond of the store is later than the record.
void CategoryHandled(TSyncInfoList& Records, int Index, const TCategory& Category)
{
  Records.Get(Index)->SetHandledVersion(Category.FLastChanged, false);
}
}

// A phone category without a record is paired with one from News, added here, or deleted on the
// phone, as the direction and FDeleteItems say. One with a record is copied only if a side has
// changed since the record was stored.
bool TAndroidSync::CategoryPhonesPass(const std::vector<TAnSZELKCategory*>& Phones, std::vector<TCategory*>& News)
{
  TAndroidServerExt& server = *FAndroidServer;
  TCategoryList& categories = *FCategories;
  TSyncInfoList& records = *FCategSyncInfo;
  for (TAnSZELKCategory* phone : Phones)
  {
    // The flag picks the side to search: false goes by the phone's id, true, as in
    // CategoryRecordsPass, by the local id.
    const int index = records.IndexOfSyncInfo(false, phone->ID());
    if (index < 0)
    {
      auto found = std::find_if(News.rbegin(), News.rend(),
                                [&](TCategory* category) { return IsSameCategory(*phone, *category); });
      if (found == News.rend() && FDirection != sdFromZELK)
      {
        TCategory* category = categories.AddNew();
        // A built-in category keeps its id.
        if (phone->ID() < FirstUserCategory)
          category->SetidCategory(static_cast<int32_t>(phone->ID()));
        CopyCategoryToLocal(*phone, *category);
        // Stored before the record is added, which takes the category's id and its time of change.
        category->Store(true);
        server.LogOut(QStringLiteral("Add2 ") + Pair(phone->ID(), category->FidCategory));
        CategoryHandled(records, records.Add(phone->ID(), category->FidCategory, QString()), *category);
      }
      else if (found == News.rend() && FDeleteItems)
        phone->Delete(true);
      else if (found != News.rend())
      {
        TCategory* category = *found;
        // With two-way sync the later change wins. A category changed at 10:05 overwrites a phone
        // version of 10:03; with equal times the phone's version is taken.
        if (FDirection == sdFromZELK || (FDirection == sd2Way && category->FLastChanged > phone->UpdatedTime()))
        {
          server.LogOut(QStringLiteral("Add11 ") + Pair(phone->ID(), category->FidCategory));
          CopyCategoryToPhone(*category, *phone);
        }
        else
        {
          server.LogOut(QStringLiteral("Add12 ") + Pair(phone->ID(), category->FidCategory));
          CopyCategoryToLocal(*phone, *category);
        }
        CategoryHandled(records, records.Add(phone->ID(), category->FidCategory, QString()), *category);
        // Turns the reverse iterator into a forward one at the same element: next(found).base()
        // points to what found points to. The category leaves News so that no other phone category
        // pairs with it and SendNewCategories does not send it as well.
        News.erase(std::next(found).base());
      }
    }
    else
    {
      TSyncInfo& record = *records.Get(index);
      if (TCategory* category = categories.FindCategory(static_cast<int32_t>(record.FidLocalRecord)))
      {
        // The phone's time must pass the record's by more than the tolerance, while for the local
        // one any later time counts.
        const bool phoneChanged = phone->UpdatedTime() - record.FLastChanged > TEventMerge::PhoneChangeTolerance;
        const bool localChanged = category->FLastChanged > record.FLastChanged;
        if (phoneChanged || localChanged)
        {
          // If both sides changed, two-way sync keeps the local version. With one-way sync the
          // source is copied even when only the target changed, which undoes the target's change.
          if (FDirection == sdFromZELK || (FDirection == sd2Way && localChanged))
          {
            server.LogOut(QStringLiteral("Copy1 ") + Pair(category->FidCategory, phone->ID()));
            CopyCategoryToPhone(*category, *phone);
          }
          else
          {
            server.LogOut(QStringLiteral("Copy2 ") + Pair(phone->ID(), category->FidCategory));
            CopyCategoryToLocal(*phone, *category);
          }
          record.FChanged = true;
          CategoryHandled(records, index, *category);
        }
      }
    }
    if (Cancelled())
      return false;
  }
  return true;
}

// What is left in News has no partner on the phone. It is sent there, unless the phone is the only
// source: then it is deleted here if FDeleteItems and the access rights allow it, and otherwise
// stays without a record.
bool TAndroidSync::SendNewCategories(const std::vector<TCategory*>& News)
{
  TAndroidServerExt& server = *FAndroidServer;
  TCategoryList& categories = *FCategories;
  TSyncInfoList& records = *FCategSyncInfo;
  for (TCategory* category : News)
  {
    if (FDirection != sdToZELK)
    {
      TAnSZELKCategory* phone = server.NewZELKCategory();
      // A built-in category goes under its own id.
      if (category->FidCategory < FirstUserCategory)
        phone->SetID(category->FidCategory);
      server.LogOut(QStringLiteral("Add3 ") + QString::number(category->FidCategory));
      CopyCategoryToPhone(*category, *phone);
      CategoryHandled(records, records.Add(phone->ID(), category->FidCategory, QString()), *category);
    }
    else if (FDeleteItems && !Access::NoEditCategory)
    {
      Log(QStringLiteral("DeleteCategory ") + QString::number(category->FidCategory));
      categories.DeleteCategory(category->FidCategory, true);
    }
    if (Cancelled())
      return false;
  }
  return true;
}

// Gives the calendar to sync: the one in the profile while it still exists, otherwise the default
// one, which is then written to the profile. In that second case the old pairs are deleted and
// Switched tells the caller to empty its own list of them. A missing value reads as 0 and takes
// the same path.
int32_t TAndroidSync::EventsCalendar(bool& Switched)
{
  Switched = false;
  const QString key = QString::fromLatin1(CalendarKey);
  const int32_t stored = FThreadParam.FParams.Value(key).toInt();
  if (stored != 0 && ItemIsStored(FDB, stored))
    return stored;
  const int32_t calendar = GetDefaultCalendar(FDB, 1, true);
  FThreadParam.FParams.SetValue(key, QString::number(calendar));
  FThreadParam.Store(true);
  // The pairs were of the events of another calendar: kept, they would pair or delete events
  // of this one.
  FDB.ExecWriteSQL(1,
                   QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2 and idDatabase=%3")
                     .arg(static_cast<int>(stAndroid))
                     .arg(FAndroidServer->ClientID())
                     .arg(EventsKind),
                   true);
  Log(QStringLiteral("Calendar %1").arg(calendar));
  Switched = true;
  return calendar;
}

void TAndroidSync::CopyEventToLocal(const TAnSZELKEvent& Phone, TTask& Event)
{
  // A read-only event keeps everything, its series and attachments included.
  if (Event.GetReadOnly())
    return;
  Event.SetAllDay(Phone.AllDay());
  Event.SetStartTime(Phone.StartTime());
  Event.SetEndTime(Phone.EndTime());
  Event.SetTitle(Phone.Title());
  Event.SetLocation(Phone.Location());
  if (FAndroidServer->SyncVersion() < HTMLNotesVersion)
    Event.SetText(Phone.Notes());
  else
    Event.SetTextHTML(Phone.Notes());
  // The wire item holds the priority on the vault's scale already.
  Event.SetPriority(Phone.Priority());
  Event.SetExclusive(Phone.Exclusive());
  AndroidSyncPlanner::ToLocal(*FCategSyncInfo, Phone.CategoryID(), Phone.Reminders(), Phone.Completion(), Event);
  using State = TAnSZELKEventRepeatState;
  // An event that is its own parent on the phone becomes a master here. For another member the
  // parent is looked up in the records, so its master must already be paired; if it is not, the
  // parent stays as it was.
  if (Phone.RepeatState() != State::erpSingleEvent)
  {
    if (Phone.ParentID() == Phone.ID())
    {
      Event.SetidParent(Event.FidItem);
      // A type the rule does not know leaves the series as it is rather than guess one.
      if (Phone.RepeatState() == State::erpRepeatingEvent && Phone.RecurrenceType() <= rtWorkDays)
      {
        // Loaded before it is changed, because RuleToLocal does not set every part and the store
        // would otherwise write blanks for the rest.
        TTaskRepeatInfo& rule = Event.GetRepeatInfo();
        rule.Load();
        RuleToLocal(Phone, rule);
        rule.Store(true);
      }
    }
    else if (const int64_t parent = LocalOf(*FEventSyncInfo, Phone.ParentID()))
      Event.SetidParent(parent);
  }
  Event.SetTags(Phone.Tags());
  Event.SetRepeating(static_cast<int8_t>(Phone.RepeatState()));
  CopyAttachmentsToLocal(Phone, Event.FidItem);
}

// An exception gets the phone's id of its master from the records. If the master is not paired yet
// the parent is not set, which is why masters are merged first.
void TAndroidSync::CopyEventToPhone(TTask& Event, TAnSZELKEvent& Phone)
{
  Phone.SetCategoryID(AndroidSyncPlanner::PhoneCategory(*FCategSyncInfo, Event, Phone.CategoryID()));
  Phone.SetAllDay(Event.GetAllDay());
  Phone.SetStartTime(Event.FStartTime);
  Phone.SetEndTime(Event.FEndTime);
  Phone.SetTitle(Event.GetTitle());
  Phone.SetLocation(Event.FLocation);
  // A negative completion is raised to 0 before the cast; as an unsigned byte -1 would become 255.
  Phone.SetCompletion(static_cast<uint8_t>(std::max<int>(Event.FCompletion, 0)));
  Phone.SetNotes(FAndroidServer->SyncVersion() < HTMLNotesVersion ? Event.FText : Event.GetTextHTML());
  Phone.SetPriority(Event.FPriority);
  Phone.SetExclusive(Event.FExclusive);
  Phone.SetReminders(AndroidSyncPlanner::PhoneReminders(Event));
  const int8_t repeating = Event.GetRepeating();
  // Kept within the three states the phone knows: 5 becomes 2.
  Phone.SetRepeatState(static_cast<TAnSZELKEventRepeatState>(std::clamp<int8_t>(repeating, 0, 2)));
  if (repeating == 0)
    Phone.SetRecurrenceType(TAnSZELKEvent::NoRecurrence);
  else if (IsMaster(Event))
  {
    // Its own id as parent is the mark by which CopyEventToLocal knows a master.
    Phone.SetParentID(Phone.ID());
    // A master changed on its own day is still the series' holder of the rule.
    TTaskRepeatInfo& rule = Event.GetRepeatInfo();
    // No start date means that the rule is not loaded yet. If there is still none after loading,
    // the event is sent without a recurrence.
    if (rule.GetStartDate().IsNone())
      rule.Load();
    if (!rule.GetStartDate().IsNone())
      RuleToPhone(rule, Phone);
    else
      Phone.SetRecurrenceType(TAnSZELKEvent::NoRecurrence);
  }
  else if (const int64_t parent = PhoneOf(*FEventSyncInfo, Event.FidParent))
    Phone.SetParentID(parent);
  Phone.SetTags(Event.GetTags());
  CopyAttachmentsToPhone(Event.FidItem, Phone);
  Phone.Store(true);
}

// The callbacks look up FEvents, the records and the server when they run, so all of these have to
// last until phase two is over, across the wait for whole events.
void TAndroidSync::MakeEventMerge()
{
  TAndroidServerExt& server = *FAndroidServer;
  FEventMerge = std::make_unique<TEventMerge>();
  TEventMerge& merge = *FEventMerge;
  merge.Direction = FDirection;
  merge.DeleteItems = FDeleteItems;
  merge.ConflictReplace = FConflictReplace;
  merge.FindLocal = [this](int64_t id) { return static_cast<TTask*>(FEvents->FindItem(id)); };
  merge.AddLocal = [this] { return FEvents->AddNew(); };
  // The phone's master stands for its series there: the phone deleting it deleted the series.
  // An exception deleted there is one occurrence here.
  merge.DeleteLocal = [this](TTask& event) {
    // A read-only event is neither deleted nor taken off the list.
    if (event.GetReadOnly())
      return;
    DeleteTask(&event, IsMaster(event) ? tdtSerie : tdtThis, true, true);
    // Taken off the list as well, so that the store after phase two does not meet it. The index is
    // looked up at this moment, since earlier deletions shift it.
    FEvents->Delete(FEvents->IndexOf(&event));
  };
  // The other members stay in the list, unchanged and so never written again: the merge may
  // still hold them.
  merge.DeleteLocalWhole = [](TTask& event) {
    if (!event.GetReadOnly())
      DeleteTask(&event, tdtSerie, true, true);
  };
  merge.NewPhone = [&server] { return server.NewZELKEvent(); };
  merge.CopyToLocal = [this](const TAnSZELKEvent& phone, TTask& event) { CopyEventToLocal(phone, event); };
  merge.CopyToPhone = [this](TTask& event, TAnSZELKEvent& phone) { CopyEventToPhone(event, phone); };
  // Start, end and title must all match; a difference in place or notes does not keep two events
  // from pairing.
  merge.IsEqual = [](const TAnSZELKEvent& phone, TTask& event) {
    return phone.StartTime() == event.FStartTime && phone.EndTime() == event.FEndTime &&
           phone.Title() == event.GetTitle();
  };
  merge.DescribeConflict = [](TAnSZELKEvent& phone, TSyncItems& conflict) {
    conflict.Title2 = phone.Title();
    conflict.Text2 = QStringList{phone.Title(), phone.Location(), phone.Notes()}.join(QStringLiteral("\r\n"));
    conflict.Event = &phone;
  };
  // Both sides go through the same InWindow, so two events with the same times are either both in
  // scope or both out.
  merge.LocalInScope = [this](TTask& event) { return InWindow(event.FStartTime, event.FEndTime); };
  merge.PhoneInScope = [this](const TAnSZELKEvent& phone) { return InWindow(phone.StartTime(), phone.EndTime()); };
  merge.LogOut = [&server](const QString& line) { server.LogOut(line); };
  merge.Log = [this](const QString& line) { Log(line); };
  merge.Cancelled = [this] { return Cancelled(); };
}

// Can run twice for one sync. The first run may return with the events' transaction still open and
// the merge half done; the second then skips the first-step block and finishes them. A cancel or
// an exception met here rolls back.
void TAndroidSync::OnZELKCalendarReceived()
{
  if (Cancelled())
  {
    Rollback();
    return;
  }
  TAndroidServerExt& server = *FAndroidServer;
  try
  {
    if (FirstStep(itTask))
    {
      FCategories = std::make_unique<TCategoryList>(FDB);
      FCategSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FDB.StartTransaction(1);
      if (!AutoSyncCategories())
      {
        Rollback();
        return;
      }
      // Committed before the events begin, so a later rollback of the events leaves the categories
      // in place.
      FDB.CommitTransaction(1);
      Log(QStringLiteral("CalendarsStore"));
      server.BatchStoreZELKCalendar(true);
      if (Cancelled())
      {
        Rollback();
        return;
      }
      // Comes after the phone's batch and the cancel check, so a run cancelled there does not
      // reach this store.
      FCategSyncInfo->Store(false, false);
      TPhoneSyncStatus::NextStep();

      // The time of day is cut off. At 45000.73 today is 45000, and with 30 days either side the
      // window runs from 44970 up to, but not including, 45030.
      const TDateTime today(static_cast<double>(static_cast<int64_t>(Clock::Now().Value())));
      FDateRangeFrom = today - DateRange(FThreadParam, "DateRangeFrom");
      FDateRangeTo = today + DateRange(FThreadParam, "DateRangeTo");
      FEvents = std::make_unique<TTaskList>(FDB);
      FEventSyncInfo = std::make_unique<TSyncInfoList>(FDB, stAndroid);
      FDB.StartTransaction(1);
      Log(QStringLiteral("TasksSync1"));
      bool switched = false;
      const int32_t calendar = EventsCalendar(switched);
      FEventSyncInfo->Load(server.ClientID(), EventsKind);
      // The rows' delete is not committed yet: the list read them.
      if (switched)
        FEventSyncInfo->Clear();
      FEvents->LoadCalendar(calendar);
      FEvents->SetDefaultidCalendar(calendar);
      // The events the program derives from contacts' dates stay off the phone, and so do
      // the unchanged occurrences of a series, which the master's rule makes there; series
      // masters go first.
      std::vector<TTask*> locals, masters;
      for (int i = 0; i < FEvents->Count(); ++i)
      {
        TTask* event = FEvents->Items(i);
        if (event->FidContact != 0 || IsPlainOccurrence(*event))
          continue;
        (IsMaster(*event) ? masters : locals).push_back(event);
      }
      // Masters go in front because CopyEventToPhone finds an exception's parent through the
      // record of its master.
      locals.insert(locals.begin(), masters.begin(), masters.end());
      std::vector<TAnSZELKEvent*> phones;
      // Items already marked as deleted are left out, so to the merge they look the same as items
      // the phone does not have.
      for (int i = 0; i < server.ZELKEventsCount(); ++i)
        if (!server.GetZELKEvent(i)->Deleted())
          phones.push_back(server.GetZELKEvent(i));
      Log(QStringLiteral("TasksCount=%1").arg(locals.size()));
      Log(QStringLiteral("SyncInfoCount=%1").arg(FEventSyncInfo->Count()));
      Log(QStringLiteral("ZELKEventsCount=%1").arg(phones.size()));
      StartAttachments(itTask);
      MakeEventMerge();
      const QString load = FEventMerge->Phase1(locals, phones, *FEventSyncInfo);
      if (Cancelled())
      {
        Rollback();
        return;
      }
      Log(QStringLiteral("TasksSync1 OK"));
      TPhoneSyncStatus::NextStep();
      // An empty text means that no event is needed whole, and phase two follows in this same
      // call. Otherwise the state is set to waiting before the request goes out.
      if (!load.isEmpty())
      {
        AwaitWhole(itTask);
        server.GetZELKCalendar(false, load);
        return;
      }
    }
    // Both ways meet here: straight from phase one, or on the arrival of the whole events.
    EndPhases(itTask);
    // The events are stored through the callback, still inside the transaction opened in the first
    // step.
    if (!MergePhase2(FEventMerge.get(), QStringLiteral("Tasks"), EventsStatusText,
                     [this] { FEvents->Store(true, true); }))
    {
      Rollback();
      return;
    }
    if (!PushAndCommit(itTask, QStringLiteral("AnSCalendarStore"), [&server] { server.BatchStoreZELKCalendar(true); },
                       *FEventSyncInfo, {FEventSyncInfo.get()}))
      return;
  }
  catch (...)
  {
    // Rolls back and passes the exception on, so that no transaction stays open behind it.
    Rollback();
    throw;
  }
  // Reached only when phase two and the push have both succeeded; all the other ways out return or
  // throw before it.
  KindDone(itTask);
}
