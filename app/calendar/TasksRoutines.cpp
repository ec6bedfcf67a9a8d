/*
 * Works out, from the values passed in, what the calendar view shows: date sections, filter
 * verdicts, planner items and ready-made texts, with no state kept between calls. Filtering runs
 * down from IsTaskVisible, which hands StringForFilter to InFilters as the source of an item's
 * comparable text and tests the tag list last. Dates are compared as day counts, the whole part
 * being the day and the fraction the time, so a day's step is plain addition. ModifyTaskSourceItem
 * and MergeFreshEvents write to objects they are given; the other functions answer with a return
 * value.
 */
#include "app/calendar/TasksRoutines.h"

#include "controls/planner/PlanItem.h"
#include "foundation/core/LangTexts.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagFilter.h"
#include "foundation/text/WeekStart.h"
#include "model/types/BaseTask.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/ContactDate.h"
#include "model/types/Reminder.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace
{
// Keys into the language texts. Names ending in Texts are lists read with GetLangSubStr by an
// index that starts at 0; the others are single strings read with GetLangStr. The code computes
// the list indexes, so the order within a list matters.
constexpr int TypeTexts = /*lang*/ 1998;
constexpr int PriorityTexts = /*lang*/ 865;
constexpr int PrivacyTexts = /*lang*/ 239;
constexpr int ItemsText = /*lang*/ 244;
constexpr int DurationText = /*lang*/ 838;
constexpr int SelectedText = /*lang*/ 1725;
constexpr int YearsText = /*lang*/ 224;
constexpr int HumidityText = /*lang*/ 8211;
constexpr int WindDirectionTexts = /*lang*/ 8216;
constexpr int WindText = /*lang*/ 8217;
constexpr int WindUnitTexts = /*lang*/ 8218;
constexpr int DayNightTexts = /*lang*/ 8221;
constexpr int DescriptionTexts = /*lang*/ 8222;
constexpr int PrecipitationText = /*lang*/ 8227;
constexpr int PrecipitationUnitTexts = /*lang*/ 8228;

const QString IncludeValue = QStringLiteral("~INCLUDE~");
const QString AndValue = QStringLiteral("~AND~");
// The filter entry that matches items without tags. It is looked up with its exact case, unlike
// real tags.
const QString UntaggedTag = QStringLiteral("_$_untagged_$_");
// A quarter of a millisecond, in days.
constexpr double QuarterMillisecond = 0.25 / 86400000.0;

// Floors rather than truncates, so a negative instant goes down to its own day: -1.25 gives -2,
// not -1.
double Day(TDateTime Value)
{
  return std::floor(Value.Instant());
}

// The first day of the month Months after the month of Value.
double MonthStart(TDateTime Value, int Months)
{
  // Counts months from the 1st, since a day such as the 31st is missing in shorter months: 31
  // January with Months 1 gives 1 February.
  const QDate Date = Value.ToQDate();
  return TDateTime::FromQDate(QDate(Date.year(), Date.month(), 1).addMonths(Months)).Value();
}
}  // namespace

bool TaskIsForSection(TDateTime Start, int Completion, int Section, TDateTime Today)
{
  // Completion is judged before the date, so an item at 100 is in section 9 whatever its start,
  // and a missing start is settled before the date comparisons below.
  if (Section == 9)
    return Completion == 100;
  if (Completion >= 100)
    return false;
  if (Section == 8)
    return Start.IsNone();
  if (Start.IsNone())
    return false;
  const double S = Start.Instant();
  const double T = Day(Today);
  // W is the first day of today's week, so W + 7 and W + 14 end this week and the next. On the
  // sixth day of a week W + 7 equals T + 2 and section 3 is empty.
  const double W = StartOfTheWeek(TDateTime(T)).Value();
  switch (Section)
  {
  case 0:
    return S < T;
  case 1:
    return S >= T && S < T + 1;
  case 2:
    return S >= T + 1 && S < T + 2;
  case 3:
    return S >= T + 2 && S < W + 7;
  case 4:
    // The bound T + 2 counts on a week's last day: W + 7 is then tomorrow, which section 2 already
    // has.
    return S >= T + 2 && S >= W + 7 && S < W + 14;
  case 5:
    return S >= W + 14 && S < MonthStart(TDateTime(T), 1);
  // Empty when next month starts before W + 14. With weeks from Monday and today Wednesday the
  // 25th of a 31-day month, W + 14 is the 6th of next month, so section 6 starts on the 6th and
  // the days before it stay in sections 3 and 4.
  case 6:
    return S >= W + 14 && S >= MonthStart(TDateTime(T), 1) && S < MonthStart(TDateTime(T), 2);
  case 7:
    return S >= MonthStart(TDateTime(T), 2);
  default:
    return false;
  }
}

