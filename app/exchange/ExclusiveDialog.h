#pragma once

#include <vector>

#include "foundation/ui/ParentModalForm.h"

class QLabel;
class QListWidget;
class QPushButton;
class TTask;

// The conflict window of an iCalendar import: the event being imported overlaps busy events of
// its calendar. Its answer is a TExclusiveResult: skip it (once or from now on), import it and
// free the busy events (once or from now on), or cancel the import.
class TExclusiveDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TExclusiveDialog(QWidget* owner, TTask& Task, const std::vector<TTask*>& Conflicts);

  // The pressed button's result; erCancel when the window was closed otherwise.
  int Result() const { return FResult; }

  QLabel* TitleLbl;
  QListWidget* EventsLB;
  QLabel* QuestionLbl;
  QPushButton* SkipBtn;
  QPushButton* SkipAllBtn;
  QPushButton* ImportBtn;
  QPushButton* ImportAllBtn;
  QPushButton* CancelBtn;

private:
  void BtnClick(int Tag);

  QString FTitle;
  int FResult;
};

// Shows the window for one conflict and answers its result.
int ShowExclusiveDialog(QWidget* owner, TTask& Task, const std::vector<TTask*>& Conflicts);
// Makes imports that meet a busy event ask through the window, over the active window.
void InstallExclusivePrompt();
