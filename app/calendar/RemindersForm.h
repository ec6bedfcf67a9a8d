#pragma once

#include <QHash>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "foundation/ui/LanguageForm.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class TReminderQueue;
struct TDueReminder;

// The one window of all due reminders: top-level, on top of the others and never modal. A row
// per reminder with a message: the kind's picture, the title, when it starts ("in 15 minutes",
// "now", "overdue 2 hours"), the location and the message. The commands act on the selected
// rows: Open (Enter), Dismiss (Del), Dismiss all, Snooze (Alt+S) by the interval of the combo,
// whose last choice is the next default. Esc hides the window until the next reminder comes
// due or five minutes have passed.
class TRemindersForm : public TLanguageForm
{
  Q_OBJECT

public:
  explicit TRemindersForm(TReminderQueue& Queue, QWidget* Parent = nullptr);
  ~TRemindersForm() override;

  // The rows again from the queue (selection kept), then the window shown when NewlyDue
  // brought a row, or when it was hidden by Esc five minutes ago and rows are left; hidden
  // when no row is left.
  void Refresh(bool NewlyDue);
  // The note a row shows beside its message (an address the reminder could not mail).
  void SetNote(int64_t idReminder, const QString& Note);

  // The start as a row shows it, measured from Now.
  static QString StartText(TDateTime Start, TDateTime Now);

  void LanguageChanged() override;

  QTreeWidget* List;
  QComboBox* SnoozeCB;
  QLabel* SnoozeLbl;
  QPushButton* SnoozeBtn;
  QPushButton* OpenBtn;
  QPushButton* DismissBtn;
  QPushButton* DismissAllBtn;

  // The snooze interval chosen last; the combo starts there.
  static inline int LastSnoozeIndex = 0;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  std::vector<int64_t> SelectedIDs() const;
  void OpenSelected();
  void DismissSelected();
  void DismissAll();
  void SnoozeSelected();
  void HideUntilLater();
  void UpdateButtons();
  void FillRows();

  TReminderQueue& FQueue;
  QHash<int64_t, QString> FNotes;
  TDateTime FHiddenAt;  // when Esc hid the window; 0 while it is not hidden so
  bool FPlaced = false;
  QTimer* FTimesTimer;
};
