/*
 * Edits a recurrence rule in a modal dialog and gives it back to the caller when OK is pressed.
 * The dialog works on its own copy, FRepeatInfo: a handler reads the fields of one page or of the
 * range group into that copy, has its dates worked out again where the pattern changed, and
 * refreshes the controls that depend on them. UpdateControls, UpdateEndControls and UpdateEnabled
 * carry the rule back into the widgets, in that order, each calling the next. Since writing to a
 * widget fires the same signals as a user's click, FUpdating is set around those writes and the
 * handlers return while it is set. InputRepeatInfo is the way in for callers, and two small
 * functions at the end map rule types to the four entries of the repeat panel.
 */
#include "app/calendar/RepeatTaskDialog.h"

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "model/types/RepeatInfo.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 1800;
constexpr int ToDoCaptionText = /*lang*/ 1828;
constexpr int PatternText = /*lang*/ 1801;
constexpr int DailyText = /*lang*/ 1802;
constexpr int WeeklyText = /*lang*/ 1803;
constexpr int MonthlyText = /*lang*/ 1804;
constexpr int YearlyText = /*lang*/ 1805;
constexpr int EveryText = /*lang*/ 1806;
constexpr int DaysText = /*lang*/ 1807;
constexpr int WeekEveryText = /*lang*/ 1808;
constexpr int WeeksOnText = /*lang*/ 1809;
constexpr int DayText = /*lang*/ 1810;
constexpr int OfEveryText = /*lang*/ 1811;
constexpr int MonthsText = /*lang*/ 1812;
constexpr int TheText = /*lang*/ 1813;
// One language text with several parts; FillNames takes them by index, one for each week of the
// month.
constexpr int WeekOfMonthText = /*lang*/ 1814;
constexpr int OfText = /*lang*/ 1815;
constexpr int RangeText = /*lang*/ 1816;
constexpr int StartText = /*lang*/ 1817;
constexpr int EndAfterText = /*lang*/ 1818;
constexpr int OccurrencesText = /*lang*/ 1819;
constexpr int EndByText = /*lang*/ 1820;
constexpr int ShortMonthsText = /*lang*/ 1821;
constexpr int NoEndText = /*lang*/ 1822;
// Shared by the regenerate radio buttons of all four pages; the unit after the number comes from
// the four texts below.
constexpr int RegenerateText = /*lang*/ 1823;
constexpr int DaysAfterText = /*lang*/ 1824;
constexpr int WeeksAfterText = /*lang*/ 1825;
constexpr int MonthsAfterText = /*lang*/ 1826;
constexpr int YearsAfterText = /*lang*/ 1827;
constexpr int WorkDaysText = /*lang*/ 1829;
constexpr int InformationCaption = /*lang*/ 83;
// The upper bound of EndUD. QSpinBox clamps a larger count when it is written to the field, and
// the rule keeps its own value because the handlers are held off at that time.
constexpr int MaxOccurrences = 4000;
constexpr int DefaultOccurrences = 10;

// The button gets no caption here, just the negated text number as its tag; the constructor runs
// SetLangStr over the dialog once all controls exist.
QRadioButton* Radio(QWidget* parent, const char* name, int text)
{
  auto* button = new QRadioButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  return button;
}

// The length also limits the value: two characters allow 99 at most, which fits the uint8_t the
// handlers cast to. The width leaves room for two digits more than that plus 8 pixels, so a length
// of 2 gives the width of "0000" + 8.
QLineEdit* NumberEdit(QWidget* parent, const char* name, int length)
{
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(length);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(length + 2, u'0')) + 8);
  return edit;
}

// Makes an empty combo; the tag tells FillNames what to put in: 1 the weeks of a month, 2 the
// weekdays, 3 the months.
QComboBox* Combo(QWidget* parent, const char* name, int tag)
{
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setProperty("fillTag", tag);
  return combo;
}

QLabel* Label(QWidget* parent, int text)
{
  auto* label = new QLabel(parent);
  SetTag(label, -text);
  return label;
}

// A row of controls in a page's grid.
void Row(QGridLayout* grid, int row, QWidget* first, const QList<QWidget*>& rest)
{
  grid->addWidget(first, row, 0);
  auto* line = new QHBoxLayout;
  for (QWidget* widget : rest)
    line->addWidget(widget);
  // Takes up the spare width, so the fields stay next to the radio button instead of spreading
  // over the row.
  line->addStretch();
  grid->addLayout(line, row, 1);
}

QDate DateOf(TDateTime value)
{
  return value.ToQDate();
}
}

