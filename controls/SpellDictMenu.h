#pragma once

#include <QMenu>
#include <functional>

// The spelling submenu of the formatted-text editors: "all dictionaries" on, one item per
// installed dictionary, and the spelling settings. Choosing a dictionary switches it on or off
// and keeps the setting of switched-off dictionaries in step; live spelling is stopped before
// and started again after every change, through the owner's two hooks.
class TSpellDictMenu : public QMenu
{
  Q_OBJECT

public:
  explicit TSpellDictMenu(QWidget* parent);

  QAction* AllActiveDictMI;
  QAction* SpellSettMI;

  // Called before a change (live spelling off) and after it, also when it failed (on again).
  std::function<void()> BeforeChange;
  std::function<void()> AfterChange;
  // Opens the options at their spelling page; the program installs it (the options window
  // lies above these controls).
  static inline std::function<void(QWidget* owner)> ShowSpellingOptions;

  // Rebuilds the dictionary items: each checked while its dictionary is on; "all" checked when
  // all are, and enabled only while one is off.
  void SpellCheckSMIPopup();
  // The dictionary items, in the checker's order.
  QList<QAction*> DictionaryItems() const;
  // Switches the dictionary of the item on or off.
  void DictMIClick(QAction* item);
  void AllActiveDictMIClick();
  void SpellSettMIClick();

private:
  QAction* FSeparator;
};

// The number of installed dictionaries, listed from the dictionary folders on first need.
int InstalledDictionaryCount();
