#include "mail/ui/MessageEditForm.h"

#include <QAction>
#include <QMenu>
#include <QTextEdit>

#include "controls/SpellDictMenu.h"
#include "controls/SpellDriver.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "mail/ui/ReportedStep.h"

// The compose window's spelling: live spelling of the plain body while the settings switch it
// on for mail, the full check (F7) and the dictionaries submenu.

namespace
{
constexpr int CheckSpellingText = /*lang*/ 720;
constexpr int SpellingDoneText = /*lang*/ 733;
constexpr int SpellingMenuText = /*lang*/ 736;
// The bit of [Options] SpellCheckModules that switches live spelling on in the compose window.
constexpr int32_t ComposeSpellBit = 0x80;
}  // namespace

bool TMessageEditForm::LiveSpellingOn()
{
  return (Params::Options.SpellCheckModules & ComposeSpellBit) != 0;
}

void TMessageEditForm::CreateSpellCommands(QMenu* Menu)
{
  auto* Check = new QAction(this);
  Check->setObjectName(QStringLiteral("CheckSpelling"));
  SetLangTag(Check, CheckSpellingText);
  Check->setShortcut(QKeySequence(Qt::Key_F7));
  Check->setShortcutContext(Qt::WindowShortcut);
  connect(Check, &QAction::triggered, this, [this] { Reported([this] { CheckSpellingExecute(); }); });
  addAction(Check);
  Menu->addAction(Check);
  SpellCheckSMI = new TSpellDictMenu(Menu);
  SpellCheckSMI->setObjectName(QStringLiteral("SpellCheckSMI"));
  SetLangTag(SpellCheckSMI->menuAction(), SpellingMenuText);
  // A dictionary switched on or off changes which words are wrong: the body is checked again.
  SpellCheckSMI->BeforeChange = [this] {
    if (TSpellDriver* Driver = SpellDriver())
      Driver->ClearLiveSpelling(*TextEd);
  };
  SpellCheckSMI->AfterChange = [this] { UpdateLiveSpelling(); };
  Menu->addMenu(SpellCheckSMI);
  connect(Menu, &QMenu::aboutToShow, this, [this] {
    // The dictionaries are worth a submenu while live spelling is on and there is a choice.
    SpellCheckSMI->menuAction()->setVisible(LiveSpellingOn() && InstalledDictionaryCount() > 1);
    findChild<QAction*>(QStringLiteral("CheckSpelling"))->setEnabled(FTextMode);
  });
}

void TMessageEditForm::UpdateLiveSpelling()
{
  TSpellDriver* Driver = SpellDriver();
  if (!Driver || !TextEd)
    return;
  if (FTextMode && LiveSpellingOn())
    Driver->StartLiveSpelling(*TextEd);
  else
    Driver->ClearLiveSpelling(*TextEd);
}

bool TMessageEditForm::CheckSpellingExecute()
{
  if (!FTextMode)
    return false;
  TSpellDriver* Driver = SpellDriver();
  if (Driver && !Driver->Check(*TextEd))
    return false;
  PromptMessageBox(GetLangStr(SpellingDoneText), GetLangStr(CheckSpellingText), MB_OK | MB_ICONINFORMATION);
  return true;
}