// The dynamic type of the rule decides between event and to-do: a TToDoRepeatInfo gets the to-do
// caption and the regenerate choices, any other rule does not.
TRepeatTaskDialog::TRepeatTaskDialog(QWidget* owner, const TRepeatInfo& rule, const QLocale& locale)
  : TParentModalForm(owner), FLocale(locale), FToDo(dynamic_cast<const TToDoRepeatInfo*>(&rule) != nullptr)
{
  setObjectName("RepeatTaskDialog");
  // A copy without owner: the caller's rule and item stay as they are until OK.
  if (FToDo)
    FRepeatInfo = std::make_unique<TToDoRepeatInfo>(nullptr);
  else
    FRepeatInfo = std::make_unique<TRepeatInfo>(nullptr);
  FRepeatInfo->Assign(rule);
  CreateControls();
  SetLangStr(this);
  setWindowTitle(GetLangStr(FToDo ? ToDoCaptionText : CaptionText));
  UpdateDTPFormat(this);
  // Must come before UpdateControls, whose setIndex clamps to count() - 1: for an empty combo that
  // is -1, below the lower bound 0, which std::clamp does not allow.
  FillNames();
  // Today is what the field keeps showing if UpdateEndControls later hands it an invalid date,
  // since QDateEdit ignores those.
  EndDateDTP->setDate(Clock::Today());
  for (QWidget* regeneration : std::initializer_list<QWidget*>{DayRegRB, DayRegEd, Label2, WeekEveryRB, WeekRegRB,
                                                               WeekRegEd, Label13, MonthRegRB, MonthRegEd, Label14,
                                                               YearRegRB, YearRegEd, Label15})
    regeneration->setVisible(FToDo);
  // An event's weekly page has a plain label where a to-do's has its radio button.
  Label3->setVisible(!FToDo);
  // From here on the handlers act. The flag must be clear before the next call too, because
  // UpdateControls returns at once while it is set.
  FUpdating = false;
  UpdateControls();
}

TRepeatTaskDialog::~TRepeatTaskDialog() = default;

