/*
 * Asks for one date and time in a modal dialog and hands the answer back to the caller.
 * InputDateTime fills the dialog with Prepare, runs it, and reads Value only when the result is
 * IDOK. The moment is split over two controls, the day in a date picker and the time of day in a
 * time box, and Value joins the halves again.
 */
#include "mail/ui/DateTimeInputDialog.h"

#include "controls/MyTimeCombo.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int HoursText = /*lang*/ 902;
constexpr int MinutesText = /*lang*/ 903;
constexpr int OKText = /*lang*/ 10;
constexpr int NowText = /*lang*/ 63;
}

TDateTimeInputDialog::TDateTimeInputDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("DateTimeInputDialog");
  TextLbl = new QLabel(this);
  TextLbl->setObjectName("TextLbl");
  DateDTP = new QDateEdit(this);
  DateDTP->setObjectName("DateDTP");
  DateDTP->setCalendarPopup(true);
  TimeDTP = new TMyTimeCombo(this);
  TimeDTP->setObjectName("TimeDTP");
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  // The label keeps its whole width before the pickers, however long the prompt is.
  auto* row = new QHBoxLayout;
  row->addWidget(TextLbl);
  row->addSpacing(10);
  row->addStretch();
  row->addWidget(DateDTP);
  row->addSpacing(1);
  row->addWidget(TimeDTP);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // The window takes the size hint of its contents and follows it, so a longer prompt set later by
  // Prepare widens the dialog, while the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  SetLangStr(this);
  UpdateDTPFormat(this);
  TimeDTP->SetHoursText(GetLangStr(HoursText));
  TimeDTP->SetMinutesText(GetLangStr(MinutesText));
  TimeDTP->OKString = GetLangStr(OKText);
  TimeDTP->NowString = GetLangStr(NowText);
}

void TDateTimeInputDialog::Prepare(const QString& Prompt, const QString& Caption, TDateTime Value)
{
  TextLbl->setText(Prompt);
  setWindowTitle(Caption);
  DateDTP->setDate(Value.ToQDate());
  TimeDTP->SetTime(Value);
}

TDateTime TDateTimeInputDialog::Value() const
{
  // Only the time of day is taken from the box. With 5 March in the date picker and 14:30 in the
  // box the result is 5 March 14:30.
  const TDateTime Time = TimeDTP->Time();
  return TDateTime::FromQDate(DateDTP->date(), Time.ToQTime());
}

bool InputDateTime(QWidget* Owner, const QString& Prompt, const QString& Caption, TDateTime& Value)
{
  TDateTimeInputDialog Dialog(Owner);
  Dialog.Prepare(Prompt, Caption, Value);
  if (Dialog.ShowParentModal() != IDOK)
    return false;
  Value = Dialog.Value();
  return true;
}