int TaskSection(TDateTime Start, int Completion, TDateTime Today)
{
  for (int Section = 0; Section <= 9; ++Section)
    if (TaskIsForSection(Start, Completion, Section, Today))
      return Section;
  // Reached with a completion above 100, which section 9 does not match and the others refuse.
  return -1;
}

bool TaskIsSectionCollapsed(int32_t Mask, int Section)
{
  // Bits 0 to 30 are used, which keeps clear of the sign bit. A section outside that range reads
  // as expanded, and setting it leaves the mask unchanged.
  return Section >= 0 && Section < 31 && (Mask >> Section) & 1;
}

int32_t SetTaskSectionCollapsed(int32_t Mask, int Section, bool Collapsed)
{
  if (Section < 0 || Section >= 31)
    return Mask;
  // Mask 5 has sections 0 and 2 collapsed: expanding 2 gives 1, collapsing 1 gives 7.
  return Collapsed ? Mask | (1 << Section) : Mask & ~(1 << Section);
}

// The fields are joined by AND: the first line that rules the item out ends the test. With the
// lines "201=~INCLUDE~" and "201=X" an item stays only when its text for field 201 is X; with
// "201=X" alone exactly those items leave.
bool InFilters(const QStringList& Lines, int LeaveOut, const std::function<QString(int)>& TextOf,
               const QString& ItemTags)
{
  for (const QString& Line : Lines)
  {
    const qsizetype Equal = Line.indexOf(u'=');
    // A line needs something before its first "="; later ones belong to the value.
    if (Equal <= 0)
      continue;
    bool Number = false;
    const int Field = Line.left(Equal).toInt(&Number);
    const QString Value = Line.mid(Equal + 1);
    if (!Number || Field == LeaveOut || Field == TaskTagsField || Value == AndValue || Value == IncludeValue)
      continue;
    const QString Prefix = Line.left(Equal + 1);
    // The marker is looked up from a value line, not from its own line, so a field that has the
    // marker and no value filters nothing.
    if (Lines.contains(Prefix + IncludeValue))
    {
      if (!Lines.contains(Prefix + TextOf(Field)))
        return false;
    }
    else if (TextOf(Field) == Value)
      return false;
  }
  // Tag lines were skipped above, because an item can carry several tags and a comparison of its
  // whole text would not do.
  return LeaveOut == TaskTagsField || TagsInFilter(ItemTags, QString::number(TaskTagsField), Lines);
}

bool HasTagFromFiltered(const QStringList& FilterTags, const QString& ItemTags)
{
  const QStringList Tags = ItemTags.split(u',', Qt::SkipEmptyParts);
  // An item without tags passes only through the untagged entry; otherwise one common tag is
  // enough. "Work, Home" matches the filter tag "home", as blanks are trimmed and case is ignored.
  if (Tags.isEmpty())
    return FilterTags.contains(UntaggedTag);
  for (const QString& Tag : Tags)
    if (FilterTags.contains(Tag.trimmed(), Qt::CaseInsensitive))
      return true;
  return false;
}

QString StringForFilter(TBaseTask& Item, int FieldId, const std::function<QString(int)>& OtherField)
{
  auto* Event = dynamic_cast<TTask*>(&Item);
  // Whatever is not a TTask is treated as a to-do.
  const bool IsToDo = Event == nullptr;
  switch (FieldId)
  {
  case 201:
  {
    const bool Repeating = Event ? Event->GetidParent() != 0 : Item.GetidParent() != 0 && IsToDo;
    // Entry 1 is for an event and 3 for a to-do, plus 1 when the item has a parent id.
    return GetLangSubStr(TypeTexts, (IsToDo ? 3 : 1) + (Repeating ? 1 : 0));
  }
  case 202:
    // The list runs against the number: priority 3 reads entry 0, priority 0 reads entry 3.
    return GetLangSubStr(PriorityTexts, 3 - Item.FPriority);
  case 204:
    return Item.GetCalendarStartTime().IsNone() ? QString()
                                                : QLocale().toString(Item.GetCalendarStartTime().ToQDate(), QLocale::ShortFormat);
  case 205:
  {
    TDateTime End = Item.GetCalendarEndTime();
    if (End.IsNone())
      return QString();
    // A whole-day end is the midnight after the last day, so one day comes off: an end of 6 March
    // 0:00 reads as 5 March. An event is asked for its all-day flag, a to-do is judged by an end
    // at midnight.
    const bool WholeDay = Event ? Event->GetAllDay() : End.ToQTime() == QTime(0, 0);
    if (WholeDay)
      End = IncDays(End, -1);
    return QLocale().toString(End.ToQDate(), QLocale::ShortFormat);
  }
  case 210:
    return GetLangSubStr(PrivacyTexts, Item.GetStatus());
  default:
    break;
  }
  QString Text = OtherField ? OtherField(FieldId) : QString();
  // Line breaks become blanks, so a filter line has to hold blanks in their place to match.
  if (FieldId == 299)
    Text.replace(u'\n', u' ');
  return Text;
}

