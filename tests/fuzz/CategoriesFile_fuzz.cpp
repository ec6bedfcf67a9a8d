// Any bytes as "Categories.csv": read, or refused with ETextDBError (or ECloudRowDamaged, a row
// without its id); rows read are written and read back the same.
#include "FuzzSupport.h"

#include "services/textdb/TextDB.h"
#include "sync/cloud/CategoriesSync.h"
#include "sync/cloud/CloudRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<TWDCategory> Rows;
  try
  {
    Rows = CloudCategories::ReadWDCategories(ZelkFuzz::Bytes(data, size));
  }
  catch (const ETextDBError&)
  {
    return 0;
  }
  catch (const ECloudRowDamaged&)
  {
    return 0;  // a row whose id is no number: the file is refused as damaged
  }
  const std::vector<TWDCategory> Again = CloudCategories::ReadWDCategories(CloudCategories::WriteWDCategories(Rows));
  // Rows that would pair twice were left out on reading: the written file has none.
  ZelkFuzz::Check(Again.size() == Rows.size(), "every row is written");
  for (size_t I = 0; I < Rows.size(); ++I)
  {
    ZelkFuzz::Check(Again[I].ID == Rows[I].ID, "the id comes back");
    ZelkFuzz::Check(Again[I].Name == Rows[I].Name, "the name comes back");
    ZelkFuzz::Check(Again[I].Color == Rows[I].Color, "the colour comes back");
  }
  return 0;
}
