/*
 * Keeps three things in step: the widgets of the repeat panel, the rule object behind FRepeatInfo
 * and the sentence that words the rule. An edit in a widget is written into the rule, and
 * UpdateRepeatInfo then fills the widgets from the rule again. FSettingFields is raised during
 * such filling so that the signals it sets off are not taken for user edits. Rules the panel
 * cannot express go through the rule dialog and return by RuleChosen. FModified and
 * FRepeatModified tell the saving code what has to be stored.
 */
#include "app/calendar/TaskDialog.h"

#include "app/calendar/DayEdit.h"
#include "app/calendar/RepeatPanel.h"
#include "app/calendar/RepeatTaskDialog.h"
#include "foundation/core/LangTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The repeat panel: the common shapes of a rule in place, the others through the repeat rule
// dialog, and the rule in words above the event.
using RepeatPanel::DefaultCount;
using RepeatPanel::EndKindsText;
using RepeatPanel::RepeatTypesText;

namespace
{
constexpr int KeptRuleText = /*lang*/ 17790;
constexpr int ReplaceRuleText = /*lang*/ 17791;
}

void TTaskDialog::CreateRepeatPanel(QVBoxLayout* pane)
{
  RepeatPanel::Build<TDayEdit>(this, pane);
  // The cast is unchecked: the layout that Build gives RepeatPan has to be a QGridLayout with row
  // 3 free for the kept rule.
  auto* grid = static_cast<QGridLayout*>(RepeatPan->layout());
  RepeatRuleEd = new QLineEdit(RepeatPan);
  RepeatRuleEd->setObjectName("RepeatRuleEd");
  RepeatRuleEd->setReadOnly(true);
  RepeatRuleLbl = NewLangLabel(RepeatPan, KeptRuleText, RepeatRuleEd);
  ReplaceRuleBtn = new QPushButton(RepeatPan);
  ReplaceRuleBtn->setObjectName("ReplaceRuleBtn");
  SetTag(ReplaceRuleBtn, -ReplaceRuleText);
  ReplaceRuleBtn->setAutoDefault(true);
  grid->addWidget(RepeatRuleLbl, 3, 0);
  grid->addWidget(RepeatRuleEd, 3, 1, 1, 2);
  grid->addWidget(ReplaceRuleBtn, 3, 3);
  // The row stays hidden until UpdateRepeatInfo finds a ticked repeat box together with a rule
  // marked read-only.
  for (QWidget* kept : std::initializer_list<QWidget*>{RepeatRuleLbl, RepeatRuleEd, ReplaceRuleBtn})
    kept->hide();
  connect(ReplaceRuleBtn, &QPushButton::clicked, this, [this] { ReplaceRuleBtnClick(); });

  // QCheckBox::clicked is not emitted by setChecked, so ticking the box from code neither resets
  // the rule nor marks the event modified.
  connect(RepeatCB, &QCheckBox::clicked, this, [this] { RepeatCBClick(); });
  connect(RepeatEd, &QSpinBox::valueChanged, this, [this] {
    if (!FSettingFields)
      RepeatInfoChange(true);
  });
  // Chosen from the list or stepped with the keys on the closed box.
  connect(RepeatTypeCB, &QComboBox::currentIndexChanged, this, [this] {
    if (!FSettingFields)
      RepeatInfoChange(true);
  });
  // QComboBox::activated comes from the user alone, which is why this connection needs no
  // FSettingFields test while the neighbours that listen to value changes do.
  connect(NeverOnAfterCB, &QComboBox::activated, this, [this] { NeverOnAfterCBChange(true); });
  connect(ExpiresDTP, &QDateEdit::dateChanged, this, [this] {
    if (!FSettingFields)
      ExpiresDTPChange();
  });
  connect(OccurEd, &QSpinBox::valueChanged, this, [this] {
    if (!FSettingFields)
      OccurEdChange();
  });
  connect(RepeatAdvBtn, &QPushButton::clicked, this, [this] { RepeatAdvBtnClick(); });
}

