#pragma once

#include "foundation/core/DateTime.h"
#include "foundation/ui/ParentModalForm.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

// When a reminder fires: an interval before the item's start (minutes, hours or days), or an
// exact date and time. Without an exact time it is the small form that offers the interval
// alone.
class TRemBeforeDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // labelTextId other than 0 names the interval's caption.
  TRemBeforeDialog(QWidget* owner, TDateTime before, TDateTime exact, bool exactChosen, int labelTextId = 0);

  TDateTime Before() const { return FBefore; }
  TDateTime Exact() const { return FExact; }
  // What OK stores: the exact time when it is chosen (the interval 0), else the interval.
  void OKBtnClick();

  QRadioButton* BeforeRB = nullptr;
  QSpinBox* BeforeUD = nullptr;  // the number of units, 1 to 1000
  QComboBox* BeforeTypeCB = nullptr;
  QRadioButton* ExactRB = nullptr;
  QDateEdit* ExactDateDTP = nullptr;
  QTimeEdit* ExactTimeDTP = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  void BeforeRBClick();

  TDateTime FBefore;
  TDateTime FExact;
};

// Asks when the reminder fires; true on OK, and then both values are written back.
bool ReminderBefore(QWidget* owner, TDateTime& before, int labelTextId, bool exactChosen, TDateTime& exact);
