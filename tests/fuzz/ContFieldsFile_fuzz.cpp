// Any bytes as "ContFields.csv": read, or refused with ETextDBError (or ECloudRowDamaged, a row
// without its id); rows read are written and read back the same.
#include "FuzzSupport.h"

#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/ContFieldsSync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<TCDContField> Rows;
  try
  {
    Rows = CloudContFields::ReadCDFields(ZelkFuzz::Bytes(data, size));
  }
  catch (const ETextDBError&)
  {
    return 0;
  }
  catch (const ECloudRowDamaged&)
  {
    return 0;  // a row whose id is no number: the file is refused as damaged
  }
  ZelkFuzz::Check(int(Rows.size()) <= CloudContFields::MaxRows, "no more rows than the bound");
  const std::vector<TCDContField> Again = CloudContFields::ReadCDFields(CloudContFields::WriteCDFields(Rows));
  // A repeated id was left out on reading: the written file has none.
  ZelkFuzz::Check(Again.size() == Rows.size(), "every row is written");
  for (size_t I = 0; I < Rows.size(); ++I)
  {
    ZelkFuzz::Check(Again[I].ID == Rows[I].ID, "the id comes back");
    ZelkFuzz::Check(Again[I].Name == Rows[I].Name, "the name comes back");
    ZelkFuzz::Check(Again[I].FieldType == Rows[I].FieldType, "the type comes back");
    ZelkFuzz::Check(Again[I].TaskCategory == Rows[I].TaskCategory, "the category comes back");
    ZelkFuzz::Check(Again[I].ShowAtBottom == Rows[I].ShowAtBottom, "the bottom flag comes back");
    ZelkFuzz::Check(Again[I].Values == Rows[I].Values, "the choices come back");
    ZelkFuzz::Check(Again[I].Index == Rows[I].Index, "the index comes back");
    ZelkFuzz::Check(Again[I].idParent == Rows[I].idParent, "the block comes back");
  }
  return 0;
}
