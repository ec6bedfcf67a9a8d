#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TReminder;

// What a reminder does: show a message and play a sound, send an e-mail, run a program. The
// program is only stored here; whatever runs reminders asks before starting a program an item
// names, as items come from other users and devices.
class TRemAdvDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TRemAdvDialog(QWidget* owner, TReminder& reminder);

  // Writes the choices into the reminder and the last choices of the run.
  void OKBtnClick();

  QCheckBox* MessageCB = nullptr;
  QLineEdit* MessageTextEd = nullptr;
  QComboBox* SoundFileEd = nullptr;
  QPushButton* SoundBrowseBtn = nullptr;
  QCheckBox* EMailCB = nullptr;
  QLineEdit* EmailEd = nullptr;
  QCheckBox* RunProgramCB = nullptr;
  QLineEdit* RunProgrEd = nullptr;
  QPushButton* RunBrowseBtn = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // Picks a file (start: the current text; filter as the file dialog takes it); '' when none.
  static inline std::function<QString(QWidget* owner, const QString& start, const QString& filter)> ChooseFile;
  // Whether a mail account is set up, and the wizard that sets one up. Without them no
  // account exists and setting one up is answered no.
  static inline std::function<bool()> HasMailAccount;
  static inline std::function<void(QWidget* owner)> OnAccountWizard;

private:
  void UpdateBtn();
  void EmailCBClick();
  void SoundBrowseBtnClick();
  void RunBrowseBtnClick();

  TReminder& FReminder;
};

// Edits what the reminder does; true on OK, after the reminder has been changed.
bool ShowRemAdv(QWidget* owner, TReminder& reminder);
