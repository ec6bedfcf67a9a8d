#pragma once

#include <memory>

#include "model/views/View.h"

class TMailAccountList;
class TMailFolderList;

// The view of the mail folder tree: all accounts with their folders. It shows no item list of
// its own (its data list stays empty); the windows walk its accounts.
class TMailFolderView : public TView
{
public:
  static constexpr int32_t ViewID = 7;

  explicit TMailFolderView(TDB& DB);
  ~TMailFolderView() override;

  QString GetFieldName(int32_t) const override { return {}; }
  TZELKItemList& GetDataList() override;
  int CompareItem(TZELKItem*, TZELKItem*) override { return 0; }

  TMailAccountList& GetAccounts() { return *FAccounts; }
  // Each account's folders by level, then by index; nothing is stored.
  void Sort();
  int FavoritesCount();

private:
  std::unique_ptr<TMailAccountList> FAccounts;
  std::unique_ptr<TMailFolderList> FNoItems;
};
