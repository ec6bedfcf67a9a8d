#pragma once

#include "foundation/text/Colors.h"
#include "foundation/text/DateTime.h"

#include <QList>
#include <cstdint>

class QComboBox;

// The pick lists that editors show in combo boxes. An item's value (its "object") is its
// Qt::UserRole data.

// One item per colour (empty text, the colour as value) and a last empty item for a custom
// colour; the item of the selected colour is selected, else the last one, which then holds
// the selected colour. With keep the items already there stay in front.
void LoadColorsComboBox(QComboBox* combo, const QList<TColor>& colours, bool keep, TColor selected);

// The reminder choices of an event or to-do: "no reminder" (text 899), the usual times
// before the start (their values in seconds), then "other time" (text 1437). With a
// reminder set, its own time is added where the usual ones lack it and selected: a reminder
// at a fixed moment (its seconds ending in 1) shows that moment, any other its offset;
// without one, "no reminder" is selected.
void UpdateReminderTimes(QComboBox* combo, bool allDay, int64_t offsetSeconds, TDateTime reminderTime);
