#include "mail/ui/MessageEditForm.h"

#include <QAction>
#include <QMenu>
#include <QTextEdit>

#include "controls/SpellDictMenu.h"
#include "controls/SpellDriver.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/ZELKSpellForm.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/ReportedStep.h"

// The compose window's spelling: live spelling of the plain body while the settings switch it
// on for mail, the full check (F7) and the dictionaries submenu.

namespace
{
constexpr int CheckSpellingText = /*lang*/ 720;
constexpr int SpellingDoneText = /*lang*/ 733;
constexpr int SpellingMenuText = /*lang*/ 736;
constexpr int SpellIgnoreAllText = /*lang*/ 725;
constexpr int SpellAddToDictionaryText = /*lang*/ 726;
constexpr int NoSpellSuggestionsText = /*lang*/ 729;
constexpr int MaxSpellSuggestions = 10;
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
  });
}

void TMessageEditForm::UpdateLiveSpelling()
{
  // The HTML editor underlines on the page itself, with the program's spell checker.
  if (FHTMLEd)
    FHTMLEd->SetLiveSpelling(!FTextMode && LiveSpellingOn());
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
  if (FTextMode)
  {
    TSpellDriver* Driver = SpellDriver();
    if (Driver && !Driver->Check(*TextEd))
      return false;
  }
  else if (!CheckHTMLSpelling())
    return false;
  PromptMessageBox(GetLangStr(SpellingDoneText), GetLangStr(CheckSpellingText), MB_OK | MB_ICONINFORMATION);
  return true;
}

bool TMessageEditForm::CheckHTMLSpelling()
{
  TComposeHTMLEdit* Editor = GetHTMLEd();
  if (!Editor)
    return true;
  TSpell& Checker = Spell();
  for (QString Word = Editor->NextMisspelt(true); !Word.isEmpty(); Word = Editor->NextMisspelt(false))
  {
    // A word of the change-all list is changed without asking.
    if (QString Replacement = Word; Checker.Replace(Replacement))
    {
      Editor->ReplaceMisspelt(Replacement);
      continue;
    }
    TZELKSpellFrm Form(this, Word, Checker.Suggest(Word));
    Form.ShowAtLastPlace();
    switch (Form.Action())
    {
    case sfIgnore:
      break;
    case sfIgnoreAll:
      Checker.AddIgnore(Word);
      break;
    case sfChangeAll:
      Checker.AddCorrection(Word, Form.Replacement());
      Editor->ReplaceMisspelt(Form.Replacement());
      break;
    case sfChange:
      Editor->ReplaceMisspelt(Form.Replacement());
      break;
    case sfAdd:
      Checker.AddToCustomDict(Word);
      break;
    case sfCancel:
      return false;
    }
  }
  return true;
}

void TMessageEditForm::HTMLSpellMenu(const QPoint& At)
{
  TComposeHTMLEdit* Editor = GetHTMLEd();
  if (!Editor || FTextMode || !LiveSpellingOn())
    return;
  const QString Word = Editor->SpellWordAt(At);
  if (Word.isEmpty())
    return;
  QMenu Menu(this);
  Menu.setObjectName(QStringLiteral("SpellMenu"));
  const QStringList Suggestions = Spell().Suggest(Word).mid(0, MaxSpellSuggestions);
  for (const QString& Suggestion : Suggestions)
  {
    QAction* Item = Menu.addAction(Suggestion);
    Item->setObjectName(QStringLiteral("SuggestionMI"));
    connect(Item, &QAction::triggered, this, [Editor, Suggestion] { Editor->ReplaceSpellWord(Suggestion); });
  }
  if (Suggestions.isEmpty())
    Menu.addAction(GetLangStr(NoSpellSuggestionsText))->setEnabled(false);
  Menu.addSeparator();
  QAction* Ignore = Menu.addAction(GetLangStr(SpellIgnoreAllText));
  Ignore->setObjectName(QStringLiteral("IgnoreAllMI"));
  connect(Ignore, &QAction::triggered, this, [Word] { Spell().AddIgnore(Word); });
  QAction* Add = Menu.addAction(GetLangStr(SpellAddToDictionaryText));
  Add->setObjectName(QStringLiteral("AddToDictionaryMI"));
  connect(Add, &QAction::triggered, this, [Word] { Spell().AddToCustomDict(Word); });
  if (OnSpellMenu)
    OnSpellMenu(&Menu);
  else
    Menu.exec(Editor->mapToGlobal(At));
}
