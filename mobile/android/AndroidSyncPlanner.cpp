/*
 * Carries the category, the reminders and the completion between a phone item and a local task.
 * Pairs are only looked up in the category records passed in, so these must be loaded beforehand.
 */
#include "AndroidSyncPlanner.h"

#include <algorithm>

#include "model/items/SyncInfo.h"
#include "model/types/BaseTask.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"

namespace AndroidSyncPlanner
{
void ToLocal(const TSyncInfoList& Categories, int64_t PhoneCategory, const std::vector<TDateTime>& PhoneReminders,
             uint8_t PhoneCompletion, TBaseTask& Item)
{
  if (PhoneCategory <= 0)
    Item.GetCategory().SetidCategory(0);
  else if (const int index = Categories.IndexOfSyncInfo(false, PhoneCategory); index >= 0)
    Item.GetCategory().SetidCategory(static_cast<int32_t>(Categories.Get(index)->FidLocalRecord));
  TReminderList& reminders = Item.GetReminders();
  const size_t count = std::min(PhoneReminders.size(), MaxReminders);
  while (static_cast<size_t>(reminders.Count()) > count)
    reminders.Delete(reminders.Count() - 1);
  // Existing reminders are reused and get only a new time: with two here and three phone times,
  // two are overwritten and one is added.
  for (size_t i = 0; i < count; ++i)
  {
    TReminder* reminder =
      static_cast<int>(i) < reminders.Count() ? reminders.Items(static_cast<int>(i)) : reminders.AddNew();
    reminder->SetTime(PhoneReminders[i]);
  }
  // A phone 0 replaces a local 50, but leaves a negative local value alone; CopyToDoToPhone sends
  // such a value as 0, so it survives the return.
  if (PhoneCompletion != 0 || Item.FCompletion > 0)
    Item.SetCompletion(PhoneCompletion);
}

int64_t PhoneCategory(const TSyncInfoList& Categories, const TBaseTask& Item, int64_t Current)
{
  const int32_t category = Item.GetCategory().FidCategory;
  if (category == 0)
    return 0;
  const int index = Categories.IndexOfSyncInfo(true, category);
  return index < 0 ? Current : Categories.Get(index)->FidRecord;
}

std::vector<TDateTime> PhoneReminders(TBaseTask& Item)
{
  std::vector<TDateTime> reminders;
  TReminderList& local = Item.GetReminders();
  for (int i = 0; i < local.Count() && reminders.size() < MaxReminders; ++i)
    reminders.push_back(local.Items(i)->GetTime());
  return reminders;
}
}