// Builds the widgets and connects them, without putting the rule into them; names, captions and
// values follow in the constructor. Start values that are set before the matching connect reach no
// handler.
void TRepeatTaskDialog::CreateControls()
{
  auto* layout = new QVBoxLayout(this);
  auto* pattern = new QGroupBox(this);
  SetTag(pattern, -PatternText);
  auto* patternLayout = new QHBoxLayout(pattern);
  auto* kinds = new QVBoxLayout;
  DayRB = Radio(pattern, "DayRB", DailyText);
  WeekRB = Radio(pattern, "WeekRB", WeeklyText);
  MonthRB = Radio(pattern, "MonthRB", MonthlyText);
  YearRB = Radio(pattern, "YearRB", YearlyText);
  for (QRadioButton* kind : {DayRB, WeekRB, MonthRB, YearRB})
  {
    kinds->addWidget(kind);
    // A change of choice fires toggled twice, off for the old button and on for the new one;
    // acting on the second alone runs SetRepeatType once. The same test stands in the other radio
    // connections.
    connect(kind, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        SetRepeatType();
    });
  }
  kinds->addStretch();
  patternLayout->addLayout(kinds);
  PageControl1 = new QStackedWidget(pattern);
  PageControl1->setObjectName("PageControl1");
  patternLayout->addWidget(PageControl1, 1);

  // Each page's radio buttons make a group of their own.
  auto group = [](QWidget* page, std::initializer_list<QRadioButton*> buttons) {
    auto* buttonGroup = new QButtonGroup(page);
    for (QRadioButton* button : buttons)
      buttonGroup->addButton(button);
  };
  // textEdited fires for typing but not for setText, so UpdateControls can fill these fields
  // without waking the handlers.
  auto onEdit = [this](QLineEdit* edit, void (TRepeatTaskDialog::*handler)()) {
    connect(edit, &QLineEdit::textEdited, this, [this, handler] { (this->*handler)(); });
  };
  auto onRadio = [this](QRadioButton* button, void (TRepeatTaskDialog::*handler)()) {
    connect(button, &QRadioButton::toggled, this, [this, handler](bool on) {
      if (on)
        (this->*handler)();
    });
  };
  // Unlike textEdited, currentIndexChanged also fires when code moves the index, so these handlers
  // rely on FUpdating and on the signal blocker in FillNames.
  auto onCombo = [this](QComboBox* combo, void (TRepeatTaskDialog::*handler)()) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this, handler] { (this->*handler)(); });
  };

  DayTS = new QWidget(PageControl1);
  {
    auto* grid = new QGridLayout(DayTS);
    DayEveryRB = Radio(DayTS, "DayEveryRB", EveryText);
    DayNumbEd = NumberEdit(DayTS, "DayNumbEd", 2);
    Row(grid, 0, DayEveryRB, {DayNumbEd, Label(DayTS, DaysText)});
    DayWorkRB = Radio(DayTS, "DayWorkRB", WorkDaysText);
    grid->addWidget(DayWorkRB, 1, 0, 1, 2);
    DayRegRB = Radio(DayTS, "DayRegRB", RegenerateText);
    DayRegEd = NumberEdit(DayTS, "DayRegEd", 3);
    Label2 = Label(DayTS, DaysAfterText);
    Row(grid, 2, DayRegRB, {DayRegEd, Label2});
    grid->setRowStretch(3, 1);
    group(DayTS, {DayEveryRB, DayWorkRB, DayRegRB});
    onRadio(DayEveryRB, &TRepeatTaskDialog::DayChange);
    onEdit(DayNumbEd, &TRepeatTaskDialog::DayChange);
    onRadio(DayWorkRB, &TRepeatTaskDialog::DayWorkRBClick);
    onRadio(DayRegRB, &TRepeatTaskDialog::DayRegChange);
    onEdit(DayRegEd, &TRepeatTaskDialog::DayRegChange);
  }
  WeekTS = new QWidget(PageControl1);
  {
    auto* grid = new QGridLayout(WeekTS);
    // The button and the label carry the same text and share one grid cell; the constructor hides
    // one of the two.
    WeekEveryRB = Radio(WeekTS, "WeekEveryRB", WeekEveryText);
    Label3 = Label(WeekTS, WeekEveryText);
    auto* every = new QHBoxLayout;
    every->addWidget(WeekEveryRB);
    every->addWidget(Label3);
    grid->addLayout(every, 0, 0);
    WeekNumbEd = NumberEdit(WeekTS, "WeekNumbEd", 2);
    auto* line = new QHBoxLayout;
    line->addWidget(WeekNumbEd);
    line->addWidget(Label(WeekTS, WeeksOnText));
    line->addStretch();
    grid->addLayout(line, 0, 1);
    auto* days = new QGridLayout;
    // Four boxes to a row: i = 5 lands in row 1, column 1, is named CheckBox6 and has tag 6. The
    // tag less one is the day's bit in the week mask, so tags and bits must stay in step.
    for (int i = 0; i < 7; ++i)
    {
      auto* box = new QCheckBox(WeekTS);
      box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
      box->setProperty("fillTag", i + 1);
      WeekDayBoxes[i] = box;
      days->addWidget(box, i / 4, i % 4);
      connect(box, &QCheckBox::toggled, this, [this] { WeekChange(); });
    }
    grid->addLayout(days, 1, 0, 1, 2);
    WeekRegRB = Radio(WeekTS, "WeekRegRB", RegenerateText);
    WeekRegEd = NumberEdit(WeekTS, "WeekRegEd", 3);
    Label13 = Label(WeekTS, WeeksAfterText);
    Row(grid, 2, WeekRegRB, {WeekRegEd, Label13});
    grid->setRowStretch(3, 1);
    group(WeekTS, {WeekEveryRB, WeekRegRB});
    onRadio(WeekEveryRB, &TRepeatTaskDialog::WeekChange);
    onEdit(WeekNumbEd, &TRepeatTaskDialog::WeekChange);
    // RegChange needs to know which page's field to read, so it is connected by a lambda rather
    // than through onRadio.
    connect(WeekRegRB, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        RegChange(WeekRegEd);
    });
    connect(WeekRegEd, &QLineEdit::textEdited, this, [this] { RegChange(WeekRegEd); });
  }
  MonthTS = new QWidget(PageControl1);
  {
    auto* grid = new QGridLayout(MonthTS);
    Month1RB = Radio(MonthTS, "Month1RB", DayText);
    MonthDayEd = NumberEdit(MonthTS, "MonthDayEd", 2);
    Month1NumbEd = NumberEdit(MonthTS, "Month1NumbEd", 2);
    Row(grid, 0, Month1RB, {MonthDayEd, Label(MonthTS, OfEveryText), Month1NumbEd, Label(MonthTS, MonthsText)});
    Month2RB = Radio(MonthTS, "Month2RB", TheText);
    // The tag picks the contents: week numbers here, weekday names in the next combo.
    MonthWeekNumbCB = Combo(MonthTS, "MonthWeekNumbCB", 1);
    MonthWeekDayCB = Combo(MonthTS, "MonthWeekDayCB", 2);
    Month2NumbEd = NumberEdit(MonthTS, "Month2NumbEd", 2);
    Row(grid, 1, Month2RB,
        {MonthWeekNumbCB, MonthWeekDayCB, Label(MonthTS, OfEveryText), Month2NumbEd, Label(MonthTS, MonthsText)});
    MonthRegRB = Radio(MonthTS, "MonthRegRB", RegenerateText);
    MonthRegEd = NumberEdit(MonthTS, "MonthRegEd", 3);
    Label14 = Label(MonthTS, MonthsAfterText);
    Row(grid, 2, MonthRegRB, {MonthRegEd, Label14});
    grid->setRowStretch(3, 1);
    group(MonthTS, {Month1RB, Month2RB, MonthRegRB});
    onRadio(Month1RB, &TRepeatTaskDialog::Month1Change);
    onEdit(MonthDayEd, &TRepeatTaskDialog::Month1Change);
    onEdit(Month1NumbEd, &TRepeatTaskDialog::Month1Change);
    onRadio(Month2RB, &TRepeatTaskDialog::Month2Change);
    onCombo(MonthWeekNumbCB, &TRepeatTaskDialog::Month2Change);
    onCombo(MonthWeekDayCB, &TRepeatTaskDialog::Month2Change);
    onEdit(Month2NumbEd, &TRepeatTaskDialog::Month2Change);
    connect(MonthRegRB, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        RegChange(MonthRegEd);
    });
    connect(MonthRegEd, &QLineEdit::textEdited, this, [this] { RegChange(MonthRegEd); });
  }
  YearTS = new QWidget(PageControl1);
  {
    // This page has no interval field, and its handlers leave the rule's number alone.
    auto* grid = new QGridLayout(YearTS);
    Year1RB = Radio(YearTS, "Year1RB", EveryText);
    Year1MonthCB = Combo(YearTS, "Year1MonthCB", 3);
    YearDayEd = NumberEdit(YearTS, "YearDayEd", 2);
    Row(grid, 0, Year1RB, {Year1MonthCB, YearDayEd});
    Year2RB = Radio(YearTS, "Year2RB", TheText);
    YearWeekNumbCB = Combo(YearTS, "YearWeekNumbCB", 1);
    YearWeekDayCB = Combo(YearTS, "YearWeekDayCB", 2);
    Year2MonthCB = Combo(YearTS, "Year2MonthCB", 3);
    Row(grid, 1, Year2RB, {YearWeekNumbCB, YearWeekDayCB, Label(YearTS, OfText), Year2MonthCB});
    YearRegRB = Radio(YearTS, "YearRegRB", RegenerateText);
    YearRegEd = NumberEdit(YearTS, "YearRegEd", 3);
    Label15 = Label(YearTS, YearsAfterText);
    Row(grid, 2, YearRegRB, {YearRegEd, Label15});
    grid->setRowStretch(3, 1);
    group(YearTS, {Year1RB, Year2RB, YearRegRB});
    onRadio(Year1RB, &TRepeatTaskDialog::Year1Change);
    onCombo(Year1MonthCB, &TRepeatTaskDialog::Year1Change);
    onEdit(YearDayEd, &TRepeatTaskDialog::Year1Change);
    onRadio(Year2RB, &TRepeatTaskDialog::Year2Change);
    onCombo(YearWeekNumbCB, &TRepeatTaskDialog::Year2Change);
    onCombo(YearWeekDayCB, &TRepeatTaskDialog::Year2Change);
    onCombo(Year2MonthCB, &TRepeatTaskDialog::Year2Change);
    connect(YearRegRB, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        RegChange(YearRegEd);
    });
    connect(YearRegEd, &QLineEdit::textEdited, this, [this] { RegChange(YearRegEd); });
  }
  for (QWidget* page : {DayTS, WeekTS, MonthTS, YearTS})
    PageControl1->addWidget(page);
  layout->addWidget(pattern);

  auto* range = new QGroupBox(this);
  SetTag(range, -RangeText);
  auto* grid = new QGridLayout(range);
  StartDateDTP = new QDateEdit(range);
  StartDateDTP->setObjectName("StartDateDTP");
  StartDateDTP->setCalendarPopup(true);
  grid->addWidget(Label(range, StartText), 0, 0);
  grid->addWidget(StartDateDTP, 0, 1);
  End0RB = Radio(range, "End0RB", NoEndText);
  // Checked before its handler is connected, so it does not touch the rule; UpdateEndControls then
  // checks the button that fits the rule.
  End0RB->setChecked(true);
  grid->addWidget(End0RB, 0, 2, 1, 2);
  End1RB = Radio(range, "End1RB", EndAfterText);
  EndUD = new QSpinBox(range);
  EndUD->setObjectName("EndUD");
  EndUD->setRange(1, MaxOccurrences);
  EndUD->setValue(DefaultOccurrences);
  EndUD->setGroupSeparatorShown(false);
  grid->addWidget(End1RB, 1, 2);
  auto* count = new QHBoxLayout;
  count->addWidget(EndUD);
  count->addWidget(Label(range, OccurrencesText));
  count->addStretch();
  grid->addLayout(count, 1, 3);
  End2RB = Radio(range, "End2RB", EndByText);
  EndDateDTP = new QDateEdit(range);
  EndDateDTP->setObjectName("EndDateDTP");
  EndDateDTP->setCalendarPopup(true);
  grid->addWidget(End2RB, 2, 2);
  grid->addWidget(EndDateDTP, 2, 3);
  layout->addWidget(range);
  connect(StartDateDTP, &QDateEdit::dateChanged, this, [this] { StartDateChange(); });
  onRadio(End0RB, &TRepeatTaskDialog::End0Change);
  onRadio(End1RB, &TRepeatTaskDialog::End1Change);
  // Changing the count selects this kind of end as well: End1Change sets the end type, and
  // UpdateEndControls then checks End1RB. The end date works the same way through End2Change,
  // which is why neither field is disabled while another end is chosen.
  connect(EndUD, &QSpinBox::valueChanged, this, [this] { End1Change(); });
  onRadio(End2RB, &TRepeatTaskDialog::End2Change);
  connect(EndDateDTP, &QDateEdit::dateChanged, this, [this] { End2Change(); });

  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  // OK warns first; it is not the plain accept of the other prompts.
  disconnect(OKBtn, &QPushButton::clicked, nullptr, nullptr);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
}

