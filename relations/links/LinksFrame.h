#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

#include "relations/links/RelatedItems.h"

class QAction;
class QToolButton;
class QTreeWidget;
class TDB;
class TPassEntryList;
class TZELKItem;

// The related items of one item, on a page of its editor or card: the items it links to and the
// items that link to it, with the commands on them. In this edition only password entries can
// be related, so the list shows the related entries.
class TLinksFrame : public QWidget
{
  Q_OBJECT

public:
  explicit TLinksFrame(QWidget* Parent = nullptr);
  ~TLinksFrame() override;

  // Shows the items related to Item (may be null: nothing). With StoreInDB link changes are
  // stored at once; without, they stay in the item for its editor to store.
  void Load(TZELKItem* Item, const QString& Emails, bool StoreInDB, bool StartMailSearch);
  // Releases the lists; the frame shows nothing until the next Load.
  void Done();

  void LanguageChanged();
  int Count() const;
  const TRelatedIDs& RelatedIDs() const { return FIDs; }

  // Removes the explicit links of the selected rows (text links stay) and refreshes.
  void DeleteLinkSelected();
  void UpdateButtons();

  // What the host does to open the selected items and to show one in its module; Open and Go
  // to stay disabled while the host offers nothing.
  std::function<void(const QList<int64_t>& IDs)> OnOpenItems;
  std::function<void(int64_t idItem)> OnGoToItem;

  QTreeWidget* ItemsVT;
  QToolButton* DetailsBtn;
  QToolButton* GoToItemBtn;
  QAction* DeleteLinkMI;

private:
  QList<int64_t> SelectedIDs() const;
  void LoadItems();
  void UpdateItems();

  TZELKItem* FItem = nullptr;
  QString FEmails;
  bool FStoreInDB = false;
  TRelatedIDs FIDs;
  THideCompleted FHideCompleted;
  std::unique_ptr<TPassEntryList> FPasswords;
};
