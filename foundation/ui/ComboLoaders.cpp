#include "foundation/ui/ComboLoaders.h"

#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/DateUtils.h"

#include <QComboBox>
#include <QDateTime>

namespace
{
// Minutes before the start.
constexpr int TimedReminderOffsets[] = {0,   5,   10,  15,  30,  45,  60,   120,  180,  240,  300,   360,
                                        420, 480, 540, 600, 660, 720, 1440, 2880, 4320, 5760, 10080, 20160};
// Minutes before midnight that begins the day: on the day at 10:00, the day before at 10:00
// and at 18:00, two, three and seven days before at 10:00.
constexpr int AllDayReminderOffsets[] = {0, -600, 840, 360, 2280, 3720, 9480};

QString ReminderOffsetName(bool allDay, int64_t seconds)
{
  const double days = double(seconds) / 86400.0;
  return allDay ? FormatAllDayReminderTime(days) : FormatDuration(days, false);
}

QString FixedReminderName(TDateTime reminderTime)
{
  const TFormatSettings settings = DefaultFormatSettings();
  return settings.Locale.toString(DateTimeTruncTo10Seconds(reminderTime).ToQDateTime(),
                                  settings.ShortDateFormat + ' ' + settings.LongTimeFormat);
}
}

void LoadColorsComboBox(QComboBox* combo, const QList<TColor>& colours, bool keep, TColor selected)
{
  if (!keep)
    combo->clear();
  int selectedIndex = -1;
  for (const TColor colour : colours)
  {
    combo->addItem(QString(), QVariant::fromValue<uint32_t>(colour));
    if (colour == selected)
      selectedIndex = combo->count() - 1;
  }
  combo->addItem(QString(), QVariant::fromValue<uint32_t>(0));
  if (selectedIndex < 0)
  {
    selectedIndex = combo->count() - 1;
    combo->setItemData(selectedIndex, QVariant::fromValue<uint32_t>(selected));
  }
  combo->setCurrentIndex(selectedIndex);
}

void UpdateReminderTimes(QComboBox* combo, bool allDay, int64_t offsetSeconds, TDateTime reminderTime)
{
  combo->clear();
  combo->addItem(GetLangStr(899), QVariant::fromValue<qint64>(0));
  auto addOffset = [&](int minutes) {
    const int64_t seconds = int64_t(minutes) * 60;
    combo->addItem(ReminderOffsetName(allDay, seconds), QVariant::fromValue<qint64>(seconds));
  };
  if (allDay)
    for (const int minutes : AllDayReminderOffsets)
      addOffset(minutes);
  else
    for (const int minutes : TimedReminderOffsets)
      addOffset(minutes);

  int selectedIndex = 0;
  if (!reminderTime.IsNone())
  {
    // Entry 0 is "no reminder", whose value 0 would otherwise match a reminder at the start.
    selectedIndex = -1;
    for (int i = 1; i < combo->count() && selectedIndex < 0; ++i)
      if (combo->itemData(i).toLongLong() == offsetSeconds)
        selectedIndex = i;
    const bool fixed = DateTimeHasOneSecond(reminderTime);
    if (selectedIndex < 0 || fixed)
    {
      combo->addItem(fixed ? FixedReminderName(reminderTime) : ReminderOffsetName(allDay, offsetSeconds),
                     QVariant::fromValue<qint64>(offsetSeconds));
      selectedIndex = combo->count() - 1;
    }
  }
  combo->addItem(GetLangStr(1437));
  combo->setCurrentIndex(selectedIndex);
}
