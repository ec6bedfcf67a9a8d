#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"

class TBaseTask;
class TSyncInfoList;

// What calendar events and to-dos of the Android engine copy alike: the category through the
// category records, the reminders (at most five) and the completion.
namespace AndroidSyncPlanner
{
// A phone item keeps at most this many reminders.
constexpr size_t MaxReminders = 5;

// A phone category of 0 or below clears the item's; an unpaired one leaves it. Reminders past
// the phone's go, the others take the phone's times. A completion of 0 is taken only from an
// item that had one.
void ToLocal(const TSyncInfoList& Categories, int64_t PhoneCategory, const std::vector<TDateTime>& PhoneReminders,
             uint8_t PhoneCompletion, TBaseTask& Item);
// The phone category of the item: 0 for none, the paired one, else Current.
int64_t PhoneCategory(const TSyncInfoList& Categories, const TBaseTask& Item, int64_t Current);
std::vector<TDateTime> PhoneReminders(TBaseTask& Item);
}
