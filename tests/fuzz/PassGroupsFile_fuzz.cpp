// Any bytes as the decrypted "PassGroups.csv": read, or refused with ETextDBError (or
// ECloudRowDamaged, a row without its id); rows read are written and read back the same.
#include "FuzzSupport.h"

#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/PassGroupsSync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<TWDPassGroup> Rows;
  try
  {
    Rows = CloudPassGroups::ReadWDPassGroups(ZelkFuzz::Bytes(data, size));
  }
  catch (const ETextDBError&)
  {
    return 0;
  }
  catch (const ECloudRowDamaged&)
  {
    return 0;  // a row whose id is no number: the file is refused as damaged
  }
  const std::vector<TWDPassGroup> Again =
    CloudPassGroups::ReadWDPassGroups(CloudPassGroups::WriteWDPassGroups(Rows));
  ZelkFuzz::Check(Again.size() == Rows.size(), "every row is written");
  for (size_t I = 0; I < Rows.size(); ++I)
  {
    ZelkFuzz::Check(Again[I].ID == Rows[I].ID, "the id comes back");
    ZelkFuzz::Check(Again[I].Name == Rows[I].Name && Again[I].idParent == Rows[I].idParent,
                    "the name and parent come back");
  }
  return 0;
}
