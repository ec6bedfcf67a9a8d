/*
 * Runs a modal dialog with two date pickers and returns the pair of days the user accepts.
 * SelectDateRange seeds the pickers through SetRange, runs the dialog and reads After and Before
 * back only on OK. While it is open, a change in one picker pushes the other along, and FAdjusting
 * keeps the change handlers from answering changes that the code makes itself.
 */
#include "app/passwords/DateRangeDialog.h"

#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace
{
constexpr int CaptionText = /*lang*/ 756;
constexpr int AfterLabelText = /*lang*/ 3610;
constexpr int BeforeLabelText = /*lang*/ 3609;

QDateEdit* DatePicker(QWidget* parent, const char* name)
{
  auto* picker = new QDateEdit(parent);
  picker->setObjectName(name);
  picker->setCalendarPopup(true);
  return picker;
}
}

TDateRangeDialog::TDateRangeDialog(QWidget* owner) : QDialog(owner)
{
  setObjectName("DateRangeDialog");
  SetTag(this, -CaptionText);
  AfterDTP = DatePicker(this, "AfterDTP");
  BeforeDTP = DatePicker(this, "BeforeDTP");
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* form = new QFormLayout;
  form->addRow(NewLangLabel(this, AfterLabelText, AfterDTP), AfterDTP);
  form->addRow(NewLangLabel(this, BeforeLabelText, BeforeDTP), BeforeDTP);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(form);
  layout->addSpacing(DialogLayout::Gap());
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  connect(AfterDTP, &QDateEdit::dateChanged, this, [this] { AfterDTPChange(); });
  connect(BeforeDTP, &QDateEdit::dateChanged, this, [this] { BeforeDTPChange(); });
  SetLangStr(this);
}

void TDateRangeDialog::SetRange(TDateTime after, TDateTime before)
{
  // Without the flag the first setDate could set off AfterDTPChange against the old before-date
  // and move it.
  FAdjusting = true;
  AfterDTP->setDate(after.ToQDate());
  BeforeDTP->setDate(before.ToQDate());
  FAdjusting = false;
}

void TDateRangeDialog::AfterDTPChange()
{
  if (FAdjusting)
    return;
  // Moving the after-date to the 12th with the before-date on the 11th gives -1, so the
  // before-date becomes the 13th. A gap of exactly 1 sets the date it already has.
  if (AfterDTP->date().daysTo(BeforeDTP->date()) <= 1)
  {
    FAdjusting = true;
    BeforeDTP->setDate(AfterDTP->date().addDays(1));
    FAdjusting = false;
  }
}

void TDateRangeDialog::BeforeDTPChange()
{
  if (FAdjusting)
    return;
  if (AfterDTP->date().daysTo(BeforeDTP->date()) <= 1)
  {
    FAdjusting = true;
    AfterDTP->setDate(BeforeDTP->date().addDays(-1));
    FAdjusting = false;
  }
}

TDateTime TDateRangeDialog::After() const
{
  return TDateTime::FromQDate(AfterDTP->date());
}

TDateTime TDateRangeDialog::Before() const
{
  return TDateTime::FromQDate(BeforeDTP->date());
}

bool SelectDateRange(TDateTime& after, TDateTime& before)
{
  TDateRangeDialog dialog(ApplicationMainForm());
  dialog.SetRange(after, before);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // The caller's dates are written only after OK, so a cancelled dialog leaves them as they were.
  after = TDateTime(std::trunc(dialog.After().Value()));
  before = TDateTime(std::trunc(dialog.Before().Value()));
  return true;
}
