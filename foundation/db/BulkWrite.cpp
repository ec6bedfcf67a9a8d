#include "foundation/db/BulkWrite.h"

#include "foundation/db/Database.h"

TBulkWrite::TBulkWrite(TDatabase& DB) : FDB(DB)
{
  // Already off: an outer scope switches them on again at its end.
  if (!FDB.Connected() || !TFbDatabase::IsLocalName(FDB.DatabaseName()) || !FDB.DB().ForcedWrites() ||
      FDB.OtherAttachments() != 0)
    return;
  FDB.ReopenWithForcedWrites(false);
  FOwn = true;
}

TBulkWrite::~TBulkWrite()
{
  try
  {
    Finish();
  }
  catch (...)
  {
  }
}

void TBulkWrite::Finish()
{
  if (!FOwn)
    return;
  FOwn = false;
  FDB.ReopenWithForcedWrites(true);
}
