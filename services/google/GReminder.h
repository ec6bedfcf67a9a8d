#pragma once

#include <cstdint>
#include <functional>

// How a reminder reaches the user; written as "popup" and "email".
enum TReminderMethod
{
  rmPopUp,
  rmEmail
};
extern const char* const ReminderMethodNames[2];

// One reminder of an event or one default reminder of a calendar. A change of its method or
// minutes marks its owner changed.
class TGReminder
{
public:
  explicit TGReminder(std::function<void()> OnChange) : FOnChange(std::move(OnChange)) {}

  TReminderMethod Method() const { return FMethod; }
  void SetMethod(TReminderMethod Value);
  int32_t Minutes() const { return FMinutes; }
  void SetMinutes(int32_t Value);

private:
  std::function<void()> FOnChange;
  TReminderMethod FMethod = rmPopUp;
  int32_t FMinutes = 10;
};
