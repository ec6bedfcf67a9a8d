#pragma once

#include "app/options/OptionsPage.h"

#include <functional>

class QLineEdit;
class TThreadParam;

// A cloud sync profile of the vault: the sign-in, when it runs, and deleting it. The dialog
// lists the profiles and shows the page with the one chosen.
class TSyncProfileOptionsPage : public TOptionsPage
{
public:
  explicit TSyncProfileOptionsPage(TOptionsState& state);

  void LoadProfile(TThreadParam* param);
  void StoreProfile(TThreadParam* param);
  // The delete button: the dialog takes the shown profile off its list.
  std::function<void()> OnDelete;

  QLineEdit* SyncLoginEd;
  QLineEdit* SyncPassEd;
  QCheckBox* OnStartCB;
  QCheckBox* OnExitCB;
  QCheckBox* RunEveryCB;
  QSpinBox* RunEveryUD;
  // The entries' attachments stay out of the cloud (there they would be stored unencrypted).
  QCheckBox* PassAttachCB;
  QPushButton* SyncDeleteBtn;
};
