#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QStringList>

class QListWidget;
class QPushButton;
class TDB;

// Picks the categories, or the tags, a filter lets through. The list begins with an entry for
// the items without any category ("0") or without any tag (UntaggedKey); a category's key is its
// id as text, a tag's its name. Everything selected is no filter: an empty key list.
class TSelCatDialog : public TParentModalForm
{
  Q_OBJECT

public:
  static inline const QString UntaggedKey = QStringLiteral("_$_untagged_$_");

  explicit TSelCatDialog(QWidget* owner = nullptr);

  QListWidget* CategoriesLB = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // Fills the list and selects the given keys: the vault's ordinary categories in their order,
  // or the tags of the program's tag list (names compared without regard to case).
  void FormShow(TDB& db, const QStringList& keys);
  void FormTagsShow(const QStringList& keys);
  // The keys of the selected entries in list order; empty when every entry is selected.
  QStringList SelectedKeys() const;

private:
  void CategoriesLBClick();
};

// Run the dialog; on OK keys holds the selection (empty: no filter) and the result is true; on
// Cancel keys stay as they were.
bool SelectCategories(TDB& db, QStringList& keys, QWidget* owner = nullptr);
bool SelectCatTags(TDB& db, QStringList& keys, QWidget* owner = nullptr);
