#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QList>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class TFieldList;
class TView;

// Chooses the columns a list shows and their order: hidden columns on the left, shown ones on
// the right. The dialog edits its own rows; the field list changes only on OK, so Cancel leaves
// its order, visibility and widths as they were.
class TCustomizeDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // fields and view are not owned; view may be none.
  TCustomizeDialog(QWidget* owner, TFieldList& fields, TView* view, bool forLinks);
  ~TCustomizeDialog() override;

  // Fills both lists from the field list: visible fields shown, the others hidden.
  void FillLists();
  // Applies the shown rows to the field list (visibility, order, positions, and the default
  // widths when Reset loaded them) and stores the view when there is one.
  void WriteBack();

  void MoveSelected(QListWidget* source, QListWidget* dest);
  static int GetFirstSelection(const QListWidget* list);
  void SetItem(QListWidget* list, int index);
  void UpdateButtons();
  void IncludeBtnClick();
  void ExcludeBtnClick();
  void IncAllBtnClick();
  void ExAllBtnClick();
  void UpBtnClick();
  void DownBtnClick();
  void ResetToDefBtnClick();
  // The field ids of a list's rows, in order.
  static QList<int32_t> RowIDs(const QListWidget* list);

  QLabel* Label1;
  QLabel* Label2;
  QListWidget* DisabledFieldsLB;
  QListWidget* EnabledFieldsLB;
  QPushButton* IncludeBtn;
  QPushButton* IncAllBtn;
  QPushButton* ExcludeBtn;
  QPushButton* ExAllBtn;
  QPushButton* UpBtn;
  QPushButton* DownBtn;
  QPushButton* ResetToDefBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // Reset's work when there is no view (the all-items column-set editor's).
  std::function<void(TCustomizeDialog& sender)> FOnReset;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void AddRow(QListWidget* list, int32_t idField, const QString& caption);
  void FillFrom(TFieldList& fields);
  void MoveRows(int step);

  TFieldList& FFields;
  TView* FView;
  std::unique_ptr<TView> FTView;
  bool FForLinks;
};

// Runs the chooser on the field list; true on OK, with the result written back and the view
// (when given) stored.
bool CustomizeFields(QWidget* owner, TFieldList& fields, TView* view, bool forLinks = false);
