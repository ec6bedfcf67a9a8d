#pragma once

#include "sync/ui/CloudFrameDialog.h"
#include "sync/ui/CloudOptionsDialog.h"

class QLabel;
class QSpinBox;
class QStackedWidget;
class TDB;
class TEdit;

// Three pages that make the cloud profile: the account, the kinds and the schedule, the end.
// Nothing is stored before Finish.
class TCloudWizardDialog : public TCloudFrameDialog
{
  Q_OBJECT

public:
  TCloudWizardDialog(TDB& DB, QWidget* owner = nullptr);

  QStackedWidget* Pages;
  TEdit* LoginEd;
  TEdit* PasswordEd;
  TCloudKindBoxes Kinds;
  QCheckBox* OnStartCB;
  QCheckBox* OnExitCB;
  QCheckBox* RunEveryCB;
  QSpinBox* RunEveryUD;
  QLabel* EndTextTT;
  TCloudButton* PrevBtn;
  TCloudButton* NextBtn;
  TCloudButton* CancelBtn;

  int PageIndex() const;
  void UpdateButtons();
  void NextBtnClick();
  void PrevBtnClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  // Stores the profile and starts it.
  void CreateSync();

  TDB& FDB;
  QWidget* FPicture;
};

void ShowCloudWizard(TDB& DB);
