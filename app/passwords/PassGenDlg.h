#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TEdit;

// The password generator window: the four classes, the special set, the length, the excluded
// characters and the password they give, drawn anew at every change. Modal for an editor that
// takes the password, or modeless from the Tools menu as a stand-alone generator whose
// password the user copies.
class TPassGenDlg : public TParentModalForm
{
  Q_OBJECT

public:
  TPassGenDlg(QWidget* owner, bool notModal);

  // The controls from the settings; all four classes on when the settings have none.
  void LoadSettings();
  // The settings from the controls.
  void SaveSettings() const;

  void GenerateBtnClick();
  void UpperCBClick(QCheckBox* box);
  // The password goes to the clipboard marked secret, and the clipboard countdown starts.
  void CopyBtnClick();
  // Starts the program's clipboard countdown; the main window gives it.
  static inline std::function<void()> OnStartClearClipboard;

  QGroupBox* GroupBox1;
  QCheckBox* UpperCB;
  QCheckBox* LowerCB;
  QCheckBox* NumberCB;
  QCheckBox* SpecialCB;
  TEdit* SpecChEd;
  QSpinBox* CountUD;
  QCheckBox* ExcludeCB;
  TEdit* ExcludeEd;
  TEdit* PassEd;
  QPushButton* GenerateBtn;
  QPushButton* CopyBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void done(int result) override;

private:
  bool FNotModal;
  bool FRecheck = false;
};

// Shows the generator. Modal: the chosen password when closed with OK (the settings then take
// the dialog's choices), empty when cancelled (settings unchanged). Not modal: the window stays
// open on its own, keeps its choices when closed, and the result is empty. current is the
// caller's password, which the generator does not use.
QString GeneratePassword(QWidget* owner, const QString& current, bool notModal);
