#include "SweepOrder.h"

#include <algorithm>

#include "model/mail/MailFolder.h"

namespace Mail
{
namespace
{
int SweepType(int FolderType)
{
  return FolderType >= mftInbox && FolderType <= mftArchive ? FolderType : 9;
}

char16_t Capital(char16_t C)
{
  return C >= u'a' && C <= u'z' ? char16_t(C - (u'a' - u'A')) : C;
}

int ComparePaths(const QString& A, const QString& B)
{
  const qsizetype Common = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < Common; ++i)
  {
    const char16_t a = Capital(A[i].unicode()), b = Capital(B[i].unicode());
    if (a != b)
      return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}
}  // namespace

bool SweepBefore(const TSweepKey& A, const TSweepKey& B)
{
  if (A.HighType != B.HighType)
    return A.HighType < B.HighType;
  if (A.Type != B.Type)
    return A.Type < B.Type;
  return ComparePaths(A.Path, B.Path) < 0;
}

bool IsSynchronisedFolder(int32_t SyncType)
{
  return SyncType == 1 || SyncType == 2 || SyncType == 4;
}

std::vector<int32_t> SweepOrder(TMailFolderList& Folders)
{
  std::vector<std::pair<TSweepKey, int32_t>> Keyed;
  for (int i = 0; i < Folders.Count(); ++i)
  {
    TMailFolder* Folder = Folders.Get(i);
    if (!IsSynchronisedFolder(Folder->GetSyncType()) || Folder->IsGmailFolder())
      continue;
    Keyed.push_back(
      {{SweepType(Folder->GetHighFolderType()), SweepType(Folder->GetType()), Folder->GetPath() + Folder->GetName()},
       int32_t(Folder->GetidItem())});
  }
  std::stable_sort(Keyed.begin(), Keyed.end(),
                   [](const auto& A, const auto& B) { return SweepBefore(A.first, B.first); });
  std::vector<int32_t> Order;
  Order.reserve(Keyed.size());
  for (const auto& [Key, id] : Keyed)
    Order.push_back(id);
  return Order;
}
}  // namespace Mail
