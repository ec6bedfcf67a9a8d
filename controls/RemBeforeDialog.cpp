/*
 * Edits a reminder's time as either a number of minutes, hours or days, or an exact moment. The
 * constructor turns the interval, a fraction of a day, into a count and a unit, and OKBtnClick
 * turns them back. Whether an exact time was passed in decides the form: with one, two radio
 * buttons switch between the pairs of fields; without one, the interval stands alone. The dialog
 * works on its own copies, and ReminderBefore hands them to the caller after OK.
 */
#include "controls/RemBeforeDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/Scaling.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace
{
constexpr int CaptionText = /*lang*/ 8532;
constexpr int BeforeText = /*lang*/ 868;
constexpr int UnitsText = /*lang*/ 869;
constexpr int ExactText = /*lang*/ 905;

constexpr int MinutesPerDay = 24 * 60;
}

TRemBeforeDialog::TRemBeforeDialog(QWidget* owner, TDateTime before, TDateTime exact, bool exactChosen, int labelTextId)
  : TParentModalForm(owner), FBefore(before), FExact(exact)
{
  setObjectName("RemBeforeDialog");
  SetTag(this, -CaptionText);
  // The radio button and the label carry the same text and share a grid cell; one of them is
  // hidden below, depending on the form.
  const int labelTag = -(labelTextId != 0 ? labelTextId : BeforeText);
  BeforeRB = new QRadioButton(this);
  BeforeRB->setObjectName("BeforeRB");
  SetTag(BeforeRB, labelTag);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  SetTag(Label1, labelTag);
  BeforeUD = new QSpinBox(this);
  BeforeUD->setObjectName("BeforeUD");
  BeforeUD->setRange(1, 1000);
  BeforeUD->setValue(1);
  BeforeTypeCB = new QComboBox(this);
  BeforeTypeCB->setObjectName("BeforeTypeCB");
  // Minutes, hours, days: three lines even when a language file gives fewer.
  for (int i = 0; i < 3; ++i)
    BeforeTypeCB->addItem(GetLangSubStr(UnitsText, i));
  ExactRB = new QRadioButton(this);
  ExactRB->setObjectName("ExactRB");
  SetTag(ExactRB, -ExactText);
  ExactDateDTP = new QDateEdit(this);
  ExactDateDTP->setObjectName("ExactDateDTP");
  ExactDateDTP->setCalendarPopup(true);
  ExactTimeDTP = new QTimeEdit(this);
  ExactTimeDTP->setObjectName("ExactTimeDTP");
  auto* group = new QButtonGroup(this);
  group->addButton(BeforeRB);
  group->addButton(ExactRB);
  // Stays checked in the small form too, although hidden there, so OKBtnClick takes the interval.
  BeforeRB->setChecked(true);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(BeforeRB, &QRadioButton::toggled, this, [this] { BeforeRBClick(); });

  auto* grid = new QGridLayout;
  grid->addWidget(BeforeRB, 0, 0);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(BeforeUD, 0, 1);
  grid->addWidget(BeforeTypeCB, 0, 2);
  grid->addWidget(ExactRB, 1, 0);
  grid->addWidget(ExactDateDTP, 1, 1);
  grid->addWidget(ExactTimeDTP, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addStretch();
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  if (!FExact.IsNone())
  {
    const QDateTime when = FExact.ToQDateTime();
    ExactDateDTP->setDate(when.date());
    ExactTimeDTP->setTime(when.time());
    ExactRB->setChecked(exactChosen);
    Label1->hide();
    // When exactChosen is false the radio buttons do not change and toggled is not emitted, so the
    // fields are enabled and disabled by this call.
    BeforeRBClick();
  }
  else
  {
    // The small form: the interval alone.
    BeforeRB->hide();
    ExactRB->hide();
    ExactDateDTP->hide();
    ExactTimeDTP->hide();
    resize(SPix(228), SPix(90));
  }
  SetLangStr(this);
  UpdateDTPFormat(this);

  // The interval in the largest unit it is a whole number of.
  const int minutes = static_cast<int>(std::lround(FBefore.Value() * MinutesPerDay));
  int unit = 0;
  int count = minutes;
  // Days are tried before hours because whole days are whole hours as well: 2880 minutes become 2
  // days, not 48 hours. 120 minutes become 2 hours, while 90 stay 90 minutes.
  if (minutes % MinutesPerDay == 0)
  {
    unit = 2;
    count = minutes / MinutesPerDay;
  }
  else if (minutes % 60 == 0)
  {
    unit = 1;
    count = minutes / 60;
  }
  BeforeTypeCB->setCurrentIndex(unit);
  // An interval of 0 comes out as 0 days, and the spin box raises it to its minimum of 1.
  BeforeUD->setValue(count);
}

void TRemBeforeDialog::BeforeRBClick()
{
  const bool before = BeforeRB->isChecked();
  BeforeUD->setEnabled(before);
  BeforeTypeCB->setEnabled(before);
  ExactDateDTP->setEnabled(!before);
  ExactTimeDTP->setEnabled(!before);
}

// One of the two values is set and the other reset, so the caller never gets both an interval and
// an exact time.
void TRemBeforeDialog::OKBtnClick()
{
  if (!FExact.IsNone() && !BeforeRB->isChecked())
  {
    FExact = TDateTime::FromQDate(ExactDateDTP->date(), ExactTimeDTP->time());
    FBefore = TDateTime();
    return;
  }
  const int count = BeforeUD->value();
  switch (BeforeTypeCB->currentIndex())
  {
  // The divisor is a double because 30 / 1440 in whole numbers would be 0; this way 30 minutes
  // give about 0.0208 of a day, and 6 hours below give 0.25.
  case 0: FBefore = TDateTime(count / double(MinutesPerDay)); break;
  case 1: FBefore = TDateTime(count / 24.0); break;
  default: FBefore = TDateTime(count); break;
  }
  FExact = TDateTime();
}

// On cancel it returns false and leaves before and exact untouched.
bool ReminderBefore(QWidget* owner, TDateTime& before, int labelTextId, bool exactChosen, TDateTime& exact)
{
  TRemBeforeDialog dialog(owner, before, exact, exactChosen, labelTextId);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  before = dialog.Before();
  exact = dialog.Exact();
  return true;
}
