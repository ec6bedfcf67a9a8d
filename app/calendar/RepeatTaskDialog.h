#pragma once

#include "foundation/ui/ParentModalForm.h"
#include "model/types/RepeatInfo.h"

#include <QLocale>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TRepeatInfo;

// Every detail of a repeat rule: daily, every working day, weekly on chosen weekdays, monthly on
// a day or on the n-th weekday, yearly on a date or on the n-th weekday of a month, each every
// N units; for a to-do also again N units after it was completed; and how the series ends. It
// edits a copy of the rule, which goes back into the caller's rule on OK only.
class TRepeatTaskDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // The weekday and month names come from locale.
  TRepeatTaskDialog(QWidget* owner, const TRepeatInfo& rule, const QLocale& locale);
  ~TRepeatTaskDialog() override;

  // The rule as the dialog has it now.
  const TRepeatInfo& Rule() const { return *FRepeatInfo; }
  // The warning of a monthly rule on a day some months lack, then OK.
  void OKBtnClick();

  QRadioButton* DayRB;
  QRadioButton* WeekRB;
  QRadioButton* MonthRB;
  QRadioButton* YearRB;
  QStackedWidget* PageControl1;
  QWidget* DayTS;
  QWidget* WeekTS;
  QWidget* MonthTS;
  QWidget* YearTS;
  QRadioButton* DayEveryRB;
  QLineEdit* DayNumbEd;
  QRadioButton* DayWorkRB;
  QRadioButton* DayRegRB;
  QLineEdit* DayRegEd;
  QLabel* Label2;
  QRadioButton* WeekEveryRB;
  QLabel* Label3;
  QLineEdit* WeekNumbEd;
  QCheckBox* WeekDayBoxes[7];
  QRadioButton* WeekRegRB;
  QLineEdit* WeekRegEd;
  QLabel* Label13;
  QRadioButton* Month1RB;
  QLineEdit* MonthDayEd;
  QLineEdit* Month1NumbEd;
  QRadioButton* Month2RB;
  QComboBox* MonthWeekNumbCB;
  QComboBox* MonthWeekDayCB;
  QLineEdit* Month2NumbEd;
  QRadioButton* MonthRegRB;
  QLineEdit* MonthRegEd;
  QLabel* Label14;
  QRadioButton* Year1RB;
  QComboBox* Year1MonthCB;
  QLineEdit* YearDayEd;
  QRadioButton* Year2RB;
  QComboBox* YearWeekNumbCB;
  QComboBox* YearWeekDayCB;
  QComboBox* Year2MonthCB;
  QRadioButton* YearRegRB;
  QLineEdit* YearRegEd;
  QLabel* Label15;
  QDateEdit* StartDateDTP;
  QRadioButton* End0RB;
  QRadioButton* End1RB;
  QSpinBox* EndUD;
  QRadioButton* End2RB;
  QDateEdit* EndDateDTP;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  void CreateControls();
  void FillNames();
  void UpdateControls();
  void UpdateEndControls();
  void UpdateEnabled();
  // The number in an edit, or the fallback when its text is no number.
  static int Number(const QLineEdit* edit, int fallback);

  void PlainRuleChanged();
  void SetRepeatType();
  void DayChange();
  void DayWorkRBClick();
  void WeekChange();
  void Month1Change();
  void Month2Change();
  void Year1Change();
  void Year2Change();
  void DayRegChange();
  void RegChange(const QLineEdit* edit);
  void StartDateChange();
  void End0Change();
  void End1Change();
  void End2Change();

  std::unique_ptr<TRepeatInfo> FRepeatInfo;
  QLocale FLocale;
  bool FToDo;
  bool FUpdating = true;
};

// The entry of the editors' repeat panels' kind list (daily, weekly, monthly, yearly) that
// shows a rule type, and the rule type an entry makes.
int RepeatPanelIndex(TRepeatType type);
TRepeatType RepeatPanelType(int index);

// Edits the rule in the dialog; true on OK, and only then the rule takes the changes. Weekday
// and month names come from locale (the program's by default).
bool InputRepeatInfo(QWidget* owner, TRepeatInfo& rule, const QLocale& locale = QLocale());
