#pragma once

#include <QStringList>

#include "FolderCloudStore.h"
#include "foundation/db/DB.h"
#include "model/items/SyncInfo.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/LinksSync.h"

namespace ZelkTest
{
// The links of one run of the password entries, done in the order a run's link workers do them:
// the file read before the merge, written with the cloud's ids and the arrived links mapped to
// this vault's ids once the entries' and groups' pairs are known. Other kinds have no pairs.
class TPassLinksRun : public ILinkPairs
{
public:
  TPassLinksRun(TDB& DB, ICloudStore& Store) : Links(DB.DatabaseName()), FDB(DB), FStore(Store)
  {
    Links.LoadFromFile(Store, CloudFiles::PassLinksFile, true);
  }
  bool SyncInfo(TItemType Type, const TSyncInfoList*& Records) override
  {
    Records = Type == itPassEntry ? FEntries : Type == itPassGroup ? FGroups : nullptr;
    return true;
  }
  void Finish(const TSyncInfoList& Entries, const TSyncInfoList* Groups = nullptr)
  {
    FEntries = &Entries;
    FGroups = Groups;
    if (CloudLinks::LinksToRemote(Links, FDB.DatabaseName(), *this))
      Links.StoreToFile(FStore, CloudFiles::PassLinksFile, true, false);
    CloudLinks::SyncItemsLinks(FDB, SyncIDs, *this);
  }

  TWDLinkList Links;
  QStringList SyncIDs;

private:
  TDB& FDB;
  ICloudStore& FStore;
  const TSyncInfoList* FEntries = nullptr;
  const TSyncInfoList* FGroups = nullptr;
};
}