bool IsTaskVisible(TBaseTask& Item, const TTasksFilter& Filter, int LeaveOut, bool UseKeepSelected,
                   const std::function<bool(const QString& Term)>& Find,
                   const std::function<QString(int)>& OtherField)
{
  const auto Passes = [&] {
    if (!Filter.Categories.isEmpty() && !Filter.Categories.contains(QString::number(Item.GetCategory().FidCategory)))
      return false;
    if (Filter.HideCompleted && Item.FCompletion >= 100)
      return false;
    // Without a Find function the term is ignored, since calling an empty std::function throws.
    if (!Filter.FindText.trimmed().isEmpty() && Find && !Find(Filter.FindText))
      return false;
    if (!Filter.ColumnFilter.isEmpty() &&
        !InFilters(Filter.ColumnFilter, LeaveOut,
                   [&](int Field) { return StringForFilter(Item, Field, OtherField); }, Item.GetTags()))
      return false;
    // A scheduled to-do belongs to a to-do list, not to a calendar: only an event needs a
    // shown calendar.
    TCalendar* Calendar = Item.GetCalendar();
    if (!Calendar)
      return dynamic_cast<TToDo*>(&Item) != nullptr;
    return Calendar->GetSelected();
  };
  if (!Passes() && !(UseKeepSelected && Filter.KeepSelected.contains(QString::number(Item.GetidItem()))))
    return false;
  return Filter.FilterTags.isEmpty() || HasTagFromFiltered(Filter.FilterTags, Item.GetTags());
}

// PlanItem's hint source keeps a reference to Item, so Item has to live as long as a hint can be
// asked for.
void ModifyTaskSourceItem(TBaseTask& Item, TSPPlanItem& PlanItem)
{
  auto* Event = dynamic_cast<TTask*>(&Item);
  const bool AllDay = Item.GetAllDay();
  PlanItem.SetTitle(Item.GetTitle());
  PlanItem.SetLocation(Item.FLocation);
  PlanItem.SetNotes(Item.FText);
  TDateTime Start = Item.GetCalendarStartTime();
  TDateTime End = Item.GetCalendarEndTime();
  // A timed item at midnight would read as starting on the day before in the day rows.
  if (!AllDay && !Start.IsNone() && Start.ToQTime() == QTime(0, 0))
    Start = TDateTime::FromInstant(Start.Instant() + QuarterMillisecond);
  // The shift of a midnight start can pass the end of an item without length, so the end follows
  // it.
  if (IsBefore(End, Start))
    End = Start;
  PlanItem.SetStartTime(Start);
  PlanItem.SetEndTime(End);
  PlanItem.SetAllDayEvent(AllDay);
  PlanItem.SetIsToDo(Event == nullptr);
  PlanItem.SetColor(static_cast<TColor>(Item.GetColor()));
  PlanItem.SetBusyStatus(Event && Event->FExclusive ? bsBusy : bsFree);
  PlanItem.SetCompletion(Item.FCompletion);
  // The full text reads the item's reminders, participants and series: only for a hint shown.
  PlanItem.SetHintSource([&Item] { return Item.GetFullText(); });
  PlanItem.SetReadOnly(Item.GetReadOnly());
  PlanItem.ClearCategories();
  TCalendar* Calendar = Item.GetCalendar();
  // The calendar's colour comes first; the category's is used when the item has no calendar or the
  // calendar has no colour.
  if (Calendar && static_cast<TColor>(Calendar->GetColor()) != clNone)
    PlanItem.AddCategory(Calendar->GetName(), static_cast<TColor>(Calendar->GetColor()));
  else if (static_cast<TColor>(Item.GetCategory().FColor) != clNone)
    PlanItem.AddCategory(Item.GetCategory().GetName(), Item.GetCategory().FColor);
  PlanItem.SetCornerButtonImageIndex(Item.GetLocationForMap().isEmpty() ? -1 : 1);
  TSPPlanIcons& Icons = PlanItem.Icons();
  Icons.Clear();
  if (Calendar && Calendar->GetCalendarType() == ctSubscription)
    Icons.Add(tiSubscription);
  if (!Event)
    Icons.Add(tiToDo);
  if (Item.FPriority != 0)
    Icons.Add(tiPriorityBase + Item.FPriority);
  // Whole-number division picks the step: 24 gives icon 16, 50 gives 18, 100 gives 20. Zero has an
  // icon of its own and a negative completion gets none.
  if (Item.FCompletion > 0)
    Icons.Add(tiCompletionBase + Item.FCompletion / 25);
  else if (Item.FCompletion == 0)
    Icons.Add(tiNotStarted);
  if (!Item.GetReminder().GetTime().IsNone())
    Icons.Add(tiReminder);
  if (Event && Event->GetidParent() != 0)
    Icons.Add(tiRepeat);
  PlanItem.AcceptChanges();
}

