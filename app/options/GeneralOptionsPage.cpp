/*
 * Builds the page of general settings, fills its controls from Params and writes them back. The
 * constructor makes the controls and wires their signals; Load and Store then carry each setting
 * between its control and Params. Starting with the desktop session is the exception: it is read
 * through AutoStartEnabled and changed through SetAutoStart. The module boxes exist only when the
 * shared options state lists more than one module, so the loops over them do nothing otherwise.
 */
#include "app/options/GeneralOptionsPage.h"

#include "app/options/AutoStart.h"
#include "app/shell/ModuleRegistry.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int ModulesText = /*lang*/ 1585;
}

TGeneralOptionsPage::TGeneralOptionsPage(TOptionsState& state) : TOptionsPage(state)
{
  // The modules come first on the page and first in its tab order: they are made first.
  auto* layout = new QVBoxLayout(this);
  // With one module or none there is nothing to choose: ModulesGB stays null and ModuleCBs empty,
  // and Load and Store then leave EnabledModules untouched.
  if (state.Modules.size() > 1)
  {
    ModulesGB = new QGroupBox(this);
    ModulesGB->setObjectName("ModulesGB");
    SetTag(ModulesGB, -ModulesText);
    auto* modules = new QHBoxLayout(ModulesGB);
    for (const int module : state.Modules)
    {
      QCheckBox* box = NewLangCheckBox(ModulesGB, "", ModuleNameText(module));
      box->setObjectName(QStringLiteral("ModuleCB%1").arg(module));
      modules->addWidget(box);
      ModuleCBs.emplace_back(module, box);
      // A window without any module would show nothing: the last box ticked stays ticked.
      connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
        // The box is already off when toggled arrives, so none_of sees the new state. With two
        // boxes, clearing the first passes while the second is ticked; clearing the second then
        // finds none and ticks it again, which emits toggled once more with on true and ends
        // there.
        if (!on &&
            std::none_of(ModuleCBs.begin(), ModuleCBs.end(), [](const auto& m) { return m.second->isChecked(); }))
          box->setChecked(true);
      });
    }
    modules->addStretch();
    layout->addWidget(ModulesGB);
    layout->addSpacing(SPix(this, 8));
  }
  MinimizeCB = NewCheckBox("MinimizeCB", /*lang*/ 1401);
  AutoRunCB = NewCheckBox("AutoRunCB", /*lang*/ 1402);
  MinOnCloseCB = NewCheckBox("MinOnCloseCB", /*lang*/ 1411);
  DisableTooltipsCB = NewCheckBox("DisableTooltipsCB", /*lang*/ 1559);
  StoreStatisticsCB = NewCheckBox("StoreStatisticsCB", /*lang*/ 1498);
  PassClearCBCB = NewCheckBox("PassClearCBCB", /*lang*/ 1584);
  PassClearCBUD = NewSpinBox("PassClearCBUD", 1, 999);
  PassShowIconCB = NewCheckBox("PassShowIconCB", /*lang*/ 1573);
  PassShowPassCB = NewCheckBox("PassShowPassCB", /*lang*/ 1574);
  PassAutoGenCB = NewCheckBox("PassAutoGenCB", /*lang*/ 1576);
  SyncFullLogsCB = NewCheckBox("SyncFullLogsCB", /*lang*/ 1555);
  CompatibleVaultsCB = NewCheckBox("CompatibleVaultsCB", /*lang*/ 3362);
  LogsFolderLbl = NewLabel(/*lang*/ 1405);
  LogsFolderLbl->setObjectName("LogsFolderLbl");
  LogsFolderLbl->setCursor(Qt::PointingHandCursor);
  QFont underlined = LogsFolderLbl->font();
  underlined.setUnderline(true);
  LogsFolderLbl->setFont(underlined);
  // A QLabel has no clicked signal, so the mouse release is caught in eventFilter.
  LogsFolderLbl->installEventFilter(this);

  auto* clipboard = new QHBoxLayout;
  clipboard->addWidget(PassClearCBCB);
  clipboard->addWidget(PassClearCBUD);
  clipboard->addStretch();
  // The order on the page differs from the order of creation: MinOnCloseCB stands before AutoRunCB
  // here, while the default tab order follows creation.
  for (QCheckBox* box : {MinimizeCB, MinOnCloseCB, AutoRunCB, DisableTooltipsCB, StoreStatisticsCB})
    layout->addWidget(box);
  layout->addSpacing(SPix(this, 8));
  layout->addLayout(clipboard);
  for (QCheckBox* box : {PassShowIconCB, PassShowPassCB, PassAutoGenCB, SyncFullLogsCB, CompatibleVaultsCB})
    layout->addWidget(box);
  layout->addStretch();
  layout->addWidget(LogsFolderLbl);

  // Finds the module boxes as well, since the search goes down through ModulesGB. It must run
  // after the last box is made, or a later one would not report its edits.
  for (QCheckBox* box : findChildren<QCheckBox*>())
    connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
  connect(PassClearCBUD, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(PassClearCBCB, &QCheckBox::toggled, PassClearCBUD, &QSpinBox::setEnabled);
}

