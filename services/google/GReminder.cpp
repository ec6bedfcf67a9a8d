/*
 * Changes a reminder's method or minutes and notifies its owner only when the value really
 * differs.
 */
#include "services/google/GReminder.h"

const char* const ReminderMethodNames[2] = {"popup", "email"};

void TGReminder::SetMethod(TReminderMethod Value)
{
  if (Value == FMethod)
    return;
  FMethod = Value;
  FOnChange();
}

void TGReminder::SetMinutes(int32_t Value)
{
  if (Value == FMinutes)
    return;
  FMinutes = Value;
  FOnChange();
}
