/*
 * Arranges and counts mail folders across all accounts, working on the folder lists the accounts
 * hold. The generic data list is an empty one, there only to satisfy the base class.
 */
#include "model/views/MailFolderView.h"

#include "model/mail/MailAccount.h"

#include <algorithm>
#include <unordered_map>

TMailFolderView::TMailFolderView(TDB& DB)
  : TView(DB, ViewID), FAccounts(std::make_unique<TMailAccountList>(DB)),
    FNoItems(std::make_unique<TMailFolderList>(DB, nullptr))
{
}

TMailFolderView::~TMailFolderView() = default;

TZELKItemList& TMailFolderView::GetDataList()
{
  return *FNoItems;
}

void TMailFolderView::Sort()
{
  for (int A = 0; A < FAccounts->Count(); ++A)
  {
    TMailFolderList& Folders = FAccounts->Get(A)->GetFolders();
    std::vector<TMailFolder*> Order;
    std::unordered_map<const TMailFolder*, int> Levels;
    for (int I = 0; I < Folders.Count(); ++I)
    {
      Order.push_back(Folders.Get(I));
      Levels[Folders.Get(I)] = Folders.Get(I)->GetLevel();
    }
    // Folders equal in level and index keep their present order, as the sort is stable.
    std::stable_sort(Order.begin(), Order.end(), [&](const TMailFolder* X, const TMailFolder* Y) {
      if (Levels[X] != Levels[Y])
        return Levels[X] < Levels[Y];
      return X->FIndex < Y->FIndex;
    });
    for (int I = 0; I < int(Order.size()); ++I)
      Folders.Exchange(Folders.IndexOf(Order[size_t(I)]), I);
  }
}

int TMailFolderView::FavoritesCount()
{
  int Count = 0;
  for (int A = 0; A < FAccounts->Count(); ++A)
    Count += FAccounts->Get(A)->FavoritesCount();
  return Count;
}
