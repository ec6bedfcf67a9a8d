#pragma once

#include <QStringList>

#include "foundation/ui/ParentModalForm.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TFieldList;

// What an export takes: all entries or the selected ones (the caller names the two choices),
// and, when the caller offers them, the columns and the categories.
class TSelectDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TSelectDialog(QWidget* owner);

  // The two choices, from the lines of a text ("all|selected").
  void SetItems(const QStringList& Lines);
  // 0 all items, 1 the selected ones.
  int ItemIndex() const;
  void SetItemIndex(int Index);

  QGroupBox* ItemsRG;
  QRadioButton* AllRB;
  QRadioButton* SelectedRB;
  QPushButton* FieldsBtn;
  QPushButton* CategoriesBtn;
  QCheckBox* HeadersCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The columns offered for choice; none: no column choice.
  TFieldList* Fields = nullptr;
  // Category ids for the category choice; empty: none (no password export offers one).
  QStringList ShowCategories;
  // The caller has chosen the radio item already.
  bool SelectionIsSet = false;

protected:
  void showEvent(QShowEvent* Event) override;
};
