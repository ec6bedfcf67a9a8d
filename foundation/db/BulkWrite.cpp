#include "foundation/db/BulkWrite.h"

#include "foundation/db/Database.h"

TBulkWrite::TBulkWrite(TDB& DB)
{
  auto* Database = dynamic_cast<TDatabase*>(&DB);
  if (!Database || !Database->Connected() || !TFbDatabase::IsLocalName(Database->DatabaseName()))
    return;
  // The reopen would end a transaction or a reading that someone still uses.
  if (Database->InTransaction(1) || Database->InTransaction(2))
    return;
  for (const auto& SQL : Database->GetReadSQLs())
    if (SQL->Open())
      return;
  // Already off: an outer scope switches them on again at its end.
  if (!Database->DB().ForcedWrites() || Database->OtherAttachments() != 0)
    return;
  Database->ReopenWithForcedWrites(false);
  FDB = Database;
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
  if (!FDB)
    return;
  TDatabase* Database = FDB;
  FDB = nullptr;
  Database->ReopenWithForcedWrites(true);
}
