#pragma once

#include "foundation/core/DateTime.h"
#include "foundation/ui/ParentModalForm.h"

#include <QString>
#include <set>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TBaseTaskList;
class TMyTimeCombo;

// Changes the dates of several events and to-dos at once: sets a new start and/or end (a date,
// a time of day, or none for to-dos), keeping each item's length if asked and switching all-day
// on or off, or shifts start and end by minutes, hours, days, months or years. Reminders move
// with the items. The items change in memory only; the caller stores them.
class TTasksMoveDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TTasksMoveDialog(QWidget* owner, TBaseTaskList& Tasks, const QString& Selected);

  // The boxes' enabled states after a click, by the rules between them.
  void UpdateEnabled();
  // The OK button: false, with nothing changed, when the invitation question was cancelled.
  bool Apply();
  // A date shifted by the amount, unit and direction chosen; none stays none.
  TDateTime MoveDate(TDateTime Value) const;

  QRadioButton* SetDateRB;
  QCheckBox* StartCB;
  QCheckBox* StartNoneCB;
  QCheckBox* StartDateCB;
  QDateEdit* StartDateDTP;
  QCheckBox* StartTimeCB;
  TMyTimeCombo* StartTimeDTP;
  QToolButton* StartTimeClearBtn;
  QCheckBox* EndCB;
  QCheckBox* EndNoneCB;
  QCheckBox* AllDayCB;
  QWidget* Panel1;
  QCheckBox* EndDateCB;
  QDateEdit* EndDateDTP;
  QCheckBox* EndTimeCB;
  TMyTimeCombo* EndTimeDTP;
  QToolButton* EndTimeClearBtn;
  QCheckBox* KeepDurationCB;
  QRadioButton* MoveRB;
  QLabel* Label1;
  QSpinBox* MoveEd;
  QComboBox* MoveCB;
  QComboBox* DirectionCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  void Remember();
  bool OnlyToDos() const;
  bool OnlyEvents() const;

  TBaseTaskList& FTasks;
  QString FSelected;
  std::set<int> FItemTypes;
};

// Shows the dialog for the listed items of the list; true on OK, when they changed.
bool TasksMove(QWidget* owner, TBaseTaskList& Tasks, const QString& Selected);
// Forgets the choices kept for the run (a test).
void ResetTasksMoveChoices();
