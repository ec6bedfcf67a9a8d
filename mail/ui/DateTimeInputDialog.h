#pragma once

#include "foundation/core/DateTime.h"
#include "foundation/ui/ParentModalForm.h"

class QDateEdit;
class QLabel;
class QPushButton;
class TMyTimeCombo;

// Asks for one date and time, such as when a message sent later goes out: a prompt, the date
// picker and the program's hour-and-minute box, OK and Cancel. Its border is fixed and it is
// centred on its owner.
class TDateTimeInputDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TDateTimeInputDialog(QWidget* owner = nullptr);

  // The prompt, the caption and the value the pickers start at.
  void Prepare(const QString& Prompt, const QString& Caption, TDateTime Value);
  // The day of the date picker at the time of day of the time box.
  TDateTime Value() const;

  QLabel* TextLbl;
  QDateEdit* DateDTP;
  TMyTimeCombo* TimeDTP;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// Shows the dialog modal to its owner; on OK the chosen date and time go into Value and the
// answer is true, otherwise Value is left as it was.
bool InputDateTime(QWidget* Owner, const QString& Prompt, const QString& Caption, TDateTime& Value);
