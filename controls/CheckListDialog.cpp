/*
 * Shows a list of check boxes in a modal dialog and turns comma text into ticks and back.
 * EditCheckList runs the whole exchange: it builds the dialog from the items, ticks the current
 * values, and writes the ticked rows back only after OK.
 */
#include "controls/CheckListDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TCheckListDialog::TCheckListDialog(QWidget* Owner, const QString& Caption, const QStringList& Items)
  : TParentModalForm(Owner)
{
  setObjectName("CheckListDialog");
  ListCLB = new QListWidget(this);
  ListCLB->setObjectName("ListCLB");
  for (const QString& Item : Items)
  {
    // Passing the list as parent appends the row and gives the list ownership of it.
    auto* Row = new QListWidgetItem(Item, ListCLB);
    Row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    Row->setCheckState(Qt::Unchecked);
  }
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(ListCLB, 1);
  Layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  resize(SPix(this, 260), SPix(this, 300));
  // Runs before the title is set, so the caller's caption is what stays.
  SetLangStr(this);
  // The caller's caption (the field's name), not a language text.
  setWindowTitle(Caption);
}

void TCheckListDialog::SetTicked(const QStringList& Values)
{
  for (int i = 0; i < ListCLB->count(); ++i)
  {
    QListWidgetItem* Row = ListCLB->item(i);
    const bool Named = Values.contains(Row->text(), Qt::CaseInsensitive);
    // Rows not named are cleared, so a second call replaces the earlier ticks instead of adding to
    // them.
    Row->setCheckState(Named ? Qt::Checked : Qt::Unchecked);
  }
}

QStringList TCheckListDialog::Ticked() const
{
  QStringList Result;
  for (int i = 0; i < ListCLB->count(); ++i)
    if (ListCLB->item(i)->checkState() == Qt::Checked)
      Result << ListCLB->item(i)->text();
  return Result;
}

bool EditCheckList(QWidget* Owner, const QString& Caption, const QString& Items, QString& Values)
{
  TCheckListDialog Dialog(Owner, Caption, ReadCommaList(Items));
  Dialog.SetTicked(ReadCommaList(Values));
  // Any other result returns before Values is written.
  if (Dialog.ShowParentModal() != IDOK)
    return false;
  // A value holding a comma is quoted, or it would come back as two.
  Values = WriteCommaList(Dialog.Ticked(), QStringLiteral(", "));
  return true;
}
