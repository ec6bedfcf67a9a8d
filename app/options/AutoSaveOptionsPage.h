#pragma once

#include "app/options/OptionsPage.h"

// Saving the vault every so many minutes and when the program is minimised.
class TAutoSaveOptionsPage : public TOptionsPage
{
public:
  explicit TAutoSaveOptionsPage(TOptionsState& state);

  void Load() override;
  void Store() override;

  QCheckBox* AutoSaveCB;
  QSpinBox* AutoSaveUD;
  QCheckBox* MinimSaveCB;
};
