#pragma once

#include "app/options/OptionsPage.h"

// How long previous versions of items are kept (days, steps), and deleting them all.
class TPrevVersionsOptionsPage : public TOptionsPage
{
public:
  explicit TPrevVersionsOptionsPage(TOptionsState& state);

  void Load() override;
  void Store() override;
  void PrevVerDelBtnClick();

  QCheckBox* PrevVerDaysCB;
  QSpinBox* PrevVerDaysUD;
  QCheckBox* PrevVerStepsCB;
  QSpinBox* PrevVerStepsUD;
  QPushButton* PrevVerDelBtn;
};