// Fills in the weekday and month names of the dialog's locale, and the week numbers from the
// language file. Qt counts days from Monday = 1 to Sunday = 7 and months from 1, so a combo index
// is the rule's value less one.
void TRepeatTaskDialog::FillNames()
{
  // Check boxes 1 … 6 are Monday … Saturday, 7 is Sunday.
  for (QCheckBox* box : WeekDayBoxes)
    box->setText(FLocale.dayName(box->property("fillTag").toInt() % 7 == 0 ? 7 : box->property("fillTag").toInt(),
                                 QLocale::LongFormat));
  const QList<QComboBox*> combos = findChildren<QComboBox*>();
  for (QComboBox* combo : combos)
  {
    // clear and the first addItem both move the current index, which would otherwise run handlers
    // such as Month2Change on half-filled combos.
    const QSignalBlocker blocker(combo);
    combo->clear();
    switch (combo->property("fillTag").toInt())
    {
    case 1:
      // Five weeks whatever the language file holds: the rule's week number indexes them.
      for (int i = 0; i < 5; ++i)
        combo->addItem(GetLangSubStr(WeekOfMonthText, i));
      break;
    case 2:
      for (int day = 1; day <= 7; ++day)
        combo->addItem(FLocale.dayName(day, QLocale::LongFormat));
      break;
    case 3:
      for (int month = 1; month <= 12; ++month)
        combo->addItem(FLocale.monthName(month, QLocale::LongFormat));
      break;
    default: break;
    }
  }
}