bool ComparePlanItems(const TSPPlanItem* A, const TSPPlanItem* B)
{
  if (A->ForcedOrder() != B->ForcedOrder())
    return A->ForcedOrder() < B->ForcedOrder();
  // Equal titles give false both ways round, as a sort's less-than must.
  return QString::localeAwareCompare(A->Title().toLower(), B->Title().toLower()) < 0;
}

QString TasksStatusText(const TTasksCounts& Counts, bool ShowCount, bool ShowDuration, bool ShowSelected)
{
  // The later parts bring this gap with them; when the count is off, the final trim takes the
  // leading one away.
  const QString Gap(6, u' ');
  QString Text;
  if (ShowCount)
    Text = GetLangStr(ItemsText).arg(Counts.Count);
  if (ShowDuration && Counts.Duration > 0)
    Text += Gap + GetLangStr(DurationText) + QStringLiteral(": ") + FormatDuration(Counts.Duration, false);
  if (ShowSelected && Counts.Selected > 1)
  {
    Text += Gap + GetLangStr(SelectedText) + QStringLiteral(": ") + QString::number(Counts.Selected);
    if (ShowDuration && Counts.SelectedDuration > 0)
      Text += Gap + GetLangStr(DurationText) + QStringLiteral(": ") + FormatDuration(Counts.SelectedDuration, false);
  }
  return Text.trimmed();
}

TDateTime SeveralDaysFirst(TDateTime First, int Days, TDateTime Date, int Direction, TDateTime WeekStart)
{
  Days = std::max(Days, 1);
  const double F = Day(First);
  const double D = Day(Date);
  const double W = Day(WeekStart);
  // Tested before the shown days, so without a direction even a date already in view can bring the
  // layout back to the start of the week.
  if (Direction == 0 && D >= W && D < W + Days)
    return TDateTime::FromInstant(W);
  if (D >= F && D < F + Days)
    return TDateTime::FromInstant(F);
  if (D < F)
  {
    // With First 100 and 5 days, date 99 and Direction 1 give 99, and date 93 gives 90: ceil(7 /
    // 5) is two pages back, showing 90 to 94.
    const double Back = F - D;
    if (Back == 1 && Direction == 1)
      return TDateTime::FromInstant(F - 1);
    return TDateTime::FromInstant(F - std::ceil(Back / Days) * Days);
  }
  // With First 100 and 5 days, date 105 and Direction 1 give 101, so the date becomes the last day
  // shown; date 112 gives 110, two pages on.
  const double Forward = D - F;
  if (Forward == Days && Direction == 1)
    return TDateTime::FromInstant(F + 1);
  return TDateTime::FromInstant(F + std::floor(Forward / Days) * Days);
}

std::vector<TBirthdayLine> BirthdayLines(const TContactDateList& Dates, TDateTime Day, bool HidePrivate)
{
  std::vector<TBirthdayLine> Lines;
  const double First = std::floor(Day.Instant());
  const QLocale Locale;
  // The day is the outer loop, so the lines come in day order, and within a day in the order of
  // Dates.
  for (int Offset = 0; Offset < 3; ++Offset)
  {
    const TDateTime Shown = TDateTime::FromInstant(First + Offset);
    for (int I = 0; I < Dates.Count(); ++I)
    {
      const TContactDate* Record = Dates.Get(I);
      if (!Record->ShowAtBottom || (HidePrivate && Record->IsPrivate) || !Dates.IsAnniversary(I, Shown))
        continue;
      QString Text = QStringLiteral("%1:  %2 %3").arg(Locale.toString(Shown.ToQDate(), QStringLiteral("d MMMM")),
                                                      Record->FullName, Record->FieldName);
      const double Days = DaysBetween(Record->Date, Shown);
      // Rounding absorbs the leap days: 40 years are 14610 days, and 14610 / 365 is 40.03, hence
      // 40.
      const int64_t Years = Round(Days / 365);
      if (Days >= 365 && Record->Date.ToQDate().year() >= 1901)
        Text += QStringLiteral("  (%1 %2)").arg(Years).arg(GetLangStr(YearsText));
      Lines.push_back({Text, Record->idContact});
    }
  }
  return Lines;
}

