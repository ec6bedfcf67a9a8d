#pragma once

#include "foundation/ui/ParentModalForm.h"

class QListWidget;
class QPushButton;

// Ticks the values of a check-list field: one box per value of the field.
class TCheckListDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TCheckListDialog(QWidget* Owner, const QString& Caption, const QStringList& Items);

  // Ticks the items that the list names (letter case ignored); names of no item are dropped.
  void SetTicked(const QStringList& Values);
  // The ticked items, in item order.
  QStringList Ticked() const;

  QListWidget* ListCLB;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};

// Edits the ticked values of a check list, modal to Owner. Items: every value of the field,
// Values: the ticked ones; both comma text, a value holding a comma in double quotes. On OK,
// Values becomes the ticked items in item order joined by ", " (empty when none is ticked) and
// the answer is true; on Cancel Values stays.
bool EditCheckList(QWidget* Owner, const QString& Caption, const QString& Items, QString& Values);