// Reads a whole number above zero. Empty text, "0" or letters give the fallback, so a field
// emptied while typing leaves the rule at its last value: "" with fallback 3 gives 3, " 12" gives
// 12.
int TRepeatTaskDialog::Number(const QLineEdit* edit, int fallback)
{
  bool ok = false;
  const int value = edit->text().trimmed().toInt(&ok);
  return ok && value > 0 ? value : fallback;
}

// Writes the whole rule into the controls: kind, page and the page's fields, then the range group
// through UpdateEndControls. It is for when the page itself may change; handlers of single fields
// refresh less.
void TRepeatTaskDialog::UpdateControls()
{
  if (FUpdating)
    return;
  FUpdating = true;
  const TRepeatInfo& rule = *FRepeatInfo;
  const int regenerate = rule.FRegenerate;
  // A rule without regeneration has 0 here, but the field shows 1, so that choosing the regenerate
  // button reads a usable number.
  const QString regenerateText = regenerate > 0 ? QString::number(regenerate) : QStringLiteral("1");
  // Week numbers, weekdays and months count from 1 and the combos from 0. A value out of range
  // shows the nearest entry: week number 0 becomes index -1 and then 0. The rule itself is not
  // changed by that.
  auto setIndex = [](QComboBox* combo, int index) { combo->setCurrentIndex(std::clamp(index, 0, combo->count() - 1)); };
  switch (rule.GetRepeatType())
  {
  case rtDaily:
    DayRB->setChecked(true);
    PageControl1->setCurrentWidget(DayTS);
    DayNumbEd->setText(QString::number(rule.GetNumber()));
    (regenerate > 0 ? DayRegRB : DayEveryRB)->setChecked(true);
    DayRegEd->setText(regenerateText);
    break;
  case rtWeekly:
    WeekRB->setChecked(true);
    PageControl1->setCurrentWidget(WeekTS);
    WeekNumbEd->setText(QString::number(rule.GetNumber()));
    // Bit 0 is Monday and bit 6 Sunday: a mask of 5 checks Monday and Wednesday.
    for (QCheckBox* box : WeekDayBoxes)
      box->setChecked(rule.GetWeekMask() & (1 << (box->property("fillTag").toInt() - 1)));
    (regenerate > 0 ? WeekRegRB : WeekEveryRB)->setChecked(true);
    WeekRegEd->setText(regenerateText);
    break;
  // Both monthly shapes share a page, and the fields of both are filled, so the one not in use has
  // values to start from when its button is chosen.
  case rtMonthly1:
  case rtMonthly2:
    MonthRB->setChecked(true);
    PageControl1->setCurrentWidget(MonthTS);
    (regenerate > 0 ? MonthRegRB : rule.GetRepeatType() == rtMonthly1 ? Month1RB : Month2RB)->setChecked(true);
    MonthRegEd->setText(regenerateText);
    MonthDayEd->setText(QString::number(rule.GetDay()));
    Month1NumbEd->setText(QString::number(rule.GetNumber()));
    setIndex(MonthWeekNumbCB, rule.GetWeekNumber() - 1);
    setIndex(MonthWeekDayCB, rule.GetWeekDay() - 1);
    Month2NumbEd->setText(QString::number(rule.GetNumber()));
    break;
  case rtYearly1:
  case rtYearly2:
    YearRB->setChecked(true);
    PageControl1->setCurrentWidget(YearTS);
    (regenerate > 0 ? YearRegRB : rule.GetRepeatType() == rtYearly1 ? Year1RB : Year2RB)->setChecked(true);
    YearRegEd->setText(regenerateText);
    setIndex(Year1MonthCB, rule.GetMonth() - 1);
    YearDayEd->setText(QString::number(rule.GetDay()));
    setIndex(YearWeekNumbCB, rule.GetWeekNumber() - 1);
    setIndex(YearWeekDayCB, rule.GetWeekDay() - 1);
    setIndex(Year2MonthCB, rule.GetMonth() - 1);
    break;
  // Working days have no number of their own, so DayNumbEd is left as it was. If it is still empty
  // when DayEveryRB is chosen, DayChange falls back on the rule's number.
  case rtWorkDays:
    DayRB->setChecked(true);
    PageControl1->setCurrentWidget(DayTS);
    DayWorkRB->setChecked(true);
    break;
  }
  // Must be cleared before the next call, since UpdateEndControls returns at once while the flag
  // is set.
  FUpdating = false;
  UpdateEndControls();
}

