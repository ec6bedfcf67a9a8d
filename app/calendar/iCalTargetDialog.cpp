/*
 * Asks which calendar and which to-do list imported items should go to, using one combo box for
 * each. The constructor fills both boxes, preselects the given ids and hides the box whose list is
 * empty. The caller then reads the answers through ChosenCalendar and ChosenList, which take the
 * id stored behind the current entry.
 */
#include "app/calendar/iCalTargetDialog.h"

#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 17783;
constexpr int CalendarText = /*lang*/ 17784;
constexpr int ListText = /*lang*/ 17785;

// When no target has the Chosen id, the first entry stays current, because a combo box selects the
// first item added to an empty list.
void Fill(QComboBox* Box, const std::vector<TiCalTargetDialog::TTarget>& Targets, int32_t Chosen)
{
  for (const TiCalTargetDialog::TTarget& Target : Targets)
  {
    Box->addItem(Target.Name, Target.id);
    if (Target.id == Chosen)
      Box->setCurrentIndex(Box->count() - 1);
  }
}

// An empty box gives 0, so a hidden box also answers 0 and the caller has to take that as no
// target.
int32_t Chosen(const QComboBox* Box)
{
  return Box->count() > 0 ? Box->currentData().toInt() : 0;
}
}

TiCalTargetDialog::TiCalTargetDialog(QWidget* owner, const std::vector<TTarget>& Calendars, int32_t idCalendar,
                                     const std::vector<TTarget>& Lists, int32_t idList)
  : TParentModalForm(owner)
{
  setObjectName("iCalTargetDialog");
  SetTag(this, -CaptionText);
  CalendarCB = new QComboBox(this);
  CalendarCB->setObjectName("CalendarCB");
  CalendarLbl = NewLangLabel(this, CalendarText, CalendarCB);
  ListCB = new QComboBox(this);
  ListCB->setObjectName("ListCB");
  ListLbl = NewLangLabel(this, ListText, ListCB);
  Fill(CalendarCB, Calendars, idCalendar);
  Fill(ListCB, Lists, idList);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* Column = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  Form->addRow(CalendarLbl, CalendarCB);
  Form->addRow(ListLbl, ListCB);
  Column->addLayout(Form);
  Column->addStretch();
  Column->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // Label and box are hidden together, or a title would stand beside nothing.
  for (QWidget* Part : std::initializer_list<QWidget*>{CalendarLbl, CalendarCB})
    Part->setVisible(!Calendars.empty());
  for (QWidget* Part : std::initializer_list<QWidget*>{ListLbl, ListCB})
    Part->setVisible(!Lists.empty());
  CalendarCB->setMinimumContentsLength(24);
  ListCB->setMinimumContentsLength(24);
  SetLangStr(this);
}

int32_t TiCalTargetDialog::ChosenCalendar() const
{
  return Chosen(CalendarCB);
}

int32_t TiCalTargetDialog::ChosenList() const
{
  return Chosen(ListCB);
}