int BirthdayListHeight(int Lines, int ItemHeight)
{
  // The 4 is added once for the whole list: with items 20 high, two lines give 44 and three or
  // more give 64.
  return Lines > 0 ? std::min(Lines, 3) * ItemHeight + 4 : 0;
}

QString WindDirectionText(double Degrees)
{
  // A piece is 45 degrees wide, centred on its direction, with the upper edge included: 67.5 is
  // piece 1, 68 is piece 2 and 337.5 is piece 7.
  const int Piece = Degrees > 337.5 || Degrees <= 22.5 ? 0 : static_cast<int>(std::ceil((Degrees - 22.5) / 45));
  return GetLangSubStr(WindDirectionTexts, std::clamp(Piece, 0, 7));
}

QString WeatherHintText(const TDayForecast& Forecast, bool Imperial)
{
  const auto Temperature = [Imperial](double Celsius) {
    return Imperial ? QString::number(std::lround(Celsius * 1.8 + 32)) + QStringLiteral("°F")
                    : QString::number(std::lround(Celsius)) + QStringLiteral("°C");
  };
  const auto Half = [&](int Piece, double Celsius, int Description) {
    QString Line = GetLangSubStr(DayNightTexts, Piece) + QStringLiteral(": ");
    // The missing mark is compared exactly and before conversion, so a forecast must hold it
    // unrounded.
    if (Celsius != TDayForecast::MissingTemperature)
      Line += Temperature(Celsius) + u' ';
    return Line + GetLangSubStr(DescriptionTexts, Description);
  };
  QStringList Lines{Half(0, Forecast.DayTemperature, Forecast.DayDescription),
                    Half(1, Forecast.NightTemperature, Forecast.NightDescription)};
  // The speed comes in m/s: 10 shows as 22.4 when Imperial.
  Lines << GetLangStr(WindText) + u' ' + WindDirectionText(Forecast.WindDirection) + u' ' +
             DecimalText(Imperial ? Forecast.WindSpeed * 2.23694 : Forecast.WindSpeed, 1) + u' ' +
             GetLangSubStr(WindUnitTexts, Imperial ? 1 : 0);
  if (Forecast.Humidity != -1)
    Lines << GetLangStr(HumidityText) + u' ' + QString::number(std::lround(Forecast.Humidity * 100)) + u'%';
  // Inches get three decimals because the amounts are small: 5 mm is 0.197.
  Lines << GetLangStr(PrecipitationText) + u' ' +
             (Imperial ? DecimalText(Forecast.Precipitation / 25.4, 3) : DecimalText(Forecast.Precipitation, 1)) + u' ' +
             GetLangSubStr(PrecipitationUnitTexts, Imperial ? 1 : 0);
  return Lines.join(u'\n');
}

void MergeFreshEvents(TTaskList& Tasks, TZELKItemList& Fresh, const QStringList& Gone)
{
  // The handler is off while the list changes, so that a refresh is not announced as an edit, and
  // it is put back at the end. Rows that point at the list's items must be gone before the call,
  // as items can be deleted here.
  const auto Handler = Tasks.OnBeforeChange;
  Tasks.OnBeforeChange = nullptr;
  for (int I = 0; I < Fresh.Count(); ++I)
  {
    TZELKItem* Item = Fresh[I];
    TZELKItem* Old = Tasks.FindItem(Item->GetidItem());
    if (Old && dynamic_cast<TToDo*>(Old))
      continue;
    if (!Old)
      Old = Tasks.AddNew();
    Old->Assign(*Item, true);
  }
  for (const QString& ID : Gone)
  {
    const int Index = Tasks.IndexOfItem(ID.toLongLong());
    // An id that the list does not hold is passed over.
    if (Index >= 0 && !dynamic_cast<TToDo*>(Tasks.Get(Index)))
      Tasks.Delete(Index);
  }
  Tasks.OnBeforeChange = Handler;
}