// Shows the start, the kind of end and the resulting end date, and decides whether OK is
// available. Handlers call it after changing the rule, because a new interval or count can move
// the end date.
void TRepeatTaskDialog::UpdateEndControls()
{
  if (FUpdating)
    return;
  FUpdating = true;
  const TRepeatInfo& rule = *FRepeatInfo;
  // A rule without a first date leaves the start field as it is.
  if (!rule.GetDate(0).IsNone())
    StartDateDTP->setDate(DateOf(rule.GetDate(0)));
  switch (rule.GetRepeatEndType())
  {
  case retOccurrence:
    End1RB->setChecked(true);
    EndUD->setValue(rule.GetOccurCount());
    break;
  case retDate:
    End2RB->setChecked(true);
    EndUD->setValue(rule.GetOccurCount());
    break;
  case retNoEnd: End0RB->setChecked(true); break;
  }
  // Runs for every kind of end, so with a count the field shows the end date the rule reports for
  // it.
  EndDateDTP->setDate(DateOf(rule.GetEndDate()));
  // A series needs a second date, and a weekly one a weekday.
  OKBtn->setEnabled(rule.GetEndDate() > rule.GetStartDate() &&
                    (rule.GetRepeatType() != rtWeekly || rule.GetWeekMask() != 0));
  FUpdating = false;
  UpdateEnabled();
}

