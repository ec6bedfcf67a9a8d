#pragma once

#include "sync/ui/CloudOptionsDialog.h"
#include "sync/ui/WizardFrameDialog.h"

class QLabel;
class TDB;
class TEdit;

// Three pages that make the cloud profile: the account, the kinds and the schedule, the end.
// Nothing is stored before Finish.
class TCloudWizardDialog : public TWizardFrameDialog
{
  Q_OBJECT

public:
  TCloudWizardDialog(TDB& DB, QWidget* owner = nullptr);

  TEdit* LoginEd;
  TEdit* PasswordEd;
  TCloudKindBoxes Kinds;
  QLabel* EndTextTT;

  void UpdateButtons();
  void NextBtnClick() override;
  void PrevBtnClick() override;

private:
  // Stores the profile and starts it.
  void CreateSync();

  TDB& FDB;
  QWidget* FPicture;
};

void ShowCloudWizard(TDB& DB);