// Must run after the captions are translated, because setting them again would bring the name
// back. It cuts five characters, the blank and the four letters, so "Disable ZELK tips" would
// become "Disable tips"; a caption without the name stays as it is.
void TGeneralOptionsPage::Translated()
{
  QString tooltips = DisableTooltipsCB->text();
  if (const int at = tooltips.indexOf(" ZELK"); at >= 0)
    DisableTooltipsCB->setText(tooltips.remove(at, 5));
}

void TGeneralOptionsPage::Load()
{
  MinimizeCB->setChecked(Params::Options.MinimizeToTray);
  AutoRunCB->setChecked(AutoStartEnabled());
  MinOnCloseCB->setChecked(Params::Options.MinimizeOnClose);
  DisableTooltipsCB->setChecked(Params::Options.DisableTooltips);
  StoreStatisticsCB->setChecked(Params::Options.StoreStatistics);
  // Zero or less means the clipboard is not cleared: the box is off and the edit proposes 60. A
  // value of 1500 is shown as 999, and Store then writes 999.
  const int clear = Params::Passwords.ClearCBSecondsAfter;
  PassClearCBCB->setChecked(clear > 0);
  PassClearCBUD->setValue(clear > 0 ? std::min(clear, 999) : 60);
  // Set directly because toggled is not emitted when the box keeps its state: a fresh box that
  // stays off would leave the edit enabled.
  PassClearCBUD->setEnabled(clear > 0);
  PassShowIconCB->setChecked(Params::Passwords.ShowIcon);
  PassShowPassCB->setChecked(Params::Passwords.ShowPassField);
  PassAutoGenCB->setChecked(Params::Passwords.AutoGenerate);
  SyncFullLogsCB->setChecked(Params::Sync.FullLogs.load());
  CompatibleVaultsCB->setChecked(Params::Security.CompatibleVaults);
  for (const auto& [module, box] : ModuleCBs)
    box->setChecked(Params::Options.EnabledModules[module]);
}

void TGeneralOptionsPage::Store()
{
  // The autostart entry is touched only when the box differs from the present state. A failure is
  // shown to the user and goes no further, so the settings below are still stored.
  try
  {
    if (AutoRunCB->isChecked() != AutoStartEnabled())
      SetAutoStart(AutoRunCB->isChecked(), QCoreApplication::applicationFilePath());
  }
  catch (const Exception& error)
  {
    PromptMessageBox(error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  Params::Options.MinimizeToTray = MinimizeCB->isChecked();
  Params::Options.MinimizeOnClose = MinOnCloseCB->isChecked();
  Params::Options.DisableTooltips = DisableTooltipsCB->isChecked();
  Params::Options.StoreStatistics = StoreStatisticsCB->isChecked();
  // The off state has no field of its own: it is stored as 0, which Load reads back as an unticked
  // box.
  Params::Passwords.ClearCBSecondsAfter = PassClearCBCB->isChecked() ? PassClearCBUD->value() : 0;
  Params::Passwords.ShowIcon = PassShowIconCB->isChecked();
  Params::Passwords.ShowPassField = PassShowPassCB->isChecked();
  Params::Passwords.AutoGenerate = PassAutoGenCB->isChecked();
  Params::Sync.FullLogs = SyncFullLogsCB->isChecked();
  Params::Security.CompatibleVaults = CompatibleVaultsCB->isChecked();
  // Modules without windows keep what the settings file says of them.
  for (const auto& [module, box] : ModuleCBs)
    Params::Options.EnabledModules[module] = box->isChecked();
}

bool TGeneralOptionsPage::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == LogsFolderLbl && event->type() == QEvent::MouseButtonRelease)
  {
    // Returning true ends the event here, so the label does not receive the release; other events
    // go on to the base class.
    ShellOpen(Params::LogsFolder);
    return true;
  }
  return TOptionsPage::eventFilter(watched, event);
}
