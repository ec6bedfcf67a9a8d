#pragma once

#include "app/options/OptionsPage.h"

class QComboBox;
class QLineEdit;
class QTimer;

// Backups of the vault: into its own folder or a chosen one, to the maker's cloud, how often
// and how many; the last backup and a button that starts (or stops) one now.
class TBackupOptionsPage : public TOptionsPage
{
public:
  explicit TBackupOptionsPage(TOptionsState& state);

  void Load() override;
  void Store() override;
  // Before the settings are stored: checks the cloud space for the planned copies; true when it
  // warned (and the settings must not be stored yet).
  bool WarnBeforeStore();

  void BackupFolderRBClick();
  void UpdateBackupAuthBtn();
  void UpdateBackupInfo();
  void BackupBtnClick();
  void BackupAuthBtnClick();
  // Checks the cloud space for the planned copies; true when it warned.
  bool BackupWarning(bool Forced);

  QCheckBox* BackupFolderCB;
  QComboBox* BackupFolderTypeCB;
  QLineEdit* SelFolderEd;
  QPushButton* BrowseBtn;
  QCheckBox* BackupOnlineCB;
  QComboBox* BackupServiceCB;
  QPushButton* BackupAuthBtn;
  QSpinBox* BackupIntUD;
  QSpinBox* BackupCopUD;
  QLabel* BackupLastLbl;
  QLabel* BackupSizeLbl;
  QPushButton* BackupBtn;
  QTimer* BackupTimer;

private:
  bool HasCloudCredentials() const;

  bool FBackupChanged = false;
};
