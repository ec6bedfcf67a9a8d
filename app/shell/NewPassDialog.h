#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TEdit;

// The owner of a vault sets a new master password (typed twice) and the cipher here.
class TNewPassDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TNewPassDialog(QWidget* owner = nullptr);

  // Both entries start with password; cryptoAlg < 0 hides the cipher choice, else it is the
  // cipher chosen at first (each item's data is its cipher; DES and Triple DES are offered, as
  // legacy, only when chosen at first, AES-256 is chosen for any other value); showHint shows
  // the explanatory line above the entries; hardenOffer < 0 hides the offer to harden a legacy
  // vault's key, 0 and 1 show it unticked or ticked.
  void Prepare(const QString& password, int cryptoAlg, bool showHint, int hardenOffer = -1);
  // OK is possible exactly while both entries match (two empty ones do); Clear while either
  // holds something.
  void PasswordEdChange();

  QLabel* Label4;
  TEdit* PasswordEd;
  TEdit* ConfirmPassEd;
  QGroupBox* GroupBox1;
  QComboBox* EncryptCB;
  QCheckBox* HardenCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* ClearBtn;

private:
  void FillCiphers(int current);
};

// Asks for a new master password and cipher; true when the user confirmed, and then password
// and cryptoAlg hold the new values (cryptoAlg stays as given when it was below 0). With harden
// the dialog offers to harden the key, ticked as *harden says, and *harden holds the answer.
bool NewPassword(QString& password, int& cryptoAlg, bool showHint, QWidget* owner = nullptr, bool* harden = nullptr);
