/*
 * Rebuilds the dictionary items from the checker each time the menu is about to open, and turns a
 * click into a change of both the checker and Params::Options.SpellNotActiveDict. Dictionary
 * clicks run through Change, which puts the owner's hooks and a status window around the work. The
 * settings item uses the same hooks without that window.
 */
#include "controls/SpellDictMenu.h"

#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"
#include "foundation/ui/LangControls.h"

namespace
{
constexpr int SpellingText = /*lang*/ 736;
constexpr int AllActiveText = /*lang*/ 737;
constexpr int SettingsText = /*lang*/ 47;
constexpr int PleaseWaitText = /*lang*/ 6664;

// Runs a change of the dictionaries between the owner's hooks, with the status window shown:
// loading a dictionary can take a moment.
void Change(const TSpellDictMenu& menu, const std::function<void()>& change)
{
  const TStatusText status(QString(), GetLangStr(PleaseWaitText), false);
  if (menu.BeforeChange)
    menu.BeforeChange();
  // The destructor calls AfterChange even when the change throws. Declared after status, it runs
  // before the status object goes.
  struct TAfter
  {
    const TSpellDictMenu& Menu;
    ~TAfter()
    {
      if (Menu.AfterChange)
        Menu.AfterChange();
    }
  } after{menu};
  change();
}
}

int InstalledDictionaryCount()
{
  TDictionaries& dictionaries = Spell().Dictionaries();
  // An empty list counts as not loaded yet, so with no dictionary installed every call tries
  // again.
  if (dictionaries.Count() == 0)
    Spell().LoadInstalled(Params::Options.SpellNotActiveDict);
  return dictionaries.Count();
}

TSpellDictMenu::TSpellDictMenu(QWidget* parent) : QMenu(parent)
{
  setObjectName("SpellCheckSMI");
  SetLangTag(menuAction(), SpellingText);
  AllActiveDictMI = addAction(QString());
  AllActiveDictMI->setObjectName("AllActiveDictMI");
  AllActiveDictMI->setCheckable(true);
  SetLangTag(AllActiveDictMI, AllActiveText);
  FSeparator = addSeparator();
  SpellSettMI = addAction(QString());
  SpellSettMI->setObjectName("SpellSettMI");
  SetLangTag(SpellSettMI, SettingsText);
  connect(AllActiveDictMI, &QAction::triggered, this, [this] { AllActiveDictMIClick(); });
  connect(SpellSettMI, &QAction::triggered, this, [this] { SpellSettMIClick(); });
  connect(this, &QMenu::aboutToShow, this, [this] { SpellCheckSMIPopup(); });
}

QList<QAction*> TSpellDictMenu::DictionaryItems() const
{
  QList<QAction*> items;
  for (QAction* item : actions())
    if (item->objectName() == QLatin1String("DictMI"))
      items << item;
  return items;
}

void TSpellDictMenu::SpellCheckSMIPopup()
{
  // DictionaryItems returns its own list, so deleting an action, which also takes it out of the
  // menu, does not disturb the loop.
  for (QAction* item : DictionaryItems())
    delete item;
  InstalledDictionaryCount();
  const TDictionaries& dictionaries = Spell().Dictionaries();
  // With no dictionaries this stays true, and the "all" item shows checked and disabled.
  bool all = true;
  for (int i = 0; i < dictionaries.Count(); ++i)
  {
    const TDictionary* dictionary = dictionaries.Get(i);
    auto* item = new QAction(DecodeDictName(dictionary->Language()), this);
    item->setObjectName("DictMI");
    // The language is kept rather than the index, so a click looks the dictionary up anew.
    item->setData(dictionary->Language());
    item->setCheckable(true);
    item->setChecked(dictionary->GetActive());
    all = all && item->isChecked();
    connect(item, &QAction::triggered, this, [this, item] { DictMIClick(item); });
    insertAction(FSeparator, item);
  }
  AllActiveDictMI->setChecked(all);
  AllActiveDictMI->setEnabled(!all);
}

void TSpellDictMenu::DictMIClick(QAction* item)
{
  const QString language = item->data().toString();
  Change(*this, [&language] {
    TDictionaries& dictionaries = Spell().Dictionaries();
    // A language no longer listed changes neither checker nor setting, though both hooks still
    // run.
    const int index = dictionaries.IndexOfDictionary(language);
    if (index < 0)
      return;
    // Flips the dictionary's own state; the item's check mark has already been flipped by the
    // click.
    dictionaries.SetActive(language, !dictionaries.Get(index)->GetActive());
    // The setting is rewritten from the dictionaries themselves, so it never names one twice
    // nor keeps a language that is on again.
    Params::Options.SpellNotActiveDict = dictionaries.GetNotActiveDictStr();
  });
}

void TSpellDictMenu::AllActiveDictMIClick()
{
  Change(*this, [] {
    TDictionaries& dictionaries = Spell().Dictionaries();
    for (int i = 0; i < dictionaries.Count(); ++i)
      dictionaries.SetActive(dictionaries.Get(i)->Language(), true);
    Params::Options.SpellNotActiveDict.clear();
  });
}

void TSpellDictMenu::SpellSettMIClick()
{
  if (BeforeChange)
    BeforeChange();
  // Declared before the options open, so AfterChange runs once they return, also when they throw
  // or ShowSpellingOptions is not set.
  struct TAfter
  {
    const TSpellDictMenu& Menu;
    ~TAfter()
    {
      if (Menu.AfterChange)
        Menu.AfterChange();
    }
  } after{*this};
  if (ShowSpellingOptions)
    ShowSpellingOptions(window());
}