// Leaves live just the fields that belong to the checked button of each page. It looks at the
// buttons and not at the rule, so it has to run after they are set; changing the enabled state
// fires none of the connected signals, so it needs no FUpdating.
void TRepeatTaskDialog::UpdateEnabled()
{
  DayNumbEd->setEnabled(DayEveryRB->isChecked());
  DayRegEd->setEnabled(DayRegRB->isChecked());
  // An event's weekly page has no choice: its controls are always live.
  const bool weekly = !FToDo || WeekEveryRB->isChecked();
  WeekNumbEd->setEnabled(weekly);
  for (QCheckBox* box : WeekDayBoxes)
    box->setEnabled(weekly);
  WeekRegEd->setEnabled(WeekRegRB->isChecked());
  MonthDayEd->setEnabled(Month1RB->isChecked());
  Month1NumbEd->setEnabled(Month1RB->isChecked());
  MonthWeekNumbCB->setEnabled(Month2RB->isChecked());
  MonthWeekDayCB->setEnabled(Month2RB->isChecked());
  Month2NumbEd->setEnabled(Month2RB->isChecked());
  MonthRegEd->setEnabled(MonthRegRB->isChecked());
  Year1MonthCB->setEnabled(Year1RB->isChecked());
  YearDayEd->setEnabled(Year1RB->isChecked());
  YearWeekNumbCB->setEnabled(Year2RB->isChecked());
  YearWeekDayCB->setEnabled(Year2RB->isChecked());
  Year2MonthCB->setEnabled(Year2RB->isChecked());
  YearRegEd->setEnabled(YearRegRB->isChecked());
}

// Runs when another kind is chosen on the left. Months and years start in their first shape, a day
// of the month or a date in the year; the second shape is chosen on the page. The page changes, so
// all controls are refreshed.
void TRepeatTaskDialog::SetRepeatType()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatType(DayRB->isChecked()    ? rtDaily
                             : WeekRB->isChecked() ? rtWeekly
                             : MonthRB->isChecked() ? rtMonthly1
                                                    : rtYearly1);
  UpdateControls();
}

// The common end of the handlers for rules that repeat on dates: they set type and numbers first,
// then this works out the dates from them.
void TRepeatTaskDialog::PlainRuleChanged()
{
  // A rule shaped on a page repeats on its dates, not after completion.
  FRepeatInfo->FRegenerate = 0;
  FRepeatInfo->UpdateDates();
  // Not UpdateControls, which would rewrite the field being typed in: with a rule of 3, clearing
  // the text would put "3" back at once.
  UpdateEndControls();
}

// Sets the type again because the page also serves rtWorkDays, which may be the current one.
void TRepeatTaskDialog::DayChange()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatType(rtDaily);
  FRepeatInfo->SetNumber(static_cast<uint8_t>(Number(DayNumbEd, FRepeatInfo->GetNumber())));
  PlainRuleChanged();
}

void TRepeatTaskDialog::DayWorkRBClick()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatType(rtWorkDays);
  FRepeatInfo->SetNumber(1);
  PlainRuleChanged();
}

// Builds the mask from all seven boxes, so Tuesday and Sunday give 2 + 64 = 66. The type needs no
// setting, as this page is shown for rtWeekly alone. With no box checked the mask is 0, and
// UpdateEndControls then disables OK.
void TRepeatTaskDialog::WeekChange()
{
  if (FUpdating)
    return;
  uint8_t mask = 0;
  for (QCheckBox* box : WeekDayBoxes)
    if (box->isChecked())
      mask |= static_cast<uint8_t>(1 << (box->property("fillTag").toInt() - 1));
  FRepeatInfo->SetNumber(static_cast<uint8_t>(Number(WeekNumbEd, FRepeatInfo->GetNumber())));
  FRepeatInfo->SetWeekMask(mask);
  PlainRuleChanged();
}

void TRepeatTaskDialog::Month1Change()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatType(rtMonthly1);
  // Two digits allow up to 99, so the day is capped: 45 gives 31. Days that shorter months lack
  // are allowed, and OKBtnClick tells the user about them.
  FRepeatInfo->SetDay(static_cast<uint8_t>(std::min(Number(MonthDayEd, FRepeatInfo->GetDay()), 31)));
  FRepeatInfo->SetNumber(static_cast<uint8_t>(Number(Month1NumbEd, FRepeatInfo->GetNumber())));
  PlainRuleChanged();
}

void TRepeatTaskDialog::Month2Change()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatType(rtMonthly2);
  // The reverse of setIndex in UpdateControls: index 0 is week 1, index 4 is week 5.
  FRepeatInfo->SetWeekNumber(static_cast<uint8_t>(MonthWeekNumbCB->currentIndex() + 1));
  FRepeatInfo->SetWeekDay(static_cast<uint8_t>(MonthWeekDayCB->currentIndex() + 1));
  FRepeatInfo->SetNumber(static_cast<uint8_t>(Number(Month2NumbEd, FRepeatInfo->GetNumber())));
  PlainRuleChanged();
}

