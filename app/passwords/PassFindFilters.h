#pragma once

#include "foundation/core/DateTime.h"

#include <QIcon>
#include <QObject>
#include <cstdint>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TDB;
class TPasswordsForm;

// The passwords view's find box menu (recent searches, the field searched), its filter menu
// (tags, last change, attachments) and the sort menu of the list layout. Every choice updates
// the list through the view's filter.
class TPassFindFilters : public QObject
{
  Q_OBJECT

public:
  TPassFindFilters(TPasswordsForm& Form, TDB& DB);

  // The find box's menu: recent searches, all fields, one item per field of the view.
  QMenu* FindFieldsPM;
  QMenu* RecentSMI;
  QAction* MenuItem1;
  QAction* AdvSearchMI;
  // The filter menu beside the find box (and wherever a tool bar wants it: FillFilterMenu).
  QToolButton* FilterBtn;
  QMenu* FilterTBSMI;
  // The items of FilterTBSMI.
  QMenu* TagsTBSMI = nullptr;
  QAction* ShowTagSelTBMI = nullptr;
  QAction* UnselectTagsTBMI = nullptr;
  QMenu* ModiFilterTBSMI = nullptr;
  QAction* HasAttachmentsTBMI = nullptr;
  QAction* ClearFilterTBMI = nullptr;
  // The list layout's sort menu (the sort button).
  QMenu* ListSortPM;
  // Right of the find box while it holds text: how many entries were found, or that none was.
  QLabel* FindLbl;
  // Over the empty list while the find text finds nothing.
  QLabel* NotFoundLbl;
  // The filter button's caption and icon say whether a tag, date or attachments filter is on.
  void UpdateFilterIndicator();

  // Builds the filter items into a menu of another owner (a tool bar's filter button); they act
  // and are checked as those of FilterTBSMI.
  void FillFilterMenu(QMenu* Menu);

  void FindFieldsPMPopup();
  void FindPopupClick(QAction* Item);
  void RecentSMIPopup();
  void RecentMIClick(const QString& Text);
  // The field choice's prompt in the empty find box.
  void UpdateFindPrompt();

  // Checks and enables the menu's own attachments and clear items.
  void FilterSMIPopup(QMenu* Menu);
  void ClearFilterTBMIClick();
  void HasAttachmentsTBMIClick();
  void TagsTBSMIPopup(QMenu* Menu);
  void TagsTBMIClick(QAction* Item);
  void UnselectTagsTBMIClick();
  void ShowTagSelTBMIClick();
  void ModiFilterSMIPopup(QMenu* Menu);
  // Help context 1..5: the presets; 0: the custom range.
  void ModiFilterTodayTBMIClick(int HelpContext);

  void ListSortPMPopup();
  void ListSortMIClick(int32_t Field);

  // After each list update: the find text is red while it finds nothing.
  void ListUpdated();
  // After a language switch (the tagged items follow by themselves): the filter button, the
  // find box's prompt and the sort menu's captions.
  void LanguageChanged();

  // Asks for a custom range of whole days (in: the current bounds); false on Cancel. The
  // date-range dialog unless a test puts another in.
  std::function<bool(TDateTime& After, TDateTime& Before)> SelectDateRange;
  // The main window's advanced search; without one the item is hidden.
  std::function<void()> OnAdvancedSearch;

private:
  void UpdateList();

  TPasswordsForm& FForm;
  TDB& FDB;
  // The filter icons as they are without a filter.
  QIcon FPlainFilterIcon;
  QIcon FPlainToolbarIcon;
};
