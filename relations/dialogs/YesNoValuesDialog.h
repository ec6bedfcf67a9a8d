#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QLineEdit;
class QPushButton;

// The two texts a yes/no field shows for yes and for no; OK needs both.
class TYesNoValuesDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TYesNoValuesDialog(QWidget* owner = nullptr);
  void UpdateButtons();

  QLineEdit* Value1Ed;
  QLineEdit* Value2Ed;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// Edits the pair in place, over the owner; true on OK.
bool EditYesNoValues(QWidget* owner, QString& value1, QString& value2);