void TRepeatTaskDialog::Year1Change()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatType(rtYearly1);
  FRepeatInfo->SetMonth(static_cast<uint8_t>(Year1MonthCB->currentIndex() + 1));
  // The cap is 31 whatever month is chosen in the combo.
  FRepeatInfo->SetDay(static_cast<uint8_t>(std::min(Number(YearDayEd, FRepeatInfo->GetDay()), 31)));
  PlainRuleChanged();
}

void TRepeatTaskDialog::Year2Change()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatType(rtYearly2);
  FRepeatInfo->SetWeekNumber(static_cast<uint8_t>(YearWeekNumbCB->currentIndex() + 1));
  FRepeatInfo->SetWeekDay(static_cast<uint8_t>(YearWeekDayCB->currentIndex() + 1));
  FRepeatInfo->SetMonth(static_cast<uint8_t>(Year2MonthCB->currentIndex() + 1));
  PlainRuleChanged();
}

// The day page has a regenerate handler of its own because the type may be rtWorkDays and has to
// become rtDaily; the other pages share RegChange.
void TRepeatTaskDialog::DayRegChange()
{
  if (FUpdating)
    return;
  FRepeatInfo->FRegenerate = Number(DayRegEd, FRepeatInfo->FRegenerate);
  FRepeatInfo->SetRepeatType(rtDaily);
  FRepeatInfo->UpdateDates();
  UpdateEnabled();
}

// Serves the week, month and year pages, each passing its own field. The type stays as it is, so a
// rule of type rtMonthly2 keeps it while regenerating.
void TRepeatTaskDialog::RegChange(const QLineEdit* edit)
{
  if (FUpdating)
    return;
  FRepeatInfo->FRegenerate = Number(edit, FRepeatInfo->FRegenerate);
  FRepeatInfo->UpdateDates();
  UpdateEnabled();
}

// Also fires when UpdateEndControls writes the start into the field; the FUpdating test keeps that
// from going round in a circle.
void TRepeatTaskDialog::StartDateChange()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetStartDate(TDateTime::FromQDate(StartDateDTP->date()));
  EndDateDTP->setMinimumDate(StartDateDTP->date());
  UpdateEndControls();
}

void TRepeatTaskDialog::End0Change()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatEndType(retNoEnd);
  UpdateEndControls();
}

// Runs for the radio button and for the spin box alike, so it sets both the end type and the
// count, whichever was touched.
void TRepeatTaskDialog::End1Change()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatEndType(retOccurrence);
  FRepeatInfo->SetOccurCount(EndUD->value());
  UpdateEndControls();
}

// Like End1Change, serves both the button and its field: the type is set first, then the date.
void TRepeatTaskDialog::End2Change()
{
  if (FUpdating)
    return;
  FRepeatInfo->SetRepeatEndType(retDate);
  FRepeatInfo->SetEndDate(TDateTime::FromQDate(EndDateDTP->date()));
  UpdateEndControls();
}

// Day 28 exists in every month, so the notice starts at 29; for day 30 it names 30. It informs
// without offering a way back, and the dialog closes afterwards. The second monthly shape and
// yearly rules get no notice.
void TRepeatTaskDialog::OKBtnClick()
{
  if (FRepeatInfo->GetRepeatType() == rtMonthly1 && FRepeatInfo->GetDay() > 28)
    PromptMessageBox(FormatText(GetLangStr(ShortMonthsText), {QString::number(FRepeatInfo->GetDay())}),
                     GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
  done(IDOK);
}

// Returns true after OK, with the edited copy assigned to the caller's rule. On any other result
// the rule is untouched, so the caller needs to save only on true.
bool InputRepeatInfo(QWidget* owner, TRepeatInfo& rule, const QLocale& locale)
{
  TRepeatTaskDialog dialog(owner, rule, locale);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  rule.Assign(dialog.Rule());
  return true;
}

// Maps a rule type to the panel's order of days, weeks, months, years. Both monthly shapes give 2
// and both yearly ones 3; rtDaily and rtWorkDays fall to 0.
int RepeatPanelIndex(TRepeatType type)
{
  switch (type)
  {
  case rtWeekly: return 1;
  case rtMonthly1:
  case rtMonthly2: return 2;
  case rtYearly1:
  case rtYearly2: return 3;
  default: return 0;
  }
}

// Gives the plain type for a panel entry. It does not fully reverse RepeatPanelIndex: rtMonthly2
// gives 2, and 2 comes back as rtMonthly1, so a caller that must keep the special shapes should
// not send a rule through both.
TRepeatType RepeatPanelType(int index)
{
  constexpr TRepeatType Types[] = {rtDaily, rtWeekly, rtMonthly1, rtYearly1};
  // An index of -1, a combo without a selection, becomes 0 and so rtDaily; anything above 3
  // becomes rtYearly1.
  return Types[std::clamp(index, 0, 3)];
}
