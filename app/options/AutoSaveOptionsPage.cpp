/*
 * Shows the AutoSaveTime and MinimSave options and writes them back, with a time of 0 standing for
 * switched off. Load splits the time into a check box and a number, and Store joins them again.
 */
#include "app/options/AutoSaveOptionsPage.h"

#include "foundation/settings/Params.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TAutoSaveOptionsPage::TAutoSaveOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  AutoSaveCB = NewCheckBox("AutoSaveCB", /*lang*/ 1408);
  AutoSaveUD = NewSpinBox("AutoSaveUD", 0, 120);
  MinimSaveCB = NewCheckBox("MinimSaveCB", /*lang*/ 1410);
  LinkBoxAndValue(AutoSaveCB, AutoSaveUD, 1);
  connect(MinimSaveCB, &QCheckBox::toggled, this, [this] { Changed(); });
  auto* row = new QHBoxLayout;
  row->addWidget(AutoSaveCB);
  row->addWidget(AutoSaveUD);
  row->addWidget(NewLabel(/*lang*/ 1409));
  row->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(MinimSaveCB);
  layout->addStretch();
}

void TAutoSaveOptionsPage::Load()
{
  // The clamp matches the spin box range, so a stored 150 shows as 120 and is stored as 120.
  AutoSaveUD->setValue(std::clamp(Params::Options.AutoSaveTime, 0, 120));
  AutoSaveCB->setChecked(Params::Options.AutoSaveTime > 0);
  MinimSaveCB->setChecked(Params::Options.MinimSave);
}

void TAutoSaveOptionsPage::Store()
{
  // A checked box with the number 0 also stores 0, and the next Load shows it unchecked.
  Params::Options.AutoSaveTime = AutoSaveCB->isChecked() ? AutoSaveUD->value() : 0;
  Params::Options.MinimSave = MinimSaveCB->isChecked();
}
