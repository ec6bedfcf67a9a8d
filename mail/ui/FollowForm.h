#pragma once

#include "foundation/ui/ParentModalForm.h"
#include "mail/FollowUp.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class QToolButton;
class TMyTimeCombo;

// The follow-up dialog of a message: the flag's text (one of the flag names or any text), a
// start and a due date that can each be switched off, and a reminder day and time. The due date
// never falls before the start; a reminder keeps its distance in days to the due date while
// the dates move. Enter anywhere accepts it, Escape cancels.
class TFollowForm : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TFollowForm(QWidget* Owner);

  // Fills the controls from Values (dates 0: today, switched off).
  void Prepare(const TFollowUpValues& Values);
  // What the controls hold: switched-off dates 0, an unticked reminder time 0.
  TFollowUpValues Values() const;

  QComboBox* FlagToCB;
  QCheckBox* StartCB;
  QDateEdit* StartDTP;
  QCheckBox* DueCB;
  QDateEdit* DueDTP;
  QCheckBox* ReminderCB;
  QDateEdit* ReminderDateDTP;
  TMyTimeCombo* ReminderTimeDTP;
  // What the reminder does: the reminder details dialog.
  QToolButton* RemAdvBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void StartDTPChange();
  void DueDTPChange();
  void ReminderDateDTPChange();
  void ReminderCBClick();
  void RemAdvBtnClick();
  // The reminder day follows the due day at its distance.
  void FollowDue();

  // Days from the due date to the reminder's day.
  int FDaysRem = 0;
  bool FChanging = false;
  std::shared_ptr<TReminder> FDetails;
};

// Runs the dialog over Owner on Values; true on OK, with the edited values.
bool CustomFollowUp(QWidget* Owner, TFollowUpValues& Values);
