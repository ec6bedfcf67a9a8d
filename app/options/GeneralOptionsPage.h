#pragma once

#include "app/options/OptionsPage.h"

#include <utility>
#include <vector>

class QGroupBox;

// The general options: the tray, starting with the desktop session, tool tips, statistics, the
// clipboard's clearing, the passwords view's icons and passwords, full sync logs and the form
// of new master passwords; the modules the main window offers, when it has more than one; a link
// opens the logs folder.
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
  // One box per module with windows ([Options] EnabledModules), by module number; the last one
  // ticked cannot be cleared. Null and empty while there is only one such module.
  QGroupBox* ModulesGB = nullptr;
  std::vector<std::pair<int, QCheckBox*>> ModuleCBs;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
