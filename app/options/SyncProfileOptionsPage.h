#pragma once

#include "app/options/OptionsPage.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QTimer;
class TThreadParam;

// A sync profile of the vault: the sign-in, when it runs, and deleting it; for a phone profile
// also where its server listens, a switch that pauses all phone servers, and unpairing its phone.
// The dialog lists the profiles and shows the page with the one chosen.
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
  // Phone profiles only: "Listening on <addresses>:<port>" for each server of the profile that
  // listens, or that none does; kept current while the page shows.
  QLabel* ListenLbl;
  // Pauses every phone server at once; the setting survives a restart.
  QCheckBox* PhonePauseCB;
  // Forgets the paired phone at once: the profile accepts none until the wizard pairs one.
  QPushButton* UnpairBtn;
  // Forgets the paired phone at once and pairs another through the wizard's pairing page; the
  // new phone's id is kept with the profile on OK.
  QPushButton* PairAgainBtn;

  // Shows where the shown profile's servers listen now.
  void UpdateListening();
  // The profiles whose phone was paired again since the last call: their threads start anew
  // once the profiles are stored.
  std::vector<int32_t> TakePairedAgain() { return std::exchange(FPairedAgain, {}); }

private:
  // Forgets the shown profile's phone: the profile's value and the running server's.
  void Unpair();

  TThreadParam* FParam = nullptr;
  QTimer* FListenTimer;
  std::vector<int32_t> FPairedAgain;
};
