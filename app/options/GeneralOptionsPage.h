#pragma once

#include "app/options/OptionsPage.h"

// The general options: the tray, starting with the desktop session, tool tips, statistics, the
// clipboard's clearing, the passwords view's icons and passwords, full sync logs and the form
// of new master passwords; a link opens the logs folder.
class TGeneralOptionsPage : public TOptionsPage
{
public:
  explicit TGeneralOptionsPage(TOptionsState& state);

  // The captions are translated: the program's name leaves the tool tips' option.
  void Translated();
  void Load() override;
  // Also turns starting with the desktop session on or off.
  void Store() override;

  QCheckBox* MinimizeCB;
  QCheckBox* AutoRunCB;
  QCheckBox* MinOnCloseCB;
  QCheckBox* DisableTooltipsCB;
  QCheckBox* StoreStatisticsCB;
  QCheckBox* PassClearCBCB;
  QSpinBox* PassClearCBUD;
  QCheckBox* PassShowIconCB;
  QCheckBox* PassShowPassCB;
  QCheckBox* PassAutoGenCB;
  QCheckBox* SyncFullLogsCB;
  // A master password set on a vault without one takes the legacy form older versions read.
  QCheckBox* CompatibleVaultsCB;
  QLabel* LogsFolderLbl;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