// A rule is simple when its details follow from its start date, because the panel has no fields
// for them. With a start on the 15th, monthly on day 15 passes, while monthly on day 20 does not
// and can be edited only in the rule dialog.
bool TTaskDialog::SimpleRule() const
{
  const TRepeatInfo& rule = *FRepeatInfo;
  const TDateTime start = rule.GetStartDate();
  int year = 0, month = 0, day = 0;
  DecodeDate(start, year, month, day);
  switch (rule.GetRepeatType())
  {
  case rtDaily: return true;
  // The mask must hold exactly the weekday of the start: a DayOfTheWeek of 3 requires 1 << 2 = 4,
  // and a second weekday in the mask makes the rule not simple.
  case rtWeekly: return rule.GetWeekMask() == (1 << (DayOfTheWeek(start) - 1));
  case rtMonthly1: return rule.GetDay() == day;
  case rtYearly1: return rule.GetDay() == day && rule.GetMonth() == month;
  default: return false;
  }
}

void TTaskDialog::UpdateRepeatInfo()
{
  if (!FFilled || !FRepeatInfo)
    return;
  // The former value is put back rather than false, so a caller that is itself filling fields
  // keeps its guard.
  const bool wasSetting = FSettingFields;
  FSettingFields = true;
  if (RepeatTypeCB->count() == 0)
    for (int i = 0; i < 4; ++i)
      RepeatTypeCB->addItem(GetLangSubStr(RepeatTypesText, i));
  if (NeverOnAfterCB->count() == 0)
    for (int i = 0; i < 3; ++i)
      NeverOnAfterCB->addItem(GetLangSubStr(EndKindsText, i));
  const bool checked = RepeatCB->isChecked();
  // A rule kept as a calendar file gave it is shown, never rewritten by the panel's shapes.
  const bool live = FRepeatEnabled && checked && !FReadOnly && !FRuleReadOnly;
  const bool simple = SimpleRule() && live;
  // The loop switches every direct child alike, so the exceptions (the repeat box, the rule
  // button, the kept rule's row) have to be set after it or they would be overwritten.
  for (QWidget* child : RepeatPan->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    child->setEnabled(simple);
  RepeatCB->setEnabled(FRepeatEnabled && !FReadOnly);
  RepeatAdvBtn->setEnabled(live);
  RepeatTypeCB->setCurrentIndex(RepeatPanelIndex(FRepeatInfo->GetRepeatType()));
  RepeatEd->setValue(FRepeatInfo->GetNumber());
  NeverOnAfterCB->setCurrentIndex(2 - FRepeatInfo->GetRepeatEndType());
  FSettingFields = wasSetting;
  // Needs the combo box set just before, since it reads the end type back from there. Passing
  // false leaves the modified flags alone, so merely showing a rule does not count as an edit.
  NeverOnAfterCBChange(false);
  CustomizedPnl->setVisible(checked);
  CustomizedLbl->setText(FRepeatInfo->ToString());
  // The kept rule as it came, which the panel's shapes would only approximate.
  const bool kept = checked && FRuleReadOnly;
  for (QWidget* part : std::initializer_list<QWidget*>{RepeatRuleLbl, RepeatRuleEd, ReplaceRuleBtn})
  {
    part->setVisible(kept);
    // A read-only line that is enabled can still be selected and copied, although the loop above
    // has just disabled it.
    part->setEnabled(true);
  }
  ReplaceRuleBtn->setEnabled(kept && FRepeatEnabled && !FReadOnly);
  if (kept)
  {
    RepeatRuleEd->setText(FRepeatInfo->GetRuleText());
    RepeatRuleEd->setCursorPosition(0);
    CustomizedLbl->setText(FRepeatInfo->GetRuleText());
  }
}

void TTaskDialog::RepeatCBClick()
{
  if (RepeatCB->isChecked())
  {
    // A fresh rule from the start date: every day, the details of that day.
    FRepeatInfo->SetStartDate(TDateTime(std::floor(FTimes.StartDate.Value())));
    FRepeatInfo->SetRepeatType(rtDaily);
    FRepeatInfo->Reset();
    UpdateRepeatInfo();
  }
  else
  {
    FRepeatInfo->SetNumber(1);
    FRepeatInfo->SetRepeatType(rtDaily);
    // Without the guard these resets would come back through the change handlers as edits of the
    // rule.
    const bool wasSetting = FSettingFields;
    FSettingFields = true;
    RepeatTypeCB->setCurrentIndex(0);
    RepeatEd->setValue(1);
    ExpiresDTP->setDate(FTimes.StartDate.ToQDate());
    FSettingFields = wasSetting;
    for (QWidget* child : RepeatPan->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      child->setEnabled(false);
    RepeatCB->setEnabled(FRepeatEnabled);
    CustomizedPnl->hide();
  }
  FModified = true;
  FRepeatModified = true;
}

void TTaskDialog::RepeatInfoChange(bool fromUser)
{
  // A disabled type box means the panel cannot express the current rule. Writing the widgets back
  // would then replace it with one of the simple shapes.
  if (!FFilled || !RepeatTypeCB->isEnabled() || FSettingFields)
    return;
  FRepeatInfo->SetRepeatType(RepeatPanelType(RepeatTypeCB->currentIndex()));
  // The interval is held in one byte, so the spin box has to stay within 255; 256 would become 0.
  FRepeatInfo->SetNumber(static_cast<uint8_t>(RepeatEd->value()));
  UpdateRepeatInfo();
  FModified = true;
  FRepeatModified = true;
  CustomizedLbl->setText(FRepeatInfo->ToString());
}

void TTaskDialog::NeverOnAfterCBChange(bool fromUser)
{
  if (!FRepeatInfo || !FFilled)
    return;
  // An empty box reports -1, which the clamp turns into 0, "never".
  const int index = std::clamp(NeverOnAfterCB->currentIndex(), 0, 2);
  // Leaving "never", the series ends after ten.
  if (FRepeatInfo->GetRepeatEndType() == retNoEnd && index != 0)
    FRepeatInfo->SetOccurCount(DefaultCount);
  // The list runs opposite to the enumeration: index 0 stands for value 2 and index 2 for value 0.
  // UpdateRepeatInfo uses the same subtraction the other way, so both must change together.
  FRepeatInfo->SetRepeatEndType(static_cast<TRepeatEndType>(2 - index));
  const TRepeatEndType kind = FRepeatInfo->GetRepeatEndType();
  const bool wasSetting = FSettingFields;
  FSettingFields = true;
  ExpiresDTP->setVisible(kind == retDate);
  for (QWidget* count : std::initializer_list<QWidget*>{OccurEd, OccurLbl})
    count->setVisible(kind == retOccurrence);
  if (kind == retDate)
    ExpiresDTP->setDate(FRepeatInfo->GetEndDate().ToQDate());
  else if (kind == retOccurrence)
    OccurEd->setValue(FRepeatInfo->GetOccurCount());
  FSettingFields = wasSetting;
  if (fromUser)
  {
    FModified = true;
    FRepeatModified = true;
  }
  CustomizedLbl->setText(FRepeatInfo->ToString());
}

void TTaskDialog::ExpiresDTPChange()
{
  if (!FFilled || !FRepeatInfo)
    return;
  FRepeatInfo->SetEndDate(TDateTime::FromQDate(ExpiresDTP->date()));
  FModified = true;
  FRepeatModified = true;
  CustomizedLbl->setText(FRepeatInfo->ToString());
}

void TTaskDialog::OccurEdChange()
{
  if (!FFilled || !FRepeatInfo)
    return;
  FRepeatInfo->SetOccurCount(OccurEd->value());
  RepeatInfoChange(false);
}

void TTaskDialog::ReplaceRuleBtnClick()
{
  // The rule dialog starts from the panel's reading of the kept rule.
  const QString kept = FRepeatInfo->GetRuleText();
  // The text is taken out only for the time of the dialog and is put back if the user cancels, so
  // a cancelled replacement leaves the kept rule as it was.
  FRepeatInfo->SetRuleText({});
  if (!InputRepeatInfo(this, *FRepeatInfo, FLocale))
  {
    FRepeatInfo->SetRuleText(kept);
    return;
  }
  // Both flags are set before RuleChosen, whose UpdateRepeatInfo reads FRuleReadOnly to unlock the
  // panel and hide the kept row. FRuleReplaced makes StoreEvent clear the rule text of the task.
  FRuleReadOnly = false;
  FRuleReplaced = true;
  RuleChosen();
  // RuleChosen has just hidden the button that was clicked, so the focus is given to one that
  // remains.
  RepeatAdvBtn->setFocus();
}

void TTaskDialog::RepeatAdvBtnClick()
{
  if (InputRepeatInfo(this, *FRepeatInfo, FLocale))
    RuleChosen();
}

// Common end of both ways through the rule dialog. An occurrence keeps its own date, and so does
// an event whose rule yields no first date.
void TTaskDialog::RuleChosen()
{
  // A single event or a master moves to its rule's first date; the times of day stay.
  if (IsSingleOrMaster() && !FRepeatInfo->GetDate(0).IsNone())
    FTimes.StartDate = FRepeatInfo->GetDate(0);
  FTimes.DateChange(false);
  ShowTimes();
  UpdateRepeatInfo();
  FModified = true;
  FRepeatModified = true;
}
