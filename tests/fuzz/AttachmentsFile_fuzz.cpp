// Any bytes as "PassAttachments.csv": read, or refused with ETextDBError (or ECloudRowDamaged, a
// row without its id); rows read are written and read back the same.
#include "FuzzSupport.h"

#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/AttachmentsSync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<TWDAttachment> Rows;
  try
  {
    Rows = CloudAttachments::ReadWDAttachments(ZelkFuzz::Bytes(data, size));
  }
  catch (const ETextDBError&)
  {
    return 0;
  }
  catch (const ECloudRowDamaged&)
  {
    return 0;  // a row whose id is no number: the file is refused as damaged
  }
  const std::vector<TWDAttachment> Again =
    CloudAttachments::ReadWDAttachments(CloudAttachments::WriteWDAttachments(Rows));
  ZelkFuzz::Check(Again.size() == Rows.size(), "every row is written");
  for (size_t I = 0; I < Rows.size(); ++I)
  {
    ZelkFuzz::Check(Again[I].ID == Rows[I].ID && Again[I].idParent == Rows[I].idParent, "the ids come back");
    ZelkFuzz::Check(Again[I].FileName == Rows[I].FileName, "the file name comes back");
  }
  return 0;
}
