#pragma once

#include <QList>
#include <cstdint>

class QComboBox;
class QMenu;
class QWidget;
class TAllItemsColumns;
class TCustomizeDialog;

// The column set of an owner's all-items view: the editor that takes columns of any module into
// the mixed list (in the column chooser, with a module choice), and the header menu of columns.
class TAllItemsColumnSet
{
public:
  explicit TAllItemsColumnSet(TAllItemsColumns& columns);

  // The width a column gets when the user adds it.
  static int32_t DefaultWidth(int32_t id);

  // Runs the editor on the all-items view; true on OK, with the set stored.
  bool CustomizeClick(QWidget* owner);
  // The editor's steps, for a dialog made by Prepare and answered by the caller.
  void Prepare(TCustomizeDialog& dialog);
  void CustCBSelect(TCustomizeDialog& dialog);
  void ResetBtnClick(TCustomizeDialog& dialog);
  void ExclBtnClick(TCustomizeDialog& dialog);
  void Apply(TCustomizeDialog& dialog);

  // One check item per column (the last visible one disabled), then the editor's item.
  void ResFieldsPMPopup(QMenu& menu, QWidget* owner);
  void ResFieldsPMClick(int index);

  QComboBox* ModuleCB = nullptr;
  bool FReset = false;

private:
  TAllItemsColumns& FColumns;
};
