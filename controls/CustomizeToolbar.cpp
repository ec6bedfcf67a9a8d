#include "controls/CustomizeToolbar.h"

#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ToolbarOrder.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 6837;
constexpr int ShownText = /*lang*/ 6839;
constexpr int HiddenText = /*lang*/ 6840;
constexpr int HideTextText = /*lang*/ 6841;
constexpr int ResetText = /*lang*/ 57;
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int TagRole = Qt::UserRole;
const QString SeparatorCaption = QStringLiteral("\u2014\u2014\u2014\u2014");

// The order's separator entries (0, 1 and 2) next to the buttons' tags.
bool IsSeparatorTag(int tag)
{
  return tag >= 0 && tag <= 2;
}

bool IsSeparator(const QListWidgetItem* item)
{
  return IsSeparatorTag(item->data(TagRole).toInt());
}

void AddItem(QListWidget* list, const QString& text, int tag, int row = -1)
{
  auto* item = new QListWidgetItem(text);
  item->setData(TagRole, tag);
  list->insertItem(row < 0 ? list->count() : row, item);
}
}

TCustomizeToolbarDlg::TCustomizeToolbarDlg(QToolBar* toolbar, const QString& defaultOrder, QWidget* owner)
  : TParentModalForm(owner), FToolbar(toolbar), FDefaultOrder(defaultOrder)
{
  setObjectName(QStringLiteral("CustomizeToolbarDlg"));
  setWindowTitle(GetLangStr(CaptionText).remove(QStringLiteral("...")));
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(GetLangStr(ShownText)), 0, 0);
  grid->addWidget(new QLabel(GetLangStr(HiddenText)), 0, 2);
  ShownLB = new QListWidget(this);
  HiddenLB = new QListWidget(this);
  grid->addWidget(ShownLB, 1, 0);
  grid->addWidget(HiddenLB, 1, 2);
  auto* buttons = new QVBoxLayout;
  const auto button = [&](QPushButton*& target, const QString& text, auto handler) {
    target = new QPushButton(text, this);
    connect(target, &QPushButton::clicked, this, handler);
    buttons->addWidget(target);
  };
  button(HideBtn, QStringLiteral("\u2192"), [this] { HideClick(); });
  button(ShowBtn, QStringLiteral("\u2190"), [this] { ShowClick(); });
  button(UpBtn, QStringLiteral("\u2191"), [this] { MoveClick(-1); });
  button(DownBtn, QStringLiteral("\u2193"), [this] { MoveClick(1); });
  button(SeparatorBtn, SeparatorCaption, [this] { AddSeparatorClick(); });
  buttons->addStretch();
  button(ResetBtn, GetLangStr(ResetText), [this] { LoadOrder(FDefaultOrder); });
  grid->addLayout(buttons, 1, 1);
  HideTextCB = new QCheckBox(GetLangStr(HideTextText), this);
  grid->addWidget(HideTextCB, 2, 0, 1, 3);
  auto* box = new QDialogButtonBox(this);
  box->addButton(GetLangStr(OKText), QDialogButtonBox::AcceptRole);
  box->addButton(GetLangStr(CancelText), QDialogButtonBox::RejectRole);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(box);
  LoadOrder(ToolbarOrderString(toolbar));
}

void TCustomizeToolbarDlg::LoadOrder(const QString& order)
{
  ShownLB->clear();
  HiddenLB->clear();
  const QList<QAction*> items = FToolbar->actions();
  int first = 0;
  while (first < items.size() && !items[first]->isSeparator())
    ++first;
  // A partner button is no entry of its own: it goes wherever its leader goes.
  QList<QAction*> movable;
  for (int i = first + 1; i < items.size(); ++i)
    if (!items[i]->isSeparator() && ActionTag(items[i]) != 0 && !IsToolbarPartner(ActionTag(items[i])))
      movable << items[i];
  QList<QAction*> placed;
  for (const QString& entry : order.split(u',', Qt::SkipEmptyParts))
  {
    bool number = false;
    const int tag = entry.trimmed().toInt(&number);
    if (!number)
      continue;
    if (IsSeparatorTag(tag))
    {
      AddItem(ShownLB, SeparatorCaption, tag);
      continue;
    }
    for (QAction* item : movable)
      if (ActionTag(item) == tag && !placed.contains(item))
      {
        AddItem(ShownLB, QString(item->text()).remove(u'&'), tag);
        placed << item;
      }
  }
  for (QAction* item : movable)
    if (!placed.contains(item))
      AddItem(HiddenLB, QString(item->text()).remove(u'&'), ActionTag(item));
  ShownLB->setCurrentRow(0);
  HiddenLB->setCurrentRow(0);
}

QString TCustomizeToolbarDlg::Order() const
{
  QStringList entries;
  for (int i = 0; i < ShownLB->count(); ++i)
    entries << QString::number(ShownLB->item(i)->data(TagRole).toInt());
  return entries.isEmpty() ? QStringLiteral("empty") : entries.join(u',');
}

void TCustomizeToolbarDlg::HideClick()
{
  const int row = ShownLB->currentRow();
  if (row < 0)
    return;
  QListWidgetItem* item = ShownLB->takeItem(row);
  if (IsSeparator(item))
    delete item;
  else
    HiddenLB->addItem(item);
}

void TCustomizeToolbarDlg::ShowClick()
{
  const int row = HiddenLB->currentRow();
  if (row < 0)
    return;
  QListWidgetItem* item = HiddenLB->takeItem(row);
  const int at = ShownLB->currentRow() + 1;
  ShownLB->insertItem(at, item);
  ShownLB->setCurrentRow(at);
}

void TCustomizeToolbarDlg::MoveClick(int by)
{
  const int row = ShownLB->currentRow();
  const int to = row + by;
  if (row < 0 || to < 0 || to >= ShownLB->count())
    return;
  QListWidgetItem* item = ShownLB->takeItem(row);
  ShownLB->insertItem(to, item);
  ShownLB->setCurrentRow(to);
}

void TCustomizeToolbarDlg::AddSeparatorClick()
{
  const int at = ShownLB->currentRow() + 1;
  AddItem(ShownLB, SeparatorCaption, 0, at);
  ShownLB->setCurrentRow(at);
}

bool CustomizeToolbar(QToolBar* toolbar, const QString& defaultOrder, bool& hideText, QWidget* owner)
{
  TCustomizeToolbarDlg dialog(toolbar, defaultOrder, owner);
  dialog.HideTextCB->setChecked(hideText);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  hideText = dialog.HideTextCB->isChecked();
  OrderToolbar(toolbar, dialog.Order());
  return true;
}
