#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QMenu;
class QAction;
class QToolButton;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDB;
class TMySearchEdit;
class TZELKItem;

// Chooses the tags of one item, of several stored items at once, or of a tag list a caller
// edits. Every known tag shows as a chip with a check box that is checked, clear, or mixed
// (some of the edited items carry it); a filter box narrows the list. Tags added, changed or
// deleted here take effect however the dialog closes; only the checks wait for OK.
class TSelectTagsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // A tag's state in the working list.
  enum : int
  {
    tsUnchecked = 0,
    tsChecked = 1,
    tsMixed = 2,
    tsDeleted = -1,
    tsRenamed = -2
  };

  TSelectTagsDialog(QWidget* owner, TDB& DB);

  QToolButton* AddBtn = nullptr;
  QToolButton* EditBtn = nullptr;
  QToolButton* DeleteBtn = nullptr;
  TMySearchEdit* FilterEd = nullptr;
  QTreeWidget* TagsVT = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QMenu* TagsPM = nullptr;
  QAction* TagAddMI = nullptr;
  QAction* TagPropMI = nullptr;
  QAction* TagDeleteMI = nullptr;

  // The comma list handed in (comma-list forms) and, after OK, handed back.
  QString FTags;
  // The items whose tags are edited (item-ids form), as a comma list of ids; empty otherwise.
  QString FIDs;
  // Where the dialog opens; X = -1: centred on its owner.
  QPoint FShowPos{-1, -1};

  // Reads the known tags and the handed-in ones; in item-ids mode the items' tags set the checks.
  void FormShow();
  // Rebuilds the list from the working list and the filter; Focus names the tag to focus and
  // select (empty: the selection and focus stay on the tags they were on).
  void UpdateTags(const QString& Focus = QString());
  void UpdateButtons();
  void FilterEdChange();
  void AddClick();
  void EditClick();
  void DeleteClick();
  void OKBtnClick();
  // Drops deleted and renamed tags from every item, resets the states and makes the working
  // list the known tags; runs however the dialog closed.
  void CleanUp();

  // The working list, sorted without regard to case: tag and state.
  const std::vector<std::pair<QString, int>>& TagsList() const { return FTagsList; }
  int TagState(const QString& Tag) const;
  // The state of a shown node: checked, mixed or unchecked.
  void SetNodeState(const QString& Tag, int State);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  int IndexOf(const QString& Tag) const;
  // Finds the tag (without regard to case) or inserts it in order; its index.
  int AddTag(const QString& Tag, int State);
  void LoadCounts();
  QTreeWidgetItem* NodeOf(const QString& Tag) const;
  QStringList NamesWithState(int State) const;

  TDB& FDB;
  std::vector<std::pair<QString, int>> FTagsList;
  int FButtonHeight = 0;
  bool FUpdating = false;
};

// Comma-list form: Tags in, and after OK the checked tags in alphabetical order joined by ",".
// True for OK.
bool SelectTags(QWidget* Owner, TDB& DB, QPoint Point, QString& Tags);
// One item: its tags are offered and, when OK changes their text, set (and with Store stored).
// True only when the tags changed.
bool SelectTags(QWidget* Owner, TDB& DB, QPoint Point, TZELKItem& Item, bool Store);
// Stored items of any types by id (comma list): on OK their new tags are stored. True for OK.
bool SelectTags(TDB& DB, const QString& IDs);
