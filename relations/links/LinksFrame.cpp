#include "relations/links/LinksFrame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/core/LangTexts.h"
#include "model/items/ZELKItem.h"
#include "model/types/PassEntryList.h"

namespace
{
// More rows than this open too many windows at once: Open is refused.
constexpr int MaxOpenRows = 15;
}

TLinksFrame::TLinksFrame(QWidget* Parent) : QWidget(Parent)
{
  DetailsBtn = new QToolButton(this);
  DetailsBtn->setObjectName(QStringLiteral("DetailsBtn"));
  DetailsBtn->setEnabled(false);
  GoToItemBtn = new QToolButton(this);
  GoToItemBtn->setObjectName(QStringLiteral("GoToItemBtn"));
  GoToItemBtn->setEnabled(false);
  ItemsVT = new QTreeWidget(this);
  ItemsVT->setObjectName(QStringLiteral("ItemsVT"));
  ItemsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ItemsVT->setRootIsDecorated(false);
  ItemsVT->setContextMenuPolicy(Qt::ActionsContextMenu);
  ItemsVT->setHeaderHidden(true);
  DeleteLinkMI = new QAction(this);
  DeleteLinkMI->setShortcut(QKeySequence::Delete);
  DeleteLinkMI->setShortcutContext(Qt::WidgetShortcut);
  ItemsVT->addAction(DeleteLinkMI);
  connect(DeleteLinkMI, &QAction::triggered, this, &TLinksFrame::DeleteLinkSelected);
  connect(ItemsVT, &QTreeWidget::itemSelectionChanged, this, &TLinksFrame::UpdateButtons);
  connect(DetailsBtn, &QToolButton::clicked, this, [this] {
    if (OnOpenItems)
      OnOpenItems(SelectedIDs());
  });
  connect(GoToItemBtn, &QToolButton::clicked, this, [this] {
    if (OnGoToItem && ItemsVT->currentItem())
      OnGoToItem(ItemsVT->currentItem()->data(0, Qt::UserRole).toLongLong());
  });

  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(DetailsBtn);
  Buttons->addWidget(GoToItemBtn);
  Buttons->addStretch();
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Buttons);
  Layout->addWidget(ItemsVT);
  LanguageChanged();
}

void TLinksFrame::LanguageChanged()
{
  DetailsBtn->setText(GetLangStr(/*lang*/ 37));
  GoToItemBtn->setText(GetLangStr(/*lang*/ 8508));
}

TLinksFrame::~TLinksFrame() = default;

void TLinksFrame::Load(TZELKItem* Item, const QString& Emails, bool StoreInDB, bool StartMailSearch)
{
  // Mail is not part of this edition: no count and no search.
  Q_UNUSED(StartMailSearch);
  LanguageChanged();
  FItem = Item;
  FEmails = Emails;
  FStoreInDB = StoreInDB;
  if (FItem && FItem->GetIsStored())
    FItem->GetNonTextLinks().Load();
  LoadItems();
  UpdateItems();
}

void TLinksFrame::Done()
{
  FItem = nullptr;
  FIDs.Clear();
  ItemsVT->clear();
  FPasswords.reset();
  UpdateButtons();
}

int TLinksFrame::Count() const
{
  return FPasswords ? FPasswords->Count() : 0;
}

void TLinksFrame::LoadItems()
{
  FIDs.Clear();
  FPasswords.reset();
  if (!FItem)
    return;
  FHideCompleted.Load(FItem->GetDB());
  FIDs.Collect(*FItem, FItem->GetIsStored());
  FPasswords = std::make_unique<TPassEntryList>(FItem->GetDB());
  const QString IDs = FIDs.GetItemTypeIDs(itPassEntry);
  if (!IDs.isEmpty())
    FPasswords->Load(IDs);
}

void TLinksFrame::UpdateItems()
{
  ItemsVT->clear();
  if (FPasswords)
    for (int I = 0; I < FPasswords->Count(); ++I)
    {
      TZELKItem* Item = FPasswords->Get(I);
      auto* Row = new QTreeWidgetItem(ItemsVT, {Item->GetShortText()});
      Row->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(Item->FidItem));
    }
  ItemsVT->sortItems(0, Qt::AscendingOrder);
  UpdateButtons();
}

void TLinksFrame::UpdateButtons()
{
  const int Selected = static_cast<int>(ItemsVT->selectedItems().size());
  const bool Focused = ItemsVT->currentItem() != nullptr;
  DetailsBtn->setEnabled(OnOpenItems && Focused && Selected >= 1 && Selected <= MaxOpenRows);
  GoToItemBtn->setEnabled(OnGoToItem && Focused && Selected == 1);
  bool CanRemove = false;
  if (FItem && !FItem->GetReadOnly() && Focused)
    CanRemove = CanRemoveLink(*FItem, FIDs, ItemsVT->currentItem()->data(0, Qt::UserRole).toLongLong());
  DeleteLinkMI->setVisible(CanRemove);
  DeleteLinkMI->setEnabled(CanRemove);
}

QList<int64_t> TLinksFrame::SelectedIDs() const
{
  QList<int64_t> IDs;
  for (int I = 0; I < ItemsVT->topLevelItemCount(); ++I)
    if (ItemsVT->topLevelItem(I)->isSelected())
      IDs << ItemsVT->topLevelItem(I)->data(0, Qt::UserRole).toLongLong();
  return IDs;
}

void TLinksFrame::DeleteLinkSelected()
{
  if (!FItem || FItem->GetReadOnly() || !FPasswords)
    return;
  for (const QTreeWidgetItem* Row : ItemsVT->selectedItems())
  {
    const int64_t id = Row->data(0, Qt::UserRole).toLongLong();
    TZELKItem* Related = FPasswords->FindItem(id);
    if (Related && CanRemoveLink(*FItem, FIDs, id))
      RemoveLink(*FItem, *Related, FIDs.Kind(id), FStoreInDB);
  }
  LoadItems();
  UpdateItems();
}
